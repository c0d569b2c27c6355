/*
 * Checks duration texts, parity, comparison and stepping for numbers held in a Value, mostly
 * through tables of inputs and expected results. The cases gather where number kinds meet:
 * fractions cut to integers, signed against unsigned 64-bit values, integers too large for a
 * double, and the 32-bit bounds.
 */
#include "foundation/number_extensions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using velmor::Value;

TEST(NumberExtensions, DurationTexts)
{
    struct Case {
        std::int64_t seconds;
        std::int64_t fields;
        bool suppress;
        const char* text;
    };
    // Fields count from the seconds upwards: 3661 is 1:01:01 with three, 1:01 with two and 01 with
    // one, while zero fields still give the seconds. Suppressing drops leading zero fields, so 5
    // is 05 instead of 0:00:05. Hours do not roll over into days (90061 is 25:01:01), and a
    // negative duration gives an empty text.
    const Case cases[] = {
        {59, 3, true, "59"},    {61, 3, true, "1:01"},        {3661, 3, true, "1:01:01"}, {3600, 3, true, "1:00:00"},
        {0, 3, true, "00"},     {3661, 2, true, "1:01"}, // the hour is dropped
        {3605, 2, true, "05"},                           // no minutes within the hour
        {5, 2, true, "05"},     {90061, 4, true, "25:01:01"}, {5, 3, false, "0:00:05"},   {5, 2, false, "0:05"},
        {3661, 1, false, "01"}, {3661, 0, true, "01"},        {-1, 3, true, ""},          {-3600, 2, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " with " << c.fields << " fields");
        EXPECT_EQ(QKFoundation::durationDescriptionWithFieldCount(Value(c.seconds), c.fields, c.suppress).toStdString(), c.text);
    }
    EXPECT_EQ(QKFoundation::durationDescriptionWithMinutes(Value(3661)), QStringLiteral("1:01"));
    EXPECT_EQ(QKFoundation::durationDescriptionWithMinutes(Value(5)), QStringLiteral("05"));
    EXPECT_EQ(QKFoundation::durationDescriptionWithHours(Value(3661)), QStringLiteral("1:01:01"));
    EXPECT_EQ(QKFoundation::durationDescriptionWithHours(Value(61.9)), QStringLiteral("1:01")); // the integer value
}

TEST(NumberExtensions, ParityByTheIntegerValue)
{
    // Fractions are cut before the test, so 2.9 counts as 2, and true counts as 1. In C++ -3 % 2
    // is -1, so an oddness test against 1 alone would miss the negative case.
    const std::pair<Value, bool> cases[] = {{Value(4), true}, {Value(3), false},  {Value(-3), false},
                                            {Value(0), true}, {Value(2.9), true}, {Value(true), false}};
    for (const auto& [number, even] : cases) {
        EXPECT_EQ(QKFoundation::isEven(number), even) << number.description().toStdString();
        EXPECT_EQ(QKFoundation::isOdd(number), !even) << number.description().toStdString();
    }
}

TEST(NumberExtensions, NumericComparison)
{
    const std::int64_t big = (std::int64_t{1} << 53) + 1; // a double cannot tell it from 2^53
    struct Case {
        Value a, b;
        bool larger, largerOrEqual, smallerOrEqual, smaller;
    };
    // No single common type serves all rows: as doubles, big and big - 1 would be equal, and as
    // signed 64-bit integers the unsigned maximum would turn into -1 and equal the last row's left
    // side.
    const Case cases[] = {
        {Value(2), Value(1), true, true, false, false},
        {Value(1), Value(1.0), false, true, true, false},
        {Value(1.5), Value(2), false, false, true, true},
        {Value(big), Value(big - 1), true, true, false, false},
        {Value::fromUnsigned(std::numeric_limits<std::uint64_t>::max()), Value(std::numeric_limits<std::int64_t>::max()), true, true, false,
         false},
        {Value(-1), Value::fromUnsigned(std::numeric_limits<std::uint64_t>::max()), false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.description().toStdString() + " vs " + c.b.description().toStdString());
        EXPECT_EQ(QKFoundation::isLargerThan(c.a, c.b), c.larger);
        EXPECT_EQ(QKFoundation::isLargerOrEqualThan(c.a, c.b), c.largerOrEqual);
        EXPECT_EQ(QKFoundation::isSmallerOrEqualThan(c.a, c.b), c.smallerOrEqual);
        EXPECT_EQ(QKFoundation::isSmallerThan(c.a, c.b), c.smaller);
    }
}

TEST(NumberExtensions, SteppingWrapsAtThe32BitBounds)
{
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    // The step is done in 32 bits although a Value holds wider integers, so one past the maximum
    // is the minimum.
    EXPECT_EQ(QKFoundation::numberByIncrementing(Value(max)).integer(), min);
    EXPECT_EQ(QKFoundation::numberByDecrementing(Value(min)).integer(), max);
    // The fraction goes before the step: 2.7 becomes 2, then 3, not 3.7.
    EXPECT_EQ(QKFoundation::numberByIncrementing(Value(2.7)).integer(), 3);
    EXPECT_EQ(QKFoundation::numberByDecrementing(Value(0)).integer(), -1);
    EXPECT_TRUE(QKFoundation::numberByIncrementing(Value(1)).isInteger());
}

} // namespace
