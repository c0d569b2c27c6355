/*
 * Converts TXT entries between Qt lists, Avahi's linked string lists and the wire form. The lists
 * built here are freed here, except the one avahiStringListOfTxt() returns to its caller.
 */
#include "system/avahi_txt.h"

#include <avahi-common/strlst.h>

namespace velmor {

AvahiStringList* avahiStringListOfTxt(const QList<QByteArray>& entries)
{
    AvahiStringList* list = nullptr;
    for (const QByteArray& entry : entries) // each one goes in front: the first entry ends up last
        list =
            avahi_string_list_add_arbitrary(list, reinterpret_cast<const uint8_t*>(entry.constData()), static_cast<size_t>(entry.size()));
    return list;
}

QList<QByteArray> txtOfAvahiStringList(AvahiStringList* list)
{
    QList<QByteArray> entries;
    // Each string is copied with its size, so zero bytes survive and the list may be freed
    // afterwards.
    for (AvahiStringList* item = list; item; item = avahi_string_list_get_next(item))
        entries.append(QByteArray(reinterpret_cast<const char*>(avahi_string_list_get_text(item)),
                                  static_cast<qsizetype>(avahi_string_list_get_size(item))));
    return entries;
}

QByteArray avahiTxtWire(const QList<QByteArray>& entries)
{
    AvahiStringList* list = avahiStringListOfTxt(entries);
    // The first call, without a buffer, only measures; the second writes and returns the length
    // used.
    QByteArray wire(static_cast<qsizetype>(avahi_string_list_serialize(list, nullptr, 0)), Qt::Uninitialized);
    wire.resize(static_cast<qsizetype>(avahi_string_list_serialize(list, wire.data(), static_cast<size_t>(wire.size()))));
    avahi_string_list_free(list);
    return wire;
}

QList<QByteArray> txtFromAvahiWire(const QByteArray& wire)
{
    AvahiStringList* list = nullptr;
    // Data that cannot be parsed gives the same empty result as a record without entries.
    if (avahi_string_list_parse(wire.constData(), static_cast<size_t>(wire.size()), &list) < 0)
        return {};
    list = avahi_string_list_reverse(list); // the parser prepends: its list runs from the record's end
    QList<QByteArray> entries = txtOfAvahiStringList(list);
    avahi_string_list_free(list);
    return entries;
}

} // namespace velmor
