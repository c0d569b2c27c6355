#include "core/keyed_archive.h"

#include "core/binary_plist.h"
#include "core/property_list.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <vector>

namespace velmor {

namespace {

const QString kArchiverKey = QStringLiteral("$archiver");
const QString kArchiverName = QStringLiteral("NSKeyedArchiver");
const QString kVersionKey = QStringLiteral("$version");
constexpr std::int64_t kArchiveVersion = 100000;
const QString kTopKey = QStringLiteral("$top");
const QString kObjectsKey = QStringLiteral("$objects");
const QString kNullObject = QStringLiteral("$null");
const QString kClassKey = QStringLiteral("$class");
const QString kClassNameKey = QStringLiteral("$classname");
const QString kClassesKey = QStringLiteral("$classes");
const QString kUidKey = QStringLiteral("CF$UID");
const QString kRootKey = QStringLiteral("root");
const QString kNSObjects = QStringLiteral("NS.objects");
const QString kNSKeys = QStringLiteral("NS.keys");
const QString kNSString = QStringLiteral("NS.string");
const QString kNSData = QStringLiteral("NS.data");
const QString kNSObjectClass = QStringLiteral("NSObject");

// Keys of the layout begin with "$"; an object's own such key gets one more.
QString storedKey(const QString& key)
{
    return key.startsWith(QLatin1Char('$')) ? QLatin1Char('$') + key : key;
}

enum class PlainClass { None, Array, Dictionary, String, Data };

PlainClass plainClass(const QString& name)
{
    static const QHash<QString, PlainClass> classes = {
        {QStringLiteral("NSArray"), PlainClass::Array},
        {QStringLiteral("NSMutableArray"), PlainClass::Array},
        {QStringLiteral("NSDictionary"), PlainClass::Dictionary},
        {QStringLiteral("NSMutableDictionary"), PlainClass::Dictionary},
        {QStringLiteral("NSString"), PlainClass::String},
        {QStringLiteral("NSMutableString"), PlainClass::String},
        {QStringLiteral("NSData"), PlainClass::Data},
        {QStringLiteral("NSMutableData"), PlainClass::Data},
    };
    return classes.value(name, PlainClass::None);
}

} // namespace

KeyedCoding::~KeyedCoding() = default;

// ---- ArchiveItem

ArchiveItem ArchiveItem::object(const KeyedCoding* object)
{
    return withObject(object);
}

ArchiveItem ArchiveItem::string(const std::optional<QString>& s)
{
    return s ? withValue(Value(*s)) : ArchiveItem();
}

ArchiveItem ArchiveItem::data(const std::optional<QByteArray>& bytes)
{
    return bytes ? withValue(Value(*bytes)) : ArchiveItem();
}

ArchiveItem ArchiveItem::boolean(bool b)
{
    return withValue(Value(b));
}

ArchiveItem ArchiveItem::integer(std::int64_t i)
{
    return withValue(Value(i));
}

ArchiveItem ArchiveItem::real(double d)
{
    return withValue(Value(d));
}

ArchiveItem ArchiveItem::array(QList<ArchiveItem> elements)
{
    return withElements(std::move(elements));
}

ArchiveItem ArchiveItem::dictionary(QList<std::pair<QString, ArchiveItem>> entries)
{
    return withEntries(std::move(entries));
}

ArchiveItem ArchiveItem::stringArray(const QStringList& strings)
{
    QList<ArchiveItem> elements;
    elements.reserve(strings.size());
    for (const QString& s : strings)
        elements.append(string(s));
    return array(std::move(elements));
}

// ---- KeyedArchiver

// The archiver builds the archive's values as it goes; they are written once, at the end.
struct KeyedArchiver::State {
    // "$objects" by index; a slot stays null while its object is being written.
    Array objects;
    // The records being written, innermost last; the first is "$top".
    QList<Dictionary> open;
    QHash<const KeyedCoding*, std::int64_t> objectIndexes;
    QHash<QString, std::int64_t> classIndexes;
    QHash<QString, std::int64_t> stringIndexes;
    // References are the same few values again and again: each is made once.
    QList<Value> references;

    State()
    {
        objects.append(Value(kNullObject));
        open.append(Dictionary());
    }

