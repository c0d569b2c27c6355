/*
 * Text operations that keep no state between calls; most depend on their arguments alone, while
 * some also reach the main bundle, a file or the UUID generator. Work with character sets moves
 * through a text by whole characters, so a surrogate pair is neither split nor tested by halves.
 * Thin functions hand over to a general one: both ways of splitting meet in splitAt(), and
 * trimming runs the left side and then the right. Conversions to or from bytes are checked for
 * errors before their result is used.
 */
#include "foundation/string_extensions.h"

#include "foundation/code_points.h"

#include "core/bundle.h"
#include "core/value.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>
#include <QUuid>

#include <limits>

namespace QKFoundation {

using detail::CodePoint;
using detail::codePointAt;
using detail::codePointBefore;

namespace {

// Index of the first character of `set` at or after `from`; -1 when none.
qsizetype indexOfCharacterFromSet(QStringView text, const CharacterSet& set, qsizetype from)
{
    for (qsizetype i = from; i < text.size();) {
        const CodePoint c = codePointAt(text, i);
        if (set.contains(c.value))
            return i;
        // The step is the character's width in code units, so the second half of a surrogate pair
        // is never looked up on its own.
        i += c.width;
    }
    return -1;
}

// The parts between separators. `skipBreak` gives the index after the break that starts at
// a separator: the line and the part splitting differ only in how far a break reaches.
template <class SkipBreak>
QStringList splitAt(const QString& text, const CharacterSet& separators, SkipBreak skipBreak)
{
    QStringList parts;
    qsizetype position = 0;
    // An empty text never enters the loop and gives an empty list. For "a,,b" with runs skipped,
    // "a" is cut at index 1, skipBreak(1) gives 3, and the next search finds nothing, so "b" is
    // the last part. skipBreak must return an index beyond its argument, or the loop would not
    // advance.
    while (!text.isEmpty()) {
        const qsizetype next = indexOfCharacterFromSet(text, separators, position);
        if (next < 0) {
            parts.append(text.mid(position));
            break;
        }
        parts.append(text.mid(position, next - position));
        position = skipBreak(next);
        // The text ended with a break. For "a," the position is now 2, the text's size, and the
        // empty last part is added here because no further search will run.
        if (position >= text.size()) {
            parts.append(QStringLiteral(""));
            break;
        }
    }
    return parts;
}

// The RFC 3986 characters that may stand unescaped in a path besides the unreserved ones
// (letters, digits, "-", ".", "_", "~", which QUrl::toPercentEncoding always keeps).
constexpr char kPathExtras[] = "!$&'()*+,;=:@/";
// "&", "=" and "+" are kept as well, so this list suits a whole query; a single value holding one
// of them would not have it escaped.
constexpr char kQueryExtras[] = "!$&'()*+,;=:@/?";

// Tests ASCII ranges by hand because QChar::isLetter() also accepts letters of other scripts,
// which would not survive the cast to char in urlEncodedStringWithExceptions().
bool isUnreserved(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'.' || u == u'_' ||
           u == u'~';
}

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit; the caller must test for -1
// before combining two digits.
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QString asDefaultOr(const QString& defaultValue, const std::optional<QString>& value)
{
    // A given but empty value wins; only std::nullopt selects the default.
    return value ? *value : defaultValue;
}

bool isEmpty(const QString& text)
{
    return text.isEmpty();
}

bool containsString(const QString& text, const std::optional<QString>& other)
{
    return containsStringCaseInsensitiveSearch(text, other, false);
}

bool containsStringCaseInsensitiveSearch(const QString& text, const std::optional<QString>& other, bool caseInsensitive)
{
    // QString::contains() finds an empty text in every text, so this case has to be answered
    // before the search.
    if (!other || other->isEmpty())
        return false;
    return text.contains(*other, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

bool containsDecimalDigit(const QString& text)
{
    return indexOfCharacterFromSet(text, CharacterSet::decimalDigits(), 0) >= 0;
}

std::optional<QString> substringFromEndOfString(const QString& text, const std::optional<QString>& other)
{
    if (!other || other->isEmpty())
        return std::nullopt;
    const qsizetype index = text.indexOf(*other);
    if (index < 0)
        return std::nullopt;
    // Skips the match itself: "a=b=c" with "=" finds index 1 and gives "b=c". A match at the very
    // end gives an empty text, which differs from std::nullopt.
    return text.mid(index + other->size());
}

std::uint64_t occurrenceCountOfCharacter(const QString& text, char16_t character)
{
    return static_cast<std::uint64_t>(text.count(QChar(character)));
}

QString trimLeftCharactersOfCharacterSet(const QString& text, const CharacterSet& set)
{
    qsizetype start = 0;
    while (start < text.size()) {
        const CodePoint c = codePointAt(text, start);
        if (!set.contains(c.value))
            break;
        start += c.width;
    }
    return text.mid(start);
}

QString trimRightCharactersOfCharacterSet(const QString& text, const CharacterSet& set)
{
    qsizetype end = text.size();
    while (end > 0) {
        // Reads backwards from `end`, so a surrogate pair at the end is tested as one character
        // and removed with both its units.
        const CodePoint c = codePointBefore(text, end);
        if (!set.contains(c.value))
            break;
        end -= c.width;
    }
    return text.left(end);
}

QString trimCharactersOfCharacterSet(const QString& text, const CharacterSet& set)
{
    // When every character is in the set, the left trim already gives an empty text and the right
    // trim has nothing to do.
    return trimRightCharactersOfCharacterSet(trimLeftCharactersOfCharacterSet(text, set), set);
}

QString trim(const QString& text)
{
    return trimCharactersOfCharacterSet(text, whitespaceAndControlCharacterSet());
}

QString stringByReplacingEveryOccurrenceOfCharactersFromSet(const QString& text, const CharacterSet& set,
                                                            const std::optional<QString>& replacement)
{
    if (!replacement)
        return text;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint c = codePointAt(text, i);
        if (set.contains(c.value))
            result.append(*replacement);
        else
            result.append(QStringView(text).mid(i, c.width));
        i += c.width;
    }
    return result;
}

QString stringByRemovingEveryOccurrenceOfCharactersFromSet(const QString& text, const CharacterSet& set)
{
    // QString() fills the optional, so it counts as an empty replacement and the characters
    // vanish. Passing std::nullopt here would return the text unchanged.
    return stringByReplacingEveryOccurrenceOfCharactersFromSet(text, set, QString());
}

QStringList componentsSeparatedByLineBreak(const QString& text)
{
    return splitAt(text, CharacterSet::lineBreaks(), [&text](qsizetype breakIndex) {
        const qsizetype after = breakIndex + 1;
        if (after < text.size()) {
            const QChar first = text[breakIndex];
            const QChar second = text[after];
            // Only two different characters form a pair. In "a\r\nb" the break at 1 ends at 3,
            // giving "a" and "b"; in "a\n\nb" it ends at 2, so an empty line stays between them.
            if ((first == u'\n' && second == u'\r') || (first == u'\r' && second == u'\n'))
                return after + 1;
        }
        return after;
    });
}

QStringList componentsSeparatedByCharacterSet(const QString& text, const CharacterSet& set)
{
    return splitAt(text, set, [&text, &set](qsizetype separatorIndex) {
        // Starts at the separator itself, which is in the set, so the position moves on by at
        // least one character as splitAt() needs.
        qsizetype position = separatorIndex;
        while (position < text.size()) {
            const CodePoint c = codePointAt(text, position);
            if (!set.contains(c.value))
                break;
            position += c.width;
        }
        return position;
    });
}

QStringList componentsSeparatedByWhitespace(const QString& text)
{
    return componentsSeparatedByCharacterSet(text, CharacterSet::whitespace());
}

QStringList componentsSeparatedByWhitespaces(const QString& text)
{
    return componentsSeparatedByWhitespace(text);
}

QString stringByIndentingLinesWithString(const QString& text, const std::optional<QString>& indent)
{
    if (!indent)
        return text;
    // join() puts its separator only between lines, so the first indent is added by hand. "a\nb"
    // with "> " gives "> a\n> b"; an empty text has no lines and gives the indent alone.
    return *indent + componentsSeparatedByLineBreak(text).join(QString(QStringLiteral("\n") + *indent));
}

QString addMissingNewline(const QString& text)
{
    // The empty test comes first because an empty text has no character before its end to read.
    if (text.isEmpty() || CharacterSet::lineBreaks().contains(codePointBefore(text, text.size()).value))
        return text;
    return text + u'\n';
}

bool boolValue(const QString& text)
{
    // The one reading of a text's truth value lives with the value type, so a setting
    // reads the same whether it arrives as a text or inside a value.
    return velmor::Value(text).boolValue();
}

std::strong_ordering compareLength(const QString& text, const QString& other)
{
    // Reversed on purpose: sorting by it puts the longer texts first.
    return other.size() <=> text.size();
}

QString urlEncodedStringWithExceptions(const QString& text, const std::optional<QString>& exceptions)
{
    // QUrl takes two lists: characters to leave alone and characters to escape although they are
    // unreserved. An exception therefore leaves the first list or joins the second. With "/-" as
    // exceptions, "a/b-c" becomes "a%2Fb%2Dc". Other exceptions need no entry, since QUrl escapes
    // them already.
    QByteArray keep(kPathExtras);
    QByteArray escapeAnyway; // unreserved characters, which QUrl keeps unless told otherwise
    if (exceptions) {
        keep.removeIf([&exceptions](char c) { return exceptions->contains(QLatin1Char(c)); });
        for (const QChar c : *exceptions) {
            if (isUnreserved(c))
                escapeAnyway.append(static_cast<char>(c.unicode()));
        }
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(text, keep, escapeAnyway));
}

QString urlEncodedString(const QString& text)
{
    // Of the path's extra characters only "!'()*" remain unescaped, so "a&b (1)" becomes
    // "a%26b%20(1)".
    return urlEncodedStringWithExceptions(text, QStringLiteral(":/?@$&+,;=# "));
}

QString urlPathEncodedString(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, kPathExtras));
}

QString urlQueryEncodedString(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, kQueryExtras));
}

