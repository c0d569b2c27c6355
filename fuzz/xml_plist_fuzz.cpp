// The XML property-list reader over arbitrary bytes. It may refuse them but never
// crashes or runs away; what it reads the XML writer writes back, and that reads back as
// the same value.
#include "core/property_list.h"

#include "fuzz_check.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader is reached as every caller reaches it: bytes that begin like XML.
    QByteArray bytes = velmor::fuzz::bytesOf(data, size);
    if (!bytes.contains("<?xml") && !bytes.contains(QByteArrayView("<\0?\0", 4)) && !bytes.contains(QByteArrayView("\0<\0?", 4)))
        bytes.prepend("<?xml version=\"1.0\"?>");

    QString error;
    velmor::PropertyListFormat format{};
    const std::optional<velmor::Value> v = velmor::PropertyList::read(bytes, &error, &format);
    check(v.has_value() || !error.isEmpty());
    if (!v || format != velmor::PropertyListFormat::Xml)
        return 0;
    const QByteArray written = velmor::PropertyList::writeXml(*v, &error);
    check(!written.isEmpty());
    const std::optional<velmor::Value> back = velmor::PropertyList::read(written, &error);
    check(back.has_value() && *back == *v);
    return 0;
}
