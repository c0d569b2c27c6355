/*
 * Fills printf-style formats from a list of typed arguments, converting each argument to what its
 * conversion asks for. The format is scanned from one '%' to the next: the text between is copied,
 * parseSpec() turns the conversion into a Spec, and Filler takes the arguments and appends the
 * result. A conversion that is unknown, cut short or without its argument is copied as it was
 * written. Arguments are read as text, integer, real or address, written to the end of the shared
 * output string, and padded there to the field width. A locale, when given, supplies the digit
 * grouping and the decimal point.
 */
#include "core/format.h"

#include "core/leading_number.h"

#include <QStringConverter>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmor {
namespace {

// Widths and precisions beyond this are clamped: a stray "%999999999d" or a huge "*"
// argument must not ask for gigabytes of padding.
constexpr int kFieldLimit = 1 << 20;
// Digits are accumulated up to here, then saturate (still above the limit, so a huge
// position is simply a missing argument).
constexpr int kNumberCeiling = 1 << 24;

// One conversion as parsed, before its arguments are taken. "%2$-*3$.4hd" gives position 2,
// leftAlign, widthArg 3, precision 4, truncateBits 16 and conversion 'd'; width stays -1 until
// convert() reads argument 3.
struct Spec {
    int position = 0; // value argument, 1-based; 0 takes the next one
    bool leftAlign = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool alternate = false;
    bool zeroPad = false;
    bool grouping = false;
    int width = -1;          // -1: none
    int widthArg = -1;       // -1: no "*"; 0: the next argument; n: argument n
    int precision = -1;      // -1: none
    int precisionArg = -1;   // as widthArg
    int truncateBits = 0;    // 16 for "h", 8 for "hh"
    char16_t conversion = 0; // 0: unknown or cut short
};

// ASCII digits only, unlike QChar::isDigit(): readNumber() subtracts '0' from what passes here.
bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The letters convert() can write. Its switch sends those it does not list to appendReal(), so a
// letter added here needs its own case there unless it is a real conversion.
bool isKnownConversion(char16_t c)
{
    switch (c) {
    case u'@':
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X':
    case u'o':
    case u'c':
    case u'C':
    case u's':
    case u'S':
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
    case u'a':
    case u'A':
    case u'p':
    case u'%': return true;
    default: return false;
    }
}

// Reads digits from s[i] on and leaves i after the last one. No digits give 0 with i unmoved,
// which is how callers tell "none" from "0".
int readNumber(QStringView s, qsizetype& i)
{
    int value = 0;
    // Saturating at each digit keeps the sum inside an int: at worst 16777216 * 10 + 9 =
    // 167772169.
    for (; i < s.size() && isDigit(s[i].unicode()); ++i)
        value = std::min(value * 10 + (s[i].unicode() - u'0'), kNumberCeiling);
    return value;
}

// "*" or "*n$" at s[i] (already known to be '*'). Returns false for "*0$".
bool readStar(QStringView s, qsizetype& i, int& argument)
{
    ++i;
    // A trial index: digits after the star belong to it only when '$' follows. In "%*5d" they do
    // not, so '5' is then taken for the conversion letter, which is unknown, and "%*5" is copied
    // as text.
    qsizetype j = i;
    const int n = readNumber(s, j);
    if (j > i && j < s.size() && s[j] == u'$') {
        i = j + 1;
        argument = n;
        return n > 0;
    }
    argument = 0;
    return true;
}

// Parses the conversion that starts with the '%' at `percent`; returns the index just
// past it. spec.conversion stays 0 when the conversion is unknown or cut short.
qsizetype parseSpec(QStringView s, qsizetype percent, Spec& spec)
{
    const qsizetype n = s.size();
    qsizetype i = percent + 1;
    bool valid = true;

    qsizetype j = i;
    const int position = readNumber(s, j);
    // Without the '$' the digits are left for the flags and width: in "%08d" they are read again
    // as the flag '0' and the width 8.
    if (j > i && j < n && s[j] == u'$') {
        spec.position = position;
        // Positions count from 1, so "%0$d" is invalid. Parsing still goes on to the end, so that
        // the whole conversion is copied in one piece.
        valid = position > 0;
        i = j + 1;
    }

    // Flags come in any order and may repeat. The space is one of them, so "50% done" contains the
    // conversion "% d"; it comes out unchanged only when no argument is left for it.
    for (; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c == u'-')
            spec.leftAlign = true;
        else if (c == u'+')
            spec.plusSign = true;
        else if (c == u' ')
            spec.spaceSign = true;
        else if (c == u'#')
            spec.alternate = true;
        else if (c == u'0')
            spec.zeroPad = true;
        else if (c == u'\'')
            spec.grouping = true;
        else
            break;
    }

    if (i < n && s[i] == u'*')
        valid = readStar(s, i, spec.widthArg) && valid;
    else if (i < n && isDigit(s[i].unicode()))
        spec.width = std::min(readNumber(s, i), kFieldLimit);

    if (i < n && s[i] == u'.') {
        // A point without digits means precision 0, not "none": "%.f" of 2.7 gives "3".
        ++i;
        if (i < n && s[i] == u'*')
            valid = readStar(s, i, spec.precisionArg) && valid;
        else
            spec.precision = std::min(readNumber(s, i), kFieldLimit);
    }

