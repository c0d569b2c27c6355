// A colleague's TXT record as it arrives on the wire, read the way the finder reads it:
// split into entries, keys and values, then texts. None may crash or read outside the
// record, and what comes out must keep its bounds.
#include "localusers/txt_record.h"

#include "system/dns_sd.h"

#include "fuzz_check.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray wire = velmor::fuzz::bytesOf(data, size);
    const QList<QByteArray> entries = velmor::txtEntriesFromWire(wire, localusers::kMaxTxtEntries);
    check(entries.size() <= localusers::kMaxTxtEntries);
    for (const QByteArray& entry : entries)
        check(!entry.isEmpty() && entry.size() <= localusers::kMaxTxtEntryBytes);
    const velmor::Dictionary texts = localusers::textsFromTxtData(localusers::txtDataFromEntries(entries));
    check(texts.size() <= entries.size());
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        check(!it.key().isEmpty() && !it.key().contains(u'=') && it.value().isString() && !it.value().string().contains(QChar(0)));
    // What we publish from what we read must stay within the entry limit.
    for (const QByteArray& entry : localusers::txtEntriesFromInfo(texts))
        check(entry.size() <= localusers::kMaxTxtEntryBytes);
    return 0;
}
