#pragma once

// The object table of a keyed archive as its reader meets it: each object decoded when
// the reader asks for it, a record's values each when asked for, an array's references each
// when reached. What is decoded is kept and shared (core/binary_plist.h), and every value
// handed out says what it expands to, so the reader can budget each record on it.
//
// Internal to the core library.

#include "core/binary_plist.h"
#include "core/value.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmor::keyedarchive {

using binaryplist::Expansion;

// A list of references stored in a record (an array's "NS.objects", a dictionary's
// "NS.keys"), read one at a time. It must not outlive its table.
class StoredList {
public:
    qsizetype size() const { return m_size; }
    // Element `i` (< size()); std::nullopt, with why, when it cannot be decoded. `cost`
    // receives what it expands to.
    std::optional<Value> at(qsizetype i, QString* problem, Expansion& cost) const;

private:
    friend class StoredRecord;
    binaryplist::ObjectTable* m_table = nullptr;
    binaryplist::ObjectTable::Collection m_references;
    Array m_whole; // without a binary table
    qsizetype m_size = 0;
};

// A dictionary of the archive: "$top" or an object's record. Its keys are read when it is
// opened; a value only when asked for. It must not outlive its table.
class StoredRecord {
public:
    StoredRecord() = default;
    explicit StoredRecord(Dictionary whole);

    bool contains(const QString& key) const;
    // The value under the key, a null value when there is none; std::nullopt, with why,
    // when it cannot be decoded. `cost` receives what it expands to.
    std::optional<Value> value(const QString& key, QString* problem, Expansion& cost) const;
    // The array under the key, to read one element at a time; std::nullopt when there is
    // none or it is no array.
    std::optional<StoredList> list(const QString& key, Expansion& cost) const;

private:
    friend class ArchiveObjects;
    binaryplist::ObjectTable* m_table = nullptr;
    QHash<QString, std::uint64_t> m_references; // key -> the object of its value
    Dictionary m_whole;                         // without a binary table
};

// What one object of "$objects" is: a value (a string, a number, data, ...) or a record.
struct StoredObject {
    Value value; // null for a record
    std::optional<StoredRecord> record;
};

// "$objects" of one archive. From a binary property list each object is decoded when the
// reader asks for it, so only what is read takes memory beside the bytes (a history may
// hold a hundred thousand records of which a few are kept); an archive in another form is
// held whole.
class ArchiveObjects {
public:
    // False, with why, when the bytes hold no keyed archive with a top-level record and an
    // object table.
    bool open(const QByteArray& data, QString* error);
    const StoredRecord& top() const { return m_top; }
    qsizetype size() const { return m_size; }
    // The size of the archive's bytes.
    qsizetype byteSize() const { return m_bytes.size(); }
    // Object `index` (< size()); std::nullopt, with why, when it cannot be decoded. `cost`
    // receives what it expands to as far as it was read.
    std::optional<StoredObject> at(qsizetype index, QString* problem, Expansion& cost);

private:
    bool openBinary(const QByteArray& data, QString* error);
    // The record of dictionary `index` of the binary table, its keys read.
    std::optional<StoredRecord> binaryRecord(std::uint64_t index, QString* problem, Expansion& cost);

    QByteArray m_bytes; // what the binary table reads from
    std::optional<binaryplist::ObjectTable> m_binary;
    binaryplist::ObjectTable::Collection m_references;
    Array m_whole;
    StoredRecord m_top;
    qsizetype m_size = 0;
};

// What a value holds, counted as binaryplist::Expansion counts it.
Expansion expansionOf(const Value& value);

} // namespace velmor::keyedarchive

namespace velmor::binaryplist {
// `a` + `b`, each count stopping at its largest value.
Expansion operator+(const Expansion& a, const Expansion& b);
} // namespace velmor::binaryplist