    if (i < n) {
        // Only "h" and "hh" change the result. The other length modifiers are skipped, because an
        // argument brings its own type and size and need not be described by the format.
        switch (s[i].unicode()) {
        case u'h':
            ++i;
            spec.truncateBits = 16;
            if (i < n && s[i] == u'h') {
                ++i;
                spec.truncateBits = 8;
            }
            break;
        case u'l':
            ++i;
            if (i < n && s[i] == u'l')
                ++i;
            break;
        case u'q':
        case u'L':
        case u'z':
        case u'j':
        case u't': ++i; break;
        default: break;
        }
    }

    // Cut short, as in "100%": conversion is still 0, and run() copies the rest as text.
    if (i >= n)
        return n;
    const char16_t c = s[i].unicode();
    if (valid && isKnownConversion(c))
        spec.conversion = c;
    // An unknown letter is passed over too, so the scan goes on behind it.
    return i + 1;
}

// ---- Reading arguments of any kind

// An integer reading: the two's-complement bits, whether they are signed, and the size
// in bytes of the integer they came from.
struct Integer {
    std::uint64_t bits = 0;
    bool isSigned = true;
    // Needed when a negative number meets an unsigned conversion: appendInteger() then shows as
    // many bits as the original type had.
    int size = 8;

    static Integer fromSigned(std::int64_t v, int size = 8) { return {static_cast<std::uint64_t>(v), true, size}; }
    static Integer fromUnsigned(std::uint64_t v, int size = 8) { return {v, false, size}; }
    static Integer fromAddress(const void* p) { return fromUnsigned(reinterpret_cast<std::uintptr_t>(p)); }
};

