#pragma once

// Avahi's event-loop abstraction (AvahiPoll) on the Qt event loop of the thread that
// makes it: watches are socket notifiers, timeouts single-shot timers. Avahi's own Qt
// adapter and its glib one are not used.
//
// Ownership: the object owns every watch and timeout Avahi makes through it; Avahi frees
// them through it, and the object must outlive the Avahi client that uses it.

#include <avahi-common/watch.h>

#include <QObject>

class QtAvahiPoll {
public:
    QtAvahiPoll();
    QtAvahiPoll(const QtAvahiPoll&) = delete;
    QtAvahiPoll& operator=(const QtAvahiPoll&) = delete;

    const AvahiPoll* api() const { return &m_api; }
    // The parent of every notifier and timer: what Avahi never freed goes with it.
    QObject* owner() { return &m_owner; }

private:
    QObject m_owner;
    AvahiPoll m_api{};
};
