#pragma once

// TXT records to and from Avahi's string lists. Which end of a list holds the record's
// first string depends on who made the list: a list that Avahi serializes is written
// from its end, and so is one that its wire parser makes (it prepends each string it
// reads), while the service resolver hands its list over in the record's order (the
// client library prepends the strings that the daemon sends from the record's end).

#include "system/export.h"

#include <QByteArray>
#include <QList>

struct AvahiStringList;

namespace velmor {

// A new list (the caller frees it with avahi_string_list_free) that Avahi sends as the
// entries in their order.
VELMOR_SYSTEM_EXPORT AvahiStringList* avahiStringListOfTxt(const QList<QByteArray>& entries);
// The entries of a list that runs in the record's order, as the service resolver hands it.
VELMOR_SYSTEM_EXPORT QList<QByteArray> txtOfAvahiStringList(AvahiStringList* list);

// The wire form Avahi makes of the entries, and the entries Avahi reads from a wire form.
VELMOR_SYSTEM_EXPORT QByteArray avahiTxtWire(const QList<QByteArray>& entries);
VELMOR_SYSTEM_EXPORT QList<QByteArray> txtFromAvahiWire(const QByteArray& wire);

} // namespace velmor