// Drops the fraction, and clamps first because converting an out-of-range double to an integer is
// undefined: -2.9 gives -2, 1e30 the largest 64-bit value, NaN gives 0.
std::int64_t saturatingTruncation(double d)
{
    if (std::isnan(d))
        return 0;
    // 2^63 is exact as a double while 2^63 - 1 is not, hence ">=" here; -2^63 is itself a valid
    // result, hence "<" below.
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (d < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// A text argument, seen without copying it.
struct Text {
    // Utf16 goes with the `utf16` view, the other two with `bytes` and `size`. The characters are
    // not owned, so a Text must not outlive what it was made from.
    enum class Encoding { Utf16, Latin1, Utf8 };
    Encoding encoding = Encoding::Utf16;
    QStringView utf16;
    const char* bytes = nullptr;
    qsizetype size = 0;
    bool isNull = false; // a null pointer or nullopt: "(null)" as text, 0 as a number
};

Text utf16Text(QStringView v)
{
    Text t;
    t.utf16 = v;
    return t;
}

Text byteText(Text::Encoding encoding, const char* bytes, qsizetype size)
{
    Text t;
    t.encoding = encoding;
    t.bytes = bytes;
    t.size = size;
    return t;
}

Text nullText()
{
    Text t;
    t.isNull = true;
    return t;
}

// The text of a text-kind argument (a string Value included); false for other kinds.
bool textOf(const FormatArg& a, Text& text)
{
    switch (a.kind()) {
    case FormatArg::Kind::String: text = utf16Text(a.stringValue()); return true;
    case FormatArg::Kind::StringView: text = utf16Text(a.stringViewValue()); return true;
    case FormatArg::Kind::Latin1: text = byteText(Text::Encoding::Latin1, a.latin1Value().data(), a.latin1Value().size()); return true;
    case FormatArg::Kind::Utf16: text = a.utf16Value() ? utf16Text(QStringView(a.utf16Value())) : nullText(); return true;
    case FormatArg::Kind::OptionalString: text = a.optionalStringValue() ? utf16Text(*a.optionalStringValue()) : nullText(); return true;
    case FormatArg::Kind::CString:
        text = a.cstringValue() ? byteText(Text::Encoding::Utf8, a.cstringValue(), qsizetype(std::strlen(a.cstringValue()))) : nullText();
        return true;
    case FormatArg::Kind::Value:
        if (a.valueValue().isString()) {
            text = utf16Text(a.valueValue().string());
            return true;
        }
        // Other Values are no text: appendTextBody() describes them, and the number readings go by
        // their type.
        return false;
    default: return false;
    }
}

// A string's leading integer, saturated to 64 bits, and its leading real.
std::int64_t integerOfText(const Text& t)
{
    constexpr auto minimum = std::numeric_limits<std::int64_t>::min();
    constexpr auto maximum = std::numeric_limits<std::int64_t>::max();
    return t.encoding == Text::Encoding::Utf16 ? leadingInteger(t.utf16, minimum, maximum)
                                               : leadingInteger(QByteArrayView(t.bytes, t.size), minimum, maximum);
}

double realOfText(const Text& t)
{
    return t.encoding == Text::Encoding::Utf16 ? leadingReal(t.utf16) : leadingReal(QByteArrayView(t.bytes, t.size));
}

// The integer reading behind the integer conversions, "%c", "%p" and the "*" arguments, so that a
// mismatched argument still has a defined value.
Integer integerOf(const FormatArg& a)
{
    switch (a.kind()) {
    case FormatArg::Kind::Signed: return Integer::fromSigned(a.signedValue(), a.integerSize());
    case FormatArg::Kind::Unsigned: return Integer::fromUnsigned(a.unsignedValue(), a.integerSize());
    // Size 8 applies, so -1.5 under "%x" becomes -1 and prints sixteen f digits.
    case FormatArg::Kind::Real: return Integer::fromSigned(saturatingTruncation(a.realValue()));
    case FormatArg::Kind::Pointer: return Integer::fromAddress(a.pointerValue());
    case FormatArg::Kind::Object: return Integer::fromAddress(a.objectValue());
    case FormatArg::Kind::Value: {
        const Value& v = a.valueValue();
        switch (v.type()) {
        case Value::Type::Bool: return Integer::fromSigned(v.boolean() ? 1 : 0);
        case Value::Type::Integer: return v.isUnsigned() ? Integer::fromUnsigned(v.unsignedInteger()) : Integer::fromSigned(v.integer());
        case Value::Type::Real: return Integer::fromSigned(saturatingTruncation(v.real()));
        case Value::Type::String: return Integer::fromSigned(integerOfText(utf16Text(v.string())));
        // Values without a numeric meaning, such as null, dates, data and containers, count as 0.
        default: return Integer::fromSigned(0);
        }
    }
    // The text kinds arrive here. Their null forms give 0 without looking at the characters.
    default: {
        Text t;
        textOf(a, t);
        return Integer::fromSigned(t.isNull ? 0 : integerOfText(t));
    }
    }
}

// The counterpart of integerOf() for the real conversions. Integers beyond 2^53 may be rounded, as
// a double has 53 significant bits.
double realOf(const FormatArg& a)
{
    switch (a.kind()) {
    case FormatArg::Kind::Signed: return static_cast<double>(a.signedValue());
    case FormatArg::Kind::Unsigned: return static_cast<double>(a.unsignedValue());
    case FormatArg::Kind::Real: return a.realValue();
    case FormatArg::Kind::Pointer:
    // An address is unsigned, so its bits are converted as they are and cannot turn negative.
    case FormatArg::Kind::Object: return static_cast<double>(integerOf(a).bits);
    case FormatArg::Kind::Value: {
        const Value& v = a.valueValue();
        switch (v.type()) {
        case Value::Type::Bool: return v.boolean() ? 1.0 : 0.0;
        case Value::Type::Integer: return v.isUnsigned() ? static_cast<double>(v.unsignedInteger()) : static_cast<double>(v.integer());
        case Value::Type::Real: return v.real();
        case Value::Type::String: return realOfText(utf16Text(v.string()));
        default: return 0.0;
        }
    }
    default: {
        Text t;
        textOf(a, t);
        return t.isNull ? 0.0 : realOfText(t);
    }
    }
}

// The address "%p" prints: a pointer's own value, the address of the object a
// by-reference argument refers to, an integer's value.
std::uint64_t addressOf(const FormatArg& a)
{
    const auto address = [](const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); };
    switch (a.kind()) {
    // The address of the QString object itself; a view, below, gives the address of its characters
    // instead.
    case FormatArg::Kind::String: return address(&a.stringValue());
    case FormatArg::Kind::StringView: return address(a.stringViewValue().data());
    case FormatArg::Kind::Latin1: return address(a.latin1Value().data());
    case FormatArg::Kind::OptionalString: return address(&a.optionalStringValue());
    case FormatArg::Kind::Utf16: return address(a.utf16Value());
    case FormatArg::Kind::CString: return address(a.cstringValue());
    case FormatArg::Kind::Value: return address(&a.valueValue());
    // A signed number keeps its 64-bit sign extension: "%p" of the int -1 prints sixteen f digits.
    default: return integerOf(a).bits;
    }
}

// Reads a "*" argument within plus or minus kFieldLimit, so that convert() can negate it and store
// it in an int without overflow.
std::int64_t clampedField(const FormatArg& a)
{
    const Integer i = integerOf(a);
    // Tested before the signed view below: 2^64 - 1 would read as -1 there and turn a huge width
    // into left alignment.
    if (!i.isSigned && i.bits > std::uint64_t(kFieldLimit))
        return kFieldLimit;
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(i.bits), -kFieldLimit, kFieldLimit);
}

// ---- Writing

struct Field {
    // Width and precision after "*" arguments were read. Width -1 needs no case of its own, since
    // finishField() then finds nothing missing.
    int width = -1;
    int precision = -1;
    bool leftAlign = false;
};

// How a locale groups the integer digits, read from the locale's own rendering so that
// only its separators are used (never its digits).
struct Grouping {
    QString separator;
    int primary = 0;   // digits in the rightmost group; 0: the locale does not group
    int secondary = 0; // digits in each group to the left of it
    // Numbers with fewer digits are written without separators.
    int minimumDigits = 0;
};

