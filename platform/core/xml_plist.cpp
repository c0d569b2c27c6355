/*
 * Turns XML property lists into values and values back into XML, holding both directions to the
 * same nesting and date limits. Reading first settles the encoding and checks the raw bytes, then
 * a single-use reader descends recursively through the tokens of one QXmlStreamReader; its methods
 * share that token position, the first error and the list of left-out values. Inside the reader a
 * null value marks something left out, while std::nullopt means the whole read has failed. Writing
 * first walks the value for what XML cannot carry and streams it out only if that walk succeeds,
 * because the output step has no way to refuse.
 */
#include "core/xml_plist.h"

#include "core/plist_limits.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace velmor::xmlplist {

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr std::int64_t kSecondsPerDay = 86400;
// Value dates count from 2001-01-01 while the calendar functions count from 1970-01-01; parseDate
// subtracts this and dateText adds it back, so the two must stay in step.
constexpr std::int64_t kReferenceDay = 11323; // 2001-01-01 in days since 1970-01-01

// Returns false so that a check can report and fail in one statement; a null `error` just drops
// the message.
bool setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // The year is taken to start in March, which puts the leap day at its very end; January and
    // February therefore belong to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is shifted first to round down: year -1
    // gives (-1 - 399) / 400 = -1, and yoe becomes 399 rather than a negative number.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The month is renumbered from March = 0, and (153 * month + 2) / 5 gives the days before it:
    // April is 1, and 155 / 5 = 31. For January and February 9 is added; for the others the -3
    // works through unsigned wraparound.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 2001-01-01 the year is 2000, era 5, day of era 306, so 730485 + 306 - 719468 = 11323,
    // which is kReferenceDay.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of daysFromCivil, going through the same March-based years and 400-year eras. Day
// 11323 becomes 730791, which is era 5 and day 306; that gives month index 10, so January 1st, and
// the year 2000 + 1 = 2001.
Civil civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days before dividing by 365, so that the last day of a
    // leap year does not spill into the next one: day 1460 gives 1459 / 365 = 3, and the era's
    // last day, 146096, gives 145999 / 365 = 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February are counted at the end of the March-based year, so the calendar year is
    // one higher for them.
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool isLeap(std::int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// ---- reading ----

// "YYYY-MM-DDTHH:MM:SSZ"; the year may have more digits and a minus sign. A well-formed
// date beyond the range every form carries sets `outOfRange`.
std::optional<Date> parseDate(QStringView text, bool* outOfRange)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (negative)
        ++i;
    std::int64_t year = 0;
    const qsizetype yearStart = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        // Digits past the eleventh are counted but not added up, so a long year cannot overflow.
        // Eleven digits still fit when turned into seconds: 99999999999 years are about 3.2e18
        // seconds, below 2^63.
        if (i - yearStart < 11)
            year = year * 10 + (text[i].unicode() - u'0');
        ++i;
    }
    if (i - yearStart < 4)
        return std::nullopt;
    // Only noted here, not refused at once: the rest of the text must first prove well formed,
    // since a malformed date is a fault even where an out-of-range one may be left out.
    const bool tooManyDigits = i - yearStart > 11;
    const auto two = [&](qsizetype at, int& out) {
        // isDigit() also accepts the digits of other scripts, which lie above '9' and would give
        // wrong numbers in the subtraction below; the upper bound keeps to ASCII.
        if (at + 2 > text.size() || !text[at].isDigit() || !text[at + 1].isDigit() || text[at].unicode() > u'9' ||
            text[at + 1].unicode() > u'9')
            return false;
        out = (text[at].unicode() - u'0') * 10 + (text[at + 1].unicode() - u'0');
        return true;
    };
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const QStringView rest = text.sliced(i);
    // What follows the year has a fixed shape of 16 characters, "-MM-DDTHH:MM:SSZ". The separators
    // are indexed within `rest`, while the calls to two() take positions in `text`, hence the
    // added `i`.
    if (rest.size() != 16 || rest[0] != u'-' || rest[3] != u'-' || rest[6] != u'T' || rest[9] != u':' || rest[12] != u':' ||
        rest[15] != u'Z' || !two(i + 1, month) || !two(i + 4, day) || !two(i + 7, hour) || !two(i + 10, minute) || !two(i + 13, second))
        return std::nullopt;
    if (negative)
        year = -year;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before the day because it indexes kDays. The leap day is added for
    // February alone, so 2000-02-29 passes and 1900-02-29 does not.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && isLeap(year)) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    // Read only what the writer writes, so that every date read can be written back.
    if (tooManyDigits) {
        *outOfRange = true;
        return std::nullopt;
    }
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kReferenceDay;
    const auto seconds = static_cast<double>(days * kSecondsPerDay + hour * 3600 + minute * 60 + second);
    if (!plistlimits::isRepresentableDate(seconds)) {
        *outOfRange = true;
        return std::nullopt;
    }
    return Date{seconds};
}

