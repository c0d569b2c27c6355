#pragma once

// What every fuzz target uses: a broken promise stops the run where libFuzzer (or the
// corpus replay) sees it.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace velmor::fuzz {

inline void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The input's bytes, not copied.
inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The input cut into pieces as a network peer might send them: each byte below 0x08 ends a
// piece (and is dropped), so the seeds can say where a read ends.
template <class F>
void forEachPiece(const QByteArray& bytes, F&& f)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || static_cast<unsigned char>(bytes[i]) < 0x08) {
            f(bytes.mid(start, i - start));
            start = i + 1;
        }
    }
}

} // namespace velmor::fuzz
