#pragma once

// Settings files that are small on disk and huge once written out: binary property lists
// whose objects are referred to from many places, which the reader shares and every
// writer writes out at each place.

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <utility>
#include <vector>

namespace velmor::test {

// A binary property list put together object by object; references and offsets take four
// bytes.
class BinaryPlistBuilder {
public:
    // Each returns the new object's index.
    int ascii(const QByteArray& text)
    {
        QByteArray& o = begin();
        if (text.size() < 15) {
            o.append(static_cast<char>(0x50 | text.size()));
        } else {
            o.append(static_cast<char>(0x5f));
            o.append(static_cast<char>(0x12)); // a four-byte integer follows
            appendBigEndian(o, static_cast<std::uint64_t>(text.size()), 4);
        }
        o.append(text);
        return last();
    }
    int array(const QList<int>& references)
    {
        QByteArray& o = begin();
        marker(o, 0xa0, references.size());
        for (const int r : references)
            appendBigEndian(o, static_cast<std::uint64_t>(r), 4);
        return last();
    }
    int dictionary(const QList<std::pair<int, int>>& entries)
    {
        QByteArray& o = begin();
        marker(o, 0xd0, entries.size());
        for (const auto& e : entries)
            appendBigEndian(o, static_cast<std::uint64_t>(e.first), 4);
        for (const auto& e : entries)
            appendBigEndian(o, static_cast<std::uint64_t>(e.second), 4);
        return last();
    }

    QByteArray bytes(int top) const
    {
        QByteArray out("bplist00");
        std::vector<std::uint64_t> offsets;
        for (const QByteArray& o : m_objects) {
            offsets.push_back(static_cast<std::uint64_t>(out.size()));
            out.append(o);
        }
        const auto table = static_cast<std::uint64_t>(out.size());
        for (const std::uint64_t offset : offsets)
            appendBigEndian(out, offset, 4);
        out.append(QByteArray(6, '\0'));
        out.append(static_cast<char>(4)); // offset size
        out.append(static_cast<char>(4)); // reference size
        appendBigEndian(out, m_objects.size(), 8);
        appendBigEndian(out, static_cast<std::uint64_t>(top), 8);
        appendBigEndian(out, table, 8);
        return out;
    }

private:
    QByteArray& begin()
    {
        m_objects.emplace_back();
        return m_objects.back();
    }
    int last() const { return static_cast<int>(m_objects.size()) - 1; }
    static void marker(QByteArray& o, int kind, qsizetype count)
    {
        if (count < 15) {
            o.append(static_cast<char>(kind | static_cast<int>(count)));
        } else {
            o.append(static_cast<char>(kind | 0x0f));
            o.append(static_cast<char>(0x12));
            appendBigEndian(o, static_cast<std::uint64_t>(count), 4);
        }
    }
    static void appendBigEndian(QByteArray& out, std::uint64_t v, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            out.append(static_cast<char>((v >> (8 * i)) & 0xff));
    }

    std::vector<QByteArray> m_objects;
};

// { key: [s, s, ...] }: one string of `length` letters referred to `references` times.
inline QByteArray sharedStringPlist(const QByteArray& key, qsizetype length, int references)
{
    BinaryPlistBuilder b;
    const int s = b.ascii(QByteArray(length, 'x'));
    const int a = b.array(QList<int>(references, s));
    const int k = b.ascii(key);
    return b.bytes(b.dictionary({{k, a}}));
}

// { key: graph }: a string of `leafLength` letters at the bottom, then `levels` arrays each
// holding the one below twice; 2^levels leaves written out.
inline QByteArray sharedArrayGraphPlist(const QByteArray& key, int levels, qsizetype leafLength)
{
    BinaryPlistBuilder b;
    int below = b.ascii(QByteArray(leafLength, 'y'));
    for (int i = 0; i < levels; ++i)
        below = b.array({below, below});
    const int k = b.ascii(key);
    return b.bytes(b.dictionary({{k, below}}));
}

struct ExpandingPlist {
    const char* what;
    QByteArray bytes;
    bool beyondLimit; // whether it expands past the settings' 16 MiB
};

// The cases every reader of settings files is tried on, each under the key "Shared".
inline std::vector<ExpandingPlist> expandingPlists()
{
    return {
        {"a 1 MiB string referred to 1,024 times", sharedStringPlist("Shared", 1 << 20, 1024), true},
        {"arrays sharing the level below, 2^18 leaves", sharedArrayGraphPlist("Shared", 18, 64), true},
        {"arrays sharing the level below, 2^40 leaves", sharedArrayGraphPlist("Shared", 40, 1), true},
        {"a 64 KiB string referred to 64 times", sharedStringPlist("Shared", 1 << 16, 64), false},
    };
}

} // namespace velmor::test
