#include "core/binary_plist.h"

#include "core/plist_limits.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velmor::binaryplist {

namespace {

const QString kUidKey = QStringLiteral("CF$UID");

constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kTrailerSize = 32;

bool setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

std::uint64_t readUnsigned(const uchar* p, int size)
{
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

// ---- reading ----

// Reads the objects of one binary property list. Whole (readAll), each object is decoded
// once and kept, so an object referred to many times is shared. For an ObjectTable
// (`keepNothing`), each object asked for is decoded with what it contains and nothing is
// kept: the memory is what the caller holds on to, and a budget of decoded values over the
// reader's life stands in for the expansion bound of shared objects.
class Reader {
public:
    Reader(QByteArrayView bytes, int maxNesting, QString* error, QStringList* leftOut, bool keepNothing = false)
        : m_data(reinterpret_cast<const uchar*>(bytes.data())),
          m_size(bytes.size()),
          m_maxNesting(maxNesting),
          m_error(error),
          m_leftOut(leftOut),
          m_keepNothing(keepNothing)
    {}

    std::optional<Value> readAll();

    // For ObjectTable.
    bool readTrailer();
    std::uint64_t topObject() const { return m_topObject; }
    std::optional<ObjectTable::Collection> collectionAt(std::uint64_t index);
    std::uint64_t reference(const ObjectTable::Collection& c, std::uint64_t i) const
    {
        return readUnsigned(m_data + c.references + i * static_cast<std::uint64_t>(m_refSize), m_refSize);
    }
    std::optional<Value> value(std::uint64_t index)
    {
        Value v;
        return object(index, 0, v) ? std::optional<Value>(std::move(v)) : std::nullopt;
    }
    void setError(QString* error) { m_error = error; }

private:
    enum class State : std::uint8_t { Unread, Reading, Done };

    bool fail(const QString& message) { return binaryplist::setError(m_error, message); }
    // The object's value into `out`, decoded on first use and kept (unless nothing is
    // kept); false on a fault.
    bool object(std::uint64_t index, int depth, Value& out);
    // The position of an object's marker; 0, after a fault, when it lies outside the data.
    std::uint64_t offsetOf(std::uint64_t index);
    // A dictionary key, as object() reads it. Keeping nothing, the keys are kept all the
    // same: records of one kind share theirs, and each would be decoded anew.
    bool key(std::uint64_t index, int depth, Value& out);
    std::optional<Value> decode(std::uint64_t index, std::uint64_t offset, int depth);
    // The count that follows a marker whose low nibble is `low` (15: an integer object
    // follows), and the position after it; false when it runs past the objects.
    bool count(std::uint64_t& pos, int low, std::uint64_t& result);
    // Whether `units` items of `unitSize` bytes from `pos` lie among the objects.
    bool fits(std::uint64_t pos, std::uint64_t units, std::uint64_t unitSize) const
    {
        return pos <= m_objectsEnd && units <= (m_objectsEnd - pos) / unitSize;
    }
    std::optional<Value> collection(std::uint64_t index, std::uint64_t pos, std::uint64_t n, int depth, bool isDictionary);
    // A value no property-list form can carry: a fault, or with m_leftOut a null value that
    // its container leaves out.
    std::optional<Value> unrepresentable(std::uint64_t index, const QString& reason);
    // Notes a left-out object where a container refers to it (under `key` in a dictionary).
    void noteLeftOut(std::uint64_t index, const QString& key);

    const uchar* m_data;
    std::uint64_t m_size;
    int m_maxNesting;
    QString* m_error;
    QStringList* m_leftOut;
    bool m_keepNothing;
    QHash<std::uint64_t, QString> m_leftOutReasons;

    int m_offsetSize = 0;
    int m_refSize = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_topObject = 0;
    std::uint64_t m_tableOffset = 0;
    std::uint64_t m_objectsEnd = 0; // objects lie in [8, m_objectsEnd)

    std::vector<Value> m_values;
    std::vector<State> m_states;
    // How many values each object stands for once its shared objects are counted at every
    // place that refers to them: what a walk over the value (a comparison, a description,
    // writing it out) visits. Bounded, so a few kilobytes that share objects level upon
    // level cannot make every such walk endless.
    std::vector<std::uint64_t> m_expanded;
    std::uint64_t m_expansionLimit = 0;
    // Keeping nothing: the objects being decoded (one per level, so a short list), and
    // the values decoded so far against m_expansionLimit.
    std::vector<std::uint64_t> m_reading;
    std::uint64_t m_decoded = 0;
    QHash<std::uint64_t, Value> m_keys;
};

bool Reader::readTrailer()
{
    if (m_size < static_cast<std::uint64_t>(kHeaderSize + kTrailerSize + 1))
        return fail(QStringLiteral("the binary property list is too short"));
    if (std::memcmp(m_data, "bplist00", kHeaderSize) != 0)
        return fail(QStringLiteral("the binary property list has version %1, not 00")
                        .arg(QString::fromLatin1(reinterpret_cast<const char*>(m_data) + 6, 2)));
    const uchar* trailer = m_data + m_size - kTrailerSize;
    m_offsetSize = trailer[6];
    m_refSize = trailer[7];
    m_objectCount = readUnsigned(trailer + 8, 8);
    m_topObject = readUnsigned(trailer + 16, 8);
    m_tableOffset = readUnsigned(trailer + 24, 8);
    const std::uint64_t tableEnd = m_size - kTrailerSize;

    if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
        return fail(
            QStringLiteral("the binary property list has offsets of %1 and references of %2 bytes").arg(m_offsetSize).arg(m_refSize));
    if (m_objectCount == 0 || m_topObject >= m_objectCount)
        return fail(
            QStringLiteral("the binary property list's top object %1 is not among its %2 objects").arg(m_topObject).arg(m_objectCount));
    if (m_tableOffset <= static_cast<std::uint64_t>(kHeaderSize) || m_tableOffset > tableEnd ||
        m_objectCount > (tableEnd - m_tableOffset) / static_cast<std::uint64_t>(m_offsetSize))
        return fail(QStringLiteral("the binary property list's offset table lies outside the data"));
    if (m_refSize < 8 && m_objectCount - 1 > (std::uint64_t{1} << (8 * m_refSize)) - 1)
        return fail(QStringLiteral("the binary property list's references are too narrow for its objects"));
    m_objectsEnd = m_tableOffset;
    // Decoding again what is shared costs more than a whole read: a record that equals
    // another is one object in the list, read once for each place that holds it.
    m_expansionLimit = std::max<std::uint64_t>((m_keepNothing ? 16 : 8) * m_objectCount, 1'000'000);
    if (m_keepNothing)
        return true;
    // Each object takes at least one byte: the count is bounded by the data.
    m_values.resize(m_objectCount);
    m_states.assign(m_objectCount, State::Unread);
    m_expanded.assign(m_objectCount, 1);
    return true;
}

std::optional<Value> Reader::readAll()
{
    if (!readTrailer())
        return std::nullopt;
    Value top;
    if (!object(m_topObject, 0, top))
        return std::nullopt;
    if (top.isNull()) {
        fail(m_leftOutReasons.value(m_topObject));
        return std::nullopt;
    }
    return top;
}

std::optional<Value> Reader::unrepresentable(std::uint64_t index, const QString& reason)
{
    if (!m_leftOut) {
        fail(reason);
        return std::nullopt;
    }
    m_leftOutReasons.insert(index, reason);
    return Value();
}

void Reader::noteLeftOut(std::uint64_t index, const QString& key)
{
    // Bounded: a few bytes can refer to one such object a million times.
    constexpr qsizetype kMaxNoted = 1000;
    if (m_leftOut->size() >= kMaxNoted)
        return;
    const QString reason = m_leftOutReasons.value(index);
    m_leftOut->append(key.isNull() ? reason : QStringLiteral("\"%1\": %2").arg(key, reason));
}

std::uint64_t Reader::offsetOf(std::uint64_t index)
{
    const std::uint64_t offset = readUnsigned(m_data + m_tableOffset + index * static_cast<std::uint64_t>(m_offsetSize), m_offsetSize);
    if (offset < static_cast<std::uint64_t>(kHeaderSize) || offset >= m_objectsEnd) {
        fail(QStringLiteral("the binary property list's object %1 lies outside the data").arg(index));
        return 0;
    }
    return offset;
}

bool Reader::object(std::uint64_t index, int depth, Value& out)
{
    if (index >= m_objectCount)
        return fail(QStringLiteral("the binary property list refers to object %1 of %2").arg(index).arg(m_objectCount));
    if (m_keepNothing) {
        if (std::find(m_reading.cbegin(), m_reading.cend(), index) != m_reading.cend())
            return fail(QStringLiteral("the binary property list's object %1 contains itself").arg(index));
        if (++m_decoded > m_expansionLimit)
            return fail(QStringLiteral("the binary property list's shared objects expand beyond %1 values").arg(m_expansionLimit));
        const std::uint64_t offset = offsetOf(index);
        if (offset == 0)
            return false;
        m_reading.push_back(index);
        std::optional<Value> v = decode(index, offset, depth);
        m_reading.pop_back();
        if (!v)
            return false;
        out = std::move(*v);
        return true;
    }
    switch (m_states[index]) {
    case State::Done: out = m_values[index]; return true;
    case State::Reading: return fail(QStringLiteral("the binary property list's object %1 contains itself").arg(index));
    case State::Unread: break;
    }
    const std::uint64_t offset = offsetOf(index);
    if (offset == 0)
        return false;
    m_states[index] = State::Reading;
    std::optional<Value> v = decode(index, offset, depth);
    if (!v)
        return false;
    m_values[index] = std::move(*v);
    m_states[index] = State::Done;
    out = m_values[index];
    return true;
}

bool Reader::key(std::uint64_t index, int depth, Value& out)
{
    if (!m_keepNothing)
        return object(index, depth, out);
    if (const auto known = m_keys.constFind(index); known != m_keys.cend()) {
        if (++m_decoded > m_expansionLimit)
            return fail(QStringLiteral("the binary property list's shared objects expand beyond %1 values").arg(m_expansionLimit));
        out = *known;
        return true;
    }
    if (!object(index, depth, out))
        return false;
    if (out.isString())
        m_keys.insert(index, out);
    return true;
}

std::optional<ObjectTable::Collection> Reader::collectionAt(std::uint64_t index)
{
    if (index >= m_objectCount) {
        fail(QStringLiteral("the binary property list refers to object %1 of %2").arg(index).arg(m_objectCount));
        return std::nullopt;
    }
    std::uint64_t pos = offsetOf(index);
    if (pos == 0)
        return std::nullopt;
    const uchar marker = m_data[pos++];
    if ((marker >> 4) != 0xa && (marker >> 4) != 0xd) {
        fail(QStringLiteral("the binary property list's object %1 is no array or dictionary").arg(index));
        return std::nullopt;
    }
    ObjectTable::Collection c;
    c.isDictionary = (marker >> 4) == 0xd;
    if (!count(pos, marker & 0xf, c.count))
        return std::nullopt;
    if (c.count > m_objectsEnd || !fits(pos, c.count * (c.isDictionary ? 2 : 1), static_cast<std::uint64_t>(m_refSize))) {
        fail(QStringLiteral("the binary property list has a collection of %1 entries beyond the data").arg(c.count));
        return std::nullopt;
    }
    c.references = pos;
    return c;
}

bool Reader::count(std::uint64_t& pos, int low, std::uint64_t& result)
{
    if (low != 0xf) {
        result = static_cast<std::uint64_t>(low);
        return true;
    }
    if (!fits(pos, 1, 1))
        return fail(QStringLiteral("the binary property list ends inside an object"));
    const uchar marker = m_data[pos++];
    const int size = 1 << (marker & 0xf);
    if ((marker & 0xf0) != 0x10 || size > 8 || !fits(pos, static_cast<std::uint64_t>(size), 1))
        return fail(QStringLiteral("the binary property list has an object with a malformed length"));
    result = readUnsigned(m_data + pos, size);
    pos += static_cast<std::uint64_t>(size);
    return true;
}

std::optional<Value> Reader::collection(std::uint64_t index, std::uint64_t pos, std::uint64_t n, int depth, bool isDictionary)
{
    const std::uint64_t refs = isDictionary ? 2 : 1;
    if (n > m_objectsEnd || !fits(pos, n * refs, static_cast<std::uint64_t>(m_refSize))) {
        fail(QStringLiteral("the binary property list has a collection of %1 entries beyond the data").arg(n));
        return std::nullopt;
    }
    if (depth >= m_maxNesting) {
        fail(QStringLiteral("the property list nests deeper than %1 levels").arg(m_maxNesting));
        return std::nullopt;
    }
    const uchar* table = m_data + pos;
    auto ref = [&](std::uint64_t i) { return readUnsigned(table + i * static_cast<std::uint64_t>(m_refSize), m_refSize); };
    // Every child is read (and its own size known) before the container's size is.
    const auto expandedSize = [&](std::uint64_t self) {
        if (m_keepNothing)
            return true; // the budget counted each value as it was decoded
        std::uint64_t total = 1;
        for (std::uint64_t i = 0; i < n * refs && total <= m_expansionLimit; ++i)
            total += m_expanded[ref(i)];
        if (total > m_expansionLimit)
            return fail(QStringLiteral("the binary property list's shared objects expand beyond %1 values").arg(m_expansionLimit));
        m_expanded[self] = total;
        return true;
    };
    if (!isDictionary) {
        Array a;
        a.reserve(static_cast<qsizetype>(n));
        for (std::uint64_t i = 0; i < n; ++i) {
            Value e;
            if (!object(ref(i), depth + 1, e))
                return std::nullopt;
            if (e.isNull())
                noteLeftOut(ref(i), QString());
            else
                a.append(std::move(e));
        }
        if (!expandedSize(index))
            return std::nullopt;
        return Value(std::move(a));
    }
    Dictionary d;
    for (std::uint64_t i = 0; i < n; ++i) {
        Value key;
        if (!this->key(ref(i), depth + 1, key))
            return std::nullopt;
        if (!key.isNull() && !key.isString()) {
            fail(QStringLiteral("the binary property list has a dictionary key that is no string"));
            return std::nullopt;
        }
        // Read even under a key left out: every reference is checked.
        Value v;
        if (!object(ref(n + i), depth + 1, v))
            return std::nullopt;
        if (key.isNull()) {
            noteLeftOut(ref(i), QString());
            continue;
        }
        if (v.isNull()) {
            noteLeftOut(ref(n + i), key.string());
            continue;
        }
        // Keys mostly come sorted: the end is then the right place, and a wrong hint only
        // costs the ordinary look-up. A repeated key keeps its last value.
        d.insert(d.cend(), key.string(), std::move(v));
    }
    if (!expandedSize(index))
        return std::nullopt;
    return Value(std::move(d));
}

std::optional<Value> Reader::decode(std::uint64_t index, std::uint64_t offset, int depth)
{
    std::uint64_t pos = offset;
    const uchar marker = m_data[pos++];
    const int low = marker & 0xf;
    const auto truncated = [&] {
        fail(QStringLiteral("the binary property list's object %1 runs past its data").arg(index));
        return std::nullopt;
    };

    switch (marker >> 4) {
    case 0x0:
        if (marker == 0x08 || marker == 0x09)
            return Value(marker == 0x09);
        break;
    case 0x1: {
        if (low > 4)
            break;
        const int size = 1 << low;
        if (!fits(pos, static_cast<std::uint64_t>(size), 1))
            return truncated();
        const uchar* p = m_data + pos;
        if (size < 8)
            return Value(static_cast<std::int64_t>(readUnsigned(p, size)));
        if (size == 8)
            return Value(static_cast<std::int64_t>(readUnsigned(p, 8)));
        // 16 bytes: a 64-bit integer, sign-extended; anything wider is refused.
        const std::uint64_t high = readUnsigned(p, 8);
        const std::uint64_t lowBits = readUnsigned(p + 8, 8);
        if (high == 0)
            return Value::fromUnsigned(lowBits);
        if (high == ~std::uint64_t{0} && (lowBits >> 63) != 0)
            return Value(static_cast<std::int64_t>(lowBits));
        fail(QStringLiteral("the binary property list's integer %1 is wider than 64 bits").arg(index));
        return std::nullopt;
    }
    case 0x2:
        if (low == 2) {
            if (!fits(pos, 4, 1))
                return truncated();
            return Value(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(readUnsigned(m_data + pos, 4)))));
        }
        if (low == 3) {
            if (!fits(pos, 8, 1))
                return truncated();
            return Value(std::bit_cast<double>(readUnsigned(m_data + pos, 8)));
        }
        break;
    case 0x3: {
        if (low != 3)
            break;
        if (!fits(pos, 8, 1))
            return truncated();
        const double seconds = std::bit_cast<double>(readUnsigned(m_data + pos, 8));
        if (!plistlimits::isRepresentableDate(seconds))
            return unrepresentable(index, plistlimits::dateRangeReason(seconds));
        return Value(Date{seconds});
    }
    case 0x4:
    case 0x5:
    case 0x6: {
        std::uint64_t n = 0;
        if (!count(pos, low, n))
            return std::nullopt;
        const std::uint64_t unit = (marker >> 4) == 0x6 ? 2 : 1;
        if (!fits(pos, n, unit))
            return truncated();
        const char* p = reinterpret_cast<const char*>(m_data + pos);
        const auto length = static_cast<qsizetype>(n);
        if ((marker >> 4) == 0x4)
            return Value::data(QByteArray(p, length));
        if ((marker >> 4) == 0x5) {
            for (qsizetype i = 0; i < length; ++i) {
                if (static_cast<uchar>(p[i]) >= 0x80) {
                    fail(QStringLiteral("the binary property list's ASCII string %1 holds a byte above 127").arg(index));
                    return std::nullopt;
                }
            }
            return Value(QString::fromLatin1(p, length));
        }
        QString s(length, Qt::Uninitialized);
        qFromBigEndian<char16_t>(p, length, s.data());
        if (const qsizetype at = plistlimits::loneSurrogateAt(s); at >= 0)
            return unrepresentable(index, plistlimits::loneSurrogateReason(s, at));
        return Value(std::move(s));
    }
    case 0x8: {
        const int size = low + 1;
        if (size > 8)
            break;
        if (!fits(pos, static_cast<std::uint64_t>(size), 1))
            return truncated();
        return Value(Dictionary{{kUidKey, Value::fromUnsigned(readUnsigned(m_data + pos, size))}});
    }
    case 0xa:
    case 0xc:
    case 0xd: {
        std::uint64_t n = 0;
        if (!count(pos, low, n))
            return std::nullopt;
        return collection(index, pos, n, depth, (marker >> 4) == 0xd);
    }
    default: break;
    }
    fail(QStringLiteral("the binary property list's object %1 has the reserved marker 0x%2")
             .arg(index)
             .arg(marker, 2, 16, QLatin1Char('0')));
    return std::nullopt;
}

