#include "system/vcard/vcard_reader.h"

#include <QByteArrayMatcher>
#include <QHash>
#include <QStringConverter>
#include <QStringDecoder>

#include <algorithm>
#include <iterator>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace velmor {

namespace {

// Hands out the file's physical lines without their line ends (CR LF, LF or a lone CR).
class PhysicalLines {
public:
    explicit PhysicalLines(const QByteArray& data)
        : m_data(data)
    {}

    bool atEnd() const { return m_pos >= m_data.size(); }

    QByteArrayView peek(qsizetype* next) const
    {
        const char* begin = m_data.constData() + m_pos;
        const qsizetype left = m_data.size() - m_pos;
        qsizetype length = 0;
        while (length < left && begin[length] != '\n' && begin[length] != '\r')
            ++length;
        qsizetype end = m_pos + length;
        if (end < m_data.size()) {
            if (m_data[end] == '\r' && end + 1 < m_data.size() && m_data[end + 1] == '\n')
                ++end;
            ++end;
        }
        *next = end;
        return QByteArrayView(begin, length);
    }

    void moveTo(qsizetype next) { m_pos = next; }

private:
    const QByteArray& m_data;
    qsizetype m_pos = 0;
};

// The position of the first ':' outside double quotes, or -1.
qsizetype valueSeparator(QByteArrayView line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted)
            return i;
    }
    return -1;
}

// Whether the line's name and parameters say its value is quoted-printable: only such a
// value may continue on the next line after a trailing "=" (version 2.1's soft break).
bool isQuotedPrintable(QByteArrayView line)
{
    const qsizetype colon = valueSeparator(line);
    const QByteArrayView header = colon < 0 ? line : line.first(colon);
    static const QByteArrayMatcher marker("QUOTED-PRINTABLE");
    return marker.indexIn(QByteArray(header.data(), header.size()).toUpper()) >= 0;
}

template <typename Decide>
bool decidedOnce(std::optional<bool>& decision, Decide decide)
{
    if (!decision)
        decision = decide();
    return *decision;
}

// The next logical line: folded lines joined, soft breaks of quoted-printable values too.
// Whether the value is quoted-printable is decided once, at the first soft break: testing
// the growing line again at every break would read it again each time.
bool nextLogicalLine(PhysicalLines& lines, qsizetype maxBytes, QByteArray* out, bool* cut)
{
    if (lines.atEnd())
        return false;
    qsizetype next = 0;
    const QByteArrayView first = lines.peek(&next);
    lines.moveTo(next);
    *cut = false;
    out->resize(0); // keeps the buffer for the next line, which clear() would free
    auto append = [&](QByteArrayView part) {
        const qsizetype room = maxBytes - out->size();
        if (part.size() > room) {
            *cut = true;
            part = part.first(qMax<qsizetype>(room, 0));
        }
        out->append(part.data(), part.size());
    };
    append(first);
    std::optional<bool> quotedPrintable;
    while (!lines.atEnd()) {
        const QByteArrayView line = lines.peek(&next);
        if (!line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
            append(line.sliced(1));
        } else if (out->endsWith('=') && !*cut && decidedOnce(quotedPrintable, [&] { return isQuotedPrintable(*out); })) {
            out->chop(1);
            append(line);
        } else {
            break;
        }
        lines.moveTo(next);
    }
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray decodeQuotedPrintable(QByteArrayView in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size() && hexDigit(in[i + 1]) >= 0 && hexDigit(in[i + 2]) >= 0) {
            out.append(char(hexDigit(in[i + 1]) * 16 + hexDigit(in[i + 2])));
            i += 2;
        } else {
            out.append(in[i]);
        }
    }
    return out;
}

