#pragma once

// Values to libplist nodes and back, and the binary and XML forms of a node tree: the part
// of property-list reading and writing that touches libplist. The keyed archiver builds
// its node tree here directly, without values in between.
//
// Internal to the core library.

#include "core/value.h"

#include <QByteArray>
#include <QString>

#include <plist/plist.h>

#include <memory>
#include <optional>

namespace velmor::plistnodes {

struct Free {
    void operator()(void* node) const { plist_free(node); }
};
// Owns a node and everything below it; a node handed to a container belongs to it.
using Node = std::unique_ptr<void, Free>;

// The value of a node tree; std::nullopt, with the reason in `error`, for containers
// nested deeper than maxNesting or a value of an unknown type. UIDs read as a dictionary
// with the single key "CF$UID".
std::optional<Value> toValue(plist_t root, int maxNesting, QString* error);

// The node tree of a value; null, with the reason in `error`, for what a property list
// cannot hold (see PropertyList::writeBinary). A dictionary whose only entry is a
// non-negative integer under "CF$UID" is written as a UID.
Node fromValue(const Value& value, QString* error);

// A string node; null, with the reason in `error`, for a string that holds a NUL
// character (libplist takes NUL-terminated text).
Node string(const QString& s, QString* error);

// Adds an entry to a dictionary node; false, with the reason in `error`, for a key that
// holds a NUL character. An existing entry of the key is replaced.
bool setEntry(plist_t dictionary, const QString& key, Node value, QString* error);

// The serialized tree; empty, with the reason in `error`, when libplist cannot write it.
QByteArray toBinary(plist_t root, QString* error);
QByteArray toXml(plist_t root, QString* error);

} // namespace velmor::plistnodes
