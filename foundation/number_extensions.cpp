/*
 * Works on numbers held as generic values, along two separate routes. Parity, stepping and
 * duration texts first reduce the value to a signed 32-bit integer, while the four comparisons
 * share one ordering function that keeps the full value. The two named duration functions only
 * preset the field count and zero suppression of the general one.
 */
#include "foundation/number_extensions.h"

#include <compare>

namespace QKFoundation {

namespace {

// Going through the unsigned type keeps just the low 32 bits: 4294967297 becomes 1, and 2147483648
// becomes -2147483648.
std::int32_t int32Value(const velmor::Value& number)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number.integerValue()));
}

// Booleans count as integers, so they take the exact comparison too.
bool isInteger(const velmor::Value& v)
{
    return v.isInteger() || v.isBool();
}

// The ordering is partial because the real-value branch can meet a NaN, which is unordered against
// everything; all four public comparisons are then false.
std::partial_ordering compare(const velmor::Value& a, const velmor::Value& b)
{
    if (isInteger(a) && isInteger(b)) {
        // An unsigned value above the signed range is larger than every signed one.
        if (a.isUnsigned() || b.isUnsigned()) {
            if (a.isUnsigned() && b.isUnsigned())
                return a.unsignedInteger() <=> b.unsignedInteger();
            // Exactly one side is unsigned here, so its kind alone decides and the two values need
            // not be converted to a common type.
            return a.isUnsigned() ? std::partial_ordering::greater : std::partial_ordering::less;
        }
        return a.integer() <=> b.integer();
    }
    return a.doubleValue() <=> b.doubleValue();
}

QString twoDigits(std::uint32_t n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

bool isEven(const velmor::Value& number)
{
    // The lowest bit also works for negative values in two's complement: -3 has it set and is odd.
    return (int32Value(number) & 1) == 0;
}

bool isOdd(const velmor::Value& number)
{
    return !isEven(number);
}

bool isLargerThan(const velmor::Value& number, const velmor::Value& other)
{
    return compare(number, other) == std::partial_ordering::greater;
}

bool isLargerOrEqualThan(const velmor::Value& number, const velmor::Value& other)
{
    const auto order = compare(number, other);
    // Both outcomes are tested by name, since "not less" would also accept an unordered pair.
    return order == std::partial_ordering::greater || order == std::partial_ordering::equivalent;
}

bool isSmallerOrEqualThan(const velmor::Value& number, const velmor::Value& other)
{
    const auto order = compare(number, other);
    return order == std::partial_ordering::less || order == std::partial_ordering::equivalent;
}

bool isSmallerThan(const velmor::Value& number, const velmor::Value& other)
{
    return compare(number, other) == std::partial_ordering::less;
}

velmor::Value numberByDecrementing(const velmor::Value& number)
{
    // The subtraction is done unsigned because signed overflow is undefined; -2147483648 steps
    // down to 2147483647.
    return velmor::Value(static_cast<std::int32_t>(static_cast<std::uint32_t>(int32Value(number)) - 1u));
}

velmor::Value numberByIncrementing(const velmor::Value& number)
{
    return velmor::Value(static_cast<std::int32_t>(static_cast<std::uint32_t>(int32Value(number)) + 1u));
}

QString durationDescriptionWithFieldCount(const velmor::Value& number, std::int64_t fieldCount, bool suppressZeroes)
{
    const std::int32_t value = int32Value(number);
    if (value < 0)
        return {};
    const auto u = static_cast<std::uint32_t>(value);
    const std::uint32_t h = u / 3600;
    const std::uint32_t m = (u % 3600) / 60;
    const std::uint32_t s = u % 60;

    const auto hms = [&]() -> QString { return QString::number(h) + u':' + twoDigits(m) + u':' + twoDigits(s); };
    const auto ms = [&]() -> QString { return QString::number(m) + u':' + twoDigits(s); };
    const auto sOnly = [&]() -> QString { return twoDigits(s); };

    if (fieldCount >= 3) {
        // Without suppression 5 seconds give "0:00:05"; with it, anything under an hour falls
        // through to the two-field rules below.
        if (!suppressZeroes || u >= 3600)
            return hms();
        fieldCount = 2;
    }
    if (fieldCount == 2) {
        // Tests the minutes within the hour, not the total: with two fields 3605 has zero minutes
        // left and gives "05", while 3599 gives "59:59".
        if (!suppressZeroes || u % 3600 >= 60)
            return ms();
        return sOnly();
    }
    return sOnly();
}

QString durationDescriptionWithMinutes(const velmor::Value& number)
{
    return durationDescriptionWithFieldCount(number, 2, true);
}

QString durationDescriptionWithHours(const velmor::Value& number)
{
    return durationDescriptionWithFieldCount(number, 3, true);
}

} // namespace QKFoundation