    const Value& reference(std::int64_t index)
    {
        while (references.size() <= index)
            references.append(Value(Dictionary{{kUidKey, Value(static_cast<std::int64_t>(references.size()))}}));
        return references.at(static_cast<qsizetype>(index));
    }

    std::int64_t append(Value v)
    {
        objects.append(std::move(v));
        return objects.size() - 1;
    }

    std::int64_t classIndex(const QString& name)
    {
        if (const auto it = classIndexes.constFind(name); it != classIndexes.cend())
            return *it;
        const std::int64_t index =
            append(Value(Dictionary{{kClassNameKey, Value(name)}, {kClassesKey, Value(Array{Value(name), Value(kNSObjectClass)})}}));
        classIndexes.insert(name, index);
        return index;
    }

    void set(const QString& key, Value v) { open.last().insert(storedKey(key), std::move(v)); }

    // Writes the item into "$objects" and answers its index.
    std::int64_t write(KeyedArchiver& archiver, const ArchiveItem& item);

    QByteArray encoded(QString* error) const;
};

std::int64_t KeyedArchiver::State::write(KeyedArchiver& archiver, const ArchiveItem& item)
{
    switch (item.kind()) {
    case ArchiveItem::Kind::Null:
    case ArchiveItem::Kind::Invalid: // only the reader makes those
        return 0;
    case ArchiveItem::Kind::Value: {
        const Value& value = item.value();
        const bool isString = value.isString();
        if (isString) {
            if (const auto it = stringIndexes.constFind(value.string()); it != stringIndexes.cend())
                return *it;
        }
        const std::int64_t index = append(value);
        if (isString)
            stringIndexes.insert(value.string(), index);
        return index;
    }
    case ArchiveItem::Kind::Object: {
        const KeyedCoding* const object = item.object();
        if (const auto it = objectIndexes.constFind(object); it != objectIndexes.cend())
            return *it;
        // The index is taken before the object writes itself, so a reference back to it
        // from inside refers to it rather than recursing.
        const std::int64_t index = append(Value());
        objectIndexes.insert(object, index);
        const std::int64_t classRecord = classIndex(object->className());
        open.append(Dictionary{{kClassKey, reference(classRecord)}});
        object->encodeWithCoder(archiver);
        objects[index] = Value(open.takeLast());
        return index;
    }
    case ArchiveItem::Kind::Array: {
        const std::int64_t index = append(Value());
        Array refs;
        refs.reserve(item.elements().size());
        for (const ArchiveItem& element : item.elements())
            refs.append(reference(write(archiver, element)));
        const std::int64_t classRecord = classIndex(QStringLiteral("NSArray"));
        objects[index] = Value(Dictionary{{kNSObjects, Value(std::move(refs))}, {kClassKey, reference(classRecord)}});
        return index;
    }
    case ArchiveItem::Kind::Dictionary: {
        const std::int64_t index = append(Value());
        Array keys;
        Array values;
        for (const auto& [k, v] : item.entries()) {
            keys.append(reference(write(archiver, ArchiveItem::string(k))));
            values.append(reference(write(archiver, v)));
        }
        const std::int64_t classRecord = classIndex(QStringLiteral("NSDictionary"));
        objects[index] = Value(
            Dictionary{{kNSKeys, Value(std::move(keys))}, {kNSObjects, Value(std::move(values))}, {kClassKey, reference(classRecord)}});
        return index;
    }
    }
    return 0;
}

QByteArray KeyedArchiver::State::encoded(QString* error) const
{
    const Value archive(Dictionary{
        {kArchiverKey, Value(kArchiverName)},
        {kVersionKey, Value(kArchiveVersion)},
        {kTopKey, Value(open.first())},
        {kObjectsKey, Value(objects)},
    });
    return PropertyList::writeBinary(archive, error);
}

KeyedArchiver::KeyedArchiver()
    : m_d(std::make_unique<State>())
{}

KeyedArchiver::~KeyedArchiver() = default;

QByteArray KeyedArchiver::archivedDataWithRootObject(const ArchiveItem& root, QString* error)
{
    KeyedArchiver archiver;
    archiver.encodeObject(root, kRootKey);
    return archiver.encodedData(error);
}

void KeyedArchiver::encodeObject(const ArchiveItem& object, const QString& key)
{
    const std::int64_t index = m_d->write(*this, object);
    m_d->set(key, m_d->reference(index));
}

void KeyedArchiver::encodeString(const std::optional<QString>& string, const QString& key)
{
    encodeObject(ArchiveItem::string(string), key);
}

void KeyedArchiver::encodeBool(bool value, const QString& key)
{
    m_d->set(key, Value(value));
}

void KeyedArchiver::encodeInt32(std::int32_t value, const QString& key)
{
    encodeInt64(value, key);
}

void KeyedArchiver::encodeInt64(std::int64_t value, const QString& key)
{
    m_d->set(key, Value(value));
}

void KeyedArchiver::encodeDouble(double value, const QString& key)
{
    m_d->set(key, Value(value));
}

QByteArray KeyedArchiver::encodedData(QString* error) const
{
    return m_d->encoded(error);
}

// ---- ArchivedObject

ArchivedObject ArchivedObject::invalid(QString reason)
{
    ArchivedObject o;
    o.m_kind = Kind::Invalid;
    o.m_reason = std::move(reason);
    return o;
}

// ---- KeyedUnarchiver

namespace {

// The archive's "$objects". From a binary property list each object is decoded when the
// reader asks for it, so only what is read takes memory beside the bytes (a history may
// hold a hundred thousand records of which a few are kept); an archive in another form is
// held whole.
class ObjectTable {
public:
    // False, with why, when the bytes hold no keyed archive with a top-level record and an
    // object table; `top` receives the top-level record.
    bool open(const QByteArray& data, Value& top, QString* error);
    qsizetype size() const { return m_size; }
    // Object `index` (< size()); std::nullopt, with why, when it cannot be decoded.
    std::optional<Value> at(qsizetype index, QString* problem);

private:
    bool openBinary(const QByteArray& data, Value& top, QString* error);

