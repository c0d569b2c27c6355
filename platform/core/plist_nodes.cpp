#include "core/plist_nodes.h"

#include <QHash>
#include <QVarLengthArray>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmor::plistnodes {

namespace {

const QString kUidKey = QStringLiteral("CF$UID");

struct CFree {
    void operator()(void* p) const { std::free(p); }
};

bool setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// ---- libplist nodes to values ----

// One conversion of a libplist tree into values. Property lists repeat themselves: every
// record of a keyed archive has the same few keys, and its references name the same
// objects again and again. Each distinct key and each distinct reference is made once
// and shared by every place that holds it (values are immutable), which spares an
// allocation per key and three per reference. Both caches hold at most what the tree
// holds.
class NodeReader {
public:
    NodeReader(int maxNesting, QString* error) : m_maxNesting(maxNesting), m_error(error) {}

    std::optional<Value> read(plist_t node, int depth);

private:
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };

    std::optional<Value> readArray(plist_t node, int depth);
    std::optional<Value> readDict(plist_t node, int depth);
    QString key(const char* utf8);
    Value uid(uint64_t index);

    int m_maxNesting;
    QString* m_error;
    std::unordered_map<std::string, QString, KeyHash, std::equal_to<>> m_keys;
    QHash<uint64_t, Value> m_uids;
};

QString NodeReader::key(const char* utf8)
{
    const std::string_view bytes(utf8 ? utf8 : "");
    if (const auto it = m_keys.find(bytes); it != m_keys.end())
        return it->second;
    QString k = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    m_keys.emplace(bytes, k);
    return k;
}

Value NodeReader::uid(uint64_t index)
{
    if (const auto it = m_uids.constFind(index); it != m_uids.cend())
        return *it;
    const Value reference(Dictionary{{kUidKey, Value(static_cast<std::int64_t>(index))}});
    m_uids.insert(index, reference);
    return reference;
}

std::optional<Value> NodeReader::readArray(plist_t node, int depth)
{
    Array a;
    a.reserve(plist_array_get_size(node));
    // libplist keeps array items in a linked list: indexed access would make reading an
    // archive's object table quadratic, so walk it with the iterator.
    plist_array_iter iter = nullptr;
    plist_array_new_iter(node, &iter);
    const std::unique_ptr<void, CFree> iterGuard(iter);
    while (true) {
        plist_t item = nullptr;
        plist_array_next_item(node, iter, &item);
        if (!item)
            return Value(std::move(a));
        std::optional<Value> e = read(item, depth + 1);
        if (!e)
            return std::nullopt;
        a.append(std::move(*e));
    }
}

std::optional<Value> NodeReader::readDict(plist_t node, int depth)
{
    Dictionary d;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    const std::unique_ptr<void, CFree> iterGuard(iter);
    while (true) {
        char* rawKey = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iter, &rawKey, &item);
        const std::unique_ptr<char, CFree> rawKeyGuard(rawKey);
        if (!item)
            return Value(std::move(d));
        std::optional<Value> v = read(item, depth + 1);
        if (!v)
            return std::nullopt;
        // Written dictionaries come in key order: the end is then the right place, and a
        // wrong hint only costs the ordinary look-up. A repeated key keeps its last value.
        d.insert(d.cend(), key(rawKey), std::move(*v));
    }
}

std::optional<Value> NodeReader::read(plist_t node, int depth)
{
    if (!node) {
        setError(m_error, QStringLiteral("the property list has a missing value"));
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        // libplist keeps every integer as 64 bits; the formats' integers are signed.
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Value(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        if (!s || length > static_cast<uint64_t>(std::numeric_limits<qsizetype>::max()))
            return Value(QString());
        return Value(QString::fromUtf8(s, static_cast<qsizetype>(length)));
    }
    case PLIST_DATE: {
        // libplist gives whole seconds truncated toward zero and the microseconds
        // without their sign.
        int32_t seconds = 0, micro = 0;
        plist_get_date_val(node, &seconds, &micro);
        const double fraction = micro / 1e6;
        return Value(Date{seconds < 0 ? seconds - fraction : seconds + fraction});
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        if (!bytes || length > static_cast<uint64_t>(std::numeric_limits<qsizetype>::max()))
            return Value(QByteArray());
        return Value(QByteArray(bytes, static_cast<qsizetype>(length)));
    }
    case PLIST_UID: {
        uint64_t index = 0;
        plist_get_uid_val(node, &index);
        return uid(index);
    }
    case PLIST_ARRAY:
    case PLIST_DICT:
        if (depth >= m_maxNesting) {
            setError(m_error, QStringLiteral("the property list nests deeper than %1 levels").arg(m_maxNesting));
            return std::nullopt;
        }
        return plist_get_node_type(node) == PLIST_ARRAY ? readArray(node, depth) : readDict(node, depth);
    case PLIST_NONE:
        break;
    }
    setError(m_error, QStringLiteral("the property list holds a value of an unknown type"));
    return std::nullopt;
}

// ---- values to libplist nodes ----

