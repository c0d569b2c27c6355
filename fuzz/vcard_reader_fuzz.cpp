// The vCard reader and the card mapper over arbitrary bytes: none may crash, read outside
// its input, or let a picture past its limit.
#include "system/vcard/vcard_person.h"
#include "system/vcard/vcard_reader.h"

#include "fuzz_check.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = velmor::fuzz::bytesOf(data, size);
    // The store's own line limit: long folded and soft-broken lines are what make a reading
    // slow, and a cut at a few kilobytes would hide them.
    const velmor::VCardReadResult read = velmor::readVCards(bytes, velmor::VCardReadLimits{});
    const velmor::VCardMappingLimits limits{1024};
    for (const velmor::VCardCard& card : read.cards) {
        QStringList problems;
        const velmor::VCardRecord record = velmor::recordFromCard(card, QStringLiteral("fuzz#0"), limits, &problems);
        check(record.person.imageData.size() <= limits.maxPhotoBytes);
        for (const velmor::VCardPhone& phone : record.person.phones)
            for (const QChar c : phone.digits)
                check(c >= u'0' && c <= u'9');
    }
    return 0;
}