namespace {

// ---- writing ----

// Objects are gathered first (children before their container, each distinct one once),
// so the width of a reference is known before any container is written. Objects point
// into the value being written, which outlives the writer.
class Writer {
public:
    Writer(int maxNesting, QString* error)
        : m_maxNesting(maxNesting),
          m_error(error)
    {}

    QByteArray write(const Value& root);

private:
    enum class Kind : std::uint8_t { Scalar, Key, Uid, Array, Dictionary };
    struct Object {
        Kind kind;
        const void* source;  // the Value of a scalar, the QString of a key
        std::uint64_t first; // a UID's number; a collection's first reference in m_refs
        std::uint32_t count; // a collection's references (a dictionary's keys, then values)
    };

    // A collection by its kind and references (in m_refs).
    struct CollectionKey {
        const std::vector<std::uint32_t>* refs;
        std::uint64_t first;
        std::uint32_t count;
        Kind kind;
        const std::uint32_t* data() const { return refs->data() + first; }
        bool operator==(const CollectionKey& o) const
        {
            return kind == o.kind && count == o.count && (count == 0 || std::memcmp(data(), o.data(), count * sizeof(std::uint32_t)) == 0);
        }
    };
    friend size_t qHash(const CollectionKey& k, size_t seed) noexcept
    {
        const size_t kindSeed = seed ^ static_cast<size_t>(k.kind);
        return k.count == 0 ? kindSeed : qHashBits(k.data(), k.count * sizeof(std::uint32_t), kindSeed);
    }