// A decimal or "0x" hexadecimal integer with an optional sign, within -2^63..2^64-1;
// well-formed digits beyond that range set `outOfRange`.
std::optional<Value> parseInteger(QStringView text, bool* outOfRange)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+')) {
        negative = text[0] == u'-';
        text = text.sliced(1);
    }
    int base = 10;
    // Needs at least one character after the prefix; a bare "0x" stays decimal and fails at the
    // 'x'.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text = text.sliced(2);
    }
    if (text.isEmpty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (const QChar c : text) {
        const int digit = c >= u'0' && c <= u'9'                 ? c.unicode() - u'0'
                          : base == 16 && c >= u'a' && c <= u'f' ? c.unicode() - u'a' + 10
                          : base == 16 && c >= u'A' && c <= u'F' ? c.unicode() - u'A' + 10
                                                                 : -1;
        if (digit < 0)
            return std::nullopt;
        // Tests for overflow before multiplying. With 1844674407370955161 read so far, a final 5
        // still fits, as (2^64 - 1 - 5) / 10 is that same number, but for a final 6 the quotient
        // is one lower and the value is refused.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(digit)) / static_cast<unsigned>(base)) {
            // Looks at the whole text, since the characters after the overflowing digit have not
            // been read yet: an overlong number followed by a stray letter is malformed, not out
            // of range.
            const bool allDigits = std::all_of(text.begin(), text.end(), [base](QChar d) {
                return (d >= u'0' && d <= u'9') || (base == 16 && ((d >= u'a' && d <= u'f') || (d >= u'A' && d <= u'F')));
            });
            *outOfRange = allDigits;
            return std::nullopt;
        }
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    if (!negative)
        return Value::fromUnsigned(magnitude);
    // The negative side reaches one further than the positive signed side, so a magnitude of
    // exactly 2^63 is allowed.
    if (magnitude > (std::uint64_t{1} << 63)) {
        *outOfRange = true;
        return std::nullopt;
    }
    // Negated while still unsigned, where wraparound is defined. For 2^63 the result is 2^63
    // again, which converts to the lowest signed number; negating a signed value could not
    // represent the step between.
    return Value(static_cast<std::int64_t>(0 - magnitude));
}

// A finite decimal beyond the range of a double sets `outOfRange`.
std::optional<double> parseReal(QStringView text, bool* outOfRange)
{
    text = text.trimmed();
    // Lower case throughout, so that "NaN", "Infinity" and an exponent written with 'E' each need
    // only one spelling in the tests below.
    const QString lower = text.toString().toLower();
    if (lower == u"nan" || lower == u"+nan" || lower == u"-nan")
        return std::numeric_limits<double>::quiet_NaN();
    for (const char* word : {"inf", "infinity"}) {
        if (lower == QLatin1String(word) || lower == u'+' + QLatin1String(word))
            return std::numeric_limits<double>::infinity();
        if (lower == u'-' + QLatin1String(word))
            return -std::numeric_limits<double>::infinity();
    }
    bool ok = false;
    const double d = lower.toDouble(&ok);
    if (!ok || !std::isfinite(d)) {
        static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)e[+-]?[0-9]+$"));
        *outOfRange = decimal.match(lower).hasMatch();
        return std::nullopt;
    }
    return d;
}

// Reads one document and is then spent, as the token stream only moves forward. readValue() starts
// on a value's start element and leaves its end element consumed, so the next end element a
// container's loop sees is the container's own.
class Reader {
public:
    Reader(const QByteArray& bytes, int maxNesting, QString* error, QStringList* leftOut)
        : m_xml(bytes),
          m_maxNesting(maxNesting),
          m_error(error),
          m_leftOut(leftOut)
    {
        m_xml.setNamespaceProcessing(false);
    }

