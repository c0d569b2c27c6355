#pragma once

#include "core/export.h"
#include "core/value.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace velmor {

class Object;

namespace detail {
struct NotificationCenterState;
struct NotificationObserver;
} // namespace detail

// A named event with the object it concerns and a dictionary of details.
struct Notification {
    QString name;
    const Object* object = nullptr;
    Value objectValue; // for notifications whose object is a plain value
    Dictionary userInfo;
    // Details that are objects (a connection, ...), held weakly: an observer locks them
    // and finds null once the object has gone.
    QHash<QString, std::weak_ptr<Object>> userObjects = {};
};

// Keeps one observer registered for its lifetime; move-only. Destroying it (or reset())
// removes the observer, from any thread and also from inside a delivery. Once the
// destructor has returned the observer is never called again, except that a delivery
// already running on the destroying thread itself (the observer removing itself or one
// further up its own call stack) finishes.
//
// Removal waits for deliveries of that observer running on other threads to end, so an
// observer must not destroy the token of another observer whose own delivery is waiting
// for it (each would wait for the other).
class VELMOR_CORE_EXPORT ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(ObserverToken&& other) noexcept = default;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken();

    void reset();
    // True while it keeps an observer registered.
    bool isActive() const;

private:
    friend class NotificationCenter;
    ObserverToken(std::weak_ptr<detail::NotificationCenterState> center, std::shared_ptr<detail::NotificationObserver> observer);

    std::weak_ptr<detail::NotificationCenterState> m_center;
    std::shared_ptr<detail::NotificationObserver> m_observer;
};

// Delivers notifications synchronously, on the posting thread, to every observer whose
// filter matches, in the order the observers were added. Thread-safe.
//
// The observer list is copied before delivery: a post from inside a delivery is delivered
// at once (re-entrantly), an observer added during a delivery first hears the next post,
// and an observer removed during a delivery is not called any more, in that delivery too.
// An exception thrown by an observer ends the delivery and leaves post().
class VELMOR_CORE_EXPORT NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter(); // tokens that outlive their centre become inert
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre; it lives until the process ends.
    static NotificationCenter& defaultCenter();

    // Calls `handler` for every notification named `name` (empty: every name) whose object
    // is `object` by identity (null: every object), until the token is destroyed.
    [[nodiscard]] ObserverToken addObserver(const QString& name, const Object* object, Handler handler);

    void post(const Notification& notification);
    void post(const QString& name, const Object* object = nullptr, const Dictionary& userInfo = {});

private:
    std::shared_ptr<detail::NotificationCenterState> m_state;
};

} // namespace velmor
