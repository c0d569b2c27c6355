#include "core/property_list.h"

#include "core/old_style_plist.h"
#include "core/plist_structure_check.h"

#include <QSaveFile>

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace velmor {

namespace {

static_assert(PropertyList::kMaxNesting == oldstyle::kMaxNesting);

const QString kUidKey = QStringLiteral("CF$UID");

struct PlistFree {
    void operator()(void* node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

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

std::optional<Value> fromNode(plist_t node, int depth, QString* error);

std::optional<Value> fromArrayNode(plist_t node, int depth, QString* error)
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
        std::optional<Value> e = fromNode(item, depth + 1, error);
        if (!e)
            return std::nullopt;
        a.append(std::move(*e));
    }
}

std::optional<Value> fromDictNode(plist_t node, int depth, QString* error)
{
    Dictionary d;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    const std::unique_ptr<void, CFree> iterGuard(iter);
    while (true) {
        char* rawKey = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iter, &rawKey, &item);
        const std::unique_ptr<char, CFree> key(rawKey);
        if (!item)
            return Value(std::move(d));
        std::optional<Value> v = fromNode(item, depth + 1, error);
        if (!v)
            return std::nullopt;
        d.insert(QString::fromUtf8(key ? key.get() : ""), std::move(*v));
    }
}

std::optional<Value> fromNode(plist_t node, int depth, QString* error)
{
    if (!node) {
        setError(error, QStringLiteral("the property list has a missing value"));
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
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        return Value(Dictionary{{kUidKey, Value(static_cast<std::int64_t>(uid))}});
    }
    case PLIST_ARRAY:
    case PLIST_DICT:
        if (depth >= PropertyList::kMaxNesting) {
            setError(error, QStringLiteral("the property list nests deeper than %1 levels").arg(PropertyList::kMaxNesting));
            return std::nullopt;
        }
        return plist_get_node_type(node) == PLIST_ARRAY ? fromArrayNode(node, depth, error) : fromDictNode(node, depth, error);
    case PLIST_NONE:
        break;
    }
    setError(error, QStringLiteral("the property list holds a value of an unknown type"));
    return std::nullopt;
}

// ---- values to libplist nodes ----

std::optional<QByteArray> utf8WithoutNul(const QString& s, QString* error)
{
    if (s.contains(QChar(u'\0'))) {
        setError(error, QStringLiteral("a string holding a NUL character cannot be written"));
        return std::nullopt;
    }
    return s.toUtf8();
}

bool isUidDictionary(const Value& v)
{
    if (v.count() != 1 || !v.isDictionary())
        return false;
    const Value uid = v.value(kUidKey);
    return uid.isInteger() && !uid.isUnsigned() && uid.integer() >= 0;
}

PlistPtr toNode(const Value& v, QString* error)
{
    switch (v.type()) {
    case Value::Type::Null:
        setError(error, QStringLiteral("a property list cannot hold a null value"));
        return nullptr;
    case Value::Type::Bool:
        return PlistPtr(plist_new_bool(v.boolean() ? 1 : 0));
    case Value::Type::Integer:
        if (v.isUnsigned()) {
            setError(error, QStringLiteral("the integer %1 is too large for a property list").arg(v.unsignedInteger()));
            return nullptr;
        }
        return PlistPtr(plist_new_uint(static_cast<uint64_t>(v.integer())));
    case Value::Type::Real:
        return PlistPtr(plist_new_real(v.real()));
    case Value::Type::String: {
        const std::optional<QByteArray> utf8 = utf8WithoutNul(v.string(), error);
        return utf8 ? PlistPtr(plist_new_string(utf8->constData())) : nullptr;
    }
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
        return PlistPtr(plist_new_date(static_cast<int32_t>(seconds), static_cast<int32_t>(micro)));
    }
    case Value::Type::Data:
        return PlistPtr(plist_new_data(v.bytes().constData(), static_cast<uint64_t>(v.bytes().size())));
    case Value::Type::Array: {
        PlistPtr array(plist_new_array());
        for (const Value& e : v.array()) {
            PlistPtr item = toNode(e, error);
            if (!item)
                return nullptr;
            plist_array_append_item(array.get(), item.release());
        }
        return array;
    }
    case Value::Type::Dictionary: {
        if (isUidDictionary(v))
            return PlistPtr(plist_new_uid(static_cast<uint64_t>(v.value(kUidKey).integer())));
        PlistPtr dict(plist_new_dict());
        const Dictionary& d = v.dictionary();
        for (auto it = d.cbegin(); it != d.cend(); ++it) {
            const std::optional<QByteArray> key = utf8WithoutNul(it.key(), error);
            if (!key)
                return nullptr;
            PlistPtr item = toNode(it.value(), error);
            if (!item)
                return nullptr;
            plist_dict_set_item(dict.get(), key->constData(), item.release());
        }
        return dict;
    }
    }
    return nullptr;
}

