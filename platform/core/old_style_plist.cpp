/*
 * Reads property lists in the old text style, with braces for dictionaries, parentheses for arrays
 * and angle brackets for data, and strings tables, which are bare entries without braces. A Reader
 * walks the text once by recursive descent and stops at the first error, which it keeps with its
 * line number. parse() tries a single value first and then a second Reader for a table, while
 * parseStringsTable() accepts entries alone. decodeText() turns raw bytes into text that these two
 * can take.
 */
#include "core/old_style_plist.h"

#include "core/plist_limits.h"

#include <QStringConverter>
#include <QStringDecoder>

namespace velmor::oldstyle {

namespace {

bool isBareChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$' || u == '+' || u == '/' ||
           u == ':' || u == '.' || u == '-';
}

// The value 0 to 15 of a hexadecimal digit in either case, or -1 for any other character, which
// callers use as the end or error test.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// A recursive-descent reader over one text. Every read checks the position against the
// end first; nesting is counted so that hostile input cannot exhaust the stack.
class Reader {
public:
    // Keeps a view, not a copy: the text must outlive the reader.
    explicit Reader(QStringView text)
        : m_s(text)
    {}

    // Reads exactly one value with blanks and comments around it. Anything left after it is an
    // error, so "a b" fails at the 'b'.
    std::optional<Value> readTopLevel()
    {
        if (!skipBlank())
            return std::nullopt;
        if (atEnd())
            return fail(QStringLiteral("the text is empty"));
        std::optional<Value> v = readValue();
        if (!v || !skipBlank())
            return std::nullopt;
        if (!atEnd()) {
            // For "a = b;" the value read is "a" and the position is at '='. parse() uses this
            // hint to choose which of its two readers' errors to report.
            m_looksLikeEntries = m_s[m_pos] == u'=' || m_s[m_pos] == u';';
            return fail(QStringLiteral("unexpected character '%1' after the value").arg(m_s[m_pos]));
        }
        return v;
    }

    // Whether the text went wrong where a strings table would go on: "key =" or "key;".
    bool looksLikeEntries() const { return m_looksLikeEntries; }

    std::optional<Dictionary> readEntriesToEnd()
    {
        Dictionary d;
        if (!readEntries(d, /*closing=*/std::nullopt))
            return std::nullopt;
        return d;
    }

    const QString& error() const { return m_error; }

private:
    bool atEnd() const { return m_pos >= m_s.size(); }
    // Past the end this gives a null character, which equals none of the expected marks, so
    // callers can compare without an end check of their own.
    QChar peek(qsizetype ahead = 0) const { return m_pos + ahead < m_s.size() ? m_s[m_pos + ahead] : QChar(); }

    // Counts from 1 by scanning for line feeds up to the position. It is called just when an error
    // is recorded, so normal reading does not pay for the scan.
    int lineAt(qsizetype pos) const
    {
        int line = 1;
        for (qsizetype i = 0; i < pos && i < m_s.size(); ++i)
            line += m_s[i] == u'\n';
        return line;
    }

    // Records the message with the line of the current position, so callers that want to blame an
    // opening mark move back to it first. The first error is kept. The result converts to an empty
    // optional of whichever type the caller returns.
    std::nullopt_t fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 on line %2").arg(message).arg(lineAt(m_pos));
        return std::nullopt;
    }

