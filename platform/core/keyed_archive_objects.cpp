/*
 * Gives access to a keyed archive's objects in one of two modes. Bytes that begin with "bplist"
 * stay encoded behind an ObjectTable and are decoded by reference number, while other property
 * lists are parsed whole into Values. open() chooses the mode, then at() hands out values and
 * records, and a record hands out its lists. In records and lists a null m_table selects the whole
 * mode. In binary mode they point at the table inside the ArchiveObjects, so that object has to
 * stay alive and in place while they are used.
 */
#include "core/keyed_archive_objects.h"

#include "core/property_list.h"

#include <limits>

namespace velmor::keyedarchive {

namespace {

const QString kArchiverKey = QStringLiteral("$archiver");
const QString kArchiverName = QStringLiteral("NSKeyedArchiver");
const QString kTopKey = QStringLiteral("$top");
const QString kObjectsKey = QStringLiteral("$objects");

// Compares before adding, so the sum itself never wraps: with b = 5, any a above the largest value
// less 5 gives the largest value. A wrapped total would make a huge expansion look small to a
// budget.
std::uint64_t addCapped(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

} // namespace

Expansion expansionOf(const Value& value)
{
    // Each value counts 1 for itself, and a string counts two bytes per UTF-16 unit. An array of
    // "ab" and "c" gives 3 values and 6 bytes; a dictionary with "xyz" under "ab" gives 3 values
    // and 10 bytes, as the key counts like a string of its own.
    Expansion e{1, 0};
    switch (value.type()) {
    case Value::Type::String: e.bytes = 2 * static_cast<std::uint64_t>(value.string().size()); break;
    case Value::Type::Data: e.bytes = static_cast<std::uint64_t>(value.bytes().size()); break;
    case Value::Type::Array:
        for (const Value& element : value.array())
            e = e + expansionOf(element);
        break;
    case Value::Type::Dictionary:
        for (auto it = value.dictionary().cbegin(); it != value.dictionary().cend(); ++it)
            e = e + Expansion{1, 2 * static_cast<std::uint64_t>(it.key().size())} + expansionOf(it.value());
        break;
    default: break;
    }
    return e;
}

std::optional<Value> StoredList::at(qsizetype i, QString* problem, Expansion& cost) const
{
    if (!m_table) {
        const Value& v = m_whole.at(i);
        cost = expansionOf(v);
        return v;
    }
    // Two steps: the position in the list gives the number of an object in the table, and that
    // object is then decoded.
    return m_table->value(m_table->reference(m_references, static_cast<std::uint64_t>(i)), problem, &cost);
}

StoredRecord::StoredRecord(Dictionary whole)
    : m_whole(std::move(whole))
{}

bool StoredRecord::contains(const QString& key) const
{
    // Looks at keys only, so in binary mode a key whose value cannot be decoded is still
    // contained.
    return m_table ? m_references.contains(key) : m_whole.contains(key);
}

std::optional<Value> StoredRecord::value(const QString& key, QString* problem, Expansion& cost) const
{
    cost = Expansion{};
    if (!m_table) {
        const Value v = m_whole.value(key);
        cost = expansionOf(v);
        return v;
    }
    const auto it = m_references.constFind(key);
    // A missing key is not an error: the caller gets a null value at no cost, while std::nullopt
    // is kept for a value that fails to decode.
    if (it == m_references.cend())
        return Value();
    return m_table->value(*it, problem, &cost);
}

std::optional<StoredList> StoredRecord::list(const QString& key, Expansion& cost) const
{
    cost = Expansion{};
    StoredList list;
    if (!m_table) {
        const Value v = m_whole.value(key);
        if (!v.isArray())
            return std::nullopt;
        list.m_whole = v.array();
        list.m_size = list.m_whole.size();
        // Charges the array alone, since StoredList::at() reports each element as it is reached.
        // Three strings "ab" cost 1 value here and then 1 value and 4 bytes each, in total the 4
        // values and 12 bytes that expansionOf() gives for the whole array.
        cost = Expansion{1, 0};
        return list;
    }
    const auto it = m_references.constFind(key);
    if (it == m_references.cend())
        return std::nullopt;
    // The reason is dropped here. The caller sees the same std::nullopt for a missing key, for a
    // value that is no array and for one that cannot be opened.
    QString unread;
    const std::optional<binaryplist::ObjectTable::Collection> c = m_table->collection(*it, &unread);
    if (!c || c->isDictionary)
        return std::nullopt;
    list.m_table = m_table;
    list.m_references = *c;
    list.m_size = static_cast<qsizetype>(c->count);
    cost = Expansion{1, 0};
    return list;
}

bool ArchiveObjects::open(const QByteArray& data, QString* error)
{
    if (data.startsWith("bplist"))
        return openBinary(data, error);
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
    const Value top = archive->value(kTopKey);
    const Value objects = archive->value(kObjectsKey);
    if (!top.isDictionary() || !objects.isArray()) {
        *error = QStringLiteral("the archive has no top-level record or no object table");
        return false;
    }
    m_top = StoredRecord(top.dictionary());
    m_whole = objects.array();
    m_size = m_whole.size();
    return true;
}

std::optional<StoredRecord> ArchiveObjects::binaryRecord(std::uint64_t index, QString* problem, Expansion& cost)
{
    const std::optional<binaryplist::ObjectTable::Collection> c = m_binary->collection(index, problem);
    if (!c)
        return std::nullopt;
    StoredRecord record;
    record.m_table = &*m_binary;
    // Counts the record itself, and the loop adds its keys. Values are not charged until
    // StoredRecord::value() or list() reads them.
    cost = Expansion{1, 0};
    // A repeated key keeps its last value, as a whole read does.
    for (std::uint64_t i = 0; i < c->count; ++i) {
        Expansion keyCost;
        const std::optional<Value> key = m_binary->value(m_binary->reference(*c, i), problem, &keyCost);
        if (!key)
            return std::nullopt;
        if (!key->isString()) {
            *problem = QStringLiteral("the binary property list has a dictionary key that is no string");
            return std::nullopt;
        }
        cost = cost + keyCost;
        // The references hold all keys first, then all values in the same order: with 3 entries,
        // key 1 belongs to reference 4. Only the number of the value's object is stored, so a
        // value that cannot be decoded shows up when it is asked for and does not spoil the
        // record.
        record.m_references.insert(key->string(), m_binary->reference(*c, c->count + i));
    }
    return record;
}

bool ArchiveObjects::openBinary(const QByteArray& data, QString* error)
{
    m_bytes = data; // shared, not copied: the table reads from these bytes
    m_binary.emplace(m_bytes, PropertyList::kMaxNesting);
    QString reason;
    if (!m_binary->open(&reason)) {
        *error = QStringLiteral("not a property list: ") + reason;
        return false;
    }
    Expansion cost;
    // The kind is checked before binaryRecord(), which pairs keys with values without looking at
    // isDictionary. An archive whose top object is an array is refused here.
    const std::optional<binaryplist::ObjectTable::Collection> archive = m_binary->collection(m_binary->topObject(), &reason);
    if (!archive || !archive->isDictionary) {
        *error = QStringLiteral("not a keyed archive");
        return false;
    }
    const std::optional<StoredRecord> layout = binaryRecord(m_binary->topObject(), &reason, cost);
    if (!layout) {
        *error = QStringLiteral("not a property list: ") + reason;
        return false;
    }
    const std::optional<Value> archiver = layout->value(kArchiverKey, &reason, cost);
    if (!archiver || archiver->string() != kArchiverName) {
        *error = QStringLiteral("not a keyed archive");
        return false;
    }
    // These two are looked up as references, not through value(), which would decode the whole
    // object table at once and defeat reading objects one by one.
    const auto top = layout->m_references.constFind(kTopKey);
    const auto objects = layout->m_references.constFind(kObjectsKey);
    std::optional<StoredRecord> topRecord;
    std::optional<binaryplist::ObjectTable::Collection> table;
    if (top != layout->m_references.cend())
        topRecord = binaryRecord(*top, &reason, cost);
    if (objects != layout->m_references.cend())
        table = m_binary->collection(*objects, &reason);
    if (!topRecord || !table || table->isDictionary) {
        *error = QStringLiteral("the archive has no top-level record or no object table");
        return false;
    }
    m_top = std::move(*topRecord);
    m_references = *table;
    m_size = static_cast<qsizetype>(table->count);
    return true;
}

std::optional<StoredObject> ArchiveObjects::at(qsizetype index, QString* problem, Expansion& cost)
{
    cost = Expansion{};
    if (!m_binary) {
        const Value& v = m_whole.at(index);
        if (v.isDictionary()) {
            // The record's values are charged when they are read; counting them here as well would
            // charge them twice.
            cost = Expansion{1, 0};
            return StoredObject{Value(), StoredRecord(v.dictionary())};
        }
        cost = expansionOf(v);
        return StoredObject{v, std::nullopt};
    }
    const std::uint64_t object = m_binary->reference(m_references, static_cast<std::uint64_t>(index));
    // No collection is not yet a failure: a string or a number ends up here too. Such an object
    // goes on to value() below, and only a failure there is reported.
    QString reason;
    // A record is opened, not decoded: its values wait until they are asked for.
    const auto c = m_binary->collection(object, &reason);
    if (c && !c->isDictionary) {
        cost = Expansion{1, 0};
        return StoredObject{Value(Array()), std::nullopt}; // no object of the layout: not worth decoding
    }
    if (c) {
        std::optional<StoredRecord> record = binaryRecord(object, &reason, cost);
        if (!record) {
            *problem = QStringLiteral("object %1 cannot be read: %2").arg(index).arg(reason);
            return std::nullopt;
        }
        return StoredObject{Value(), std::move(record)};
    }
    std::optional<Value> v = m_binary->value(object, &reason, &cost);
    if (!v) {
        *problem = QStringLiteral("object %1 cannot be read: %2").arg(index).arg(reason);
        return std::nullopt;
    }
    return StoredObject{std::move(*v), std::nullopt};
}

} // namespace velmor::keyedarchive

// Lives in the namespace of Expansion, so that argument-dependent lookup finds it wherever two of
// them are added. The two counts are capped separately: one may stand at its largest value while
// the other is still exact.
velmor::binaryplist::Expansion velmor::binaryplist::operator+(const Expansion& a, const Expansion& b)
{
    return Expansion{keyedarchive::addCapped(a.values, b.values), keyedarchive::addCapped(a.bytes, b.bytes)};
}