// libplist measures its input and output in 32 bits.
bool fitsLibplist(const QByteArray& bytes, QString* error)
{
    if (static_cast<quint64>(bytes.size()) > std::numeric_limits<uint32_t>::max())
        return setError(error, QStringLiteral("the property list is too large"));
    return true;
}

std::optional<Value> readBinary(const QByteArray& bytes, QString* error)
{
    if (!fitsLibplist(bytes, error) || !plistcheck::checkBinary(bytes, PropertyList::kMaxNesting, error))
        return std::nullopt;
    plist_t raw = nullptr;
    plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &raw);
    const PlistPtr root(raw);
    if (!root) {
        setError(error, QStringLiteral("the binary property list cannot be read"));
        return std::nullopt;
    }
    return fromNode(root.get(), 0, error);
}

std::optional<Value> readXml(const QByteArray& bytes, QString* error)
{
    if (!fitsLibplist(bytes, error) || !plistcheck::checkXmlNesting(bytes, PropertyList::kMaxNesting, error))
        return std::nullopt;
    plist_t raw = nullptr;
    plist_from_xml(bytes.constData(), static_cast<uint32_t>(bytes.size()), &raw);
    const PlistPtr root(raw);
    if (!root) {
        setError(error, QStringLiteral("the XML property list cannot be read"));
        return std::nullopt;
    }
    return fromNode(root.get(), 0, error);
}

bool looksLikeXml(const QByteArray& bytes)
{
    QByteArrayView rest(bytes);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    while (!rest.isEmpty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\r' || rest.front() == '\n'))
        rest = rest.sliced(1);
    return rest.startsWith("<?xml") || rest.startsWith("<!DOCTYPE") || rest.startsWith("<plist") || rest.startsWith("<!--");
}

template <typename Writer>
QByteArray serialize(const Value& value, QString* error, Writer write, void (*release)(char*))
{
    const PlistPtr root = toNode(value, error);
    if (!root)
        return {};
    char* out = nullptr;
    uint32_t length = 0;
    write(root.get(), &out, &length);
    const std::unique_ptr<char, void (*)(char*)> guard(out, release);
    if (!out) {
        setError(error, QStringLiteral("the property list cannot be serialized"));
        return {};
    }
    return QByteArray(out, static_cast<qsizetype>(length));
}

} // namespace

std::optional<Value> PropertyList::read(const QByteArray& bytes, QString* error, PropertyListFormat* detected)
{
    if (bytes.startsWith("bplist")) {
        if (detected)
            *detected = PropertyListFormat::Binary;
        return readBinary(bytes, error);
    }
    if (looksLikeXml(bytes)) {
        if (detected)
            *detected = PropertyListFormat::Xml;
        return readXml(bytes, error);
    }
    if (detected)
        *detected = PropertyListFormat::OldStyle;
    const std::optional<QString> text = oldstyle::decodeText(bytes, error);
    if (!text)
        return std::nullopt;
    return oldstyle::parse(*text, error);
}

std::optional<Value> PropertyList::readOldStyleText(const QString& text, QString* error)
{
    return oldstyle::parse(text, error);
}

std::optional<Dictionary> PropertyList::readStringsTable(const QByteArray& bytes, QString* error)
{
    const std::optional<QString> text = oldstyle::decodeText(bytes, error);
    if (!text)
        return std::nullopt;
    return oldstyle::parseStringsTable(*text, error);
}

QByteArray PropertyList::writeXml(const Value& value, QString* error)
{
    return serialize(value, error, plist_to_xml, plist_to_xml_free);
}

QByteArray PropertyList::writeBinary(const Value& value, QString* error)
{
    return serialize(value, error, plist_to_bin, plist_to_bin_free);
}

std::optional<Value> PropertyList::readFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot open '%1': %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, QStringLiteral("cannot read '%1': %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    QString why;
    std::optional<Value> v = read(bytes, &why);
    if (!v)
        setError(error, QStringLiteral("'%1': %2").arg(path, why));
    return v;
}

bool PropertyList::writeFile(const QString& path, const Value& value, PropertyListFormat format, QFile::Permissions permissions,
                             QString* error)
{
    QByteArray bytes;
    switch (format) {
    case PropertyListFormat::Xml: bytes = writeXml(value, error); break;
    case PropertyListFormat::Binary: bytes = writeBinary(value, error); break;
    case PropertyListFormat::OldStyle: return setError(error, QStringLiteral("the text form of property lists cannot be written"));
    }
    if (bytes.isEmpty())
        return false;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return setError(error, QStringLiteral("cannot write '%1': %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.setPermissions(permissions)) {
        const QString why = file.errorString();
        file.cancelWriting();
        return setError(error, QStringLiteral("cannot write '%1': %2").arg(path, why));
    }
    if (!file.commit())
        return setError(error, QStringLiteral("cannot write '%1': %2").arg(path, file.errorString()));
    return true;
}

} // namespace velmor
