#pragma once

// The two merges that layer central configuration into the user's settings (the
// `velmorAdditions` operations on dictionaries and arrays). Neither changes its arguments.

#include "connections/export.h"

#include "core/value.h"

#include <optional>

namespace velmorAdditions {

// `base` with the entries of `other` merged in, key by key:
// - a key that `base` lacks takes the value of `other`;
// - a dictionary in `base` merges with a dictionary in `other` at every depth (the same
//   override, not top level) and stays as it is against any other kind of value;
// - an array in `base` stays against a value that is no array; against an array it is
//   replaced with `overrideExistingData` and kept without; at the top level the key
//   `ConnectionDescription` instead merges connection by connection
//   (arrayByMergingConnectionDataFrom), keeping the base array when that merge fails;
// - any other value is replaced (by a value of any kind) with `overrideExistingData` and
//   kept without.
// Property-list dictionaries have text keys only, so this merge cannot fail.
VELMOR_CONNECTIONS_EXPORT velmor::Dictionary dictionaryByMergingDataFrom(const velmor::Dictionary& base, const velmor::Dictionary& other,
                                                                         bool overrideExistingData, bool isTopLevelDict);

// Two arrays of connection descriptions merged connection by connection. An entry of
// `other` acts on the first entry of `base` with the same configuration `name` (case
// counting): with the same `pluginIdentifier` the two configurations merge as dictionaries
// (not top level) and the entry keeps only `configuration` and `pluginIdentifier`; with
// another plug-in the entry of `other` replaces it whole with `overrideExistingData` and
// leaves it without. An entry whose name `base` lacks is appended, in the order of `other`.
// std::nullopt when an entry of either array is not a dictionary with a text
// `pluginIdentifier` and a `configuration` dictionary holding a text `name`.
VELMOR_CONNECTIONS_EXPORT std::optional<velmor::Array>
arrayByMergingConnectionDataFrom(const velmor::Array& base, const velmor::Array& other, bool overrideExistingData);

} // namespace velmorAdditions
