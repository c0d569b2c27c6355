/*
 * Converts TXT records between entry lists and wire bytes, and makes the Avahi implementation that
 * callers use through the DnsSd interface.
 */
#include "system/dns_sd.h"

#include "system/avahi_dns_sd.h"

namespace velmor {

QByteArray txtWireFromEntries(const QList<QByteArray>& entries)
{
    QByteArray wire;
    for (const QByteArray& entry : entries) {
        if (entry.size() > 255)
            continue;
        wire.append(static_cast<char>(entry.size()));
        wire.append(entry);
    }
    return wire;
}

QList<QByteArray> txtEntriesFromWire(const QByteArray& wire, qsizetype maxEntries)
{
    QList<QByteArray> entries;
    qsizetype at = 0;
    while (at < wire.size() && entries.size() < maxEntries) {
        // Unsigned, so that lengths from 128 to 255 don't turn negative and move `at` backwards.
        const auto length = static_cast<unsigned char>(wire.at(at));
        // A length of 9 at offset 0 needs 10 bytes; with 5 there, reading ends.
        if (at + 1 + length > wire.size())
            break;
        if (length > 0)
            entries.append(wire.mid(at + 1, length));
        at += 1 + length;
    }
    return entries;
}

DnsSdHandle::~DnsSdHandle() = default;
DnsSd::~DnsSd() = default;

std::unique_ptr<DnsSd> DnsSd::createAvahi()
{
    return std::make_unique<AvahiDnsSd>();
}

} // namespace velmor
