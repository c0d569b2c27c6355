#pragma once

// The XML property-list form, read with QXmlStreamReader straight into values and
// written with QXmlStreamWriter straight from them.
//
// Internal to the core library: PropertyList is the public entry.

#include "core/value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmor::xmlplist {

// The value of untrusted bytes: UTF-8 (with or without a byte-order mark) or UTF-16 (with
// a byte-order mark or an encoding declaration). Refused, with the reason in `error`:
// a document type with declarations of its own (entities, an internal subset), entity
// references, bytes that are not valid in their encoding, containers nested deeper than
// maxNesting (counted as the elements are read), unknown elements, text outside a value,
// and values that do not parse (malformed numbers, dates or base64). Dates carry whole
// seconds.
//
// Well-formed values beyond what every form carries (integers beyond 64 bits, reals
// beyond a double, dates 2^61 seconds or more away) are a fault; with `leftOut`, they are
// left out of their container instead (a dictionary entry whole) and each is described
// there (a bounded number of lines). Such a value at the top is a fault.
std::optional<Value> read(const QByteArray& bytes, int maxNesting, QString* error, QStringList* leftOut = nullptr);

// The value as a UTF-8 XML document; empty, with the reason in `error`, when
// writableReason() refuses it.
QByteArray write(const Value& value, int maxNesting, QString* error);

// Whether the XML form can hold the value: false, with the reason in `error`, for a null
// value, a string or key with a character XML 1.0 cannot carry (control characters other
// than tab, line feed and carriage return; lone surrogates; U+FFFE and U+FFFF), a date that
// is not finite or lies beyond 2^61 seconds, or containers nested deeper than maxNesting.
// Everything else is written exactly: a carriage return as "&#13;", -0.0 with its sign,
// dates to the second below them.
bool isWritable(const Value& value, int maxNesting, QString* error);

} // namespace velmor::xmlplist
