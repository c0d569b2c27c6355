#include "core/keyed_archive.h"

#include "core/keyed_archive_objects.h"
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

using keyedarchive::Expansion;
using keyedarchive::StoredList;
using keyedarchive::StoredRecord;

struct KeyedUnarchiver::State {
    struct Frame {
        StoredRecord record;
        bool failed = false;
        QString reason;
        QString label; // "<class> record <index>", for what is noted as left out
    };

    DecodeFunctions classes;
    QString error;
    bool valid = false;
    keyedarchive::ArchiveObjects objects;
    // The name of each class record read so far (null when it has none): the records of
    // one class share their class record.
    QHash<std::int64_t, QString> classNames;
    QList<Frame> frames; // the records being read, innermost last; the first is "$top"
    QStringList skipped; // what was left out, in reading order
    // Each object read, with what it expands to: handed out again, it costs that again.
    QHash<std::int64_t, std::pair<ArchivedObject, Expansion>> done;
    QSet<std::int64_t> reading;
    int depth = 0;

    // What each object read may expand to, with everything it holds: what the archive's
    // bytes could hold if nothing in them were shared (a character decodes to two bytes),
    // and room for the layout's own keys and class records that every record shares.
    Expansion budget;
    // What the values handed out so far expand to, and where it stood when each object
    // being read began (innermost last).
    Expansion used;
    std::vector<Expansion> scopes;
    // The object being read whose budget ran out (an index into `scopes`), or -1: reads
    // inside it are refused until it ends.
    qsizetype exhausted = -1;

    Frame& current() { return frames.last(); }
    const Frame& current() const { return frames.last(); }

    // The index into "$objects" that a reference names; std::nullopt, with why in
    // `problem` (when given), when it is no UID or lies outside the table. Every reference
    // the reader follows, to an object or to a class record, passes here.
    std::optional<std::int64_t> objectIndex(const Value& reference, QString* problem = nullptr) const;
    // Why the object cannot be entered now: it is being read (a cycle), it would nest too
    // deep, or the budget of one around it ran out. Nothing when it can.
    std::optional<QString> cannotEnter(std::int64_t index) const
    {
        if (reading.contains(index))
            return QStringLiteral("object %1 refers back to itself").arg(index);
        if (depth >= kMaxDepth)
            return QStringLiteral("objects nest deeper than %1 levels").arg(kMaxDepth);
        if (exhausted >= 0)
            return QStringLiteral("object %1 is not read: what holds it expands too far").arg(index);
        return std::nullopt;
    }

    // Counts what a value handed out expands to against every object being read; the
    // innermost one it takes beyond the budget is refused.
    void charge(const Expansion& cost);
    std::optional<Value> recordValue(const QString& key, QString* problem = nullptr)
    {
        Expansion cost;
        QString why;
        std::optional<Value> v = current().record.value(key, problem ? problem : &why, cost);
        charge(cost);
        return v;
    }
    std::optional<StoredList> recordList(const StoredRecord& record, const QString& key)
    {
        Expansion cost;
        std::optional<StoredList> list = record.list(key, cost);
        charge(cost);
        return list;
    }

    // Reads the object a reference names, each object once.
    ArchivedObject read(KeyedUnarchiver& owner, const Value& reference);
    ArchivedObject readStored(KeyedUnarchiver& owner, std::int64_t index);
    // The class name of a record; null, with why, when it has none.
    QString classNameOf(const StoredRecord& record, std::int64_t index, QString* problem);
    // The elements of an array record, read one at a time (see decodeArrayForKey).
    void readElements(KeyedUnarchiver& owner, const StoredList& refs, const ElementVisitor& visit);
    // Reference `i` of a list, counted.
    Value referenceAt(const StoredList& refs, qsizetype i)
    {
        Expansion cost;
        QString why;
        std::optional<Value> v = refs.at(i, &why, cost);
        charge(cost);
        return v.value_or(Value());
    }
};

void KeyedUnarchiver::State::charge(const Expansion& cost)
{
    used = used + cost;
    if (exhausted >= 0)
        return;
    for (auto k = static_cast<qsizetype>(scopes.size()) - 1; k >= 0; --k) {
        const Expansion& start = scopes[static_cast<std::size_t>(k)];
        if (used.values - start.values > budget.values || used.bytes - start.bytes > budget.bytes) {
            exhausted = k;
            return;
        }
    }
}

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
    if (!m_d->objects.open(data, &m_d->error))
        return;
    const auto bytes = static_cast<std::uint64_t>(m_d->objects.byteSize());
    m_d->budget = Expansion{bytes + (std::uint64_t{1} << 16), 2 * bytes + (std::uint64_t{1} << 20)};
    // Reference 0 means nil everywhere: a table that begins with anything else would turn
    // every missing value into that object.
    QString problem;
    Expansion cost;
    const std::optional<keyedarchive::StoredObject> first = m_d->objects.size() > 0 ? m_d->objects.at(0, &problem, cost) : std::nullopt;
    if (!first || first->record || !first->value.isString() || first->value.string() != kNullObject) {
        m_d->error = QStringLiteral("the archive's object table does not begin with \"$null\"");
        return;
    }
    m_d->error.clear();
    m_d->frames.append(State::Frame{m_d->objects.top(), false, {}, {}});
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
    QString note = label.isEmpty() ? what : label + QStringLiteral(": ") + what;
    // Notes take memory as values do: a record that notes without end runs out of budget.
    m_d->charge(keyedarchive::Expansion{1, 2 * static_cast<std::uint64_t>(note.size())});
    m_d->skipped.append(std::move(note));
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

