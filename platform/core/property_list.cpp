/*
 * Picks the codec for a property list and wraps file access around it. Reading goes by the first
 * bytes: the binary signature is tried first, then a decoded look at the start for XML, and
 * whatever remains goes to the text parser. Files are read whole before parsing and serialized
 * whole before writing, so a value that cannot be written leaves the disk untouched. Messages
 * travel through an optional error pointer, and the file functions put the path or a refusal into
 * it themselves.
 */
#include "core/property_list.h"
#include "core/regular_file.h"

#include "core/atomic_write.h"
#include "core/old_style_plist.h"
#include "core/binary_plist.h"
#include "core/xml_plist.h"

#include <QStringDecoder>

#include <algorithm>

namespace velmor {

namespace {

// The text parser is called without a depth argument and applies its own constant, so the two must
// agree for all three forms to accept the same nesting.
static_assert(PropertyList::kMaxNesting == oldstyle::kMaxNesting);

// Returns false so that a caller can report and fail in one statement; a null pointer just drops
// the message.
bool setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// XML, after blank space and in any of the encodings the reader takes: the first
// characters are decoded as the byte-order mark (or the zero bytes of UTF-16) say.
bool looksLikeXml(const QByteArray& bytes)
{
    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    // Markup begins with an ASCII character, so UTF-16 without a mark shows by its zero byte: "<"
    // is 3C 00 in little endian and 00 3C in big endian. The size test keeps the second index
    // within the data.
    if (bytes.startsWith("\xFF\xFE") || (bytes.size() > 1 && bytes[0] != 0 && bytes[1] == 0))
        encoding = QStringDecoder::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF") || (bytes.size() > 1 && bytes[0] == 0 && bytes[1] != 0))
        encoding = QStringDecoder::Utf16BE;
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    // Only the first 256 bytes are looked at, an even number, so no UTF-16 unit is split. XML that
    // starts after more blank space than that is taken for the text form.
    const QString head = decoder.decode(QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 256)));
    QStringView rest(head);
    if (rest.startsWith(QChar(0xfeff)))
        rest = rest.sliced(1);
    while (!rest.isEmpty() && (rest.front() == u' ' || rest.front() == u'\t' || rest.front() == u'\r' || rest.front() == u'\n'))
        rest = rest.sliced(1);
    return rest.startsWith(u"<?xml") || rest.startsWith(u"<!DOCTYPE") || rest.startsWith(u"<plist") || rest.startsWith(u"<!--");
}

} // namespace

// The detected format is stored before parsing, so the caller learns it even when the read fails.
// The text form gets no leftOut list, so there a fault fails the whole read.
std::optional<Value> PropertyList::read(const QByteArray& bytes, QString* error, PropertyListFormat* detected, QStringList* leftOut)
{
    if (bytes.startsWith("bplist")) {
        if (detected)
            *detected = PropertyListFormat::Binary;
        return binaryplist::read(bytes, kMaxNesting, error, leftOut);
    }
    if (looksLikeXml(bytes)) {
        if (detected)
            *detected = PropertyListFormat::Xml;
        return xmlplist::read(bytes, kMaxNesting, error, leftOut);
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

// The bytes go straight to the text decoder without format detection, so a binary or XML list is
// not recognised here.
std::optional<Dictionary> PropertyList::readStringsTable(const QByteArray& bytes, QString* error)
{
    const std::optional<QString> text = oldstyle::decodeText(bytes, error);
    if (!text)
        return std::nullopt;
    return oldstyle::parseStringsTable(*text, error);
}

QByteArray PropertyList::writeXml(const Value& value, QString* error)
{
    return xmlplist::write(value, kMaxNesting, error);
}

QByteArray PropertyList::writeBinary(const Value& value, QString* error)
{
    return binaryplist::write(value, kMaxNesting, error);
}

std::optional<Value> PropertyList::readFile(const QString& path, QString* error)
{
    // Property lists come from folders of others too (plug-ins, central configuration): a
    // pipe or a device in a file's place must not hold the program up.
    const RegularFileRead file = readRegularFile(path, SymbolicLinks::Follow);
    if (file.status != RegularFileRead::Status::Opened) {
        setError(error, QStringLiteral("cannot read '%1': %2").arg(path, file.reason));
        return std::nullopt;
    }
    const QByteArray& bytes = file.contents;
    QString why;
    // The parser's message goes into a local string first, so that the path can be put in front of
    // it.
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
    // A serialized list has at least its header, so empty bytes can only mean the writer failed,
    // and it has already put the reason in the error.
    if (bytes.isEmpty())
        return false;

    return writeFileAtomically(path, bytes, permissions, error);
}

} // namespace velmor