// The NUL-terminated UTF-8 form of a string; false for one that holds a NUL character.
// Most keys and strings are short ASCII text, converted here without an allocation.
bool toUtf8(const QString& s, QVarLengthArray<char, 256>& out)
{
    out.clear();
    out.reserve(s.size() + 1);
    for (const QChar c : s) {
        const char16_t unit = c.unicode();
        if (unit == 0)
            return false;
        if (unit >= 0x80) {
            if (s.contains(QChar(u'\0')))
                return false;
            const QByteArray utf8 = s.toUtf8();
            out.clear();
            out.append(utf8.constData(), utf8.size());
            break;
        }
        out.append(static_cast<char>(unit));
    }
    out.append('\0');
    return true;
}

const QString& nulMessage()
{
    static const QString message = QStringLiteral("a string holding a NUL character cannot be written");
    return message;
}

// A non-negative signed integer under "CF$UID" as the only entry.
std::optional<uint64_t> uidOf(const Value& v)
{
    const Dictionary& d = v.dictionary();
    if (d.size() != 1)
        return std::nullopt;
    const auto it = d.constFind(kUidKey);
    if (it == d.cend() || !it->isInteger() || it->isUnsigned() || it->integer() < 0)
        return std::nullopt;
    return static_cast<uint64_t>(it->integer());
}

} // namespace

Node string(const QString& s, QString* error)
{
    QVarLengthArray<char, 256> utf8;
    if (!toUtf8(s, utf8)) {
        setError(error, nulMessage());
        return nullptr;
    }
    return Node(plist_new_string(utf8.constData()));
}

bool setEntry(plist_t dictionary, const QString& key, Node value, QString* error)
{
    QVarLengthArray<char, 256> utf8;
    if (!toUtf8(key, utf8))
        return setError(error, nulMessage());
    plist_dict_set_item(dictionary, utf8.constData(), value.release());
    return true;
}

Node fromValue(const Value& v, QString* error)
{
    switch (v.type()) {
    case Value::Type::Null:
        setError(error, QStringLiteral("a property list cannot hold a null value"));
        return nullptr;
    case Value::Type::Bool:
        return Node(plist_new_bool(v.boolean() ? 1 : 0));
    case Value::Type::Integer:
        if (v.isUnsigned()) {
            setError(error, QStringLiteral("the integer %1 is too large for a property list").arg(v.unsignedInteger()));
            return nullptr;
        }
        return Node(plist_new_uint(static_cast<uint64_t>(v.integer())));
    case Value::Type::Real:
        return Node(plist_new_real(v.real()));
    case Value::Type::String:
        return string(v.string(), error);
    case Value::Type::Date: {
        const double t = v.date().secondsSinceReferenceDate;
        double seconds = std::floor(t);
        double micro = std::round((t - seconds) * 1e6);
        if (micro >= 1e6) {
            seconds += 1;
            micro = 0;
        }
        if (!(seconds >= std::numeric_limits<int32_t>::min() && seconds <= std::numeric_limits<int32_t>::max())) {
            setError(error, QStringLiteral("the date %1 is out of the range of a property list").arg(v.description()));
            return nullptr;
        }
        return Node(plist_new_date(static_cast<int32_t>(seconds), static_cast<int32_t>(micro)));
    }
    case Value::Type::Data:
        return Node(plist_new_data(v.bytes().constData(), static_cast<uint64_t>(v.bytes().size())));
    case Value::Type::Array: {
        Node array(plist_new_array());
        for (const Value& e : v.array()) {
            Node item = fromValue(e, error);
            if (!item)
                return nullptr;
            plist_array_append_item(array.get(), item.release());
        }
        return array;
    }
    case Value::Type::Dictionary: {
        if (const std::optional<uint64_t> uid = uidOf(v))
            return Node(plist_new_uid(*uid));
        Node dict(plist_new_dict());
        const Dictionary& d = v.dictionary();
        for (auto it = d.cbegin(); it != d.cend(); ++it) {
            Node item = fromValue(it.value(), error);
            if (!item || !setEntry(dict.get(), it.key(), std::move(item), error))
                return nullptr;
        }
        return dict;
    }
    }
    return nullptr;
}

std::optional<Value> toValue(plist_t root, int maxNesting, QString* error)
{
    return NodeReader(maxNesting, error).read(root, 0);
}

namespace {

QByteArray serialize(plist_t root, QString* error, void (*write)(plist_t, char**, uint32_t*), void (*release)(char*))
{
    char* out = nullptr;
    uint32_t length = 0;
    write(root, &out, &length);
    const std::unique_ptr<char, void (*)(char*)> guard(out, release);
    if (!out) {
        setError(error, QStringLiteral("the property list cannot be serialized"));
        return {};
    }
    return QByteArray(out, static_cast<qsizetype>(length));
}

} // namespace

QByteArray toBinary(plist_t root, QString* error)
{
    return serialize(root, error, plist_to_bin, plist_to_bin_free);
}

QByteArray toXml(plist_t root, QString* error)
{
    return serialize(root, error, plist_to_xml, plist_to_xml_free);
}

} // namespace velmor::plistnodes
