/*
 * Pins down how a Value reads, prints, compares and converts, mostly through tables of inputs with
 * their expected results. The reader tests come first, because the later ones build on the same
 * number and text rules; equality is then used in the collection and variant tests to compare
 * whole nested values. No state is shared between tests, so they can run in any order. A row added
 * to a table is picked up by the loop below it without further changes.
 */
#include "core/value.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QPoint>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace velmor;

namespace {

// The 32-bit limits are held as 64-bit integers so that they fit the expected integer column of
// the reader table without a conversion.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// One input with its three expected readings. Rows are filled by position, so the order of the
// fields must match the order in the table. The three results are listed separately because they
// can disagree: the text "-1e-999" is true, has the integer -1 and the real 0.0.
struct ReaderCase {
    const char* name;
    Value value;
    bool boolValue;
    std::int64_t integerValue;
    double doubleValue;
};

// Text is true when it spells YES in any letter case or when its leading integer is not zero, so
// "2x" is true while "true", "on" and "y" are false. Unreadable text gives zero instead of an
// error, and so do null, dates and arrays.
TEST(ValueReaders, TruthIntegerAndRealReadingsFollowThePlatform)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The integer reading of text stops at the first character that is no digit, while the real
    // reading also takes a fraction and exponent: " +7.5e2xyz" gives 7 but 750.0. Numbers take
    // their truth from their text, so 0.5 is false, yet 1.5e-7 is true because its text "1.5e-07"
    // starts with 1; its integer is still 0, taken from the number. Text and reals beyond 32 bits
    // clamp, but a stored integer keeps its low half: 4294967297 is 2^32 + 1 and reads as 1.
    const ReaderCase cases[] = {
        {"YES", Value("YES"), true, 0, 0.0},
        {"yes", Value("yes"), true, 0, 0.0},
        {"yEs", Value("yEs"), true, 0, 0.0},
        {"ye + long s upper-cases to YES", Value(u"ye\u017F"), true, 0, 0.0},
        {"NO", Value("NO"), false, 0, 0.0},
        {"no", Value("no"), false, 0, 0.0},
        {"0", Value("0"), false, 0, 0.0},
        {"1", Value("1"), true, 1, 1.0},
        {"-1", Value("-1"), true, -1, -1.0},
        {"blanks then 42", Value("  42"), true, 42, 42.0},
        {"2x", Value("2x"), true, 2, 2.0},
        {"0x1", Value("0x1"), false, 0, 0.0},
        {"true", Value("true"), false, 0, 0.0},
        {"on", Value("on"), false, 0, 0.0},
        {"y", Value("y"), false, 0, 0.0},
        {"empty", Value(""), false, 0, 0.0},
        {"sign without digits", Value("- 5"), false, 0, 0.0},
        {"above 32 bits clamps", Value("99999999999"), true, kInt32Max, 99999999999.0},
        {"below 32 bits clamps", Value("-99999999999"), true, kInt32Min, -99999999999.0},
        {"fraction and exponent", Value(" +7.5e2xyz"), true, 7, 750.0},
        {"exponent without digits", Value("3e"), true, 3, 3.0},
        {"fraction only", Value(".5"), false, 0, 0.5},
        {"beyond a double", Value("1e999"), true, 1, inf},
        {"below a double", Value("-1e-999"), true, -1, 0.0},
        {"below a double without exponent", Value(QLatin1String("0.") + QString(400, u'0') + QLatin1String("1")), false, 0, 0.0},
        {"beyond a double without exponent", Value(QLatin1String("-1") + QString(400, u'0')), true, kInt32Min, -inf},
        {"number 0", Value(0), false, 0, 0.0},
        {"number 1", Value(1), true, 1, 1.0},
        {"number 2.5", Value(2.5), true, 2, 2.5},
        {"number 0.5 reads as text 0.5", Value(0.5), false, 0, 0.5},
        {"number -3.9", Value(-3.9), true, -3, -3.9},
        {"number 1.5e-07 reads as text 1.5e-07", Value(1.5e-7), true, 0, 1.5e-7},
        {"real beyond 32 bits clamps", Value(1e10), true, kInt32Max, 1e10},
        {"integer keeps its low 32 bits", Value(std::int64_t{4294967297}), true, 1, 4294967297.0},
        {"YES", Value(true), true, 1, 1.0},
        {"NO", Value(false), false, 0, 0.0},
        {"null", Value(), false, 0, 0.0},
        {"date", Value(Date{5.0}), false, 0, 0.0},
        {"array", Value(Array{Value(1)}), false, 0, 0.0},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.boolValue(), c.boolValue);
        EXPECT_EQ(c.value.integerValue(), c.integerValue);
        // This comparison allows a few units in the last place and takes -0.0 as equal to 0.0, so
        // the underflowing "-1e-999" row does not fix the sign of its zero.
        EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.doubleValue);
    }
}

