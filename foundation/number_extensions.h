#pragma once

// The QKFoundation number operations: parity, comparison, stepping by one and duration
// texts. A number is a velmor::Value; its "32-bit integer value" is the low 32 bits of
// Value::integerValue(), read as signed. No state: any thread may call them.

#include "foundation/export.h"

#include "core/value.h"

#include <QString>

#include <cstdint>

namespace QKFoundation {

// By the lowest bit of the 32-bit integer value.
QKFOUNDATION_EXPORT bool isEven(const velmor::Value& number);
QKFOUNDATION_EXPORT bool isOdd(const velmor::Value& number);

// Numeric comparison: two integers compare exactly as integers (an unsigned one above the
// signed range included), any other pair by their real values.
QKFOUNDATION_EXPORT bool isLargerThan(const velmor::Value& number, const velmor::Value& other);
QKFOUNDATION_EXPORT bool isLargerOrEqualThan(const velmor::Value& number, const velmor::Value& other);
QKFOUNDATION_EXPORT bool isSmallerOrEqualThan(const velmor::Value& number, const velmor::Value& other);
QKFOUNDATION_EXPORT bool isSmallerThan(const velmor::Value& number, const velmor::Value& other);

// A new integer: the 32-bit integer value minus or plus one, wrapping at the 32-bit bounds.
QKFOUNDATION_EXPORT velmor::Value numberByDecrementing(const velmor::Value& number);
QKFOUNDATION_EXPORT velmor::Value numberByIncrementing(const velmor::Value& number);

// The 32-bit integer value as a duration in seconds with up to `fieldCount` fields:
// "h:mm:ss" (three or more), "m:ss" (two: the minutes within the hour, the hours are not
// shown) or "ss" (one or fewer). With `suppressZeroes` leading zero fields are dropped:
// 59 gives "59", 61 gives "1:01" and 3661 gives "1:01:01" with three fields. A negative
// value gives the empty text.
QKFOUNDATION_EXPORT QString durationDescriptionWithFieldCount(const velmor::Value& number, std::int64_t fieldCount, bool suppressZeroes);
// Two fields, leading zeroes dropped: 3661 gives "1:01", 5 gives "05".
QKFOUNDATION_EXPORT QString durationDescriptionWithMinutes(const velmor::Value& number);
// Three fields, leading zeroes dropped.
QKFOUNDATION_EXPORT QString durationDescriptionWithHours(const velmor::Value& number);

} // namespace QKFoundation
