#pragma once

// TXT records to and from Avahi's string lists. Avahi keeps a record's strings in the
// reverse of their order in the record (it prepends each one it reads, and writes a list
// from its end), so a list is built and read from the far end to keep the record's order.

#include "system/export.h"

#include <QByteArray>
#include <QList>

struct AvahiStringList;

namespace velmor {

// A new list (the caller frees it with avahi_string_list_free) that Avahi sends as the
// entries in their order.
VELMOR_SYSTEM_EXPORT AvahiStringList* avahiStringListOfTxt(const QList<QByteArray>& entries);
// The entries of a list that Avahi received, in the record's order.
VELMOR_SYSTEM_EXPORT QList<QByteArray> txtOfAvahiStringList(AvahiStringList* list);

// The wire form Avahi makes of the entries, and the entries Avahi reads from a wire form.
VELMOR_SYSTEM_EXPORT QByteArray avahiTxtWire(const QList<QByteArray>& entries);
VELMOR_SYSTEM_EXPORT QList<QByteArray> txtFromAvahiWire(const QByteArray& wire);

} // namespace velmor