QString KeyedUnarchiver::State::classNameOf(const StoredRecord& record, std::int64_t index, QString* problem)
{
    Expansion cost;
    QString unread;
    const std::optional<std::int64_t> classIndex = objectIndex(record.value(kClassKey, &unread, cost).value_or(Value()));
    if (!classIndex) {
        *problem = QStringLiteral("object %1 has no class").arg(index);
        return {};
    }
    auto known = classNames.constFind(*classIndex);
    if (known == classNames.cend()) {
        // Shared by every record of the class: read once, and not counted against any.
        const std::optional<keyedarchive::StoredObject> stored = objects.at(*classIndex, &unread, cost);
        const Value className = stored && stored->record ? stored->record->value(kClassNameKey, &unread, cost).value_or(Value()) : Value();
        known = classNames.insert(*classIndex, className.isString() ? className.string() : QString());
    }
    if (known->isNull())
        *problem = QStringLiteral("object %1 has no class name").arg(index);
    return *known;
}

void KeyedUnarchiver::State::readElements(KeyedUnarchiver& owner, const StoredList& refs, const ElementVisitor& visit)
{
    for (qsizetype i = 0; i < refs.size(); ++i) {
        ArchivedObject element = read(owner, referenceAt(refs, i));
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
    if (const auto found = done.constFind(*index); found != done.cend()) {
        charge(found->second);
        return found->first;
    }
    if (const std::optional<QString> refused = cannotEnter(*index))
        return ArchivedObject::invalid(*refused);

    const Expansion before = used;
    const qsizetype skippedAtStart = skipped.size();
    const auto scope = static_cast<qsizetype>(scopes.size());
    scopes.push_back(before);
    reading.insert(*index);
    ++depth;
    ArchivedObject result = readStored(owner, *index);
    --depth;
    reading.remove(*index);
    scopes.pop_back();
    if (exhausted == scope) {
        exhausted = -1;
        result = ArchivedObject::invalid(QStringLiteral("object %1 expands beyond %2 values or %3 bytes, shared objects counted "
                                                        "wherever they stand")
                                             .arg(*index)
                                             .arg(budget.values)
                                             .arg(budget.bytes));
    }
    // What is left out holds nothing: it costs those around it no more than its place, and
    // what it noted of itself no longer matters (it is noted where it is left out).
    if (result.isInvalid()) {
        used = before + Expansion{1, 0};
        skipped.resize(skippedAtStart);
    }
    // Read while the budget of an object around it ran out, it may lack what was refused.
    if (exhausted < 0)
        done.insert(*index, {result, Expansion{used.values - before.values, used.bytes - before.bytes}});
    return result;
}

ArchivedObject KeyedUnarchiver::State::readStored(KeyedUnarchiver& owner, std::int64_t index)
{
    QString problem;
    Expansion cost;
    std::optional<keyedarchive::StoredObject> loaded = objects.at(index, &problem, cost);
    charge(cost);
    if (!loaded)
        return ArchivedObject::invalid(problem);
    if (!loaded->record) {
        const Value& stored = loaded->value;
        switch (stored.type()) {
        case Value::Type::String: return stored.string() == kNullObject ? ArchivedObject() : ArchivedObject::fromValue(stored);
        case Value::Type::Bool:
        case Value::Type::Integer:
        case Value::Type::Real:
        case Value::Type::Data: return ArchivedObject::fromValue(stored);
        default: return ArchivedObject::invalid(QStringLiteral("object %1 is no archived object").arg(index));
        }
    }
    const StoredRecord& record = *loaded->record;
    const QString name = classNameOf(record, index, &problem);
    if (name.isNull())
        return ArchivedObject::invalid(problem);

    switch (plainClass(name)) {
    case PlainClass::Array: {
        const std::optional<StoredList> refs = recordList(record, kNSObjects);
        if (!refs)
            return ArchivedObject::invalid(QStringLiteral("array %1 has no elements").arg(index));
        QList<ArchivedObject> elements;
        readElements(owner, *refs, [&elements](qsizetype, ArchivedObject element) {
            elements.append(std::move(element));
            return true;
        });
        return ArchivedObject::fromArray(std::move(elements));
    }
    case PlainClass::Dictionary: {
        const std::optional<StoredList> keys = recordList(record, kNSKeys);
        const std::optional<StoredList> values = recordList(record, kNSObjects);
        if (!keys || !values || keys->size() != values->size())
            return ArchivedObject::invalid(QStringLiteral("dictionary %1 has unpaired keys and values").arg(index));
        QList<std::pair<QString, ArchivedObject>> entries;
        for (qsizetype i = 0; i < keys->size(); ++i) {
            const ArchivedObject k = read(owner, referenceAt(*keys, i));
            if (!k.isString()) {
                owner.noteSkipped(QStringLiteral("an entry of dictionary %1 has no text key").arg(index));
                continue;
            }
            ArchivedObject v = read(owner, referenceAt(*values, i));
            if (v.isInvalid())
                owner.noteSkipped(v.reason());
            else
                entries.append({k.value().string(), std::move(v)});
        }
        return ArchivedObject::fromDictionary(std::move(entries));
    }
    case PlainClass::String: {
        const Value s = record.value(kNSString, &problem, cost).value_or(Value());
        charge(cost);
        return s.isString() ? ArchivedObject::fromValue(s) : ArchivedObject::invalid(QStringLiteral("string %1 has no text").arg(index));
    }
    case PlainClass::Data: {
        const Value bytes = record.value(kNSData, &problem, cost).value_or(Value());
        charge(cost);
        return bytes.isData() ? ArchivedObject::fromValue(bytes)
                              : ArchivedObject::invalid(QStringLiteral("data %1 has no bytes").arg(index));
    }
    case PlainClass::None: break;
    }

    const auto decoder = classes.constFind(name);
    if (decoder == classes.cend() || !*decoder)
        return ArchivedObject::invalid(QStringLiteral("objects of class %1 are not read").arg(name));
    frames.append(State::Frame{record, false, {}, QStringLiteral("%1 record %2").arg(name).arg(index)});
    std::shared_ptr<Object> object = (*decoder)(owner);
    const State::Frame frame = frames.takeLast();
    if (frame.failed)
        return ArchivedObject::invalid(QStringLiteral("%1 record %2: %3").arg(name).arg(index).arg(frame.reason));
    if (!object)
        return ArchivedObject::invalid(QStringLiteral("%1 record %2 cannot be read").arg(name).arg(index));
    return ArchivedObject::fromObject(std::move(object));
}

ArchivedObject KeyedUnarchiver::decodeObjectForKey(const QString& key)
{
    if (!m_d->valid)
        return {};
    const std::optional<Value> reference = m_d->recordValue(storedKey(key));
    if (!reference || reference->isNull())
        return reference ? ArchivedObject() : ArchivedObject::invalid(QStringLiteral("\"%1\" cannot be read").arg(key));
    return m_d->read(*this, *reference);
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
    if (!m_d->current().record.contains(storedKey(key)))
        return refuse(QStringLiteral("there is nothing under \"%1\"").arg(key));
    const std::optional<Value> reference = m_d->recordValue(storedKey(key), &why);
    if (!reference)
        return refuse(why);
    const std::optional<std::int64_t> index = m_d->objectIndex(*reference, &why);
    if (!index)
        return refuse(why);
    // An array read whole before is handed over as it was read.
    if (const auto found = m_d->done.constFind(*index); found != m_d->done.cend()) {
        if (found->first.kind() != ArchivedObject::Kind::Array)
            return refuse(QStringLiteral("object %1 is no array").arg(*index));
        const QList<ArchivedObject> elements = found->first.elements();
        for (qsizetype i = 0; i < elements.size(); ++i) {
            if (!visit(i, elements.at(i)))
                break;
        }
        return elements.size();
    }
    if (std::optional<QString> refused = m_d->cannotEnter(*index))
        return refuse(std::move(*refused));
    Expansion cost;
    const std::optional<keyedarchive::StoredObject> stored = m_d->objects.at(*index, &why, cost);
    m_d->charge(cost);
    if (!stored)
        return refuse(why);
    if (!stored->record)
        return refuse(QStringLiteral("object %1 is no array").arg(*index));
    const StoredRecord& record = *stored->record;
    const QString name = m_d->classNameOf(record, *index, &why);
    if (name.isNull())
        return refuse(why);
    if (plainClass(name) != PlainClass::Array)
        return refuse(QStringLiteral("object %1 is no array but of class %2").arg(*index).arg(name));
    const std::optional<StoredList> refs = m_d->recordList(record, kNSObjects);
    if (!refs)
        return refuse(QStringLiteral("array %1 has no elements").arg(*index));

    // Each element is read within a budget of its own: one that expands too far is left
    // out alone.
    m_d->reading.insert(*index);
    ++m_d->depth;
    m_d->readElements(*this, *refs, visit);
    --m_d->depth;
    m_d->reading.remove(*index);
    return refs->size();
}

bool KeyedUnarchiver::decodeBoolForKey(const QString& key)
{
    if (!m_d->valid)
        return false;
    const Value v = m_d->recordValue(storedKey(key)).value_or(Value());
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
    const Value v = m_d->recordValue(storedKey(key)).value_or(Value());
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
    const Value v = m_d->recordValue(storedKey(key)).value_or(Value());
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
