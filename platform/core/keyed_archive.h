#pragma once

#include "core/export.h"
#include "core/keyed_archive_node.h"
#include "core/object.h"
#include "core/value.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velmor {

class KeyedArchiver;
class KeyedUnarchiver;

// Keyed archives: object graphs in the standard keyed-archive layout, stored as a binary
// property list.
//
//   { "$archiver": "NSKeyedArchiver", "$version": 100000,
//     "$top": { "root": <UID> },
//     "$objects": [ "$null", ... ] }
//
// Every object lives once in "$objects" and is referred to by its index (a UID; index 0
// is "$null"). A coded object is a dictionary of its keyed values with "$class" referring
// to a class record { "$classname": name, "$classes": [name, ..., "NSObject"] }. Strings,
// data and numbers stand inline in "$objects"; arrays are { "NS.objects": [UIDs] } and
// dictionaries { "NS.keys": [UIDs], "NS.objects": [UIDs] }. A key that begins with "$"
// is stored with one more "$" in front, so it never meets the layout's own keys.

// An object that writes itself into a keyed archive under its class name.
class VELMOR_CORE_EXPORT KeyedCoding {
public:
    virtual ~KeyedCoding();
    // The name the class record carries; readers find their decode function by it.
    virtual QString className() const = 0;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

// One object reference handed to the archiver: null, a coded object, a string, data, a
// number, or an array or dictionary of further items. Coded objects are referred to, not
// owned: they must outlive the archiving call.
class VELMOR_CORE_EXPORT ArchiveItem : private KeyedArchiveNode<ArchiveItem, const KeyedCoding*> {
public:
    ArchiveItem() = default; // "$null"

    static ArchiveItem object(const KeyedCoding* object);       // null pointer: "$null"
    static ArchiveItem string(const std::optional<QString>& s); // nullopt: "$null"
    static ArchiveItem data(const std::optional<QByteArray>& bytes);
    static ArchiveItem boolean(bool b);
    static ArchiveItem integer(std::int64_t i);
    static ArchiveItem real(double d);
    static ArchiveItem array(QList<ArchiveItem> elements);
    static ArchiveItem dictionary(QList<std::pair<QString, ArchiveItem>> entries);
    static ArchiveItem stringArray(const QStringList& strings);

private:
    friend class KeyedArchiveNode<ArchiveItem, const KeyedCoding*>;
    friend class KeyedArchiver;
    using KeyedArchiveNode::object; // beside the static object(), for the archiver
};

// Writes one archive. Values encoded before any object is open go into "$top"; inside
// encodeWithCoder they go into the object being written. The same coded object encoded
// twice is stored once and referred to twice, so shared objects stay shared.
class VELMOR_CORE_EXPORT KeyedArchiver {
public:
    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    // The archive of `root` under the key "root"; an empty array when it cannot be written.
    static QByteArray archivedDataWithRootObject(const ArchiveItem& root, QString* error = nullptr);

    void encodeObject(const ArchiveItem& object, const QString& key);
    void encodeString(const std::optional<QString>& string, const QString& key);
    void encodeBool(bool value, const QString& key);
    void encodeInt32(std::int32_t value, const QString& key);
    void encodeInt64(std::int64_t value, const QString& key);
    void encodeDouble(double value, const QString& key);

    // The binary property list of everything encoded so far; empty on failure.
    QByteArray encodedData(QString* error = nullptr) const;

private:
    struct State;
    std::unique_ptr<State> m_d;
};

// What the unarchiver read for one reference.
class VELMOR_CORE_EXPORT ArchivedObject : public KeyedArchiveNode<ArchivedObject, std::shared_ptr<Object>> {
public:
    ArchivedObject() = default;
    static ArchivedObject invalid(QString reason);
    static ArchivedObject fromValue(Value v) { return withValue(std::move(v)); }
    static ArchivedObject fromObject(std::shared_ptr<Object> object) { return withObject(std::move(object)); }
    static ArchivedObject fromArray(QList<ArchivedObject> elements) { return withElements(std::move(elements)); }
    static ArchivedObject fromDictionary(QList<std::pair<QString, ArchivedObject>> entries) { return withEntries(std::move(entries)); }