    std::optional<std::uint32_t> gather(const Value& v, int depth);
    bool checkString(const QString& s)
    {
        const qsizetype at = plistlimits::loneSurrogateAt(s);
        return at < 0 || setError(m_error, plistlimits::loneSurrogateReason(s, at));
    }
    std::uint32_t string(const QString& s, Kind kind, const void* source);
    // The index of a scalar found in `index` by `key`, added when new.
    template <class Key>
    std::uint32_t scalar(QHash<Key, std::uint32_t>& index, const Key& key, const Value& v)
    {
        const auto it = index.constFind(key);
        if (it != index.cend())
            return *it;
        const std::uint32_t i = add(Object{Kind::Scalar, &v, 0, 0});
        index.insert(key, i);
        return i;
    }
    std::uint32_t add(Object object);
    void writeObject(const Object& object);
    void writeString(const QString& s);
    void put(std::uint64_t v, int size);
    void putInteger(std::uint64_t v);
    void putHeader(uchar kind, std::uint64_t count);

    int m_maxNesting;
    QString* m_error;
    std::vector<Object> m_objects;
    std::vector<std::uint32_t> m_refs;
    // The references of the collections being gathered, one list per level, reused.
    std::vector<std::vector<std::uint32_t>> m_scratch;
    // Equal scalars are written once; kinds are kept apart, so 1, 1.0 and YES stay three
    // objects, and reals and dates are told apart by their bits (0.0 and -0.0 differ).
    QHash<QString, std::uint32_t> m_strings;
    QHash<QByteArray, std::uint32_t> m_data;
    QHash<std::uint64_t, std::uint32_t> m_signed;
    QHash<std::uint64_t, std::uint32_t> m_unsigned;
    QHash<std::uint64_t, std::uint32_t> m_reals;
    QHash<std::uint64_t, std::uint32_t> m_dates;
    QHash<bool, std::uint32_t> m_bools;
    QHash<std::uint64_t, std::uint32_t> m_uids;
    QHash<CollectionKey, std::uint32_t> m_collections;