    QByteArray m_bytes; // what the binary table reads from
    std::optional<binaryplist::ObjectTable> m_binary;
    binaryplist::ObjectTable::Collection m_references;
    Array m_whole;
    qsizetype m_size = 0;
};

bool ObjectTable::open(const QByteArray& data, Value& top, QString* error)
{
    if (data.startsWith("bplist"))
        return openBinary(data, top, error);
    QString parseError;
    const std::optional<Value> archive = PropertyList::read(data, &parseError);
    if (!archive) {
        *error = QStringLiteral("not a property list: ") + parseError;
        return false;
    }
    if (archive->value(kArchiverKey).string() != kArchiverName) {
        *error = QStringLiteral("not a keyed archive");
        return false;
    }
    top = archive->value(kTopKey);
    const Value objects = archive->value(kObjectsKey);
    if (!top.isDictionary() || !objects.isArray()) {
        *error = QStringLiteral("the archive has no top-level record or no object table");
        return false;
    }
    m_whole = objects.array();
    m_size = m_whole.size();
    return true;
}

bool ObjectTable::openBinary(const QByteArray& data, Value& top, QString* error)
{
    m_bytes = data; // shared, not copied: the table reads from these bytes
    binaryplist::ObjectTable table(m_bytes, PropertyList::kMaxNesting);
    QString reason;
    if (!table.open(&reason)) {
        *error = QStringLiteral("not a property list: ") + reason;
        return false;
    }
    const std::optional<binaryplist::ObjectTable::Collection> archive = table.collection(table.topObject(), &reason);
    if (!archive || !archive->isDictionary) {
        *error = QStringLiteral("not a keyed archive");
        return false;
    }
    // The layout's three entries; a repeated key keeps its last value, as a whole read does.
    std::optional<std::uint64_t> archiver;
    std::optional<std::uint64_t> topRecord;
    std::optional<std::uint64_t> objects;
    for (std::uint64_t i = 0; i < archive->count; ++i) {
        const std::optional<Value> key = table.value(table.reference(*archive, i), &reason);
        if (!key || !key->isString()) {
            *error = QStringLiteral("not a property list: ") +
                     (key ? QStringLiteral("the binary property list has a dictionary key that is no string") : reason);
            return false;
        }
        const std::uint64_t value = table.reference(*archive, archive->count + i);
        if (key->string() == kArchiverKey)
            archiver = value;
        else if (key->string() == kTopKey)
            topRecord = value;
        else if (key->string() == kObjectsKey)
            objects = value;
    }
    const std::optional<Value> archiverName = archiver ? table.value(*archiver, &reason) : std::nullopt;
    if (!archiverName || archiverName->string() != kArchiverName) {
        *error = QStringLiteral("not a keyed archive");
        return false;
    }
    std::optional<Value> topValue = topRecord ? table.value(*topRecord, &reason) : std::nullopt;
    const std::optional<binaryplist::ObjectTable::Collection> table_ = objects ? table.collection(*objects, &reason) : std::nullopt;
    if (!topValue || !topValue->isDictionary() || !table_ || table_->isDictionary) {
        *error = QStringLiteral("the archive has no top-level record or no object table");
        return false;
    }
    top = std::move(*topValue);
    m_references = *table_;
    m_size = static_cast<qsizetype>(table_->count);
    m_binary = std::move(table);
    return true;
}

std::optional<Value> ObjectTable::at(qsizetype index, QString* problem)
{
    if (!m_binary)
        return m_whole.at(index);
    QString reason;
    std::optional<Value> v = m_binary->value(m_binary->reference(m_references, static_cast<std::uint64_t>(index)), &reason);
    if (!v)
        *problem = QStringLiteral("object %1 cannot be read: %2").arg(index).arg(reason);
    return v;
}

} // namespace

struct KeyedUnarchiver::State {
    struct Frame {
        Dictionary record;
        bool failed = false;
        QString reason;
        QString label;                // "<class> record <index>", for what is noted as left out
        qsizetype skippedAtStart = 0; // what was noted before this record began
    };

