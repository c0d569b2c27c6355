// A colleague's TXT record as it arrives on the wire, read the way the finder reads it:
// split into entries, keys and values, then texts. None may crash or read outside the
// record, and what comes out must keep its bounds.
#include "localusers/txt_record.h"

#include "system/dns_sd.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray wire(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> entries = velmor::txtEntriesFromWire(wire, localusers::kMaxTxtEntries);
    if (entries.size() > localusers::kMaxTxtEntries)
        std::abort();
    for (const QByteArray& entry : entries) {
        if (entry.isEmpty() || entry.size() > localusers::kMaxTxtEntryBytes)
            std::abort();
    }
    const velmor::Dictionary texts = localusers::textsFromTxtData(localusers::txtDataFromEntries(entries));
    if (texts.size() > entries.size())
        std::abort();
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        if (it.key().isEmpty() || it.key().contains(u'=') || !it.value().isString() || it.value().string().contains(QChar(0)))
            std::abort();
    }
    // What we publish from what we read must stay within the entry limit.
    for (const QByteArray& entry : localusers::txtEntriesFromInfo(texts)) {
        if (entry.size() > localusers::kMaxTxtEntryBytes)
            std::abort();
    }
    return 0;
}
