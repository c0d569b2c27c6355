/*
 * Converts between bytes and Base64 text, both for C-style callers that receive malloc buffers and
 * for callers with Qt types. Both kinds share encode() and decode(). The C-style functions view
 * the caller's memory without copying it, convert, and copy the result out through copyToMalloc().
 */
#include "foundation/base64.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr qsizetype kLineLength = 64;

QByteArray encode(const QByteArray& data, bool separateLines)
{
    const QByteArray single = data.toBase64();
    if (!separateLines || single.size() <= kLineLength)
        return single;
    QByteArray lines;
    // Room for one break per full line: 100 input bytes give 136 characters, cut into 64, 64 and
    // 8, and two breaks make 140.
    lines.reserve(single.size() + (single.size() / kLineLength) * 2);
    for (qsizetype start = 0; start < single.size(); start += kLineLength) {
        if (start > 0)
            lines.append("\r\n", 2);
        lines.append(single.constData() + start, std::min(kLineLength, single.size() - start));
    }
    return lines;
}

// Qt's lenient decoding is exactly the rule above: it skips what is not in the alphabet
// and turns every 6 bits into output as whole bytes become complete.
QByteArray decode(const QByteArray& text)
{
    return QByteArray::fromBase64(text, QByteArray::Base64Encoding);
}

void* copyToMalloc(const QByteArray& bytes, bool terminate)
{
    const std::size_t size = std::size_t(bytes.size()) + (terminate ? 1 : 0);
    // malloc(0) may return null, which would read as a lack of memory, so an empty result still
    // gets one byte.
    void* out = std::malloc(std::max<std::size_t>(size, 1));
    if (!out)
        return nullptr;
    if (!bytes.isEmpty())
        std::memcpy(out, bytes.constData(), std::size_t(bytes.size()));
    if (terminate)
        static_cast<char*>(out)[bytes.size()] = '\0';
    return out;
}

} // namespace

char* NewBase64Encode(const void* buffer, std::size_t length, bool separateLines, std::size_t* outputLength)
{
    // The raw view borrows `buffer`, which must stay unchanged until encode() returns. A null
    // buffer counts as empty input whatever `length` says.
    const QByteArray input = buffer ? QByteArray::fromRawData(static_cast<const char*>(buffer), qsizetype(length)) : QByteArray();
    const QByteArray text = encode(input, separateLines);
    char* out = static_cast<char*>(copyToMalloc(text, true));
    if (out && outputLength)
        *outputLength = std::size_t(text.size());
    return out;
}

void* NewBase64Decode(const char* text, std::ptrdiff_t length, std::size_t* outputLength)
{
    QByteArray input;
    // Any negative length, not just -1, makes strlen() measure the text.
    if (text)
        input = QByteArray::fromRawData(text, length < 0 ? qsizetype(std::strlen(text)) : qsizetype(length));
    const QByteArray bytes = decode(input);
    void* out = copyToMalloc(bytes, false);
    if (out && outputLength)
        *outputLength = std::size_t(bytes.size());
    return out;
}

namespace QKFoundation {

QString base64EncodedStringInSeparateLines(const QByteArray& data)
{
    return QString::fromLatin1(encode(data, true));
}

QString base64EncodedStringInSingleLine(const QByteArray& data)
{
    return QString::fromLatin1(encode(data, false));
}

QByteArray dataFromBase64String(const QString& text)
{
    // The decoder would skip a foreign character and still return the rest, so the whole text is
    // turned away first.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii ? decode(text.toLatin1()) : QByteArray();
}

} // namespace QKFoundation