    using KeyedArchiveNode::kind;
    bool isNull() const { return kind() == Kind::Null; }
    bool isInvalid() const { return kind() == Kind::Invalid; }
    bool isString() const { return kind() == Kind::Value && value().isString(); }
    bool isData() const { return kind() == Kind::Value && value().isData(); }

    using KeyedArchiveNode::object;
    using KeyedArchiveNode::value;
    template <class T>
    std::shared_ptr<T> objectAs() const
    {
        return std::dynamic_pointer_cast<T>(object());
    }
    using KeyedArchiveNode::elements;
    using KeyedArchiveNode::entries;
    // Why an Invalid reference could not be read.
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// Reads an archive of untrusted bytes. Only the plain classes (NSString, NSData, NSArray,
// NSDictionary and their mutable forms; numbers inline) and the classes given to the
// constructor are read; an object of any other class is an Invalid reference.
//
// A reference is Invalid when its UID lies outside "$objects", when it leads back into an
// object still being read (a cycle), when objects nest deeper than kMaxDepth, when its
// class is not allowed or its record is malformed, or when its decode function failed.
// An array or dictionary leaves out its Invalid elements, so one damaged record costs only
// itself; each one left out is noted, with why, in skipped(). A reference read twice gives
// the same object.
//
// A decode function reads its record through the keyed operations and answers the new
// object, or null to fail the record. The scalar readers give false or 0 for a missing
// key; a value of another kind, or out of the reader's range, fails the record being
// read (as does failRecord()), whatever the function answers.
class VELMOR_CORE_EXPORT KeyedUnarchiver {
public:
    using DecodeFunction = std::function<std::shared_ptr<Object>(KeyedUnarchiver&)>;
    using DecodeFunctions = QHash<QString, DecodeFunction>; // class name -> decode function

    static constexpr int kMaxDepth = 64;

    // Parses the archive; isValid() tells whether its layout was readable. An archive
    // whose "$objects" does not begin with "$null" is refused whole: its nil references
    // would read as whatever stands there.
    KeyedUnarchiver(const QByteArray& data, DecodeFunctions classes);
    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    // The object under "root", or std::nullopt with the reason in `error` when the bytes
    // are no keyed archive or the root cannot be read. `skipped` receives skipped().
    static std::optional<ArchivedObject> unarchivedRootObject(const QByteArray& data, DecodeFunctions classes, QString* error = nullptr,
                                                              QStringList* skipped = nullptr);

    bool isValid() const;
    QString error() const;

    // The keyed operations, on the record being read (at the top level: "$top").
    bool containsValueForKey(const QString& key) const;
    ArchivedObject decodeObjectForKey(const QString& key);
    bool decodeBoolForKey(const QString& key);
    std::int32_t decodeInt32ForKey(const QString& key);
    std::int64_t decodeInt64ForKey(const QString& key);
    // The number (or boolean) under the key as stored, whatever its range, for a reader
    // that gives a value outside its own range a meaning; null for a missing key. Any
    // other kind fails the record.
    Value decodeNumberForKey(const QString& key);
    // A string object: std::nullopt when missing or null; anything else fails the record.
    std::optional<QString> decodeStringForKey(const QString& key);

    // Gets an element's place in the array and the element; answers whether to go on.
    using ElementVisitor = std::function<bool(qsizetype, ArchivedObject)>;
    // Reads the array under the key one element at a time, in its stored order, handing
    // each element that can be read to `visit` (those that cannot are noted in skipped(),
    // as a whole read leaves them out). Once `visit` stops, no further element is read at
    // all: a reader that keeps the first few elements of a long array pays for those
    // alone. The array itself is not kept, so a later decodeObjectForKey reads it again.
    // The array's element count, read or not; std::nullopt, with why in `problem`, when
    // the key holds no array that can be read. It does not fail the record.
    std::optional<qsizetype> decodeArrayForKey(const QString& key, const ElementVisitor& visit, QString* problem = nullptr);

    // Marks the record being read as failed.
    void failRecord(const QString& reason);

    // What was left out so far, each with its record and why: the elements and entries
    // that could not be read, and what decode functions noted. What a record noted is
    // dropped when the record itself fails (the record is noted where it is left out).
    const QStringList& skipped() const;
    // Notes a part of the record being read that is left out or read as absent.
    void noteSkipped(const QString& what);

private:
    struct State;
    std::unique_ptr<State> m_d;
};

} // namespace velmor
