#pragma once

// The leading number of a text as the platform's readers take it: a string's integer and
// real readings (Value) and a string given to a numeric conversion of a format. Leading
// spaces are skipped, then an optional sign and decimal digits; a real may add a fraction
// and an exponent, which counts only when digits follow its "e". Where no digit follows,
// the number is 0. Internal to VelmorCore.

#include <QByteArrayView>
#include <QStringView>

#include <cstdint>

namespace velmor {

// The integer, clamped to [minimum, maximum].
std::int64_t leadingInteger(QStringView text, std::int64_t minimum, std::int64_t maximum);
// Bytes of an ASCII-compatible encoding: only ASCII spaces are skipped.
std::int64_t leadingInteger(QByteArrayView text, std::int64_t minimum, std::int64_t maximum);

// The nearest double; infinity beyond the range of a double, zero or a subnormal below.
double leadingReal(QStringView text);
double leadingReal(QByteArrayView text);

} // namespace velmor
