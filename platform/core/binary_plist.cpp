#include "core/binary_plist.h"

#include "core/plist_limits.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_map>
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

// Reads the objects of one binary property list. Each object is decoded once and kept, so
// an object referred to many times is shared. Whole (readAll), every object read lies in
// a table as long as the list; for an ObjectTable (`lazy`), only the objects asked for and
// what they contain are decoded, kept in a map.
//
// Each kept object knows what it expands to (its values and bytes, shared objects counted
// at every place that refers to them) and how deeply it nests: a value that expands beyond
// the limits is a fault, and so is a shared one met deeper than its nesting allows.
class Reader {
public:
    Reader(QByteArrayView bytes, int maxNesting, QString* error, QStringList* leftOut, bool lazy = false)
        : m_data(reinterpret_cast<const uchar*>(bytes.data())),
          m_size(bytes.size()),
          m_maxNesting(maxNesting),
          m_error(error),
          m_leftOut(leftOut),
          m_lazy(lazy)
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
    std::optional<Value> value(std::uint64_t index, Expansion* expansion)
    {
        m_nestingFault = false;
        const Entry* e = object(index, 0);
        if (!e)
            return std::nullopt;
        if (expansion)
            *expansion = e->expansion;
        return e->value;
    }
    void setError(QString* error) { m_error = error; }

private:
    enum class State : std::uint8_t { Unread, Reading, Done, Failed };
    struct Entry {
        Value value;
        Expansion expansion;
        std::int16_t height = 0;      // levels of containers, its own included
        std::int16_t failedDepth = 0; // Failed: it fails when met at this depth or deeper
        State state = State::Unread;
    };

    bool fail(const QString& message)
    {
        m_reason = message;
        return binaryplist::setError(m_error, message);
    }
    bool nestingFault()
    {
        m_nestingFault = true;
        return fail(QStringLiteral("the property list nests deeper than %1 levels").arg(m_maxNesting));
    }
    Entry& entry(std::uint64_t index) { return m_lazy ? m_decoded[index] : m_entries[index]; }
    // The object met at `depth`, decoded on first use and kept; null on a fault.
    const Entry* object(std::uint64_t index, int depth);
    // The position of an object's marker; 0, after a fault, when it lies outside the data.
    std::uint64_t offsetOf(std::uint64_t index);
    bool decode(std::uint64_t index, std::uint64_t offset, int depth, Entry& into);
    // The count that follows a marker whose low nibble is `low` (15: an integer object
    // follows), and the position after it; false when it runs past the objects.
    bool count(std::uint64_t& pos, int low, std::uint64_t& result);
    // Whether `units` items of `unitSize` bytes from `pos` lie among the objects.
    bool fits(std::uint64_t pos, std::uint64_t units, std::uint64_t unitSize) const
    {
        return pos <= m_objectsEnd && units <= (m_objectsEnd - pos) / unitSize;
    }
    bool collection(std::uint64_t pos, std::uint64_t n, int depth, bool isDictionary, Entry& into);
    // A value no property-list form can carry: a fault, or with m_leftOut a null value that
    // its container leaves out.
    bool unrepresentable(std::uint64_t index, const QString& reason, Entry& into);
    // Notes a left-out object where a container refers to it (under `key` in a dictionary).
    void noteLeftOut(std::uint64_t index, const QString& key);

    const uchar* m_data;
    std::uint64_t m_size;
    int m_maxNesting;
    QString* m_error;
    QStringList* m_leftOut;
    bool m_lazy;
    QHash<std::uint64_t, QString> m_leftOutReasons;

    int m_offsetSize = 0;
    int m_refSize = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_topObject = 0;
    std::uint64_t m_tableOffset = 0;
    std::uint64_t m_objectsEnd = 0; // objects lie in [8, m_objectsEnd)

    // What one value may expand to. Bounded, so a few kilobytes that share objects level
    // upon level cannot make every walk over a value (a comparison, a description, writing
    // it out) endless.
    Expansion m_limit;
    std::vector<Entry> m_entries; // whole: one per object
    // Lazy: the objects met so far (nodes stay where they are as others are added), and why
    // those that failed did.
    std::unordered_map<std::uint64_t, Entry> m_decoded;
    QHash<std::uint64_t, QString> m_failures;
    QString m_reason;            // of the last fault
    bool m_nestingFault = false; // the last fault came from the depth it was met at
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
    // Room for what a list with some sharing holds; text counts two bytes a character.
    m_limit.values = std::max<std::uint64_t>(8 * m_objectCount, 1'000'000);
    m_limit.bytes = std::max<std::uint64_t>(8 * m_size, std::uint64_t{16} << 20);
    // Each object takes at least one byte: the count is bounded by the data.
    if (!m_lazy)
        m_entries.resize(m_objectCount);
    return true;
}

std::optional<Value> Reader::readAll()
{
    if (!readTrailer())
        return std::nullopt;
    const Entry* top = object(m_topObject, 0);
    if (!top)
        return std::nullopt;
    if (top->value.isNull()) {
        fail(m_leftOutReasons.value(m_topObject));
        return std::nullopt;
    }
    return top->value;
}