    // Skips white space and comments; false for a comment that never ends.
    bool skipBlank()
    {
        while (!atEnd()) {
            const QChar c = m_s[m_pos];
            if (c.isSpace()) {
                ++m_pos;
            } else if (c == u'/' && peek(1) == u'/') {
                // Stops at the line break, which the next round skips as white space.
                while (!atEnd() && m_s[m_pos] != u'\n' && m_s[m_pos] != u'\r')
                    ++m_pos;
            } else if (c == u'/' && peek(1) == u'*') {
                const qsizetype start = m_pos;
                const qsizetype end = m_s.indexOf(u"*/", m_pos + 2);
                if (end < 0) {
                    m_pos = start;
                    fail(QStringLiteral("unterminated comment"));
                    return false;
                }
                m_pos = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Picks the form from the first character; the caller has skipped blanks before it. There is
    // no number form: 12 is read as the string "12".
    std::optional<Value> readValue()
    {
        if (atEnd())
            return fail(QStringLiteral("unexpected end of text, a value is missing"));
        const QChar c = m_s[m_pos];
        if (c == u'{' || c == u'(') {
            // Tested before going deeper, so kMaxNesting levels are accepted and one more is
            // refused. The count covers dictionaries and arrays together and is lowered again on
            // failure too.
            if (m_depth >= kMaxNesting)
                return fail(QStringLiteral("nesting deeper than %1 levels").arg(kMaxNesting));
            ++m_depth;
            std::optional<Value> v = c == u'{' ? readDictionary() : readArray();
            --m_depth;
            return v;
        }
        if (c == u'<')
            return readData();
        if (c == u'"' || c == u'\'') {
            std::optional<QString> s = readQuoted();
            if (!s)
                return std::nullopt;
            return Value(std::move(*s));
        }
        if (isBareChar(c))
            return Value(readBare());
        return fail(QStringLiteral("unexpected character '%1'").arg(c));
    }

    // Takes the longest run of bare characters. Callers have checked the first one, so the result
    // is not empty.
    QString readBare()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && isBareChar(m_s[m_pos]))
            ++m_pos;
        return m_s.sliced(start, m_pos - start).toString();
    }

    // Reads a dictionary key, which may be quoted or bare; other kinds of value are refused here.
    std::optional<QString> readString()
    {
        if (atEnd())
            return fail(QStringLiteral("unexpected end of text, a key is missing"));
        const QChar c = m_s[m_pos];
        if (c == u'"' || c == u'\'')
            return readQuoted();
        if (isBareChar(c))
            return readBare();
        return fail(QStringLiteral("a key must be a string, found '%1'").arg(c));
    }

    // Reads up to the same kind of quote that opened the string, so the other kind can stand
    // inside unescaped. Line breaks are kept as they are. Both errors move back to the opening
    // quote, since the end of the text would say little about where the fault began.
    std::optional<QString> readQuoted()
    {
        const qsizetype start = m_pos;
        const QChar quote = m_s[m_pos++];
        QString out;
        while (!atEnd()) {
            const QChar c = m_s[m_pos++];
            if (c == quote) {
                // "\UD800" alone: no other form could carry it.
                if (const qsizetype at = plistlimits::loneSurrogateAt(out); at >= 0) {
                    m_pos = start;
                    return fail(plistlimits::loneSurrogateReason(out, at));
                }
                return out;
            }
            if (c != u'\\') {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop and is reported as an unterminated
            // string.
            if (atEnd())
                break;
            const QChar e = m_s[m_pos++];
            switch (e.unicode()) {
            case 'a': out += QChar(u'\a'); break;
            case 'b': out += QChar(u'\b'); break;
            case 'f': out += QChar(u'\f'); break;
            case 'n': out += QChar(u'\n'); break;
            case 'r': out += QChar(u'\r'); break;
            case 't': out += QChar(u'\t'); break;
            case 'v': out += QChar(u'\v'); break;
            case 'U': {
                // Takes up to four hexadecimal digits as one UTF-16 unit: \Ue9 gives 14 * 16 + 9 =
                // 233. A character beyond 16 bits needs two such escapes in a row, a surrogate
                // pair. With no digit after it, the U stands for itself.
                char16_t unit = 0;
                int digits = 0;
                for (; digits < 4 && !atEnd() && hexDigit(m_s[m_pos]) >= 0; ++digits)
                    unit = static_cast<char16_t>(unit * 16 + hexDigit(m_s[m_pos++]));
                out += digits > 0 ? QChar(unit) : e;
                break;
            }
            default:
                if (e.unicode() >= '0' && e.unicode() <= '7') {
                    // One to three octal digits: \101 goes 1, then 1 * 8 + 0 = 8, then 8 * 8 + 1 =
                    // 65, the letter A. The largest, \777, is 511 and fits the unit.
                    char16_t code = static_cast<char16_t>(e.unicode() - '0');
                    for (int i = 1; i < 3 && !atEnd() && m_s[m_pos].unicode() >= '0' && m_s[m_pos].unicode() <= '7'; ++i)
                        code = static_cast<char16_t>(code * 8 + (m_s[m_pos++].unicode() - '0'));
                    out += QChar(code);
                } else {
                    out += e; // \" \' \\ and any other character stand for themselves
                }
            }
        }
        m_pos = start;
        return fail(QStringLiteral("unterminated quoted string"));
    }

    // Reads hexadecimal digits in pairs between angle brackets; "<>" is empty data. Comments are
    // not recognised inside.
    std::optional<Value> readData()
    {
        const qsizetype start = m_pos++;
        QByteArray bytes;
        // The first digit of a pair while its second is awaited, else -1. It survives white space,
        // so "<4 1>" is the single byte 4 * 16 + 1 = 65.
        int high = -1;
        while (!atEnd()) {
            const QChar c = m_s[m_pos];
            if (c == u'>') {
                ++m_pos;
                if (high >= 0) {
                    m_pos = start;
                    return fail(QStringLiteral("data with an odd number of hexadecimal digits"));
                }
                return Value(bytes);
            }
            if (c.isSpace()) {
                ++m_pos;
                continue;
            }
            const int digit = hexDigit(c);
            if (digit < 0)
                return fail(QStringLiteral("unexpected character '%1' in data").arg(c));
            ++m_pos;
            if (high < 0) {
                high = digit;
            } else {
                bytes.append(static_cast<char>(high * 16 + digit));
                high = -1;
            }
        }
        m_pos = start;
        return fail(QStringLiteral("unterminated data"));
    }

    // Accepts "()", "(a, b)" and a comma after the last element. A comma with no element before it
    // fails in readValue(), as in "(a,,b)".
    std::optional<Value> readArray()
    {
        ++m_pos; // (
        Array a;
        if (!skipBlank())
            return std::nullopt;
        if (peek() == u')') {
            ++m_pos;
            return Value(std::move(a));
        }
        while (true) {
            std::optional<Value> v = readValue();
            if (!v || !skipBlank())
                return std::nullopt;
            // Appended after the blanks are skipped but before the mark is checked; on an error
            // the whole array is dropped with the failed result.
            a.append(std::move(*v));
            if (atEnd())
                return fail(QStringLiteral("unterminated array, ')' is missing"));
            if (m_s[m_pos] == u')') {
                ++m_pos;
                return Value(std::move(a));
            }
            if (m_s[m_pos] != u',')
                return fail(QStringLiteral("expected ',' or ')' in an array, found '%1'").arg(m_s[m_pos]));
            ++m_pos;
            if (!skipBlank())
                return std::nullopt;
            if (peek() == u')') { // a trailing comma
                ++m_pos;
                return Value(std::move(a));
            }
        }
    }

    std::optional<Value> readDictionary()
    {
        ++m_pos; // {
        Dictionary d;
        if (!readEntries(d, QChar(u'}')))
            return std::nullopt;
        return Value(std::move(d));
    }

    // Entries up to the closing brace (consumed), or to the end of the text for a
    // strings table.
    bool readEntries(Dictionary& d, std::optional<QChar> closing)
    {
        // Each round reads one entry with its semicolon. The semicolon is required after the last
        // entry too, so "{a = b}" fails at the brace.
        while (true) {
            if (!skipBlank())
                return false;
            if (atEnd()) {
                // Without a closing mark the end of the text is the regular end, so a table may be
                // empty.
                if (!closing)
                    return true;
                fail(QStringLiteral("unterminated dictionary, '}' is missing"));
                return false;
            }
            if (closing && m_s[m_pos] == *closing) {
                ++m_pos;
                return true;
            }
            std::optional<QString> key = readString();
            if (!key || !skipBlank())
                return false;
            Value value;
            if (peek() == u';') {
                // The key is copied because it is still needed for the insert below.
                value = Value(*key); // "key"; stands for "key" = "key";
            } else {
                if (peek() != u'=') {
                    fail(atEnd() ? QStringLiteral("unexpected end of text, '=' is missing")
                                 : QStringLiteral("expected '=' after a key, found '%1'").arg(m_s[m_pos]));
                    return false;
                }
                // The value may be of any kind, so a strings table can hold nested dictionaries
                // and arrays.
                ++m_pos;
                if (!skipBlank())
                    return false;
                std::optional<Value> v = readValue();
                if (!v || !skipBlank())
                    return false;
                value = std::move(*v);
            }
            if (peek() != u';') {
                fail(atEnd() ? QStringLiteral("unexpected end of text, ';' is missing")
                             : QStringLiteral("expected ';' after a value, found '%1'").arg(m_s[m_pos]));
                return false;
            }
            ++m_pos;
            // A repeated key replaces the earlier entry: "{a = 1; a = 2;}" holds "2".
            d.insert(*key, std::move(value));
        }
    }

    QStringView m_s;
    // The next character to read; after an error it may point back at the opening mark of what was
    // being read.
    qsizetype m_pos = 0;
    // Containers open at the moment, limited by readValue().
    int m_depth = 0;
    bool m_looksLikeEntries = false;
    QString m_error;
};

} // namespace

// The error is written just on failure and may be null. The order of the two attempts decides what
// a text means: "{a = b;}" is taken as a value, and the table reader sees texts that are not one
// complete value.
std::optional<Value> parse(QStringView text, QString* error)
{
    Reader reader(text);
    if (std::optional<Value> v = reader.readTopLevel())
        return v;
    // A strings table has no value at the top, only entries: "a = b;" is a dictionary.
    Reader table(text);
    // A table without entries is refused, so a text of blanks or comments alone fails with the
    // first reader's "the text is empty".
    if (std::optional<Dictionary> d = table.readEntriesToEnd(); d && !d->isEmpty())
        return Value(std::move(*d));
    // For "a = ;" the first reader only complains about the '=', while the table reader names the
    // ';' where the value is missing, so its message is the useful one.
    if (error)
        *error = reader.looksLikeEntries() && !table.error().isEmpty() ? table.error() : reader.error();
    return std::nullopt;
}

// Unlike parse(), an empty text succeeds here with an empty dictionary, and a text in outer braces
// is refused, since a key must come first.
std::optional<Dictionary> parseStringsTable(QStringView text, QString* error)
{
    Reader reader(text);
    std::optional<Dictionary> d = reader.readEntriesToEnd();
    if (!d && error)
        *error = reader.error();
    return d;
}

std::optional<QString> decodeText(const QByteArray& bytes, QString* error)
{
    // The encoding is taken from a byte order mark at the start; bytes without one are read as
    // UTF-8.
    const QStringConverter::Encoding encoding = QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8);
    // Stateless: a sequence cut off at the end is an error too. The mark itself is dropped.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    // The conversion to QString does the decoding, so the error state can be asked for only after
    // this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("the text is not valid %1").arg(QString::fromLatin1(QStringConverter::nameForEncoding(encoding)));
        return std::nullopt;
    }
    return text;
}

} // namespace velmor::oldstyle