// Text in the named charset. A charset that is not known here reads as UTF-8, so what is
// not valid there becomes replacement characters rather than guesses.
QString decodeText(QByteArrayView bytes, const QString& charset)
{
    if (charset.isEmpty() || charset.compare(u"UTF-8", Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(bytes);
    const QByteArray charsetName = charset.toLatin1();
    QStringDecoder decoder(charsetName.constData());
    if (!decoder.isValid()) {
        static const char* const latin[] = {"ISO-8859-1", "ISO8859-1", "LATIN1", "WINDOWS-1252", "CP1252", "US-ASCII", "ASCII"};
        for (const char* name : latin)
            if (charset.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(bytes);
        return QString::fromUtf8(bytes);
    }
    return decoder.decode(bytes);
}

// RFC 6868's caret escapes of parameter values.
QString decodeCarets(const QString& value)
{
    if (!value.contains(u'^'))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'^' && i + 1 < value.size()) {
            const QChar c = value[i + 1];
            if (c == u'n' || c == u'N') {
                out.append(u'\n');
                ++i;
                continue;
            }
            if (c == u'^' || c == u'\'') {
                out.append(c == u'^' ? u'^' : u'"');
                ++i;
                continue;
            }
        }
        out.append(value[i]);
    }
    return out;
}

// Calls `each` with every part of `text` between separators outside double quotes.
template <typename Each>
void forEachPartOutsideQuotes(QByteArrayView text, char separator, Each each)
{
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == separator && !quoted) {
            each(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    each(text.sliced(start));
}

QByteArrayView unquoted(QByteArrayView value)
{
    value = value.trimmed();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.sliced(1, value.size() - 2);
    return value;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool isAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QString upperName(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes).toUpper();
}

QString plainText(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

QString parameterText(QByteArrayView unquotedBytes)
{
    return decodeCarets(QString::fromUtf8(unquotedBytes));
}

// The texts that recur on most lines of a file ("TEL", "TYPE", "work", "item1"), made once
// per file and shared by every property that holds them: a card of many lines then costs
// an allocation for each value, not several for each line. A text is the same function of
// its bytes wherever it is made, so sharing changes no result. Bounded in the number and
// length of texts kept, so a file of ever new names cannot make it grow.
class SharedTexts {
public:
    using Make = QString (*)(QByteArrayView);

    explicit SharedTexts(Make make)
        : m_make(make)
    {}

    QString operator()(QByteArrayView bytes)
    {
        if (bytes.size() > kMaxBytes)
            return m_make(bytes);
        const auto it = m_texts.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
        if (it != m_texts.cend())
            return *it;
        QString text = m_make(bytes);
        if (m_texts.size() < kMaxTexts)
            m_texts.insert(bytes.toByteArray(), text);
        return text;
    }

private:
    static constexpr qsizetype kMaxBytes = 64;
    static constexpr qsizetype kMaxTexts = 1024;
    Make m_make;
    QHash<QByteArray, QString> m_texts;
};

struct ReaderTexts {
    SharedTexts names{upperName};               // property and parameter names
    SharedTexts groups{plainText};              // group prefixes
    SharedTexts parameterValues{parameterText}; // parameter values, unquoted
};

// Whether a bare parameter names an encoding, ignoring letter case as toUpper() does: for
// ASCII text by the ASCII letters alone; other text is upper-cased first, as a few letters
// outside ASCII upper-case into ASCII ones ("ı" into "I").
bool isEncodingName(const QString& bare)
{
    static const QLatin1StringView names[] = {"QUOTED-PRINTABLE"_L1, "BASE64"_L1, "B"_L1, "8BIT"_L1, "7BIT"_L1};
    if (!isAscii(bare)) {
        const QString upper = bare.toUpper();
        return std::any_of(std::begin(names), std::end(names), [&](QLatin1StringView name) { return upper == name; });
    }
    return std::any_of(std::begin(names), std::end(names),
                       [&](QLatin1StringView name) { return bare.compare(name, Qt::CaseInsensitive) == 0; });
}

// The first value of a parameter; empty when it is not there.
QString firstValue(const QList<VCardParameter>& parameters, QLatin1StringView upperName)
{
    for (const VCardParameter& parameter : parameters)
        if (parameter.name == upperName)
            return parameter.value;
    return QString();
}

// The parameters of one header part after the name ("TYPE=work,voice", "WORK").
void addParameters(QByteArrayView part, ReaderTexts& texts, QList<VCardParameter>* parameters)
{
    const QString type = QStringLiteral("TYPE");
    part = part.trimmed();
    if (part.isEmpty())
        return;
    const qsizetype equals = part.indexOf('=');
    if (equals < 0) {
        const QString bare = texts.parameterValues(unquoted(part));
        parameters->append(VCardParameter{isEncodingName(bare) ? QStringLiteral("ENCODING") : type, bare});
        return;
    }
    const QString name = texts.names(part.first(equals).trimmed());
    forEachPartOutsideQuotes(part.sliced(equals + 1), ',', [&](QByteArrayView value) {
        const QByteArrayView bytes = unquoted(value);
        if (name != type) {
            parameters->append(VCardParameter{name, texts.parameterValues(bytes)});
            return;
        }
        // 4.0 writes TYPE="work,voice": the quotes hold a list all the same. ASCII text
        // splits as its bytes do; other text is split once decoded, as a comma in it may
        // end an invalid byte sequence.
        if (!isAscii(bytes)) {
            for (const QString& each : parameterText(bytes).split(u',', Qt::SkipEmptyParts))
                parameters->append(VCardParameter{name, each});
            return;
        }
        for (qsizetype start = 0; start <= bytes.size();) {
            qsizetype end = bytes.indexOf(',', start);
            if (end < 0)
                end = bytes.size();
            if (end > start)
                parameters->append(VCardParameter{name, texts.parameterValues(bytes.sliced(start, end - start))});
            start = end + 1;
        }
    });
}

// One content line, or nothing when the line is not one (no ':' or no name).
std::optional<VCardProperty> parseContentLine(QByteArrayView line, ReaderTexts& texts)
{
    const qsizetype colon = valueSeparator(line);
    if (colon <= 0)
        return std::nullopt;
    const QByteArrayView header = line.first(colon);
    const QByteArrayView rawValue = line.sliced(colon + 1);

    VCardProperty property;
    bool first = true;
    bool named = true;
    forEachPartOutsideQuotes(header, ';', [&](QByteArrayView part) {
        if (!first) {
            if (named)
                addParameters(part, texts, &property.parameters);
            return;
        }
        first = false;
        const QByteArrayView groupAndName = part.trimmed();
        const qsizetype dot = groupAndName.lastIndexOf('.');
        property.name = texts.names(dot < 0 ? groupAndName : groupAndName.sliced(dot + 1));
        if (dot > 0)
            property.group = texts.groups(groupAndName.first(dot));
        named = !property.name.isEmpty();
    });
    if (!named)
        return std::nullopt;

    const QString encoding = firstValue(property.parameters, "ENCODING"_L1).toUpper();
    const QString charset = firstValue(property.parameters, "CHARSET"_L1);
    if (encoding == "B"_L1 || encoding == "BASE64"_L1) {
        property.isBinary = true;
        property.bytes = QByteArray::fromBase64(QByteArray(rawValue.data(), rawValue.size()));
    } else if (encoding == "QUOTED-PRINTABLE"_L1) {
        property.value = decodeText(decodeQuotedPrintable(rawValue), charset);
    } else {
        property.value = decodeText(rawValue, charset);
    }
    return property;
}

bool isBeginOrEnd(const VCardProperty& property, QLatin1StringView which)
{
    return property.name == which && property.value.trimmed().compare(u"VCARD", Qt::CaseInsensitive) == 0;
}

} // namespace

QStringList VCardProperty::parameter(const QString& upperName) const
{
    QStringList values;
    for (const VCardParameter& each : parameters)
        if (each.name == upperName)
            values.append(each.value);
    return values;
}

bool VCardProperty::hasType(const QString& type) const
{
    for (const VCardParameter& each : parameters)
        if (each.name == "TYPE"_L1 && each.value.compare(type, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

VCardReadResult readVCards(const QByteArray& bytes, const VCardReadLimits& limits)
{
    VCardReadResult result;
    // A byte-order mark says how the whole file is written; without one the lines are
    // bytes in the charsets their parameters name.
    QByteArray text;
    const QByteArray* input = &bytes;
    if (const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes)) {
        if (*encoding == QStringConverter::Utf8) {
            text = bytes.sliced(3);
        } else {
            QStringDecoder decoder(*encoding);
            text = QString(decoder.decode(bytes)).toUtf8();
        }
        input = &text;
    }
    PhysicalLines lines(*input);
    ReaderTexts texts;
    QByteArray line;
    bool cut = false;
    bool inCard = false;
    int nested = 0; // depth inside a card embedded by a 2.1 AGENT property
    VCardCard card;

    auto finishCard = [&](bool complete) {
        if (complete && !card.properties.isEmpty())
            result.cards.append(std::move(card));
        else
            ++result.skippedCards;
        card = VCardCard();
        inCard = false;
        nested = 0;
    };

    while (nextLogicalLine(lines, limits.maxLineBytes, &line, &cut)) {
        if (cut)
            ++result.cutLines;
        std::optional<VCardProperty> property = parseContentLine(line, texts);
        if (!property)
            continue;
        if (isBeginOrEnd(*property, "BEGIN"_L1)) {
            // An agent's card begins on its AGENT line, so a BEGIN line is always a card
            // of the file: one before the current card (or its agent's card) ended cuts
            // that card short.
            if (inCard)
                finishCard(false);
            inCard = true;
            continue;
        }
        if (isBeginOrEnd(*property, "END"_L1)) {
            if (nested > 0)
                --nested;
            else if (inCard)
                finishCard(true);
            continue;
        }
        if (!inCard)
            continue;
        if (property->name == "AGENT"_L1 && property->value.trimmed().startsWith(u"BEGIN:VCARD", Qt::CaseInsensitive)) {
            ++nested;
            continue;
        }
        if (nested > 0)
            continue;
        if (property->name == "VERSION"_L1) {
            card.version = property->value.trimmed();
            continue;
        }
        card.properties.append(std::move(*property));
    }
    if (inCard)
        finishCard(false);
    return result;
}

QString unescapeVCardText(QStringView text)
{
    if (!text.contains(u'\\'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 == text.size()) {
            out.append(c);
            continue;
        }
        const QChar next = text[i + 1];
        if (next == u'n' || next == u'N')
            out.append(u'\n');
        else if (next == u'\\' || next == u',' || next == u';' || next == u':')
            out.append(next);
        else {
            out.append(c); // not an escape: a path or the like keeps its backslash
            continue;
        }
        ++i;
    }
    return out;
}

QStringList splitVCardValue(QStringView text, QChar separator)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\') {
            ++i;
            continue;
        }
        if (text[i] == separator) {
            parts.append(unescapeVCardText(text.sliced(start, i - start)));
            start = i + 1;
        }
    }
    parts.append(unescapeVCardText(text.sliced(qMin(start, text.size()))));
    return parts;
}

} // namespace velmor
