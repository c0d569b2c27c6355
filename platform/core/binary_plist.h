#pragma once

// The binary property-list form ("bplist00"), read straight into values and written
// straight from them.
//
// Internal to the core library: PropertyList is the public entry.

#include "core/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmor::binaryplist {

// The value of untrusted bytes. Every count and offset is checked against the bytes
// that hold it before it is used; each object is decoded once, so an object referred to
// many times is shared, not copied; a reference that leads back into an object being read,
// containers nested deeper than maxNesting, markers the format reserves and integers wider
// than 64 bits are refused. On any fault: std::nullopt with the reason in `error`.
//
// Integers above INT64_MAX (stored in 16 bytes) read as unsigned values; dates are the
// stored double; sets read as arrays; a UID reads as a dictionary whose single entry
// "CF$UID" holds its number.
//
// Values that not every form can carry (core/plist_limits.h: a date that is not finite or
// lies 2^61 seconds or more away, a string or key with a lone surrogate) are a fault; with
// `leftOut`, they are left out of their container instead (a dictionary entry whole) and
// each is described there (a bounded number of lines). Such a value at the top is a fault.
std::optional<Value> read(QByteArrayView bytes, int maxNesting, QString* error, QStringList* leftOut = nullptr);

// The binary form of a value; empty, with the reason in `error`, for a null value,
// containers nested deeper than maxNesting, or a value the reader above refuses. Equal scalars and equal containers are
// written once and referred to wherever they stand. A dictionary whose only entry is a
// non-negative integer under "CF$UID" is written as a UID.
QByteArray write(const Value& value, int maxNesting, QString* error);

} // namespace velmor::binaryplist