bool Reader::unrepresentable(std::uint64_t index, const QString& reason, Entry& into)
{
    if (!m_leftOut)
        return fail(reason);
    m_leftOutReasons.insert(index, reason);
    into.value = Value();
    return true;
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

const Reader::Entry* Reader::object(std::uint64_t index, int depth)
{
    if (index >= m_objectCount) {
        fail(QStringLiteral("the binary property list refers to object %1 of %2").arg(index).arg(m_objectCount));
        return nullptr;
    }
    Entry& e = entry(index);
    switch (e.state) {
    case State::Done:
        // Met before, at another depth: what it holds must still fit below this one.
        if (depth + e.height > m_maxNesting) {
            nestingFault();
            return nullptr;
        }
        return &e;
    case State::Reading: fail(QStringLiteral("the binary property list's object %1 contains itself").arg(index)); return nullptr;
    case State::Failed:
        if (depth >= e.failedDepth) {
            fail(m_failures.value(index));
            m_nestingFault = e.failedDepth > 0;
            return nullptr;
        }
        break; // it nested too deep where it was met before; here it may not
    case State::Unread: break;
    }
    const std::uint64_t offset = offsetOf(index);
    if (offset == 0) {
        e.state = State::Failed;
        m_failures.insert(index, m_reason);
        return nullptr;
    }
    e.state = State::Reading;
    if (!decode(index, offset, depth, e)) {
        e.state = State::Failed;
        // A fault of the depth it was met at is not its own: met higher, it may read.
        e.failedDepth = static_cast<std::int16_t>(m_nestingFault ? depth : 0);
        if (m_lazy)
            m_failures.insert(index, m_reason);
        return nullptr;
    }
    e.state = State::Done;
    return &e;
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

bool Reader::collection(std::uint64_t pos, std::uint64_t n, int depth, bool isDictionary, Entry& into)
{
    const std::uint64_t refs = isDictionary ? 2 : 1;
    if (n > m_objectsEnd || !fits(pos, n * refs, static_cast<std::uint64_t>(m_refSize)))
        return fail(QStringLiteral("the binary property list has a collection of %1 entries beyond the data").arg(n));
    if (depth >= m_maxNesting)
        return nestingFault();
    const uchar* table = m_data + pos;
    auto ref = [&](std::uint64_t i) { return readUnsigned(table + i * static_cast<std::uint64_t>(m_refSize), m_refSize); };
    // What the container expands to, its own value included; saturating at the limit.
    Expansion total{1, 0};
    int childHeight = 0;
    const auto add = [&](const Entry& child) {
        total.values += std::min(child.expansion.values, m_limit.values);
        total.bytes += std::min(child.expansion.bytes, m_limit.bytes);
        childHeight = std::max<int>(childHeight, child.height);
        if (total.values <= m_limit.values && total.bytes <= m_limit.bytes)
            return true;
        return fail(QStringLiteral("the binary property list's shared objects expand beyond %1 values or %2 bytes")
                        .arg(m_limit.values)
                        .arg(m_limit.bytes));
    };
    if (!isDictionary) {
        Array a;
        a.reserve(static_cast<qsizetype>(n));
        for (std::uint64_t i = 0; i < n; ++i) {
            const Entry* e = object(ref(i), depth + 1);
            if (!e || !add(*e))
                return false;
            if (e->value.isNull())
                noteLeftOut(ref(i), QString());
            else
                a.append(e->value);
        }
        into.value = Value(std::move(a));
    } else {
        Dictionary d;
        for (std::uint64_t i = 0; i < n; ++i) {
            const Entry* key = object(ref(i), depth + 1);
            if (!key || !add(*key))
                return false;
            if (!key->value.isNull() && !key->value.isString())
                return fail(QStringLiteral("the binary property list has a dictionary key that is no string"));
            // Read even under a key left out: every reference is checked.
            const Entry* v = object(ref(n + i), depth + 1);
            if (!v || !add(*v))
                return false;
            if (key->value.isNull()) {
                noteLeftOut(ref(i), QString());
                continue;
            }
            if (v->value.isNull()) {
                noteLeftOut(ref(n + i), key->value.string());
                continue;
            }
            // Keys mostly come sorted: the end is then the right place, and a wrong hint only
            // costs the ordinary look-up. A repeated key keeps its last value.
            d.insert(d.cend(), key->value.string(), v->value);
        }
        into.value = Value(std::move(d));
    }
    into.expansion = total;
    into.height = static_cast<std::int16_t>(childHeight + 1);
    return true;
}

bool Reader::decode(std::uint64_t index, std::uint64_t offset, int depth, Entry& into)
{
    std::uint64_t pos = offset;
    const uchar marker = m_data[pos++];
    const int low = marker & 0xf;
    const auto truncated = [&] { return fail(QStringLiteral("the binary property list's object %1 runs past its data").arg(index)); };
    const auto scalar = [&](Value v, std::uint64_t bytes = 0) {
        into.value = std::move(v);
        into.expansion = Expansion{1, bytes};
        into.height = 0;
        return true;
    };

    switch (marker >> 4) {
    case 0x0:
        if (marker == 0x08 || marker == 0x09)
            return scalar(Value(marker == 0x09));
        break;
    case 0x1: {
        if (low > 4)
            break;
        const int size = 1 << low;
        if (!fits(pos, static_cast<std::uint64_t>(size), 1))
            return truncated();
        const uchar* p = m_data + pos;
        if (size <= 8)
            return scalar(Value(static_cast<std::int64_t>(readUnsigned(p, size))));
        // 16 bytes: a 64-bit integer, sign-extended; anything wider is refused.
        const std::uint64_t high = readUnsigned(p, 8);
        const std::uint64_t lowBits = readUnsigned(p + 8, 8);
        if (high == 0)
            return scalar(Value::fromUnsigned(lowBits));
        if (high == ~std::uint64_t{0} && (lowBits >> 63) != 0)
            return scalar(Value(static_cast<std::int64_t>(lowBits)));
        return fail(QStringLiteral("the binary property list's integer %1 is wider than 64 bits").arg(index));
    }
    case 0x2:
        if (low == 2) {
            if (!fits(pos, 4, 1))
                return truncated();
            return scalar(Value(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(readUnsigned(m_data + pos, 4))))));
        }
        if (low == 3) {
            if (!fits(pos, 8, 1))
                return truncated();
            return scalar(Value(std::bit_cast<double>(readUnsigned(m_data + pos, 8))));
        }
        break;
    case 0x3: {
        if (low != 3)
            break;
        if (!fits(pos, 8, 1))
            return truncated();
        const double seconds = std::bit_cast<double>(readUnsigned(m_data + pos, 8));
        if (!plistlimits::isRepresentableDate(seconds))
            return unrepresentable(index, plistlimits::dateRangeReason(seconds), into);
        return scalar(Value(Date{seconds}));
    }
    case 0x4:
    case 0x5:
    case 0x6: {
        std::uint64_t n = 0;
        if (!count(pos, low, n))
            return false;
        const std::uint64_t unit = (marker >> 4) == 0x6 ? 2 : 1;
        if (!fits(pos, n, unit))
            return truncated();
        const char* p = reinterpret_cast<const char*>(m_data + pos);
        const auto length = static_cast<qsizetype>(n);
        if ((marker >> 4) == 0x4)
            return scalar(Value::data(QByteArray(p, length)), n);
        if ((marker >> 4) == 0x5) {
            for (qsizetype i = 0; i < length; ++i) {
                if (static_cast<uchar>(p[i]) >= 0x80)
                    return fail(QStringLiteral("the binary property list's ASCII string %1 holds a byte above 127").arg(index));
            }
            return scalar(Value(QString::fromLatin1(p, length)), 2 * n);
        }
        QString s(length, Qt::Uninitialized);
        qFromBigEndian<char16_t>(p, length, s.data());
        if (const qsizetype at = plistlimits::loneSurrogateAt(s); at >= 0)
            return unrepresentable(index, plistlimits::loneSurrogateReason(s, at), into);
        return scalar(Value(std::move(s)), 2 * n);
    }
    case 0x8: {
        const int size = low + 1;
        if (size > 8)
            break;
        if (!fits(pos, static_cast<std::uint64_t>(size), 1))
            return truncated();
        return scalar(Value(Dictionary{{kUidKey, Value::fromUnsigned(readUnsigned(m_data + pos, size))}}));
    }
    case 0xa:
    case 0xc:
    case 0xd: {
        std::uint64_t n = 0;
        if (!count(pos, low, n))
            return false;
        return collection(pos, n, depth, (marker >> 4) == 0xd, into);
    }
    default: break;
    }
    return fail(QStringLiteral("the binary property list's object %1 has the reserved marker 0x%2")
                    .arg(index)
                    .arg(marker, 2, 16, QLatin1Char('0')));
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
    std::optional<std::uint32_t> string(const QString& s, Kind kind, const void* source);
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

std::optional<std::uint32_t> Writer::string(const QString& s, Kind kind, const void* source)
{
    const auto it = m_strings.constFind(s);
    if (it != m_strings.cend())
        return *it;
    // Checked once: text that stands in many places is written once.
    if (!checkString(s))
        return std::nullopt;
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
    case Value::Type::String: return string(v.string(), Kind::Scalar, &v);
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
            const std::optional<std::uint32_t> key = string(it.key(), Kind::Key, &it.key());
            if (!key)
                return std::nullopt;
            refs()[i] = *key;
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

std::optional<Value> ObjectTable::value(std::uint64_t index, QString* error, Expansion* expansion)
{
    return readOpen(m_open, *m_reader, error, [&] { return m_reader->value(index, expansion); });
}

QByteArray write(const Value& value, int maxNesting, QString* error)
{
    return Writer(maxNesting, error).write(value);
}

} // namespace velmor::binaryplist
