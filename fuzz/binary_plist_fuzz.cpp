// The binary property-list reader over arbitrary bytes. It may refuse them but never
// crashes, reads outside them or runs away; what it reads, strictly or leaving out what
// no form carries, the binary writer writes back, and that reads back as the same value;
// the XML writer writes it too, but for the characters XML alone cannot carry.
#include "core/property_list.h"

#include "fuzz_check.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader is reached as every caller reaches it: through the form's magic.
    QByteArray bytes = velmor::fuzz::bytesOf(data, size);
    if (!bytes.startsWith("bplist"))
        bytes.prepend("bplist00");

    for (const bool lenient : {false, true}) {
        QString error;
        QStringList leftOut;
        const std::optional<velmor::Value> v = velmor::PropertyList::read(bytes, &error, nullptr, lenient ? &leftOut : nullptr);
        check(v.has_value() || !error.isEmpty());
        if (!v)
            continue;
        const QByteArray written = velmor::PropertyList::writeBinary(*v, &error);
        check(!written.isEmpty());
        const std::optional<velmor::Value> back = velmor::PropertyList::read(written, &error);
        check(back.has_value() && *back == *v);
        if (velmor::PropertyList::writeXml(*v, &error).isEmpty())
            check(error.contains(QLatin1String("which XML cannot carry")));
    }
    return 0;
}