    std::optional<Value> readDocument();

private:
    bool fail(const QString& message)
    {
        // The first message wins. Callers up the recursion report their own, more general failure
        // without asking whether a more exact one was given already.
        if (m_error && m_error->isEmpty())
            *m_error = QStringLiteral("%1 (line %2, column %3)").arg(message).arg(m_xml.lineNumber()).arg(m_xml.columnNumber());
        return false;
    }
    // Moves to the next start or end element; false at the end of the document or on
    // a fault. Comments, processing instructions and blank text are passed over.
    bool nextElement();
    bool checkDocumentType();
    // The value whose start element is the current token; the end element is consumed.
    std::optional<Value> readValue(int depth);
    // The text of the current element, whose name is `element`.
    std::optional<QString> elementText(QLatin1StringView element);

    QXmlStreamReader m_xml;
    int m_maxNesting;
    // May be null, and is expected to be empty at the start, as fail() leaves a message already
    // there alone.
    QString* m_error;
    // Null means that an out-of-range value fails the read; otherwise such a value is left out and
    // described here.
    QStringList* m_leftOut;
};

bool Reader::checkDocumentType()
{
    // A plain reference to an external document type passes, as in the files write() makes; the
    // bracket catches an internal subset even when it declares no entity or notation.
    if (!m_xml.entityDeclarations().isEmpty() || !m_xml.notationDeclarations().isEmpty() || m_xml.text().contains(u'['))
        return fail(QStringLiteral("the XML property list declares entities or a document type of its own"));
    return true;
}

bool Reader::nextElement()
{
    while (true) {
        // Each false except the one for EndDocument comes with a message set through fail(), so
        // the callers' "ends inside" messages show only when the document really ran out.
        switch (m_xml.readNext()) {
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::EndElement: return true;
        case QXmlStreamReader::Characters:
            if (!m_xml.isWhitespace())
                return fail(QStringLiteral("the XML property list has text outside a value"));
            break;
        case QXmlStreamReader::DTD:
            if (!checkDocumentType())
                return false;
            break;
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("the XML property list refers to the entity \"%1\"").arg(m_xml.name()));
        case QXmlStreamReader::Invalid: return fail(QStringLiteral("the XML property list cannot be read: %1").arg(m_xml.errorString()));
        case QXmlStreamReader::EndDocument: return false;
        case QXmlStreamReader::NoToken:
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction: break;
        }
    }
}

std::optional<QString> Reader::elementText(QLatin1StringView element)
{
    // An empty element gives a null string inside the optional, which is a valid result; failure
    // is std::nullopt. Text can arrive in several pieces, for instance around a comment, and is
    // joined.
    QString text;
    while (true) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::Characters:
            // Mostly one piece of text: taken whole, it is one allocation.
            if (text.isNull())
                text = m_xml.text().toString();
            else
                text += m_xml.text();
            break;
        case QXmlStreamReader::EndElement: return text;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction: break;
        case QXmlStreamReader::EntityReference:
            fail(QStringLiteral("the XML property list refers to the entity \"%1\"").arg(m_xml.name()));
            return std::nullopt;
        case QXmlStreamReader::Invalid:
            fail(QStringLiteral("the XML property list cannot be read: %1").arg(m_xml.errorString()));
            return std::nullopt;
        // Mainly a start element: scalars and keys hold only text, so markup nested in them is
        // refused.
        default: fail(QStringLiteral("the XML property list has an element inside <%1>").arg(element)); return std::nullopt;
        }
    }
}