    QByteArray m_out; // handed over as it is: a large list is never held twice
    int m_refSize = 1;
};

// A non-negative integer under "CF$UID" as the only entry.
std::optional<std::uint64_t> uidOf(const Dictionary& d)
{
    if (d.size() != 1)
        return std::nullopt;
    const auto it = d.constBegin();
    if (it.key() != kUidKey || !it->isInteger() || (!it->isUnsigned() && it->integer() < 0))
        return std::nullopt;
    return it->unsignedInteger();
}

std::uint32_t Writer::add(Object object)
{
    m_objects.push_back(object);
    return static_cast<std::uint32_t>(m_objects.size() - 1);
}

std::uint32_t Writer::string(const QString& s, Kind kind, const void* source)
{
    const auto it = m_strings.constFind(s);
    if (it != m_strings.cend())
        return *it;
    const std::uint32_t index = add(Object{kind, source, 0, 0});
    m_strings.insert(s, index);
    return index;
}

std::optional<std::uint32_t> Writer::gather(const Value& v, int depth)
{
    switch (v.type()) {
    case Value::Type::Null: setError(m_error, QStringLiteral("a property list cannot hold a null value")); return std::nullopt;
    case Value::Type::Bool: return scalar(m_bools, v.boolean(), v);
    case Value::Type::Integer: return scalar(v.isUnsigned() ? m_unsigned : m_signed, static_cast<std::uint64_t>(v.integer()), v);
    case Value::Type::Real: return scalar(m_reals, std::bit_cast<std::uint64_t>(v.real()), v);
    case Value::Type::Date:
        if (!plistlimits::isRepresentableDate(v.date().secondsSinceReferenceDate)) {
            setError(m_error, plistlimits::dateRangeReason(v.date().secondsSinceReferenceDate));
            return std::nullopt;
        }
        return scalar(m_dates, std::bit_cast<std::uint64_t>(v.date().secondsSinceReferenceDate), v);
    case Value::Type::String:
        if (!checkString(v.string()))
            return std::nullopt;
        return string(v.string(), Kind::Scalar, &v);
    case Value::Type::Data: return scalar(m_data, v.bytes(), v);
    case Value::Type::Array:
    case Value::Type::Dictionary: break;
    }

    if (v.isDictionary()) {
        if (const std::optional<std::uint64_t> uid = uidOf(v.dictionary())) {
            if (const auto it = m_uids.constFind(*uid); it != m_uids.cend())
                return *it;
            const std::uint32_t index = add(Object{Kind::Uid, nullptr, *uid, 0});
            m_uids.insert(*uid, index);
            return index;
        }
    }
    if (depth >= m_maxNesting) {
        setError(m_error, QStringLiteral("the value nests deeper than %1 levels").arg(m_maxNesting));
        return std::nullopt;
    }
    if (m_scratch.size() <= static_cast<size_t>(depth))
        m_scratch.resize(static_cast<size_t>(depth) + 1);
    // Children use the lists of deeper levels: this one stays put while they are gathered.
    const auto refs = [this, depth]() -> std::vector<std::uint32_t>& { return m_scratch[static_cast<size_t>(depth)]; };
    const Kind kind = v.isArray() ? Kind::Array : Kind::Dictionary;
    if (kind == Kind::Array) {
        refs().clear();
        for (const Value& e : v.array()) {
            const std::optional<std::uint32_t> ref = gather(e, depth + 1);
            if (!ref)
                return std::nullopt;
            refs().push_back(*ref);
        }
    } else {
        const Dictionary& d = v.dictionary();
        const auto n = static_cast<size_t>(d.size());
        refs().assign(n * 2, 0);
        size_t i = 0;
        for (auto it = d.cbegin(); it != d.cend(); ++it, ++i) {
            if (!checkString(it.key()))
                return std::nullopt;
            refs()[i] = string(it.key(), Kind::Key, &it.key());
            const std::optional<std::uint32_t> value = gather(it.value(), depth + 1);
            if (!value)
                return std::nullopt;
            refs()[n + i] = *value;
        }
    }
    const std::uint64_t first = m_refs.size();
    m_refs.insert(m_refs.end(), refs().begin(), refs().end());
    const auto count = static_cast<std::uint32_t>(refs().size());
    const CollectionKey key{&m_refs, first, count, kind};
    if (const auto it = m_collections.constFind(key); it != m_collections.cend()) {
        m_refs.resize(first);
        return *it;
    }
    const std::uint32_t index = add(Object{kind, nullptr, first, count});
    m_collections.insert(key, index);
    return index;
}

int widthOf(std::uint64_t v)
{
    return v <= 0xff ? 1 : v <= 0xffff ? 2 : v <= 0xffffffffu ? 4 : 8;
}

void Writer::put(std::uint64_t v, int size)
{
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
        m_out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// Integer marker 0x1n for n = log2 of the width.
void Writer::putInteger(std::uint64_t v)
{
    const int width = widthOf(v);
    m_out.push_back(static_cast<char>(0x10 | std::countr_zero(static_cast<unsigned>(width))));
    put(v, width);
}

void Writer::putHeader(uchar kind, std::uint64_t count)
{
    if (count < 15) {
        m_out.push_back(static_cast<char>(kind | count));
        return;
    }
    m_out.push_back(static_cast<char>(kind | 0xf));
    putInteger(count);
}

void Writer::writeString(const QString& s)
{
    const auto* units = reinterpret_cast<const char16_t*>(s.utf16());
    const auto n = static_cast<size_t>(s.size());
    bool ascii = true;
    for (size_t i = 0; i < n && ascii; ++i)
        ascii = units[i] < 0x80;
    putHeader(ascii ? 0x50 : 0x60, n);
    const qsizetype at = m_out.size();
    m_out.resize(at + static_cast<qsizetype>(ascii ? n : 2 * n));
    char* const out = m_out.data() + at;
    if (ascii) {
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<char>(units[i]);
    } else {
        qToBigEndian<char16_t>(units, static_cast<qsizetype>(n), out);
    }
}

void Writer::writeObject(const Object& object)
{
    switch (object.kind) {
    case Kind::Uid: {
        const int width = widthOf(object.first);
        m_out.push_back(static_cast<char>(0x80 | (width - 1)));
        put(object.first, width);
        return;
    }
    case Kind::Array:
    case Kind::Dictionary: {
        putHeader(object.kind == Kind::Array ? 0xa0 : 0xd0, object.kind == Kind::Array ? object.count : object.count / 2);
        const std::uint32_t* refs = m_refs.data() + object.first;
        for (std::uint32_t i = 0; i < object.count; ++i)
            put(refs[i], m_refSize);
        return;
    }
    case Kind::Key: writeString(*static_cast<const QString*>(object.source)); return;
    case Kind::Scalar: break;
    }
    const Value& v = *static_cast<const Value*>(object.source);
    switch (v.type()) {
    case Value::Type::Bool: m_out.push_back(v.boolean() ? '\x09' : '\x08'); break;
    case Value::Type::Integer:
        if (v.isUnsigned()) {
            m_out.push_back('\x14');
            put(0, 8);
            put(v.unsignedInteger(), 8);
        } else if (v.integer() < 0) {
            m_out.push_back('\x13');
            put(static_cast<std::uint64_t>(v.integer()), 8);
        } else {
            putInteger(static_cast<std::uint64_t>(v.integer()));
        }
        break;
    case Value::Type::Real:
        m_out.push_back('\x23');
        put(std::bit_cast<std::uint64_t>(v.real()), 8);
        break;
    case Value::Type::Date:
        m_out.push_back('\x33');
        put(std::bit_cast<std::uint64_t>(v.date().secondsSinceReferenceDate), 8);
        break;
    case Value::Type::Data:
        putHeader(0x40, static_cast<std::uint64_t>(v.bytes().size()));
        m_out.append(v.bytes());
        break;
    case Value::Type::String: writeString(v.string()); break;
    default: break;
    }
}

QByteArray Writer::write(const Value& root)
{
    const std::optional<std::uint32_t> top = gather(root, 0);
    if (!top)
        return {};
    m_refSize = widthOf(m_objects.size() - 1);

    m_out.reserve(static_cast<qsizetype>(64 + m_objects.size() * 16));
    m_out.append("bplist00");
    std::vector<std::uint64_t> offsets;
    offsets.reserve(m_objects.size());
    for (const Object& object : m_objects) {
        offsets.push_back(static_cast<std::uint64_t>(m_out.size()));
        writeObject(object);
    }
    const auto tableOffset = static_cast<std::uint64_t>(m_out.size());
    const int offsetSize = widthOf(offsets.back());
    for (const std::uint64_t offset : offsets)
        put(offset, offsetSize);
    m_out.append(6, '\0');
    m_out.push_back(static_cast<char>(offsetSize));
    m_out.push_back(static_cast<char>(m_refSize));
    put(m_objects.size(), 8);
    put(*top, 8);
    put(tableOffset, 8);
    return std::move(m_out);
}

} // namespace

std::optional<Value> read(QByteArrayView bytes, int maxNesting, QString* error, QStringList* leftOut)
{
    return Reader(bytes, maxNesting, error, leftOut).readAll();
}

namespace {

// What `read` gives from the open reader, its errors in `error`.
template <typename Read>
auto readOpen(bool open, Reader& reader, QString* error, Read read) -> decltype(read())
{
    if (!open) {
        setError(error, QStringLiteral("the binary property list is not open"));
        return std::nullopt;
    }
    reader.setError(error);
    auto result = read();
    reader.setError(nullptr);
    return result;
}

} // namespace

ObjectTable::ObjectTable(QByteArrayView bytes, int maxNesting)
    : m_reader(std::make_unique<Reader>(bytes, maxNesting, nullptr, nullptr, true))
{}

ObjectTable::~ObjectTable() = default;
ObjectTable::ObjectTable(ObjectTable&&) noexcept = default;
ObjectTable& ObjectTable::operator=(ObjectTable&&) noexcept = default;

bool ObjectTable::open(QString* error)
{
    m_reader->setError(error);
    m_open = m_reader->readTrailer();
    m_reader->setError(nullptr);
    return m_open;
}

std::uint64_t ObjectTable::topObject() const
{
    return m_open ? m_reader->topObject() : 0;
}

std::optional<ObjectTable::Collection> ObjectTable::collection(std::uint64_t index, QString* error)
{
    return readOpen(m_open, *m_reader, error, [&] { return m_reader->collectionAt(index); });
}

std::uint64_t ObjectTable::reference(const Collection& collection, std::uint64_t i) const
{
    return m_reader->reference(collection, i);
}

std::optional<Value> ObjectTable::value(std::uint64_t index, QString* error)
{
    return readOpen(m_open, *m_reader, error, [&] { return m_reader->value(index); });
}

QByteArray write(const Value& value, int maxNesting, QString* error)
{
    return Writer(maxNesting, error).write(value);
}

} // namespace velmor::binaryplist
