#include "core/property_list.h"

#include "core/atomic_write.h"
#include "core/old_style_plist.h"
#include "core/plist_nodes.h"
#include "core/plist_structure_check.h"

#include <limits>

namespace velmor {

namespace {

static_assert(PropertyList::kMaxNesting == oldstyle::kMaxNesting);

bool setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// libplist measures its input and output in 32 bits.
bool fitsLibplist(const QByteArray& bytes, QString* error)
{
    if (static_cast<quint64>(bytes.size()) > std::numeric_limits<uint32_t>::max())
        return setError(error, QStringLiteral("the property list is too large"));
    return true;
}

// Bytes in one of libplist's forms: `check` bounds them before libplist parses them.
std::optional<Value> readWithLibplist(const QByteArray& bytes, QString* error, bool (*check)(const QByteArray&, int, QString*),
                                      void (*parse)(const char*, uint32_t, plist_t*), const QString& cannotRead)
{
    if (!fitsLibplist(bytes, error) || !check(bytes, PropertyList::kMaxNesting, error))
        return std::nullopt;
    plist_t raw = nullptr;
    parse(bytes.constData(), static_cast<uint32_t>(bytes.size()), &raw);
    const plistnodes::Node root(raw);
    if (!root) {
        setError(error, cannotRead);
        return std::nullopt;
    }
    return plistnodes::toValue(root.get(), PropertyList::kMaxNesting, error);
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

} // namespace

std::optional<Value> PropertyList::read(const QByteArray& bytes, QString* error, PropertyListFormat* detected)
{
    if (bytes.startsWith("bplist")) {
        if (detected)
            *detected = PropertyListFormat::Binary;
        return readWithLibplist(bytes, error, plistcheck::checkBinary, plist_from_bin,
                                QStringLiteral("the binary property list cannot be read"));
    }
    if (looksLikeXml(bytes)) {
        if (detected)
            *detected = PropertyListFormat::Xml;
        return readWithLibplist(bytes, error, plistcheck::checkXmlNesting, plist_from_xml,
                                QStringLiteral("the XML property list cannot be read"));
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
    const plistnodes::Node root = plistnodes::fromValue(value, error);
    return root ? plistnodes::toXml(root.get(), error) : QByteArray();
}

QByteArray PropertyList::writeBinary(const Value& value, QString* error)
{
    const plistnodes::Node root = plistnodes::fromValue(value, error);
    return root ? plistnodes::toBinary(root.get(), error) : QByteArray();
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

    return writeFileAtomically(path, bytes, permissions, error);
}

} // namespace velmor