    DecodeFunctions classes;
    QString error;
    bool valid = false;
    ObjectTable objects;
    // The name of each class record read so far (null when it has none): the records of
    // one class share their class record.
    QHash<std::int64_t, QString> classNames;
    QList<Frame> frames; // the records being read, innermost last; the first is "$top"
    QStringList skipped; // what was left out, in reading order
    QHash<std::int64_t, ArchivedObject> done;
    QSet<std::int64_t> reading;
    int depth = 0;

    Frame& current() { return frames.last(); }
    const Frame& current() const { return frames.last(); }

    // The index into "$objects" that a reference names; std::nullopt, with why in
    // `problem` (when given), when it is no UID or lies outside the table. Every reference
    // the reader follows, to an object or to a class record, passes here.
    std::optional<std::int64_t> objectIndex(const Value& reference, QString* problem = nullptr) const;
    // Why the object cannot be entered now: it is being read (a cycle), or it would nest
    // too deep. Nothing when it can.
    std::optional<QString> cannotEnter(std::int64_t index) const
    {
        if (reading.contains(index))
            return QStringLiteral("object %1 refers back to itself").arg(index);
        if (depth >= kMaxDepth)
            return QStringLiteral("objects nest deeper than %1 levels").arg(kMaxDepth);
        return std::nullopt;
    }