Grouping groupingOf(const QLocale& locale)
{
    Grouping g;
    // Thirteen digits are enough to show both group sizes. "1,234,567,890,123" gives, from the
    // right, runs of 3, 3, 3, 3 and 1; a rendering like "12,34,56,78,90,123" gives 3 and then 2s,
    // so primary is 3 and secondary 2.
    const QString sample = locale.toString(qlonglong(1234567890123LL));
    QVarLengthArray<int, 8> runs;
    int run = 0;
    for (qsizetype i = sample.size(); i-- > 0;) {
        if (sample[i].isDigit()) {
            // Digits of other scripts count as well, since only their number matters. The test
            // below keeps a separator of several characters from adding empty runs.
            ++run;
        } else if (run > 0) {
            runs.append(run);
            run = 0;
        }
    }
    if (run > 0)
        runs.append(run);
    // One unbroken run: primary stays 0, which appendDigitRun() takes as "do not group".
    if (runs.size() < 2)
        return g;
    g.separator = locale.groupSeparator();
    g.primary = runs[0];
    // With just two runs the left one is a remainder that says nothing about the group size, so
    // the right one serves for both.
    g.secondary = runs.size() > 2 ? runs[1] : runs[0];
    // Some locales leave the smallest groupable number alone ("1234" but "12.345").
    qlonglong smallest = 1;
    for (int i = 0; i < g.primary; ++i)
        smallest *= 10;
    // For groups of three this renders 1000. If a separator shows up, grouping starts at 4 digits,
    // otherwise at 5.
    const QString small = locale.toString(smallest);
    const bool groupsSmallest = std::any_of(small.cbegin(), small.cend(), [](QChar c) { return !c.isDigit(); });
    g.minimumDigits = g.primary + (groupsSmallest ? 1 : 2);
    return g;
}

// Serves one format: m_next carries the argument position from one conversion to the next. The
// locale and the output string are referred to, not copied, and must outlive it.
class Filler {
public:
    Filler(const QLocale* locale, FormatArgs args, QString& out)
        : m_locale(locale),
          m_args(args),
          m_out(out)
    {}

    // Walks the format. "a%db%" with the argument 7 appends "a", "7", "b" and then the lone "%" as
    // it stands.
    void run(QStringView format, qsizetype firstPercent)
    {
        qsizetype i = 0;
        qsizetype percent = firstPercent;
        while (percent >= 0) {
            m_out.append(format.data() + i, percent - i);
            Spec spec;
            const qsizetype end = parseSpec(format, percent, spec);
            // convert() has written nothing when it returns false, so the conversion's own text
            // can take its place.
            if (!spec.conversion || !convert(spec))
                m_out.append(format.data() + percent, end - percent);
            i = end;
            percent = format.indexOf(u'%', i);
        }
        m_out.append(format.data() + i, format.size() - i);
    }

private:
    // Takes the conversion's arguments and writes it; false (and nothing used) when an
    // argument is missing.
    bool convert(const Spec& spec)
    {
        // Takes no argument, and flags and width have no effect: "%5%" is a single "%".
        if (spec.conversion == u'%') {
            m_out.append(u'%');
            return true;
        }

        // Both counters are local until the last argument is found; an early return leaves m_next
        // alone, so the next conversion can still use what this one could not. Arguments are taken
        // in the order width, precision, value, as in C.
        qsizetype next = m_next;
        qsizetype highest = m_next;
        const auto take = [&](int position) -> const FormatArg* {
            const qsizetype index = position > 0 ? qsizetype(position) - 1 : next++;
            if (index >= qsizetype(m_args.size()))
                return nullptr;
            // One past the furthest argument used. After "%3$d" a plain "%d" takes argument 4,
            // while a later "%1$d" does not move the count back.
            highest = std::max(highest, index + 1);
            return &m_args[index];
        };

        Field field{spec.width, spec.precision, spec.leftAlign};
        if (spec.widthArg >= 0) {
            const FormatArg* a = take(spec.widthArg);
            if (!a)
                return false;
            const std::int64_t width = clampedField(*a);
            // As in C, a negative width argument is the '-' flag with a positive width: -8 means
            // left-aligned in 8 columns.
            field.leftAlign = field.leftAlign || width < 0;
            field.width = static_cast<int>(width < 0 ? -width : width);
        }
        if (spec.precisionArg >= 0) {
            const FormatArg* a = take(spec.precisionArg);
            if (!a)
                return false;
            const std::int64_t precision = clampedField(*a);
            // A negative precision argument counts as no precision, again as in C.
            field.precision = precision < 0 ? -1 : static_cast<int>(precision);
        }
        const FormatArg* value = take(spec.position);
        if (!value)
            return false;
        m_next = highest;

        switch (spec.conversion) {
        case u'@':
        case u's':
        case u'S': appendText(*value, field); break;
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o': appendInteger(spec, field, integerOf(*value)); break;
        case u'c':
        case u'C': appendCharacter(spec, field, *value); break;
        case u'p': appendPointer(spec, field, addressOf(*value)); break;
        default: appendReal(spec, field, realOf(*value)); break;
        }
        return true;
    }

    // -- text

    void appendText(const FormatArg& a, const Field& field)
    {
        // The body is written whole and cut afterwards, since its length is not known before.
        // Precision counts UTF-16 units: "%.3s" of "abcdef" gives "abc".
        const qsizetype start = m_out.size();
        appendTextBody(a);
        if (field.precision >= 0 && m_out.size() - start > field.precision) {
            qsizetype cut = start + field.precision;
            // The test against `start` keeps a precision of 0 from looking at text written before
            // this conversion.
            if (cut > start && m_out.at(cut - 1).isHighSurrogate() && m_out.at(cut).isLowSurrogate())
                --cut; // never split a character
            m_out.truncate(cut);
        }
        // No position for zeros: text is padded with spaces even under the '0' flag.
        finishField(field, start, -1);
    }

