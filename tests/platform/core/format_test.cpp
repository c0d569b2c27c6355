/*
 * Checks printf-style formatting into a QString, with "%@" for objects and arguments that carry
 * their own type. Most tests are tables of format, arguments and expected text, run through
 * expectAll(); numbers are also compared with snprintf(), and texts read as numbers with the
 * readers of Value. Argument lists refer to the caller's objects, so the tests keep strings and
 * values in named locals until the call has returned. Without a locale the decimal point is a full
 * stop and the grouping flag has no effect.
 */
#include "core/format.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <locale.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <string>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

using namespace velmor;

namespace {

// An argument list refers to the caller's objects; these kinds would leave it pointing
// at a temporary, so they must not compile.
static_assert(std::is_constructible_v<FormatArg, const QString&>);
// The trait tests an rvalue here, while the line above tests an lvalue; only the named string
// outlives the list.
static_assert(!std::is_constructible_v<FormatArg, QString>);
static_assert(!std::is_constructible_v<FormatArg, const Dictionary&>);
static_assert(!std::is_constructible_v<FormatArg, const Array&>);
static_assert(!std::is_constructible_v<FormatArg, Date>);
static_assert(!std::is_constructible_v<FormatArg, decltype(QString() + QString())>);
static_assert(!std::is_constructible_v<FormatArg, std::shared_ptr<Object>>);
static_assert(!std::is_constructible_v<FormatArg, QStringView>);

class Line : public Object {
public:
    QString description() const override { return QStringLiteral("<Line 3>"); }
};

enum Colour { Red = 2 };
enum class Flags : unsigned { Bold = 7 };

// The args refer to objects of the calling test, so a Case must not outlive them.
struct Case {
    QString format;
    std::vector<FormatArg> args;
    QString expected;
};

// A null locale selects the formatv() overload without one, rather than a default locale. Results
// are compared as UTF-8, which is why the tables spell expected text in escaped bytes.
void expectAll(const std::vector<Case>& cases, const QLocale* locale = nullptr)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        const QString result = locale ? formatv(*locale, c.format, c.args) : formatv(c.format, c.args);
        EXPECT_EQ(result.toStdString(), c.expected.toStdString());
    }
}

const void* const kPointer = reinterpret_cast<const void*>(std::uintptr_t(0x1234abcd));

