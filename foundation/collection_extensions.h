#pragma once

// The QKFoundation operations on arrays, sets of texts and dictionaries: the system's
// readers of a configuration entry whatever form it is stored in, one-line descriptions
// for log lines, and unique names. None changes its argument.

#include "foundation/export.h"

#include "core/object.h"
#include "core/value.h"

#include <QSet>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

namespace QKFoundation {

// ---- Any value

// The system's truth value of a value: a text by boolValue(const QString&), a number by
// the truth value of its text (so 0.5 is false), anything else false.
QKFOUNDATION_EXPORT bool boolValue(const velmor::Value& value);
// A one-line text: arrays "( a, b )", dictionaries "{ key = value; }" (keys in
// case-insensitive order), nested ones alike; a text as it is; any other value its
// description.
QKFOUNDATION_EXPORT QString condensedDescription(const velmor::Value& value);
QKFOUNDATION_EXPORT QString condensedDescription(const velmor::Array& array);
QKFOUNDATION_EXPORT QString condensedDescription(const velmor::Dictionary& dictionary);
// An object's description.
QKFOUNDATION_EXPORT QString condensedDescription(const velmor::Object& object);

// ---- Arrays

QKFOUNDATION_EXPORT bool isEmpty(const velmor::Array& array);
// The first element; a null value for an empty array.
QKFOUNDATION_EXPORT velmor::Value firstObject(const velmor::Array& array);
// The elements in their order, each at its first occurrence only (values that are equal,
// such as 1 and 1.0, are one element).
QKFOUNDATION_EXPORT velmor::Array arrayByRemovingDuplicateObjects(const velmor::Array& array);
// Longer arrays first: less when `array` has more elements than `other`, greater when fewer.
QKFOUNDATION_EXPORT std::strong_ordering compareCount(const velmor::Array& array, const velmor::Array& other);

// ---- Unique names

// `string` itself when `set` does not hold it; else the first of "<string><n>" (or
// "<string><intermediate><n>") for n = 1 ... maxAttempts that it does not hold;
// std::nullopt when every attempt is taken.
QKFOUNDATION_EXPORT std::optional<QString> uniqueStringForString(const QSet<QString>& set, const QString& string,
                                                                 const std::optional<QString>& intermediate, std::uint64_t maxAttempts);
// The same for a key that `dictionary` has no entry for.
QKFOUNDATION_EXPORT std::optional<QString> uniqueKeyForKey(const velmor::Dictionary& dictionary, const QString& key,
                                                           const std::optional<QString>& intermediate, std::uint64_t maxAttempts = 100000);

// ---- Dictionary readers: an absent key reads NO or 0

// The entry's truth value (boolValue(const velmor::Value&)): "YES" or a non-zero leading
// integer in a text, a number by its text.
QKFOUNDATION_EXPORT bool boolForKey(const velmor::Dictionary& dictionary, const QString& key);
// The entry's 32-bit integer value, sign-extended: a text's leading integer ("12ab" is
// 12), a number truncated (3.9 is 3); 0 for an entry without one.
QKFOUNDATION_EXPORT std::int64_t integerForKey(const velmor::Dictionary& dictionary, const QString& key);
// The entry's number value (a text's leading decimal number); 0 for an entry without one.
QKFOUNDATION_EXPORT float floatForKey(const velmor::Dictionary& dictionary, const QString& key);

// ---- Reading

// The text read as a property list (old-style text or XML); std::nullopt when it cannot
// be read or is not a dictionary.
QKFOUNDATION_EXPORT std::optional<velmor::Dictionary> dictionaryWithContentsOfString(const QString& text);

} // namespace QKFoundation