std::optional<QString> urlDecodedString(const QString& text)
{
    // Works on bytes because one character may be spread over several escapes: "%C3%A9" is two
    // bytes but a single letter. UTF-8 is therefore decoded only once all bytes are collected.
    const QByteArray encoded = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            bytes.append(encoded[i]);
            continue;
        }
        // Both digits must lie inside the text. "a%4" has size 3 and its "%" at 1, so 1 + 2
        // reaches the size and the text is refused.
        if (i + 2 >= encoded.size())
            return std::nullopt;
        const int high = hexDigitValue(encoded[i + 1]);
        const int low = hexDigitValue(encoded[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "%41" this is 4 * 16 + 1 = 65, the letter "A". The loop's own step passes the "%"
        // and the line below passes the two digits.
        bytes.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of holding it back for a next
    // call; the other flag keeps a leading byte order mark in the result.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // decode() returns a proxy that converts when assigned to a QString. hasError() tells
    // something only after that, so the type must not become `auto`.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QString md5String(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
        bytes.truncate(zero);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

bool appendToFile(const QString& text, const std::optional<QString>& path, QStringConverter::Encoding encoding)
{
    if (!path || path->isEmpty())
        return false;
    // An unpaired surrogate has no bytes in any encoding (a stateful encoder would even
    // hold a trailing one back unwritten).
    if (!QStringView(text).isValidUtf16())
        return false;
    QStringEncoder encoder(encoding);
    // Encoding comes before opening, so a text that cannot be encoded neither creates the file nor
    // touches an existing one.
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return false;
    // Append mode creates a missing file and never truncates an existing one.
    QFile file(*path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // flush() hands the buffered bytes to the system, so a failed write shows here. The error is
    // read again after close(), which can fail too.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

std::optional<QString> stringByRepeating(const std::optional<QString>& text, std::int64_t count)
{
    if (!text || count < 0)
        return std::nullopt;
    if (count == 0 || text->isEmpty())
        return QStringLiteral("");
    // Divides instead of multiplying, since count * size could overflow. The size is not 0 here
    // because an empty text has already returned. A count that passes also fits the cast below.
    if (count > std::numeric_limits<qsizetype>::max() / 4 / text->size())
        return std::nullopt;
    return text->repeated(static_cast<qsizetype>(count));
}

QString stringWithNewUUID()
{
    // Qt writes a UUID in braces and lower case by default, hence both adjustments.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString localizedString(const QString& key)
{
    const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key) : key;
}

QString localizedString(const QString& key, const QString& english)
{
    const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, english) : english;
}

QString localizedFormatArguments(const QString& key, velmor::FormatArgs arguments)
{
    // The localized text is itself the format, so the placeholders of each translation must match
    // the arguments passed by the caller.
    return velmor::formatv(localizedString(key), arguments);
}

QString localizedFormatLocaleArguments(const QString& key, const QLocale& locale, velmor::FormatArgs arguments)
{
    return velmor::formatv(locale, localizedString(key), arguments);
}

// Filling "%@" with a text gives the text, for any locale: the localized text is never
// read as a format.
QString localizedStringWithLocalizedFormat(const QString& key)
{
    return localizedString(key);
}

QString stringWithLocalizedFormat(const QString& key)
{
    return localizedString(key);
}

} // namespace QKFoundation