    void appendTextBody(const FormatArg& a)
    {
        Text text;
        // Takes strings and string Values; the switch below handles what has no text of its own.
        if (textOf(a, text)) {
            appendTextRef(text);
            return;
        }
        switch (a.kind()) {
        case FormatArg::Kind::Signed:
        case FormatArg::Kind::Unsigned: {
            const Integer i = integerOf(a);
            const bool negative = i.isSigned && static_cast<std::int64_t>(i.bits) < 0;
            if (negative)
                m_out.append(u'-');
            // Negating in unsigned arithmetic also works for the smallest 64-bit integer, whose
            // magnitude 2^63 does not fit the signed type.
            appendDigits(negative ? 0 - i.bits : i.bits, 10, false);
            break;
        }
        case FormatArg::Kind::Real: appendShortestReal(a.realValue()); break;
        case FormatArg::Kind::Pointer:
            if (a.pointerValue())
                appendHexAddress(addressOf(a));
            else
                appendNull();
            break;
        case FormatArg::Kind::Object:
            if (a.objectValue())
                m_out.append(a.objectValue()->description());
            else
                appendNull();
            break;
        case FormatArg::Kind::Value:
            if (a.valueValue().isNull())
                appendNull();
            else
                m_out.append(a.valueValue().description());
            break;
        default: break;
        }
    }

    void appendNull() { m_out.append(QLatin1StringView("(null)")); }

    void appendTextRef(const Text& t)
    {
        if (t.isNull) {
            appendNull();
            return;
        }
        switch (t.encoding) {
        case Text::Encoding::Utf16: m_out.append(t.utf16); break;
        case Text::Encoding::Latin1: m_out.append(QLatin1StringView(t.bytes, t.size)); break;
        case Text::Encoding::Utf8: {
            QStringDecoder decoder(QStringConverter::Utf8);
            const qsizetype old = m_out.size();
            // Grown to what the decoder may need, filled in place and cut back to where it
            // stopped, which saves a temporary string.
            m_out.resize(old + decoder.requiredSpace(t.size));
            const QChar* end = decoder.appendToBuffer(m_out.data() + old, QByteArrayView(t.bytes, t.size));
            m_out.truncate(end - m_out.constData());
            break;
        }
        }
    }

    // -- characters

    void appendCharacter(const Spec& spec, const Field& field, const FormatArg& a)
    {
        const qsizetype start = m_out.size();
        Text text;
        if (textOf(a, text)) {
            // An empty or null text writes no character but still fills its field, so "%3c" gives
            // three spaces. The integer 0, in contrast, writes U+0000.
            if (const char32_t first = firstCodePoint(text))
                appendCodePoint(first);
        } else {
            const Integer i = integerOf(a);
            // "%c" keeps the low byte as a character code: 321 is 0x141 and gives 0x41, "A". "%C"
            // takes the whole number as a code point, and one outside Unicode becomes U+FFFD.
            if (spec.conversion == u'c')
                appendCodePoint(static_cast<char32_t>(i.bits & 0xFF));
            else if ((i.isSigned && static_cast<std::int64_t>(i.bits) < 0) || i.bits > 0x10FFFF)
                appendCodePoint(QChar::ReplacementCharacter);
            else
                appendCodePoint(static_cast<char32_t>(i.bits));
        }
        finishField(field, start, -1);
    }

    // The first character of a text; 0 for an empty or null one.
    static char32_t firstCodePoint(const Text& t)
    {
        if (t.isNull)
            return 0;
        switch (t.encoding) {
        case Text::Encoding::Utf16:
            if (t.utf16.isEmpty())
                return 0;
            // A complete surrogate pair is one character; a lone half is returned as it is.
            if (t.utf16.size() > 1 && t.utf16[0].isHighSurrogate() && t.utf16[1].isLowSurrogate())
                return QChar::surrogateToUcs4(t.utf16[0], t.utf16[1]);
            return t.utf16[0].unicode();
        case Text::Encoding::Latin1: return t.size > 0 ? static_cast<unsigned char>(t.bytes[0]) : 0;
        case Text::Encoding::Utf8: {
            if (t.size == 0)
                return 0;
            QChar units[4];
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            // Four bytes are enough for one UTF-8 character. They may also hold the start of the
            // next, which is ignored: the call below picks the first unit or pair of what was
            // decoded.
            const QChar* end = decoder.appendToBuffer(units, QByteArrayView(t.bytes, std::min<qsizetype>(t.size, 4)));
            const Text decoded = utf16Text(QStringView(units, end - units));
            return decoded.utf16.isEmpty() ? char32_t(QChar::ReplacementCharacter) : firstCodePoint(decoded);
        }
        }
        return 0;
    }

    void appendCodePoint(char32_t c)
    {
        // Beyond U+FFFF a character takes two UTF-16 units.
        if (QChar::requiresSurrogates(c)) {
            m_out.append(QChar(QChar::highSurrogate(c)));
            m_out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            m_out.append(QChar(static_cast<char16_t>(c)));
        }
    }