std::optional<Value> Reader::readValue(int depth)
{
    const QStringView name = m_xml.name();
    // The view returned by name() belongs to the reader and must not be used once another token is
    // read; this is why the scalar branch below copies the name into `element`.
    if (name == u"array" || name == u"dict") {
        // The outermost container stands at depth 0, so with a limit of 2 an array within an array
        // is accepted and a third level is refused. Scalars do not count. Tested before
        // descending, which also bounds the recursion.
        if (depth >= m_maxNesting) {
            fail(QStringLiteral("the property list nests deeper than %1 levels").arg(m_maxNesting));
            return std::nullopt;
        }
        if (name == u"array") {
            Array a;
            while (nextElement()) {
                if (m_xml.isEndElement())
                    return Value(std::move(a));
                std::optional<Value> e = readValue(depth + 1);
                if (!e)
                    return std::nullopt;
                if (!e->isNull()) // null: left out, and noted
                    a.append(std::move(*e));
            }
            fail(QStringLiteral("the XML property list ends inside an array"));
            return std::nullopt;
        }
        Dictionary d;
        while (nextElement()) {
            if (m_xml.isEndElement())
                return Value(std::move(d));
            if (m_xml.name() != u"key") {
                fail(QStringLiteral("the XML property list has <%1> where a dictionary key belongs").arg(m_xml.name()));
                return std::nullopt;
            }
            std::optional<QString> key = elementText(QLatin1StringView("key"));
            if (!key)
                return std::nullopt;
            // An end element here means the dictionary closed right after a key.
            if (!nextElement() || !m_xml.isStartElement()) {
                fail(QStringLiteral("the XML property list has a dictionary key without a value"));
                return std::nullopt;
            }
            // Remembers the length of the list to tell whether the value read next added a line.
            // Once the list is full a left-out value adds none, and the last line then belongs to
            // some other value.
            const qsizetype noted = m_leftOut ? m_leftOut->size() : 0;
            std::optional<Value> v = readValue(depth + 1);
            if (!v)
                return std::nullopt;
            // A null value comes back only when m_leftOut is set, so the pointer needs no test
            // here. The key is not inserted either, and its name is put in front of the line its
            // value left.
            if (v->isNull()) {
                if (m_leftOut->size() > noted)
                    m_leftOut->last() = QStringLiteral("\"%1\": %2").arg(*key, m_leftOut->last());
            } else
                d.insert(d.cend(), std::move(*key), std::move(*v));
        }
        fail(QStringLiteral("the XML property list ends inside a dictionary"));
        return std::nullopt;
    }

    static constexpr QLatin1StringView kScalars[] = {QLatin1StringView("string"), QLatin1StringView("integer"), QLatin1StringView("real"),
                                                     QLatin1StringView("true"),   QLatin1StringView("false"),   QLatin1StringView("date"),
                                                     QLatin1StringView("data")};
    // Points into the literals of kScalars and so stays valid while elementText() moves the reader
    // on; it remains empty for an unknown name.
    QLatin1StringView element;
    for (const QLatin1StringView candidate : kScalars) {
        if (name == candidate)
            element = candidate;
    }
    if (element.isEmpty()) {
        fail(QStringLiteral("the XML property list has the unknown element <%1>").arg(name));
        return std::nullopt;
    }
    std::optional<QString> text = elementText(element);
    if (!text)
        return std::nullopt;
    // Taken as it stands, blanks included; the other scalars ignore the space around their text.
    if (element == "string"_L1)
        return Value(std::move(*text));
    if (element == "true"_L1 || element == "false"_L1) {
        if (!text->trimmed().isEmpty()) {
            fail(QStringLiteral("the XML property list has text inside <%1/>").arg(element));
            return std::nullopt;
        }
        return Value(element == "true"_L1);
    }
    // Each parser below either returns a value or falls through to the shared reporting at the
    // end, where this flag separates a value too large to hold from one that does not parse.
    bool outOfRange = false;
    if (element == "integer"_L1) {
        if (std::optional<Value> v = parseInteger(*text, &outOfRange))
            return v;
    } else if (element == "real"_L1) {
        if (const std::optional<double> d = parseReal(*text, &outOfRange))
            return Value(*d);
    } else if (element == "date"_L1) {
        if (const std::optional<Date> d = parseDate(QStringView(*text).trimmed(), &outOfRange))
            return Value(*d);
    } else {
        QByteArray base64;
        base64.reserve(text->size());
        // Line breaks and indentation are dropped because the strict decoding would refuse them. A
        // non-ASCII character becomes '!', which is outside the base64 alphabet, so it is refused;
        // cut to one byte, U+0141 would pass as 'A'.
        for (const QChar c : *text) {
            if (!c.isSpace())
                base64.append(static_cast<char>(c.unicode() < 0x80 ? c.unicode() : '!'));
        }
        QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return Value::data(std::move(*decoded));
    }
    if (outOfRange) {
        const QString reason =
            QStringLiteral("the <%1> \"%2\" lies beyond what property lists hold").arg(element, text->trimmed().left(40));
        // Kept bounded, as a file may hold any number of them.
        constexpr qsizetype kMaxNoted = 1000;
        // Past the limit values are still left out, only without a line, so the caller's list can
        // be shorter than the number of values dropped.
        if (m_leftOut && m_leftOut->size() < kMaxNoted) {
            m_leftOut->append(reason);
            return Value();
        }
        if (m_leftOut)
            return Value();
        fail(reason);
        return std::nullopt;
    }
    fail(QStringLiteral("the XML property list's <%1> holds \"%2\", which does not parse").arg(element, text->left(40)));
    return std::nullopt;
}