TEST(ValueReaders, LongLongValueClampsTo64Bits)
{
    EXPECT_EQ(Value("-9223372036854775808").longLongValue(), kInt64Min);
    // One below the smallest 64-bit integer, so the parser has to notice the overflow at the last
    // digit and stay at the limit instead of wrapping to a positive number.
    EXPECT_EQ(Value("-9223372036854775809").longLongValue(), kInt64Min);
    EXPECT_EQ(Value("99999999999999999999999").longLongValue(), kInt64Max);
    // Leading blanks are skipped and reading ends at the blank after the digits. The number is
    // 2^32 + 1, so a result cut or clamped to 32 bits would show.
    EXPECT_EQ(Value(" 4294967297 apples").longLongValue(), 4294967297);
    // Converting a double outside the target range to an integer is undefined in C++, so the
    // limits must be applied before the cast.
    EXPECT_EQ(Value(1e300).longLongValue(), kInt64Max);
    EXPECT_EQ(Value(-1e300).longLongValue(), kInt64Min);
    // NaN compares false with both limits, so clamping alone does not catch it; it needs its own
    // path to zero.
    EXPECT_EQ(Value(std::nan("")).longLongValue(), 0);
    EXPECT_EQ(Value(std::nan("")).integerValue(), 0);
}

TEST(ValueReaders, StringValueOfNumbersIsTheirShortestText)
{
    // The text is the shortest that still identifies the double, with 16 digits sufficing for one
    // third. Whole reals lose their point, so 2.0 prints as "2". Plain digits change to an
    // exponent between 1e16 and 1e17 at the large end and between 0.0001 and 0.00001 at the small
    // end, and the exponent has at least two digits, as in "1e-05". The unsigned maximum must keep
    // its unsigned meaning or it would print as -1.
    const struct {
        Value value;
        const char* text;
    } cases[] = {
        {Value(1), "1"},
        {Value(-42), "-42"},
        {Value(2.5), "2.5"},
        {Value(0.5), "0.5"},
        {Value(2.0), "2"},
        {Value(0.1), "0.1"},
        {Value(1.0 / 3.0), "0.3333333333333333"},
        {Value(123456.0), "123456"},
        {Value(1e16), "10000000000000000"},
        {Value(1e17), "1e+17"},
        {Value(1e20), "1e+20"},
        {Value(-2.5e-300), "-2.5e-300"},
        {Value(0.0001), "0.0001"},
        {Value(0.00001), "1e-05"},
        {Value(true), "1"},
        {Value(false), "0"},
        {Value::fromUnsigned(UINT64_MAX), "18446744073709551615"},
        {Value(kInt64Min), "-9223372036854775808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.stringValue(), QString::fromLatin1(c.text)) << c.text;

    EXPECT_EQ(Value("text").stringValue(), QStringLiteral("text"));
    // Kinds without a text form give a result that tests false, which is distinct from an empty
    // string. Callers have to check it before using the text.
    EXPECT_FALSE(Value().stringValue());
    EXPECT_FALSE(Value(Date{}).stringValue());
    EXPECT_FALSE(Value::data("x").stringValue());
    EXPECT_FALSE(Value(Array{}).stringValue());
}

// Numbers are equal when their mathematical values are, whatever type holds them, and this carries
// through arrays and dictionaries. Other kinds are not converted: 1 differs from "1", and a date
// differs from its seconds. Strings compare by code units without normalization, so a precomposed
// accented letter differs from the same letter with a combining accent.
TEST(ValueEquality, NumbersCompareByValueAndHashAlike)
{
    // A double holds 2^63 exactly but not INT64_MAX, which is 2^63 - 1 and rounds up to it.
    // Comparing the two as doubles would call them equal, so mixed comparisons must be exact.
    const double twoPow63 = 9223372036854775808.0;
    const struct {
        const char* name;
        Value a;
        Value b;
        bool equal;
    } cases[] = {
        {"int and real", Value(1), Value(1.0), true},
        {"YES and int", Value(true), Value(1), true},
        {"YES and real", Value(true), Value(1.0), true},
        {"NO and real zero", Value(false), Value(0.0), true},
        {"negative zero and int zero", Value(-0.0), Value(0), true},
        {"int and fraction", Value(2), Value(2.5), false},
        {"YES and 2", Value(true), Value(2), false},
        {"INT64_MAX and the double next to it", Value(kInt64Max), Value(twoPow63), false},
        {"unsigned 2^63 and the double 2^63", Value::fromUnsigned(std::uint64_t{1} << 63), Value(twoPow63), true},
        {"unsigned max and -1 share bits only", Value::fromUnsigned(UINT64_MAX), Value(-1), false},
        {"NaN equals NaN", Value(std::nan("")), Value(std::nan("")), true},
        {"infinity", Value(std::numeric_limits<double>::infinity()), Value(kInt64Max), false},
        {"number and its text", Value(1), Value("1"), false},
        {"null and empty string", Value(), Value(""), false},
        {"null and null", Value(), Value(nullptr), true},
        {"strings by code units", Value(u"\u00e9"), Value(u"e\u0301"), false},
        {"same strings", Value(u"Gr\u00fc\u00dfe"), Value(QStringLiteral("Grüße")), true},
        {"dates", Value(Date{10.5}), Value(Date{10.5}), true},
        {"different dates", Value(Date{10.5}), Value(Date{10.25}), false},
        {"date and its seconds", Value(Date{10.0}), Value(10.0), false},
        {"data", Value::data("\x01\x02"), Value::data("\x01\x02"), true},
        {"data and string", Value::data("ab"), Value("ab"), false},
        {"nested numbers across types", Value(Dictionary{{"a", Value(Array{Value(1), Value(true)})}}),
         Value(Dictionary{{"a", Value(Array{Value(1.0), Value(1)})}}), true},
        {"array order", Value(Array{Value("a"), Value("b")}), Value(Array{Value("b"), Value("a")}), false},
        {"dictionary with an extra key", Value(Dictionary{{"a", Value(1)}}), Value(Dictionary{{"a", Value(1)}, {"b", Value(2)}}), false},
        {"empty array and empty dictionary", Value(Array{}), Value(Dictionary{}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Mixed types may take different branches depending on which side they stand, so equality
        // is checked in both directions.
        EXPECT_EQ(c.b == c.a, c.equal);
        if (c.equal) {
            // Hash containers need equal values to have equal hashes for the same seed; 1, 1.0 and
            // true must therefore hash alike, as must -0.0 and 0. Unequal values are not checked,
            // since collisions are allowed.
            EXPECT_EQ(qHash(c.a, 7), qHash(c.b, 7));
        }
    }
}

// Dictionary entries end with a semicolon, array elements are separated by commas with none after
// the last, and nesting indents by four spaces. Inside a collection a string is quoted if it is
// empty or holds characters such as blanks, plus signs, semicolons or accented letters, while a
// path like /usr/bin:x-y.z_$ stays bare. A string on its own is returned without quotes or
// escapes.
TEST(ValueDescription, MatchesThePlatformsLayout)
{
    // The keys are deliberately out of order here, while the expected text lists them sorted:
    // empty, key with blank, lines, name, path, rate.
    const Value nested(Dictionary{
        {"name", Value("Anna Smith")},
        {"lines", Value(Array{Value("a"), Value(2), Value(Dictionary{{"on", Value(true)}}), Value(Array{})})},
        {"empty", Value("")},
        {"path", Value("/usr/bin:x-y.z_$")},
        {"key with blank", Value(Dictionary{})},
        {"rate", Value(2.5)},
    });
    // Short data prints in full; the 28-byte row shows only its first and last eight bytes around
    // the dots. Dates drop their fraction by rounding down, not toward zero: half a second before
    // the reference date prints 23:59:59 of the previous day, where truncation would give
    // midnight.
    const struct {
        const char* name;
        Value value;
        QString text;
    } cases[] = {
        {"nested dictionary with an array", nested,
         QStringLiteral("{\n"
                        "    empty = \"\";\n"
                        "    \"key with blank\" = {\n"
                        "    };\n"
                        "    lines = (\n"
                        "        a,\n"
                        "        2,\n"
                        "        {\n"
                        "            on = 1;\n"
                        "        },\n"
                        "        (\n"
                        "        )\n"
                        "    );\n"
                        "    name = \"Anna Smith\";\n"
                        "    path = /usr/bin:x-y.z_$;\n"
                        "    rate = 2.5;\n"
                        "}")},
        {"quoting and escapes in an array",
         Value(Array{Value("say \"hi\""), Value("back\\slash"), Value("line\nbreak\ttab"), Value(u"\u00e9"), Value("+1"), Value("a;b")}),
         QStringLiteral("(\n"
                        "    \"say \\\"hi\\\"\",\n"
                        "    \"back\\\\slash\",\n"
                        "    \"line\\nbreak\\ttab\",\n"
                        "    \"\u00e9\",\n"
                        "    \"+1\",\n"
                        "    \"a;b\"\n"
                        ")")},
        {"a string alone stays bare", Value("a \"b\" c"), QStringLiteral("a \"b\" c")},
        {"empty array", Value(Array{}), QStringLiteral("(\n)")},
        {"empty dictionary", Value(Dictionary{}), QStringLiteral("{\n}")},
        {"null", Value(), QStringLiteral("<null>")},
        {"YES", Value(true), QStringLiteral("1")},
        {"real", Value(-0.25), QStringLiteral("-0.25")},
        {"short data", Value::data(QByteArray::fromHex("0102abff")), QStringLiteral("{length = 4, bytes = 0x0102abff}")},
        {"long data", Value::data(QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b")),
         QStringLiteral("{length = 28, bytes = 0x0001020304050607 ... 1415161718191a1b}")},
        {"reference date", Value(Date{0.0}), QStringLiteral("2001-01-01 00:00:00 +0000")},
        {"fraction before the reference date", Value(Date{-0.5}), QStringLiteral("2000-12-31 23:59:59 +0000")},
        {"dates in collections are quoted", Value(Array{Value(Date::fromUnixTime(1700000000.75))}),
         QStringLiteral("(\n    \"2023-11-14 22:13:20 +0000\"\n)")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.description(), c.text) << c.name;
}

TEST(ValueCollections, ChangedCopiesLeaveTheOriginal)
{
    const Value original(Dictionary{{"a", Value(1)}, {"b", Value(2)}});
    // Traced through: adding c gives a, b and c; inserting null under a removes that key instead
    // of storing null; removing b leaves only c.
    const Value changed = original.inserting("c", Value(3)).inserting("a", Value()).removing("b");
    EXPECT_EQ(changed, Value(Dictionary{{"c", Value(3)}}));
    EXPECT_EQ(original, Value(Dictionary{{"a", Value(1)}, {"b", Value(2)}}));
    EXPECT_TRUE(original.contains("a"));
    // A missing key reads as null, so a lookup alone needs no check beforehand.
    EXPECT_EQ(original["missing"], Value());

    const Value list(Array{Value("x")});
    EXPECT_EQ(list.appending(Value("y")).count(), 2);
    EXPECT_EQ(list.count(), 1);
    // Index 1 is just past the single element and -1 lies before it; both read as null instead of
    // failing.
    EXPECT_EQ(list.at(1), Value());
    EXPECT_EQ(list.at(-1), Value());
    // Changes of the wrong kind give the value back as it is.
    EXPECT_EQ(list.inserting("k", Value(1)), list);
    EXPECT_EQ(Value("s").appending(Value(1)), Value("s"));
}

// A round trip through QVariant must give back an equal value, including empty containers,
// unsigned integers above the signed range and data with a zero byte, which is why the blob is
// built with an explicit length.
TEST(ValueVariant, BridgesKeepTypesAndNesting)
{
    const Value v(Dictionary{
        {"flag", Value(true)},
        {"count", Value(-7)},
        {"big", Value::fromUnsigned(UINT64_MAX)},
        {"rate", Value(0.25)},
        {"name", Value(u"Z\u00fcrich")},
        {"when", Value(Date{86400.5})},
        {"blob", Value::data(QByteArray("\0\1", 2))},
        {"list", Value(Array{Value("a"), Value(Array{}), Value(Dictionary{})})},
    });
    const QVariant variant = v.toVariant();
    // Stops the test on failure, because the checks that follow read entries from this map.
    ASSERT_EQ(variant.typeId(), QMetaType::QVariantMap);
    const QVariantMap map = variant.toMap();
    // Equality ignores which numeric type holds a number, so the round trip below would not reveal
    // a changed type; the type ids are checked directly.
    EXPECT_EQ(map.value("count").typeId(), QMetaType::LongLong);
    EXPECT_EQ(map.value("big").typeId(), QMetaType::ULongLong);
    // 86400.5 seconds is one day and half a second after the start of 2001, hence 2 January with
    // 500 milliseconds.
    EXPECT_EQ(map.value("when").toDateTime(), QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), Qt::UTC));
    EXPECT_EQ(Value::fromVariant(variant), v);

    EXPECT_EQ(Value::fromVariant(QVariant(QStringList{"a", "b"})), Value(Array{Value("a"), Value("b")}));
    EXPECT_EQ(Value::fromVariant(QVariant(42u)), Value(42));
    // A Value wrapped whole inside a variant is unwrapped as it is, not treated as an unknown
    // type.
    EXPECT_EQ(Value::fromVariant(QVariant::fromValue(v)), v);
    EXPECT_TRUE(Value::fromVariant(QVariant()).isNull());
    // The variant does hold a date-time here, but an invalid one, so it becomes null just like an
    // empty variant or a type with no counterpart such as QPoint.
    EXPECT_TRUE(Value::fromVariant(QVariant(QDateTime())).isNull());
    EXPECT_TRUE(Value::fromVariant(QVariant(QPoint(1, 2))).isNull());
}

TEST(ValueDate, ConvertsToAndFromDateTime)
{
    const QDateTime dt(QDate(2024, 2, 29), QTime(12, 30, 15, 250), Qt::UTC);
    const Date d = Date::fromDateTime(dt);
    // A Date counts seconds from the start of 2001, while unixTime counts from 1970. The two
    // differ by 978307200 seconds, so a missing or doubled shift would show here.
    EXPECT_DOUBLE_EQ(d.unixTime(), dt.toMSecsSinceEpoch() / 1000.0);
    EXPECT_EQ(d.toDateTime(), dt);
    // An infinite or huge second count does not fit the 64-bit milliseconds of QDateTime, so the
    // result must be an invalid date-time instead of an overflowed one.
    EXPECT_FALSE(Date{std::numeric_limits<double>::infinity()}.toDateTime().isValid());
    EXPECT_FALSE(Date{1e300}.toDateTime().isValid());
    // The clock is read twice, so the results cannot be compared exactly. A minute leaves room for
    // a slow run and is still far smaller than the offset between the two epochs.
    EXPECT_LT(std::abs(Date::now().unixTime() - QDateTime::currentMSecsSinceEpoch() / 1000.0), 60.0);
}

} // namespace