    // -- integers

    void appendInteger(const Spec& spec, const Field& field, Integer value)
    {
        // Splits the value into a sign and an unsigned magnitude, then writes sign, prefix,
        // precision zeros and digits in that order, and pads last.
        const char16_t c = spec.conversion;
        const bool signedConversion = c == u'd' || c == u'i';
        std::uint64_t bits = value.bits;
        bool negative = false;
        if (spec.truncateBits) {
            // Keeps the low bits and reads them anew: "%hhd" of 200 finds the top bit of 8 set and
            // writes -(256 - 200) = -56, while "%hhu" writes 200.
            const std::uint64_t mask = (std::uint64_t(1) << spec.truncateBits) - 1;
            bits &= mask;
            if (signedConversion && (bits >> (spec.truncateBits - 1)) != 0) {
                negative = true;
                bits = (mask + 1) - bits;
            }
        } else if (value.isSigned && static_cast<std::int64_t>(bits) < 0) {
            // Only a signed argument gets here, so an unsigned one above 2^63 - 1 stays positive
            // even under "%d".
            if (signedConversion) {
                negative = true;
                bits = 0 - bits;
            } else if (value.size < 8) {
                // Cuts the sign extension back to the argument's own type: a 4-byte -1 gives
                // 4294967295 under "%u" and ffffffff under "%x". Eight bytes are left out because
                // a shift by 64 is undefined.
                bits &= (std::uint64_t(1) << (value.size * 8)) - 1;
            }
        }
        const int base = c == u'o' ? 8 : (c == u'x' || c == u'X') ? 16 : 10;

        const qsizetype start = m_out.size();
        if (signedConversion)
            appendSign(spec, negative);
        // Zero has no prefix: "%#x" of 0 is "0", as in C.
        if (spec.alternate && base == 16 && bits != 0)
            m_out.append(QLatin1StringView(c == u'X' ? "0X" : "0x"));
        // Padding zeros go behind sign and prefix: "%#06x" of 255 gives "0x00ff". Left alignment
        // or a precision turns them off, and the field is then filled with spaces.
        const qsizetype zeroAt = spec.zeroPad && !field.leftAlign && field.precision < 0 ? m_out.size() : -1;

        // Room for 64 bits in the longest base used, which is 22 octal digits.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, bits, base).ptr;
        // Precision 0 with the value 0 writes no digits, as in C.
        const int count = (field.precision == 0 && bits == 0) ? 0 : int(end - digits);
        // Precision is the least number of digits: "%.5d" of 42 adds three zeros and gives
        // "00042".
        int zeros = field.precision > count ? field.precision - count : 0;
        // '#' promises that an octal number starts with 0: 8 becomes "010". A lone "0" already
        // does, and the zero that precision 0 removed comes back.
        if (spec.alternate && base == 8 && zeros == 0 && (count == 0 || digits[0] != '0'))
            zeros = 1;
        appendFill(zeros, u'0');
        if (c == u'X')
            std::transform(digits, digits + count, digits, [](char d) { return d >= 'a' ? char(d - 'a' + 'A') : d; });
        appendDigitRun(digits, count, spec.grouping && base == 10);
        finishField(field, start, zeroAt);
    }

    void appendSign(const Spec& spec, bool negative)
    {
        // The minus sign goes before the flags, and '+' before the space.
        if (negative)
            m_out.append(u'-');
        else if (spec.plusSign)
            m_out.append(u'+');
        else if (spec.spaceSign)
            m_out.append(u' ');
    }