    // Reads the object a reference names, each object once.
    ArchivedObject read(KeyedUnarchiver& owner, const Value& reference);
    // The class name of a record; null, with why, when it has none.
    QString classNameOf(const Dictionary& record, std::int64_t index, QString* problem);
    // The elements of an array record, read one at a time (see decodeArrayForKey).
    void readElements(KeyedUnarchiver& owner, const Dictionary& record, const ElementVisitor& visit);
};

std::optional<std::int64_t> KeyedUnarchiver::State::objectIndex(const Value& reference, QString* problem) const
{
    const Value n = reference.isDictionary() && reference.count() == 1 ? reference.value(kUidKey) : Value();
    if (!n.isInteger() || n.isUnsigned()) {
        if (problem)
            *problem = QStringLiteral("a value stands where a reference belongs");
        return std::nullopt;
    }
    const std::int64_t index = n.integer();
    if (index < 0 || index >= objects.size()) {
        if (problem)
            *problem = QStringLiteral("reference %1 lies outside the %2 archived objects").arg(index).arg(objects.size());
        return std::nullopt;
    }
    return index;
}

KeyedUnarchiver::KeyedUnarchiver(const QByteArray& data, DecodeFunctions classes)
    : m_d(std::make_unique<State>())
{
    m_d->classes = std::move(classes);
    Value top;
    if (!m_d->objects.open(data, top, &m_d->error))
        return;
    // Reference 0 means nil everywhere: a table that begins with anything else would turn
    // every missing value into that object.
    QString problem;
    const std::optional<Value> first = m_d->objects.size() > 0 ? m_d->objects.at(0, &problem) : std::nullopt;
    if (!first || *first != Value(kNullObject) || !first->isString()) {
        m_d->error = QStringLiteral("the archive's object table does not begin with \"$null\"");
        return;
    }
    m_d->error.clear();
    m_d->frames.append(State::Frame{top.dictionary(), false, {}, {}, 0});
    m_d->valid = true;
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

std::optional<ArchivedObject> KeyedUnarchiver::unarchivedRootObject(const QByteArray& data, DecodeFunctions classes, QString* error,
                                                                    QStringList* skipped)
{
    KeyedUnarchiver unarchiver(data, std::move(classes));
    if (!unarchiver.isValid()) {
        if (error)
            *error = unarchiver.error();
        return std::nullopt;
    }
    if (!unarchiver.containsValueForKey(kRootKey)) {
        if (error)
            *error = QStringLiteral("the archive has no root object");
        return std::nullopt;
    }
    ArchivedObject root = unarchiver.decodeObjectForKey(kRootKey);
    if (skipped)
        *skipped = unarchiver.skipped();
    if (root.isInvalid()) {
        if (error)
            *error = QStringLiteral("the root object cannot be read: ") + root.reason();
        return std::nullopt;
    }
    return root;
}

const QStringList& KeyedUnarchiver::skipped() const
{
    return m_d->skipped;
}

void KeyedUnarchiver::noteSkipped(const QString& what)
{
    if (!m_d->valid)
        return;
    const QString& label = m_d->current().label;
    m_d->skipped.append(label.isEmpty() ? what : label + QStringLiteral(": ") + what);
}

bool KeyedUnarchiver::isValid() const
{
    return m_d->valid;
}

QString KeyedUnarchiver::error() const
{
    return m_d->error;
}

bool KeyedUnarchiver::containsValueForKey(const QString& key) const
{
    return m_d->valid && m_d->current().record.contains(storedKey(key));
}

void KeyedUnarchiver::failRecord(const QString& reason)
{
    if (!m_d->valid)
        return;
    State::Frame& frame = m_d->current();
    if (!frame.failed) {
        frame.failed = true;
        frame.reason = reason;
    }
}

QString KeyedUnarchiver::State::classNameOf(const Dictionary& record, std::int64_t index, QString* problem)
{
    const std::optional<std::int64_t> classIndex = objectIndex(record.value(kClassKey));
    if (!classIndex) {
        *problem = QStringLiteral("object %1 has no class").arg(index);
        return {};
    }
    auto known = classNames.constFind(*classIndex);
    if (known == classNames.cend()) {
        QString unread;
        const Value className = objects.at(*classIndex, &unread).value_or(Value()).value(kClassNameKey);
        known = classNames.insert(*classIndex, className.isString() ? className.string() : QString());
    }
    if (known->isNull())
        *problem = QStringLiteral("object %1 has no class name").arg(index);
    return *known;
}

void KeyedUnarchiver::State::readElements(KeyedUnarchiver& owner, const Dictionary& record, const ElementVisitor& visit)
{
    const Array refs = record.value(kNSObjects).array();
    for (qsizetype i = 0; i < refs.size(); ++i) {
        ArchivedObject element = read(owner, refs.at(i));
        if (element.isInvalid()) {
            owner.noteSkipped(element.reason());
            continue;
        }
        if (!visit(i, std::move(element)))
            return;
    }
}

ArchivedObject KeyedUnarchiver::State::read(KeyedUnarchiver& owner, const Value& reference)
{
    QString problem;
    const std::optional<std::int64_t> index = objectIndex(reference, &problem);
    if (!index)
        return ArchivedObject::invalid(problem);
    if (const auto found = done.constFind(*index); found != done.cend())
        return *found;
    if (const std::optional<QString> refused = cannotEnter(*index))
        return ArchivedObject::invalid(*refused);

    reading.insert(*index);
    ++depth;
    const ArchivedObject result = [&]() -> ArchivedObject {
        const std::optional<Value> loaded = objects.at(*index, &problem);
        if (!loaded)
            return ArchivedObject::invalid(problem);
        const Value& stored = *loaded;
        switch (stored.type()) {
        case Value::Type::String: return stored.string() == kNullObject ? ArchivedObject() : ArchivedObject::fromValue(stored);
        case Value::Type::Bool:
        case Value::Type::Integer:
        case Value::Type::Real:
        case Value::Type::Data: return ArchivedObject::fromValue(stored);
        case Value::Type::Dictionary: break;
        default: return ArchivedObject::invalid(QStringLiteral("object %1 is no archived object").arg(*index));
        }
        const Dictionary& record = stored.dictionary();
        const QString name = classNameOf(record, *index, &problem);
        if (name.isNull())
            return ArchivedObject::invalid(problem);

        switch (plainClass(name)) {
        case PlainClass::Array: {
            if (!record.value(kNSObjects).isArray())
                return ArchivedObject::invalid(QStringLiteral("array %1 has no elements").arg(*index));
            QList<ArchivedObject> elements;
            readElements(owner, record, [&elements](qsizetype, ArchivedObject element) {
                elements.append(std::move(element));
                return true;
            });
            return ArchivedObject::fromArray(std::move(elements));
        }
        case PlainClass::Dictionary: {
            const Value keys = record.value(kNSKeys);
            const Value values = record.value(kNSObjects);
            if (!keys.isArray() || !values.isArray() || keys.count() != values.count())
                return ArchivedObject::invalid(QStringLiteral("dictionary %1 has unpaired keys and values").arg(*index));
            QList<std::pair<QString, ArchivedObject>> entries;
            for (qsizetype i = 0; i < keys.count(); ++i) {
                const ArchivedObject k = read(owner, keys.array().at(i));
                if (!k.isString()) {
                    owner.noteSkipped(QStringLiteral("an entry of dictionary %1 has no text key").arg(*index));
                    continue;
                }
                ArchivedObject v = read(owner, values.array().at(i));
                if (v.isInvalid())
                    owner.noteSkipped(v.reason());
                else
                    entries.append({k.value().string(), std::move(v)});
            }
            return ArchivedObject::fromDictionary(std::move(entries));
        }
        case PlainClass::String: {
            const Value s = record.value(kNSString);
            return s.isString() ? ArchivedObject::fromValue(s)
                                : ArchivedObject::invalid(QStringLiteral("string %1 has no text").arg(*index));
        }
        case PlainClass::Data: {
            const Value bytes = record.value(kNSData);
            return bytes.isData() ? ArchivedObject::fromValue(bytes)
                                  : ArchivedObject::invalid(QStringLiteral("data %1 has no bytes").arg(*index));
        }
        case PlainClass::None: break;
        }

        const auto decoder = classes.constFind(name);
        if (decoder == classes.cend() || !*decoder)
            return ArchivedObject::invalid(QStringLiteral("objects of class %1 are not read").arg(name));
        frames.append(State::Frame{record, false, {}, QStringLiteral("%1 record %2").arg(name).arg(*index), skipped.size()});
        std::shared_ptr<Object> object = (*decoder)(owner);
        const State::Frame frame = frames.takeLast();
        // A record that is left out whole is noted once, by whoever leaves it out; what
        // it left out of itself no longer matters.
        if (frame.failed || !object)
            skipped.resize(frame.skippedAtStart);
        if (frame.failed)
            return ArchivedObject::invalid(QStringLiteral("%1 record %2: %3").arg(name).arg(*index).arg(frame.reason));
        if (!object)
            return ArchivedObject::invalid(QStringLiteral("%1 record %2 cannot be read").arg(name).arg(*index));
        return ArchivedObject::fromObject(std::move(object));
    }();
    --depth;
    reading.remove(*index);
    done.insert(*index, result);
    return result;
}

ArchivedObject KeyedUnarchiver::decodeObjectForKey(const QString& key)
{
    if (!m_d->valid)
        return {};
    const auto it = m_d->current().record.constFind(storedKey(key));
    if (it == m_d->current().record.cend())
        return {};
    const Value reference = *it; // the record's frame may move while objects are read
    return m_d->read(*this, reference);
}

std::optional<qsizetype> KeyedUnarchiver::decodeArrayForKey(const QString& key, const ElementVisitor& visit, QString* problem)
{
    QString why;
    const auto refuse = [&](QString reason) -> std::optional<qsizetype> {
        if (problem)
            *problem = std::move(reason);
        return std::nullopt;
    };
    if (!m_d->valid)
        return refuse(m_d->error);
    const auto it = m_d->current().record.constFind(storedKey(key));
    if (it == m_d->current().record.cend())
        return refuse(QStringLiteral("there is nothing under \"%1\"").arg(key));
    const Value reference = *it;
    const std::optional<std::int64_t> index = m_d->objectIndex(reference, &why);
    if (!index)
        return refuse(why);
    // An array read whole before is handed over as it was read.
    if (const auto found = m_d->done.constFind(*index); found != m_d->done.cend()) {
        if (found->kind() != ArchivedObject::Kind::Array)
            return refuse(QStringLiteral("object %1 is no array").arg(*index));
        const QList<ArchivedObject> elements = found->elements();
        for (qsizetype i = 0; i < elements.size(); ++i) {
            if (!visit(i, elements.at(i)))
                break;
        }
        return elements.size();
    }
    if (std::optional<QString> refused = m_d->cannotEnter(*index))
        return refuse(std::move(*refused));
    const std::optional<Value> stored = m_d->objects.at(*index, &why);
    if (!stored)
        return refuse(why);
    if (!stored->isDictionary())
        return refuse(QStringLiteral("object %1 is no array").arg(*index));
    const Dictionary& record = stored->dictionary();
    const QString name = m_d->classNameOf(record, *index, &why);
    if (name.isNull())
        return refuse(why);
    if (plainClass(name) != PlainClass::Array)
        return refuse(QStringLiteral("object %1 is no array but of class %2").arg(*index).arg(name));
    if (!record.value(kNSObjects).isArray())
        return refuse(QStringLiteral("array %1 has no elements").arg(*index));

    m_d->reading.insert(*index);
    ++m_d->depth;
    m_d->readElements(*this, record, visit);
    --m_d->depth;
    m_d->reading.remove(*index);
    return record.value(kNSObjects).count();
}

bool KeyedUnarchiver::decodeBoolForKey(const QString& key)
{
    if (!m_d->valid)
        return false;
    const Value v = m_d->current().record.value(storedKey(key));
    switch (v.type()) {
    case Value::Type::Null: return false;
    case Value::Type::Bool: return v.boolean();
    case Value::Type::Integer: return v.integer() != 0 || v.isUnsigned();
    case Value::Type::Real: return v.real() != 0.0;
    default: failRecord(QStringLiteral("\"%1\" is no boolean").arg(key)); return false;
    }
}

std::int64_t KeyedUnarchiver::decodeInt64ForKey(const QString& key)
{
    if (!m_d->valid)
        return 0;
    const Value v = m_d->current().record.value(storedKey(key));
    switch (v.type()) {
    case Value::Type::Null: return 0;
    case Value::Type::Bool: return v.boolean() ? 1 : 0;
    case Value::Type::Integer:
        if (!v.isUnsigned())
            return v.integer();
        break;
    case Value::Type::Real:
        // The range test is written so that NaN fails it too.
        if (v.real() >= -9223372036854775808.0 && v.real() < 9223372036854775808.0)
            return static_cast<std::int64_t>(v.real());
        break;
    default: failRecord(QStringLiteral("\"%1\" is no integer").arg(key)); return 0;
    }
    failRecord(QStringLiteral("\"%1\" is out of range").arg(key));
    return 0;
}

Value KeyedUnarchiver::decodeNumberForKey(const QString& key)
{
    if (!m_d->valid)
        return {};
    const Value v = m_d->current().record.value(storedKey(key));
    switch (v.type()) {
    case Value::Type::Null:
    case Value::Type::Bool:
    case Value::Type::Integer:
    case Value::Type::Real: return v;
    default: failRecord(QStringLiteral("\"%1\" is no number").arg(key)); return {};
    }
}

std::int32_t KeyedUnarchiver::decodeInt32ForKey(const QString& key)
{
    const std::int64_t v = decodeInt64ForKey(key);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        failRecord(QStringLiteral("\"%1\" is out of range").arg(key));
        return 0;
    }
    return static_cast<std::int32_t>(v);
}

std::optional<QString> KeyedUnarchiver::decodeStringForKey(const QString& key)
{
    const ArchivedObject o = decodeObjectForKey(key);
    if (o.isNull())
        return std::nullopt;
    if (!o.isString()) {
        failRecord(o.isInvalid() ? o.reason() : QStringLiteral("\"%1\" is no string").arg(key));
        return std::nullopt;
    }
    return o.value().string();
}

} // namespace velmor
