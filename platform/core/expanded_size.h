#pragma once

// How large a value is once written out in full. Readers share what a file refers to many
// times (an object of a binary property list), so a small file can stand for a tree far
// larger than itself; every walk over the tree, and every file written from it, is as
// large as the tree.

#include "core/export.h"
#include "core/value.h"

#include <cstdint>

namespace velmor {

// The bytes of the value's XML property-list form (tags, text as UTF-8 with its character
// references, base64 data, line breaks and tab indentation; numbers and dates at their
// longest, the document's head left aside), counted up to `limit`: a value larger than `limit` gives a number above it, found
// without counting the rest. Each shared array, dictionary and long string is measured
// once, so the cost is that of the distinct objects, not of the tree.
VELMOR_CORE_EXPORT std::uint64_t expandedSize(const Value& value, std::uint64_t limit);

} // namespace velmor