std::optional<Value> Reader::readDocument()
{
    if (!nextElement()) {
        fail(QStringLiteral("the XML property list holds no value"));
        return std::nullopt;
    }
    // The <plist> wrapper is optional: a document whose root is itself a value is accepted as
    // well.
    const bool wrapped = m_xml.name() == u"plist";
    if (wrapped && (!nextElement() || !m_xml.isStartElement())) {
        fail(QStringLiteral("the XML property list holds no value"));
        return std::nullopt;
    }
    std::optional<Value> v = readValue(0);
    if (!v)
        return std::nullopt;
    // At the top there is no container to leave the value out of, so the line noted for it is
    // taken off the list and becomes the error. As in the dictionary case, null implies that
    // m_leftOut is set.
    if (v->isNull()) {
        fail(m_leftOut->isEmpty() ? QStringLiteral("the XML property list's value cannot be represented") : m_leftOut->takeLast());
        return std::nullopt;
    }
    // Exactly one value is allowed in the wrapper, so the next element must be its end tag.
    if (wrapped && (!nextElement() || !m_xml.isEndElement())) {
        fail(QStringLiteral("the XML property list holds more than one value"));
        return std::nullopt;
    }
    // The rest may hold only comments, processing instructions and blank space.
    if (nextElement() || m_xml.hasError()) {
        fail(QStringLiteral("the XML property list has content after its value"));
        return std::nullopt;
    }
    return v;
}

// ---- writing ----

bool isXmlCharacter(char16_t c)
{
    // Judges a single code unit and lets surrogates through, since whether they are valid depends
    // on their neighbour; checkText() deals with them.
    return c >= 0x20 ? c != 0xfffe && c != 0xffff : (c == u'\t' || c == u'\n' || c == u'\r');
}

bool checkText(const QString& s, QString* error)
{
    const qsizetype n = s.size();
    const auto* p = reinterpret_cast<const char16_t*>(s.utf16());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        // The common case, tried first: nothing in this range is a surrogate or one of the two
        // excluded characters.
        if (c >= 0x20 && c < 0xd800)
            continue;
        // A proper pair is stepped over as one character. Any surrogate that gets past this test
        // has no partner and is refused below.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c) || !isXmlCharacter(c))
            return setError(error, QStringLiteral("the string \"%1\" holds the character U+%2, which XML cannot carry")
                                       .arg(s.left(40))
                                       .arg(static_cast<unsigned>(c), 4, 16, QLatin1Char('0')));
    }
    return true;
}

// A walk over a value that checks each shared part once: readers share what a file refers
// to many times, and a tree of such references can be far larger than the file.
class Checker {
public:
    Checker(int maxNesting, QString* error)
        : m_maxNesting(maxNesting),
          m_error(error)
    {}

    bool value(const Value& v, int depth)
    {
        switch (v.type()) {
        case Value::Type::Null: return setError(m_error, QStringLiteral("a property list cannot hold a null value"));
        case Value::Type::String: return text(v.string());
        case Value::Type::Date: {
            const double t = v.date().secondsSinceReferenceDate;
            if (!plistlimits::isRepresentableDate(t))
                return setError(m_error, QStringLiteral("the date %1 cannot be written in XML").arg(t));
            return true;
        }
        case Value::Type::Array:
        case Value::Type::Dictionary: {
            // The same limit, counted the same way, as in Reader::readValue(), so nesting that was
            // read under a limit can be written under it too.
            if (depth >= m_maxNesting)
                return setError(m_error, QStringLiteral("the value nests deeper than %1 levels").arg(m_maxNesting));
            // Checked once at this depth or deeper, it holds here too: only its nesting
            // depends on where it stands.
            const void* identity = v.isArray() ? static_cast<const void*>(&v.array()) : static_cast<const void*>(&v.dictionary());
            const auto it = m_checkedAt.constFind(identity);
            // With a limit of 3, an array holding an array passes at depth 0, but at depth 2 its
            // inner array would stand at depth 3; it must be walked again there. A container is
            // walked again only at a greater depth than before, so at most as many times as there
            // are levels.
            if (it != m_checkedAt.constEnd() && *it >= depth)
                return true;
            if (!contents(v, depth))
                return false;
            // Stored only after success; a failure ends the whole walk, so there is nothing to
            // remember about it.
            m_checkedAt.insert(identity, depth);
            return true;
        }
        default: return true;
        }
    }

