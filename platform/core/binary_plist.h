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

#include <cstdint>
#include <memory>
#include <optional>

namespace velmor::binaryplist {

class Reader;

// The value of untrusted bytes. Every count and offset is checked against the bytes
// that hold it before it is used; each object is decoded once, so an object referred to
// many times is shared, not copied; a reference that leads back into an object being read,
// containers nested deeper than maxNesting (a shared one counted at every depth it stands
// at), a value that expands beyond the bounds of ObjectTable below, markers the format
// reserves and integers wider than 64 bits are refused. On any fault: std::nullopt with the reason in `error`.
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

// What a decoded value stands for once each shared object is counted at every place that
// refers to it: what a walk over the value (a comparison, a description, writing it out)
// visits. Text counts two bytes a character (its decoded form), data its own bytes.
struct Expansion {
    std::uint64_t values = 0;
    std::uint64_t bytes = 0;
};

// Random access to the objects of untrusted bytes, for a reader that needs only some of
// them. Opening checks the header, the trailer and the offset table and decodes nothing;
// an object is decoded, with everything it contains, the first time it is asked for (or
// met inside another) and kept: asked for again, or referred to from many places, it is
// shared, not decoded anew. So memory holds the objects asked for, each once. Every check
// of read() applies to what is decoded (without `leftOut`: a value no form can carry is a
// fault of the object that holds it), and a value that expands beyond a bound (8 values
// per object of the list, at least a million; 8 bytes per byte of the list, at least
// 16 MiB) is a fault of that value. A fault in one object leaves the others readable; an
// object that failed fails again at once. The bytes must outlive the table.
class ObjectTable {
public:
    // Where the references of an array, or the keys and then the values of a dictionary,
    // stand in the bytes.
    struct Collection {
        std::uint64_t count = 0; // elements, or entries
        bool isDictionary = false;
        std::uint64_t references = 0;
    };

    ObjectTable(QByteArrayView bytes, int maxNesting);
    ~ObjectTable();
    ObjectTable(ObjectTable&&) noexcept;
    ObjectTable& operator=(ObjectTable&&) noexcept;

    // False, with the reason in `error`, when the bytes are no binary property list.
    bool open(QString* error);
    std::uint64_t topObject() const;
    // The array or dictionary `index`, without reading what it refers to; std::nullopt,
    // with why, for any other object or one that runs past the data.
    std::optional<Collection> collection(std::uint64_t index, QString* error);
    // Reference `i` of a collection: i < count for an array; a dictionary's key i and its
    // value count + i. Not checked: it may name no object (value() then says so).
    std::uint64_t reference(const Collection& collection, std::uint64_t i) const;
    // Object `index` decoded whole, with what it expands to in `expansion`; std::nullopt,
    // with why in `error`, on a fault.
    std::optional<Value> value(std::uint64_t index, QString* error, Expansion* expansion = nullptr);

private:
    std::unique_ptr<Reader> m_reader;
    bool m_open = false;
};

// The binary form of a value; empty, with the reason in `error`, for a null value,
// containers nested deeper than maxNesting, or a value the reader above refuses. Equal scalars and equal containers are
// written once and referred to wherever they stand. A dictionary whose only entry is a
// non-negative integer under "CF$UID" is written as a UID.
QByteArray write(const Value& value, int maxNesting, QString* error);

} // namespace velmor::binaryplist