    void appendDigits(std::uint64_t value, int base, bool grouped)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
        appendDigitRun(digits, int(end - digits), grouped);
    }

    // Integer digits, with the locale's grouping when asked for and a locale is given.
    void appendDigitRun(const char* digits, int count, bool grouped)
    {
        const Grouping* g = grouped ? grouping() : nullptr;
        if (!g || g->primary == 0 || count < g->minimumDigits) {
            m_out.append(QLatin1StringView(digits, count));
            return;
        }
        // Works from the left. With groups of 3 and then 2, 1234567 has 4 digits left of the last
        // group and gives "12,34,567"; with groups of 3 throughout it gives "1,234,567". At least
        // one digit is left here, as minimumDigits is above primary.
        const int rest = count - g->primary; // digits left of the rightmost group
        int first = rest % g->secondary;
        // An even division means a full leading group, not an empty one followed by a separator.
        if (first == 0)
            first = g->secondary;
        m_out.append(QLatin1StringView(digits, first));
        for (int pos = first; pos < rest; pos += g->secondary) {
            m_out.append(g->separator);
            m_out.append(QLatin1StringView(digits + pos, g->secondary));
        }
        m_out.append(g->separator);
        m_out.append(QLatin1StringView(digits + rest, g->primary));
    }

    // -- pointers

    void appendPointer(const Spec& spec, const Field& field, std::uint64_t address)
    {
        // A null address comes out as "0x0" here, whereas "%@" writes "(null)" for a null pointer.
        const qsizetype start = m_out.size();
        m_out.append(QLatin1StringView("0x"));
        // As with integers, zeros go after the prefix: "%010p" of 0xff gives "0x000000ff".
        const qsizetype zeroAt = spec.zeroPad && !field.leftAlign && field.precision < 0 ? m_out.size() : -1;
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, address, 16).ptr;
        const int count = int(end - digits);
        appendFill(field.precision > count ? field.precision - count : 0, u'0');
        m_out.append(QLatin1StringView(digits, count));
        finishField(field, start, zeroAt);
    }

    void appendHexAddress(std::uint64_t address)
    {
        m_out.append(QLatin1StringView("0x"));
        appendDigits(address, 16, false);
    }

    // -- reals

    void appendShortestReal(double d)
    {
        // Without a format or precision, to_chars picks the shortest text that reads back as the
        // same double: "0.1" for 0.1. That takes 24 characters at the longest.
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
        m_out.append(QLatin1StringView(buffer, end - buffer));
    }

    void appendReal(const Spec& spec, const Field& field, double value)
    {
        const char16_t c = spec.conversion;
        const bool upper = c == u'F' || c == u'E' || c == u'G' || c == u'A';
        // Upper-case conversions are formatted as their lower-case partners and raised when
        // written.
        const char kind = static_cast<char>(upper ? c - u'A' + u'a' : c);
        const qsizetype start = m_out.size();
        // Taken from the sign bit, as a comparison with 0 would miss -0.0. The digits below come
        // from the magnitude, so the sign is not written twice.
        appendSign(spec, std::signbit(value));

        if (!std::isfinite(value)) {
            const char* word = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
            m_out.append(QLatin1StringView(word));
            // Infinity and NaN are padded with spaces, even under the '0' flag.
            finishField(field, start, -1);
            return;
        }

        const double magnitude = std::fabs(value);
        const int precision = field.precision;
        // The largest double has 309 digits before the point. The 360 characters cover them with
        // the point and the default 6 decimals, and a given precision adds its own.
        QVarLengthArray<char, 400> buffer(360 + std::max(precision, 0));
        char* first = buffer.data();
        char* last = first + buffer.size();
        char* end = first;
        char exponentMark = 'e';
        switch (kind) {
        case 'f': end = std::to_chars(first, last, magnitude, std::chars_format::fixed, precision < 0 ? 6 : precision).ptr; break;
        case 'e': end = std::to_chars(first, last, magnitude, std::chars_format::scientific, precision < 0 ? 6 : precision).ptr; break;
        case 'g': end = writeGeneral(first, last, magnitude, precision, spec.alternate); break;
        default:
            // Hexadecimal output marks its exponent with 'p', and a search for 'e' would stop at a
            // digit. to_chars leaves out the "0x", so it is added here, ahead of any padding
            // zeros.
            exponentMark = 'p';
            end = precision < 0 ? std::to_chars(first, last, magnitude, std::chars_format::hex).ptr
                                : std::to_chars(first, last, magnitude, std::chars_format::hex, precision).ptr;
            m_out.append(QLatin1StringView(upper ? "0X" : "0x"));
            break;
        }
        // Unlike for integers, a precision does not turn zero padding off: "%08.2f" of -3.14159
        // gives "-0003.14".
        const qsizetype zeroAt = spec.zeroPad && !field.leftAlign ? m_out.size() : -1;

        // Cuts the text into integer digits, point, fraction and exponent, since grouping and the
        // locale's point apply to the first two. "1234.5" under "%'.1f" can so become "1,234.5".
        const char* exponent = kind == 'f' ? end : std::find(first, end, exponentMark);
        const char* point = std::find(static_cast<const char*>(first), exponent, '.');
        appendDigitRun(first, int(point - first), spec.grouping && (kind == 'f' || kind == 'g'));
        // '#' asks for the point even with no fraction behind it: "%#.0f" of 3 gives "3.".
        if (point != exponent || spec.alternate)
            appendDecimalPoint();
        // Without a point the rest starts at the exponent, so "1e+05" still gets its "e+05".
        const char* fraction = point == exponent ? exponent : point + 1;
        appendAscii(fraction, end, upper);
        finishField(field, start, zeroAt);
    }

    // "%g": the shorter of fixed and scientific for the precision, as C chooses it.
    static char* writeGeneral(char* first, char* last, double magnitude, int precision, bool alternate)
    {
        // Precision counts significant digits here, 6 by default, and 0 is treated as 1.
        const int significant = precision < 0 ? 6 : std::max(precision, 1);
        int exponent = 0;
        char* end = first;
        if (magnitude != 0.0) {
            // The exponent is read from the rounded text because rounding can raise it: 999999.7
            // to 6 digits is 1.00000e+06, so the exponent is 6 and the result "1e+06".
            end = std::to_chars(first, last, magnitude, std::chars_format::scientific, significant - 1).ptr;
            const char* mark = std::find(first, end, 'e');
            // from_chars accepts a minus sign but no plus sign, which is therefore skipped.
            const char* digits = mark + 1 < end && mark[1] == '+' ? mark + 2 : mark + 1;
            std::from_chars(digits, end, exponent);
        }
        // 0.0001 has the exponent -4 and is still fixed: 6 - 1 + 4 = 9 decimals give
        // "0.000100000", trimmed below to "0.0001". 0.00001 stays scientific, "1e-05".
        const bool fixed = significant > exponent && exponent >= -4;
        if (fixed)
            end = std::to_chars(first, last, magnitude, std::chars_format::fixed, significant - 1 - exponent).ptr;
        if (alternate)
            return end;
        // Without '#', trailing zeros of the fraction go, and a bare point with them.
        char* mark = fixed ? end : std::find(first, end, 'e');
        char* point = std::find(first, mark, '.');
        if (point == mark)
            return end;
        // Moves back over the zeros in front of the exponent: "1.50000e+10" becomes "1.5e+10", and
        // "1.00000e+06" loses its point too and becomes "1e+06".
        char* cut = mark;
        while (cut > point + 1 && cut[-1] == '0')
            --cut;
        if (cut == point + 1)
            cut = point;
        const std::ptrdiff_t tail = end - mark;
        // The exponent slides left over its own old place, so the ranges may overlap. In fixed
        // form the tail is empty.
        std::memmove(cut, mark, std::size_t(tail));
        return cut + tail;
    }

    void appendDecimalPoint()
    {
        if (!m_locale) {
            m_out.append(u'.');
            return;
        }
        // Asked of the locale once, at the first real that needs it; null means not asked yet.
        if (m_decimalPoint.isNull())
            m_decimalPoint = m_locale->decimalPoint();
        m_out.append(m_decimalPoint);
    }

    void appendAscii(const char* first, const char* last, bool upper)
    {
        const qsizetype old = m_out.size();
        m_out.resize(old + (last - first));
        QChar* out = m_out.data() + old;
        for (const char* p = first; p != last; ++p, ++out) {
            // Raises the exponent mark and the hexadecimal digits for "%E", "%G" and "%A";
            // to_chars writes them in lower case.
            const char ch = upper && *p >= 'a' && *p <= 'z' ? char(*p - 'a' + 'A') : *p;
            *out = QChar(static_cast<char16_t>(static_cast<unsigned char>(ch)));
        }
    }

    // -- fields

    const Grouping* grouping()
    {
        if (!m_locale)
            return nullptr;
        // Worked out at the first grouped number and kept, as it takes two renderings by the
        // locale. Without a locale the grouping flag has no effect.
        if (!m_grouping)
            m_grouping = groupingOf(*m_locale);
        return &*m_grouping;
    }

    // Pads the conversion written since `start` to the field width: spaces on the left,
    // spaces on the right when left-aligned, or zeros at `zeroAt` (after sign and prefix).
    void finishField(const Field& field, qsizetype start, qsizetype zeroAt)
    {
        // Counts sign and prefix as part of the field. A result wider than the field is left
        // whole.
        const qsizetype missing = field.width - (m_out.size() - start);
        if (missing <= 0)
            return;
        // For -42 in 6 columns: "-42   " when left-aligned, "-00042" with zeros placed after the
        // sign, "   -42" otherwise.
        if (field.leftAlign)
            appendFill(missing, u' ');
        else if (zeroAt >= 0)
            insertFill(zeroAt, missing, u'0');
        else
            insertFill(start, missing, u' ');
    }

    void appendFill(qsizetype count, char16_t c)
    {
        // Callers pass computed counts, which may be 0.
        if (count <= 0)
            return;
        const qsizetype old = m_out.size();
        m_out.resize(old + count);
        std::fill_n(m_out.data() + old, count, QChar(c));
    }

    void insertFill(qsizetype at, qsizetype count, char16_t c)
    {
        const qsizetype old = m_out.size();
        m_out.resize(old + count);
        // Taken after the resize, which may have moved the string to new memory.
        QChar* data = m_out.data();
        // The part behind `at` moves right within the same string, so source and target may
        // overlap.
        std::memmove(static_cast<void*>(data + at + count), data + at, std::size_t(old - at) * sizeof(QChar));
        std::fill_n(data + at, count, QChar(c));
    }

    const QLocale* m_locale;
    FormatArgs m_args;
    QString& m_out;
    // Index of the next argument for conversions that name no position.
    qsizetype m_next = 0;
    QString m_decimalPoint;
    std::optional<Grouping> m_grouping;
};

// `shared` is the format as a QString when the caller has one, returned as it is when
// there is nothing to fill.
QString fill(const QLocale* locale, QStringView format, const QString* shared, FormatArgs args)
{
    const qsizetype first = format.indexOf(u'%');
    // Returning the caller's QString shares its characters instead of copying them.
    if (first < 0)
        return shared ? *shared : format.toString();
    QString out;
    // A guess of 16 characters an argument, to avoid growing step by step; longer results still
    // fit, as the string grows.
    out.reserve(format.size() + 16 * qsizetype(args.size()) + 16);
    Filler(locale, args, out).run(format, first);
    return out;
}

} // namespace

QString formatv(const QString& format, FormatArgs args)
{
    return fill(nullptr, format, &format, args);
}

QString formatv(const QLocale& locale, const QString& format, FormatArgs args)
{
    return fill(&locale, format, &format, args);
}

// A view has no QString to share, so a format without '%' is copied into a new string here.
QString formatv(QStringView format, FormatArgs args)
{
    return fill(nullptr, format, nullptr, args);
}

QString formatv(const QLocale& locale, QStringView format, FormatArgs args)
{
    return fill(&locale, format, nullptr, args);
}

} // namespace velmor