    bool text(const QString& s)
    {
        // A short string is checked faster than it is looked up.
        constexpr qsizetype kRemembered = 64;
        if (s.size() < kRemembered)
            return checkText(s, m_error);
        // The size is part of the identity because the same start address alone does not say how
        // much of the text was checked.
        const std::pair<const void*, qsizetype> identity{s.constData(), s.size()};
        if (m_checkedStrings.contains(identity))
            return true;
        if (!checkText(s, m_error))
            return false;
        m_checkedStrings.insert(identity);
        return true;
    }

private:
    bool contents(const Value& v, int depth)
    {
        if (v.isArray()) {
            for (const Value& e : v.array()) {
                if (!value(e, depth + 1))
                    return false;
            }
            return true;
        }
        const Dictionary& d = v.dictionary();
        for (auto it = d.cbegin(); it != d.cend(); ++it) {
            // Keys go through the same character check as strings, as both are written as text.
            if (!text(it.key()) || !value(it.value(), depth + 1))
                return false;
        }
        return true;
    }

    const int m_maxNesting;
    QString* m_error;
    // Maps a container's address to the greatest depth at which it has passed.
    QHash<const void*, int> m_checkedAt;
    QSet<std::pair<const void*, qsizetype>> m_checkedStrings;
};

QString dateText(double seconds)
{
    // Rounds down, not toward zero, so a fraction before the reference date falls in the second
    // below it. The conversion relies on the range check made by Checker, as a NaN or a huge
    // number has no 64-bit integer.
    const auto whole = static_cast<std::int64_t>(std::floor(seconds));
    std::int64_t days = whole / kSecondsPerDay;
    std::int64_t rest = whole % kSecondsPerDay;
    // Division truncates toward zero, so times before the reference date leave a negative
    // remainder. For -0.5 the floor is -1, giving day 0 and rest -1, corrected to day -1 and rest
    // 86399: 2000-12-31T23:59:59Z.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    const Civil c = civilFromDays(days + kReferenceDay);
    // The sign is set apart so that the padding applies to the digits alone: year -44 becomes
    // "-0044", with the four digits parseDate() asks for.
    const QString year = QStringLiteral("%1").arg(c.year < 0 ? -c.year : c.year, 4, 10, QLatin1Char('0'));
    return QStringLiteral("%1%2-%3-%4T%5:%6:%7Z")
        .arg(c.year < 0 ? QStringLiteral("-") : QString(), year)
        .arg(c.month, 2, 10, QLatin1Char('0'))
        .arg(c.day, 2, 10, QLatin1Char('0'))
        .arg(rest / 3600, 2, 10, QLatin1Char('0'))
        .arg(rest / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(rest % 60, 2, 10, QLatin1Char('0'));
}

// The words for NaN and the infinities are among those parseReal() accepts. Zero is handled apart
// so that a negative one keeps its sign.
QString realText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("nan");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
    if (d == 0)
        return std::signbit(d) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    // The shortest digits that read back as the same double, so 0.1 is written as "0.1" and
    // nothing is lost.
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// Text with every carriage return as a character reference: a raw one would reach
// readers as a line feed.
void writeText(QXmlStreamWriter& w, const QString& s)
{
    qsizetype from = 0;
    // Writes the stretch before each carriage return, then the reference: "a\r\nb" becomes "a",
    // "&#13;" and a line feed with "b".
    for (qsizetype cr = s.indexOf(u'\r'); cr >= 0; cr = s.indexOf(u'\r', from)) {
        if (cr > from)
            w.writeCharacters(QStringView(s).sliced(from, cr - from).toString());
        w.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
    // `from` is still 0 only when no carriage return was found, as one at the very start moves it
    // to 1; the string is then passed on whole, without a copy of a part.
    if (from == 0)
        w.writeCharacters(s);
    else if (from < s.size())
        w.writeCharacters(s.sliced(from));
}

// Used for keys and strings, whose text can hold a carriage return. The other scalars are built
// from characters that need no such care and use the writer's own method.
void writeTextElement(QXmlStreamWriter& w, const QString& element, const QString& text)
{
    w.writeStartElement(element);
    writeText(w, text);
    w.writeEndElement();
}

// Checks nothing and reports nothing, so isWritable() must have accepted the value first. A null
// that got this far would write nothing, leaving a dictionary key without its value.
void writeValue(QXmlStreamWriter& w, const Value& v)
{
    static const QString kString = QStringLiteral("string");
    static const QString kKey = QStringLiteral("key");
    switch (v.type()) {
    case Value::Type::Null: break;
    case Value::Type::Bool: w.writeEmptyElement(v.boolean() ? QStringLiteral("true") : QStringLiteral("false")); break;
    case Value::Type::Integer:
        // An unsigned value is read as such: 2^64 - 1 taken as a signed number would come out as
        // -1.
        w.writeTextElement(QStringLiteral("integer"), v.isUnsigned() ? QString::number(v.unsignedInteger()) : QString::number(v.integer()));
        break;
    case Value::Type::Real: w.writeTextElement(QStringLiteral("real"), realText(v.real())); break;
    case Value::Type::String: writeTextElement(w, kString, v.string()); break;
    case Value::Type::Date: w.writeTextElement(QStringLiteral("date"), dateText(v.date().secondsSinceReferenceDate)); break;
    case Value::Type::Data: w.writeTextElement(QStringLiteral("data"), QString::fromLatin1(v.bytes().toBase64())); break;
    case Value::Type::Array:
        w.writeStartElement(QStringLiteral("array"));
        for (const Value& e : v.array())
            writeValue(w, e);
        w.writeEndElement();
        break;
    case Value::Type::Dictionary: {
        w.writeStartElement(QStringLiteral("dict"));
        const Dictionary& d = v.dictionary();
        for (auto it = d.cbegin(); it != d.cend(); ++it) {
            writeTextElement(w, kKey, it.key());
            writeValue(w, it.value());
        }
        w.writeEndElement();
        break;
    }
    }
}

// Whether the bytes are well-formed UTF-8: no overlong form, no surrogate, nothing above
// U+10FFFF, no sequence cut short. Checked whole, before the XML reader, which stops
// decoding at the end of the document.
bool isValidUtf8(QByteArrayView bytes, qsizetype* at)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII go eight bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t chunk;
            // Copied rather than read through a cast pointer, since the position need not be
            // aligned. The mask tests the top bit of each byte, so byte order does not matter; a
            // chunk with any bit set goes through the byte-wise path below.
            std::memcpy(&chunk, p + i, 8);
            if ((chunk & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uchar low = 0x80, high = 0xbf; // the range of the second byte
        // Lead bytes start at C2 because C0 and C1 could only begin overlong forms of ASCII. A
        // stray continuation byte, 80 to BF, matches no branch and is refused.
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            // Only the second byte has a narrower range for some lead bytes: E0 80 would be
            // overlong, ED A0 would start the surrogate U+D800, and F4 90 would start U+110000.
            if (c == 0xe0)
                low = 0xa0; // overlong
            else if (c == 0xed)
                high = 0x9f; // surrogates
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            if (c == 0xf0)
                low = 0x90; // overlong
            else if (c == 0xf4)
                high = 0x8f; // above U+10FFFF
        } else {
            *at = i;
            return false;
        }
        // The length is tested first, which keeps the reads of the second and later bytes within
        // the input. On failure `at` is the start of the sequence, not the offending byte.
        if (i + length > n || p[i + 1] < low || p[i + 1] > high) {
            *at = i;
            return false;
        }
        for (int k = 2; k < length; ++k) {
            if ((p[i + k] & 0xc0) != 0x80) {
                *at = i;
                return false;
            }
        }
        i += length;
    }
    return true;
}

// Whether UTF-16 bytes (after any byte-order mark) hold whole code units and no lone
// surrogate: Qt's reader would take one into the text.
bool isValidUtf16(QByteArrayView bytes, bool bigEndian, qsizetype* at)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    // An odd last byte is not part of any unit; it is refused at the end, with `at` pointing to
    // it.
    const qsizetype units = bytes.size() / 2;
    const auto unit = [&](qsizetype i) {
        return static_cast<char16_t>(bigEndian ? (p[2 * i] << 8) | p[2 * i + 1] : (p[2 * i + 1] << 8) | p[2 * i]);
    };
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t c = unit(i);
        if (!QChar::isSurrogate(c))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < units && QChar::isLowSurrogate(unit(i + 1))) {
            ++i;
            continue;
        }
        *at = 2 * i;
        return false;
    }
    *at = 2 * units;
    return bytes.size() % 2 == 0;
}

