/*
 * Lets Avahi run on Qt's event loop by filling its table of poll functions. Avahi asks for watches
 * and timeouts through the table; each watch becomes a pair of socket notifiers and each timeout a
 * timer, all children of the poll object's owner. When one of them fires, its lambda calls back
 * into Avahi with the stored userdata.
 */
#include "system/avahi_poll.h"

#include <avahi-common/timeval.h>

#include <QSocketNotifier>
#include <QTimer>

// Avahi may free a watch or a timeout from inside its own callback: the Qt objects then
// go with deleteLater(), after their signal has returned, and never call back again.

struct AvahiWatch {
    int fd = -1;
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    // The event of the latest dispatch, kept because Avahi may ask for it during the callback.
    AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

struct AvahiTimeout {
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
    QTimer* timer = nullptr;
};

namespace {

void updateWatch(AvahiWatch* w, AvahiWatchEvent events)
{
    w->read->setEnabled(events & AVAHI_WATCH_IN);
    w->write->setEnabled(events & AVAHI_WATCH_OUT);
}

void dispatchWatch(AvahiWatch* w, AvahiWatchEvent event)
{
    // Stored before the call, since the callback may read it through watchGetEvents() or free the
    // watch.
    w->happened = event;
    w->callback(w, w->fd, event, w->userdata);
    // `w` may be gone here.
}

// The constructor of QtAvahiPoll puts its own address into userdata, which makes this cast valid.
QObject* ownerOf(const AvahiPoll* api)
{
    return static_cast<QtAvahiPoll*>(api->userdata)->owner();
}

AvahiWatch* watchNew(const AvahiPoll* api, int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void* userdata)
{
    auto* w = new AvahiWatch;
    w->fd = fd;
    w->callback = callback;
    w->userdata = userdata;
    w->read = new QSocketNotifier(fd, QSocketNotifier::Read, ownerOf(api));
    w->write = new QSocketNotifier(fd, QSocketNotifier::Write, ownerOf(api));
    QObject::connect(w->read, &QSocketNotifier::activated, w->read, [w] { dispatchWatch(w, AVAHI_WATCH_IN); });
    QObject::connect(w->write, &QSocketNotifier::activated, w->write, [w] { dispatchWatch(w, AVAHI_WATCH_OUT); });
    // New notifiers start enabled, so this switches off the directions Avahi did not ask for.
    updateWatch(w, events);
    return w;
}

AvahiWatchEvent watchGetEvents(AvahiWatch* w)
{
    return w->happened;
}

void watchFree(AvahiWatch* w)
{
    for (QSocketNotifier* notifier : {w->read, w->write}) {
        notifier->setEnabled(false);
        QObject::disconnect(notifier, nullptr, nullptr, nullptr);
        notifier->deleteLater();
    }
    delete w;
}

void timeoutUpdate(AvahiTimeout* t, const struct timeval* tv)
{
    // No time means the timeout stays, but disarmed, until a later update.
    if (!tv) {
        t->timer->stop();
        return;
    }
    const AvahiUsec age = avahi_age(tv); // negative while the time lies ahead
    // Rounded up to whole milliseconds so that it does not fire early: 1500 microseconds ahead
    // give (1500 + 999) / 1000 = 2. A time already past fires on the next turn of the loop.
    t->timer->start(age >= 0 ? 0 : static_cast<int>((-age + 999) / 1000));
}

AvahiTimeout* timeoutNew(const AvahiPoll* api, const struct timeval* tv, AvahiTimeoutCallback callback, void* userdata)
{
    auto* t = new AvahiTimeout;
    t->callback = callback;
    t->userdata = userdata;
    t->timer = new QTimer(ownerOf(api));
    t->timer->setSingleShot(true);
    QObject::connect(t->timer, &QTimer::timeout, t->timer, [t] { t->callback(t, t->userdata); });
    timeoutUpdate(t, tv);
    return t;
}

void timeoutFree(AvahiTimeout* t)
{
    t->timer->stop();
    QObject::disconnect(t->timer, nullptr, nullptr, nullptr);
    t->timer->deleteLater();
    delete t;
}

} // namespace

QtAvahiPoll::QtAvahiPoll()
{
    m_api.userdata = this;
    m_api.watch_new = watchNew;
    m_api.watch_update = updateWatch;
    m_api.watch_get_events = watchGetEvents;
    m_api.watch_free = watchFree;
    m_api.timeout_new = timeoutNew;
    m_api.timeout_update = timeoutUpdate;
    m_api.timeout_free = timeoutFree;
}