TEST(Format, EachConversion)
{
    const QString name = QStringLiteral("Alice");
    const char* utf8 = "h\xc3\xa9llo";
    const char* noText = nullptr;
    const char16_t* noWide = nullptr;
    const void* noPointer = nullptr;
    // Length modifiers cut the value to their width: 40000 as "%hd" is 40000 - 65536 = -25536, 200
    // as "%hhd" is 200 - 256 = -56, 263 as "%hhu" is 263 - 256 = 7, and 0x12345 as "%hx" keeps
    // 2345.
    expectAll({
        {"%@", {name}, "Alice"},
        {"%d", {42}, "42"},
        {"%i", {-7}, "-7"},
        {"%ld", {1234567890123LL}, "1234567890123"},
        {"%lld", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
        {"%li|%qd", {-1L, 5LL}, "-1|5"},
        {"%hd", {40000}, "-25536"},
        {"%hhd", {200}, "-56"},
        {"%hhu", {263u}, "7"},
        {"%hx", {0x12345u}, "2345"},
        {"%u", {42u}, "42"},
        {"%lu", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
        {"%zu|%llu", {std::size_t(7), 8ULL}, "7|8"},
        {"%x", {255}, "ff"},
        {"%X", {255}, "FF"},
        {"%lx", {0xdeadbeefcafeULL}, "deadbeefcafe"},
        {"%o", {8}, "10"},
        {"%c", {'A'}, "A"},
        {"%c", {0xE9}, "\xc3\xa9"},
        {"%C", {char16_t(0x20AC)}, "\xe2\x82\xac"},
        {"%C", {char32_t(0x1F600)}, "\xf0\x9f\x98\x80"},
        {"%C", {QChar(0xDF)}, "\xc3\x9f"},
        {"%s", {utf8}, "h\xc3\xa9llo"},
        {"%s", {noText}, "(null)"},
        {"%S", {u"wide"}, "wide"},
        {"%S", {noWide}, "(null)"},
        {"%f", {3.14159}, "3.141590"},
        {"%F|%f", {INFINITY, -INFINITY}, "INF|-inf"},
        {"%f|%F", {NAN, NAN}, "nan|NAN"},
        {"%f", {-0.0}, "-0.000000"},
        {"%f", {1.5f}, "1.500000"},
        {"%e", {12345.678}, "1.234568e+04"},
        {"%E", {12345.678}, "1.234568E+04"},
        {"%g|%g|%g", {0.0001, 0.00001, 123456789.0}, "0.0001|1e-05|1.23457e+08"},
        {"%g|%g|%g", {100000.0, 1000000.0, 0.0}, "100000|1e+06|0"},
        {"%G", {1e-10}, "1E-10"},
        {"%a|%a|%a", {1.0, 0.5, -0.0}, "0x1p+0|0x1p-1|-0x0p+0"},
        {"%A", {3.0}, "0X1.8P+1"},
        {"%p", {kPointer}, "0x1234abcd"},
        {"%p", {noPointer}, "0x0"},
        {"%%", {}, "%"},
        {"100%% of %d", {3}, "100% of 3"},
    });
}

TEST(Format, FlagsWidthAndPrecision)
{
    const QString name = QStringLiteral("Alice");
    // The emoji takes two UTF-16 units. A precision of 1 would cut the pair in half, so nothing is
    // printed, not a lone surrogate.
    const QString emoji = QStringLiteral("\U0001F600x");
    // Five characters in six bytes: "%.2s" must count characters and keep the é whole, and "%7s"
    // adds two spaces, not one.
    const char* utf8 = "h\xc3\xa9llo";
    // A precision on an integer switches zero padding off, so 7 as "%08.3d" is five spaces and
    // 007. The prefix counts towards the width: 255 as "%#08x" is 0x and six digits. Halves round
    // to the even neighbour, 2.5 to 2 and 3.5 to 4. A negative "*" width means left-aligned, so -5
    // with 42 gives "42" and three spaces, and a negative precision counts as none.
    expectAll({
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%05d|%04i", {-42, 7}, "-0042|0007"},
        {"%+d|% d|%+ d|%+d", {42, 42, 42, -42}, "+42| 42|+42|-42"},
        {"%+u", {42u}, "42"},
        {"%.3d|%08.3d|%-08d|", {7, 7, 7}, "007|     007|7       |"},
        {"[%.0d]|[%5.0d]", {0, 0}, "[]|[     ]"},
        {"%#x|%#X|%#x|%#08x|%-#8x|", {255, 255, 0, 255, 255}, "0xff|0XFF|0|0x0000ff|0xff    |"},
        {"%#o|%#o|%#.0o|%#.3o", {8, 0, 0, 8}, "010|0|0|010"},
        {"%8.3f|%-8.2f|%08.2f", {3.14159, 3.14159, -3.14159}, "   3.142|3.14    |-0003.14"},
        {"%+.1f|% .1f|%.0f|%.0f", {2.0, 2.0, 2.5, 3.5}, "+2.0| 2.0|2|4"},
        {"%#.0f|%#.0e|%#g|%#.3g", {3.0, 3.0, 1.0, 100.0}, "3.|3.e+00|1.00000|100."},
        // Rounding that carries into a new digit keeps all the digits '#' asks for.
        {"%#g|%g", {999999.5, 999999.5}, "1.00000e+06|1e+06"},
        {"%.3e|%010.2e|%-10.1e|", {0.0, 1234.5, 1234.5}, "0.000e+00|001.23e+03|1.2e+03   |"},
        {"%.3g|%.10g|%.0g", {3.14159, 1.0 / 3.0, 0.5}, "3.14|0.3333333333|0.5"},
        {"%08f|%-6f|", {INFINITY, NAN}, "     inf|nan   |"},
        {"%.3a|%010a", {1.0, 1.0}, "0x1.000p+0|0x00001p+0"},
        {"%20p|%-12p|", {kPointer, kPointer}, "          0x1234abcd|0x1234abcd  |"},
        {"%10@|%-10@|%.3@|%8.2@|", {name, name, name, name}, "     Alice|Alice     |Ali|      Al|"},
        {"%.2s|%7s|", {utf8, utf8}, "h\xc3\xa9|  h\xc3\xa9llo|"},
        {"[%.1@]", {emoji}, "[]"},
        {"%3c|%-3c|", {'x', 'y'}, "  x|y  |"},
        {"%*d|%-*d|%*d|", {5, 42, 5, 42, -5, 42}, "   42|42   |42   |"},
        {"%.*f|%.*f|%*.*f", {2, 3.14159, -1, 3.14159, 8, 2, 3.14159}, "3.14|3.141590|    3.14"},
    });
}

// Every combination of flags, width and precision over awkward values must print exactly
// what the C library prints for the same conversion.
TEST(Format, NumbersMatchTheCLibrary)
{
    // snprintf() follows the locale's decimal point, so this thread is switched to "C" to keep the
    // expected text the same whatever locale is set.
    const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    ASSERT_NE(cLocale, locale_t(nullptr));
    const locale_t previous = uselocale(cLocale);

    const std::string flagSets[] = {"", "-", "+", " ", "#", "0", "-+", "0+", "#0", "- #", "0 "};
    const std::string widths[] = {"", "1", "12", "30"};
    const std::string precisions[] = {"", ".", ".0", ".3", ".17"};
    const long long integers[] = {0, 1, -1, 42, -42, 255, 1234567, LLONG_MIN, LLONG_MAX};
    const double reals[] = {0.0,     -0.0,   1.0, -1.5,      0.5,         2.5,  3.14159,  1e-5,      123456789.0, 1e300,
                            -1e-300, 5e-324, 0.1, 9.9999999, 0.000123456, 1e15, INFINITY, -INFINITY, NAN};
    // Long enough for the widest case: 1e300 under "%+.17f" takes a sign, 301 digits, the point
    // and 17 decimals, 320 characters.
    char expected[512];
    for (const std::string& flags : flagSets) {
        for (const std::string& width : widths) {
            for (const std::string& precision : precisions) {
                const std::string head = "%" + flags + width + precision;
                for (const char conversion : std::string("diuxXo")) {
                    if (conversion == 'd' || conversion == 'i') {
                        if (flags.find('#') != std::string::npos)
                            continue; // undefined in C
                    }
                    const std::string spec = head + "ll" + conversion;
                    for (const long long value : integers) {
                        // Negative values go to the unsigned conversions as their two's complement
                        // bits, so -1 under "%llu" is 18446744073709551615 on both sides.
                        const bool isSigned = conversion == 'd' || conversion == 'i';
                        if (isSigned)
                            std::snprintf(expected, sizeof expected, spec.c_str(), value);
                        else
                            std::snprintf(expected, sizeof expected, spec.c_str(), static_cast<unsigned long long>(value));
                        const QString actual = isSigned ? format(QString::fromStdString(spec), value)
                                                        : format(QString::fromStdString(spec), static_cast<unsigned long long>(value));
                        EXPECT_EQ(actual.toStdString(), expected) << spec << " with " << value;
                    }
                }
                for (const char conversion : std::string("fFeEgGaA")) {
                    const std::string spec = head + conversion;
                    for (const double value : reals) {
                        std::snprintf(expected, sizeof expected, spec.c_str(), value);
                        EXPECT_EQ(format(QString::fromStdString(spec), value).toStdString(), expected) << spec << " with " << value;
                    }
                }
            }
        }
    }
    // Put back first, because a locale must not be freed while a thread uses it.
    uselocale(previous);
    freelocale(cLocale);
}

TEST(Format, PositionalArguments)
{
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    const QString c = QStringLiteral("c");
    // In "%1$*2$d" the first argument is the value and the second the width. After "%2$@" a plain
    // "%@" takes the third argument, not the first. A position with no argument, such as 3 out of
    // two or 0, leaves the conversion in the output and uses nothing up, so the "%d" after "%0$d"
    // still gets the 1.
    expectAll({
        {"%2$@ %1$@", {a, b}, "b a"},
        {"%1$@ %1$@ %1$@", {a}, "a a a"},
        {"%2$d-%1$s", {"x", 5}, "5-x"},
        {"%1$*2$d|%1$-*2$d|", {42, 5}, "   42|42   |"},
        {"%1$.*2$f", {3.14159, 2}, "3.14"},
        // A sequential conversion continues after the highest argument used.
        {"%2$@ %@", {a, b, c}, "b c"},
        {"%1$@ %@ %@", {a, b, c}, "a b c"},
        {"%3$@ %1$@", {a, b}, "%3$@ a"},
        {"%0$d %d", {1}, "%0$d 1"},
        {"%1$*0$d %d", {1}, "%1$*0$d 1"},
    });
}

TEST(Format, ObjectsAndValues)
{
    const Line line;
    const auto shared = std::make_shared<Line>();
    const Object* noObject = nullptr;
    const void* noPointer = nullptr;
    const Value text(QStringLiteral("hello world"));
    const Value three(3);
    const Value half(2.5);
    const Value dictionary(Dictionary{{QStringLiteral("a"), Value(1)}});
    const Value array(Array{Value(QStringLiteral("a")), Value(QStringLiteral("b"))});
    const Value null;
    const std::optional<QString> some = QStringLiteral("x");
    const std::optional<QString> none;
    const QString name = QStringLiteral("Alice");
    // Characters 1 to 3 of "Alice", "lic", with no terminator of its own; the length must come
    // from the view.
    const QStringView view = QStringView(name).mid(1, 3);
    const QLatin1StringView latin1("caf\xe9");
    // An object prints its description(), directly or through a shared pointer. Null pointers, a
    // null Value and an empty optional all give "(null)", and a plain pointer gives its address.
    expectAll({
        {"%@", {&line}, "<Line 3>"},
        {"%@", {shared}, "<Line 3>"},
        {"%@|%@", {noObject, noPointer}, "(null)|(null)"},
        {"%@", {kPointer}, "0x1234abcd"},
        {"%@", {text}, "hello world"},
        {"%@|%@", {three, half}, "3|2.5"},
        {"%@", {dictionary}, "{\n    a = 1;\n}"},
        {"%@", {array}, "(\n    a,\n    b\n)"},
        {"%@", {null}, "(null)"},
        {"%@|%@", {some, none}, "x|(null)"},
        {"%@|%@|%@", {view, latin1, u"wide"}, "lic|caf\xc3\xa9|wide"},
        {"%@|%@|%@|%@", {42, -3, 2.5, true}, "42|-3|2.5|1"},
        {"%@", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
        {"%s|%S", {text, 0.25}, "hello world|0.25"},
    });
}

TEST(Format, ArgumentOfAnotherKindIsConverted)
{
    const QString digits = QStringLiteral("42abc");
    const QString spaced = QStringLiteral("  -17 apples");
    const QString word = QStringLiteral("abc");
    // Beyond the range of 64 bits, so it clamps to 9223372036854775807 instead of wrapping.
    const QString huge = QStringLiteral("99999999999999999999");
    const QString real = QStringLiteral("2.5e1x");
    const QString xyz = QStringLiteral("xyz");
    const QString empty;
    const QString four = QStringLiteral("4");
    const char* euro = "\xe2\x82\xac"
                       "uro";
    const char* noText = nullptr;
    const Value twelve(QStringLiteral("12"));
    const Value almostThree(2.9);
    const Value yes(true);
    const Value oneAndHalf(QStringLiteral("1.5"));
    const Value dictionary(Dictionary{{QStringLiteral("a"), Value(1)}});
    const Value null;
    // Text yields its leading number, or 0 if it has none, and reals are cut towards zero: -3.9
    // gives -3. Out-of-range reals clamp and NaN gives 0. A negative number under an unsigned
    // conversion keeps the width of its own type, so -1 under "%x" is ffffffff as an int and ffff
    // as a 16-bit integer. "%c" keeps the low byte, 0x141 becoming 0x41 or A, and "%C" puts U+FFFD
    // in place of -1.
    expectAll({
        {"%d|%d|%d|%d", {digits, spaced, word, huge}, "42|-17|0|9223372036854775807"},
        {"%d|%d|%d|%d", {3.9, -3.9, 1e300, NAN}, "3|-3|9223372036854775807|0"},
        {"%d|%d|%d|%d|%d", {twelve, almostThree, yes, dictionary, null}, "12|2|1|0|0"},
        {"%d", {noText}, "0"},
        {"%d", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
        {"%f|%.1f|%.2f|%.1f", {3, real, oneAndHalf, yes}, "3.000000|25.0|1.50|1.0"},
        {"%x|%x|%x", {-1, -1LL, std::int16_t(-1)}, "ffffffff|ffffffffffffffff|ffff"},
        {"%u|%hu|%o", {-1, -1, std::int8_t(-1)}, "4294967295|65535|377"},
        {"%c|%c|%c|[%c]", {xyz, euro, 0x141, empty}, "x|\xe2\x82\xac|A|[]"},
        {"%C", {-1}, "\xef\xbf\xbd"},
        {"%s|%@", {42, 2.5}, "42|2.5"},
        {"%d|%u", {Red, Flags::Bold}, "2|7"},
        {"%*d|", {four, 7}, "   7|"},
    });
}

// A string given to "%lld" or "%f" reads as the value's own readers read it, as text of
// each encoding a format takes.
TEST(Format, StringsReadAsNumbersAsValuesReadThem)
{
    for (const char* text : {"  42", "-17x", "- 5", "0x1", "99999999999999999999", "-99999999999999999999", " +7.5e2xyz", "3e", "2e+", ".5",
                             "1e999", "-1e-999", "nan", "inf", "-infinity", "+-1", "\t\n8"}) {
        SCOPED_TRACE(text);
        const QString string = QString::fromUtf8(text);
        const QLatin1StringView latin1(text);
        const Value value(string);
        // The expected text comes from Value's own readers, so the two ways of reading cannot
        // drift apart unnoticed, whatever each odd text is taken to mean.
        const QString integer = format("%lld", value.longLongValue());
        const QString real = format("%f", value.doubleValue());
        for (const FormatArg& arg : {FormatArg(string), FormatArg(text), FormatArg(latin1), FormatArg(value)}) {
            EXPECT_EQ(formatv(QStringLiteral("%lld"), {&arg, 1}).toStdString(), integer.toStdString());
            EXPECT_EQ(formatv(QStringLiteral("%f"), {&arg, 1}).toStdString(), real.toStdString());
        }
    }
}

TEST(Format, UnknownOrMissingConversionsAreCopied)
{
    const QString a = QStringLiteral("a");
    // A copied conversion uses no argument: in "%y %d" the 5 goes to "%d". "%*d" needs two
    // arguments, so with one it is copied whole and the next "%d" still gets the 5. "50% off"
    // holds a valid "% o", a space flag and octal, and is copied only because no argument is
    // there.
    expectAll({
        {"%d %d", {1}, "1 %d"},
        {"%@ and %@", {}, "%@ and %@"},
        {"%y", {}, "%y"},
        {"%y %d", {5}, "%y 5"},
        {"%5.2y %d", {7}, "%5.2y 7"},
        {"%n %d", {5}, "%n 5"},
        {"%hhhd %d", {5}, "%hhhd 5"},
        {"100%", {}, "100%"},
        {"abc %5", {1}, "abc %5"},
        {"%-", {1}, "%-"},
        {"%l", {1}, "%l"},
        {"%%d %d", {3}, "%d 3"},
        {"%*d|%d", {5}, "%*d|5"},
        {"%.*f|%@", {a}, "%.*f|a"},
        {"50% off", {}, "50% off"},
        {"%{%@}", {a}, "%{a}"},
    });
}

TEST(Format, HostileWidthsAreBounded)
{
    // A width or precision of any size must neither overflow nor ask for gigabytes.
    constexpr qsizetype kLimit = 1 << 20;
    EXPECT_EQ(format("%*d", INT_MAX, 1).size(), kLimit);
    // INT_MIN asks for left alignment with a width that has no positive counterpart in int, so it
    // can't simply be negated.
    EXPECT_EQ(format("%*d", INT_MIN, 1).size(), kLimit);
    EXPECT_EQ(format("%999999999999d", 1).size(), kLimit);
    EXPECT_EQ(format("%.*d", INT_MAX, 1).size(), kLimit);
    const QString longReal = format("%.*f", INT_MAX, 1.0);
    // The limit applies to the decimals; "1." comes on top.
    EXPECT_EQ(longReal.size(), kLimit + 2);
    EXPECT_TRUE(longReal.startsWith(QLatin1StringView("1.000")));
    // Here "0." and "e+00" add six characters to the decimals.
    EXPECT_EQ(format("%.*e", std::numeric_limits<std::uint64_t>::max(), 0.0).size(), kLimit + 6);
}

TEST(Format, LocaleDecimalPointAndGrouping)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // Only decimal output is grouped, and only with the ' flag: exponent forms and hexadecimal
    // stay whole. Separators count towards the width, so "1.234.567" is nine characters and
    // "%'10d" adds one space.
    expectAll(
        {
            {"%.2f|%e|%g|%a", {3.14159, 1.5, 0.25, 1.5}, "3,14|1,500000e+00|0,25|0x1,8p+0"},
            {"%'d|%'d|%d|%'u", {1234567, -1234, 1234567, 1234u}, "1.234.567|-1.234|1234567|1.234"},
            {"%'.2f|%'g|%'x", {1234567.891, 1234567.0, 0x12345}, "1.234.567,89|1,23457e+06|12345"},
            {"%'10d|%-'10d|", {1234567, 1234567}, " 1.234.567|1.234.567 |"},
        },
        &german);

    const QLocale hindi(QLocale::Hindi, QLocale::India);
    expectAll({{"%'d|%'.1f", {1234567, 1234567.0}, "12,34,567|12,34,567.0"}}, &hindi);

    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    // Grouping starts here only once two digits stand before the separator: 1234 stays whole,
    // 12345 becomes 12.345.
    expectAll({{"%'d|%'d", {1234, 12345}, "1234|12.345"}}, &spanish);

    const QLocale c = QLocale::c();
    expectAll({{"%'d|%.1f", {1234567, 2.5}, "1234567|2.5"}}, &c);

    expectAll({{"%'d|%'.1f", {1234567, 1234567.0}, "1234567|1234567.0"}});
}

TEST(Format, VariadicForms)
{
    const QString name = QStringLiteral("Alice");
    EXPECT_EQ(format("%@ has %d calls (%s)", name, 3, u"today"), QStringLiteral("Alice has 3 calls (today)"));
    EXPECT_EQ(format(u"%@ on line %u", name, 2u), QStringLiteral("Alice on line 2"));
    EXPECT_EQ(format("no conversions"), QStringLiteral("no conversions"));
    EXPECT_EQ(format(u"no conversions"), QStringLiteral("no conversions"));
    // 1.25 is exact in binary, so the tie goes to the even digit: 1,2 and not 1,3.
    EXPECT_EQ(formatWithLocale(QLocale(QLocale::German, QLocale::Germany), "%.1f s", 1.25), QStringLiteral("1,2 s"));
}

} // namespace