// The encoding named by the XML declaration, lower case; empty without one.
QByteArray declaredEncoding(const QByteArray& bytes)
{
    // Both the start and the end of the declaration must be there, so the word "encoding" further
    // on in the document is not mistaken for one. The bytes must already be free of a byte-order
    // mark.
    const qsizetype end = bytes.indexOf("?>");
    if (!bytes.startsWith("<?xml") || end < 0)
        return {};
    const QByteArray declaration = bytes.left(end);
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return {};
    // Skips the eight letters of "encoding", then the equals sign with the blanks around it, to
    // reach the opening quote. Either quote is accepted, and the same one must close the name.
    qsizetype i = at + 8;
    while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '=' || declaration[i] == '\t'))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return {};
    const qsizetype close = declaration.indexOf(declaration[i], i + 1);
    return close < 0 ? QByteArray() : declaration.mid(i + 1, close - i - 1).toLower();
}

} // namespace

std::optional<Value> read(const QByteArray& bytes, int maxNesting, QString* error, QStringList* leftOut)
{
    QByteArray input = bytes;
    const bool bom16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    // A document starts with an ASCII character, so in UTF-16 exactly one of its first two bytes
    // is zero: '<' is 3C 00 in little-endian order and 00 3C in big-endian. The position of the
    // zero also gives the byte order.
    const bool declared16 = !bom16 && bytes.size() > 1 && (bytes[0] == 0) != (bytes[1] == 0);
    if (bom16 || declared16) {
        const bool bigEndian = bom16 ? bytes.startsWith("\xFE\xFF") : bytes[0] == 0;
        qsizetype at = 0;
        // Positions are counted from after the byte-order mark, so its length is added back for
        // the message; the UTF-8 branch does the same.
        if (!isValidUtf16(QByteArrayView(bytes).sliced(bom16 ? 2 : 0), bigEndian, &at)) {
            setError(error, QStringLiteral("the XML property list holds invalid UTF-16 at byte %1").arg(at + (bom16 ? 2 : 0)));
            return std::nullopt;
        }
        // UTF-16 told by its declaration alone: the byte-order mark lets Qt's reader
        // take either byte order.
        if (declared16)
            input.prepend(bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE"));
    } else {
        const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
        const QByteArray encoding = declaredEncoding(body);
        qsizetype at = 0;
        // A document that declares no encoding is UTF-8 by the XML rules. One that names another
        // encoding skips this test, as its bytes need not form UTF-8.
        if ((encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8") && !isValidUtf8(body, &at)) {
            setError(error, QStringLiteral("the XML property list holds invalid UTF-8 at byte %1").arg(at + bytes.size() - body.size()));
            return std::nullopt;
        }
    }
    // A fresh string, because Reader::fail() keeps whatever message is there already; old text in
    // the caller's `error` would otherwise hide the reason.
    QString why;
    std::optional<Value> v = Reader(input, maxNesting, &why, leftOut).readDocument();
    if (!v)
        setError(error, why);
    return v;
}

bool isWritable(const Value& value, int maxNesting, QString* error)
{
    return Checker(maxNesting, error).value(value, 0);
}

QByteArray write(const Value& value, int maxNesting, QString* error)
{
    // Checked as a whole before any output, so a refused value gives an empty result and not part
    // of a document.
    if (!isWritable(value, maxNesting, error))
        return {};
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    // A negative number indents with tabs, one for each level. This blank space falls between
    // elements, where Reader::nextElement() passes over it, and not inside strings.
    w.setAutoFormattingIndent(-1);
    w.writeStartDocument();
    // Names only an external document type and declares nothing, so checkDocumentType() accepts it
    // when the document is read back.
    w.writeDTD(
        QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    w.writeStartElement(QStringLiteral("plist"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writeValue(w, value);
    w.writeEndElement();
    w.writeEndDocument();
    if (w.hasError()) {
        setError(error, QStringLiteral("the XML property list cannot be written"));
        return {};
    }
    return out;
}

} // namespace velmor::xmlplist
