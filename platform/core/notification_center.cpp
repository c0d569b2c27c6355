/*
 * Keeps a list of observers in a shared state and calls the matching ones on the posting thread.
 * post() copies the list, then registers each delivery under the mutex through a DeliveryScope and
 * runs the handler unlocked. Removal takes the observer off the list, flags it and waits until no
 * other thread is delivering to it. The centre owns the state and tokens refer to it weakly, so a
 * token can outlive its centre.
 */
#include "core/notification_center.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace velmor {

namespace detail {

struct NotificationObserver {
    QString name;
    // Compared by address and not dereferenced here, so it does not keep the object alive.
    const Object* object = nullptr;
    NotificationCenter::Handler handler;

    // Guarded by the centre's mutex.
    bool removed = false;
    std::vector<std::thread::id> deliveringThreads; // one entry per running delivery
};

struct NotificationCenterState {
    std::mutex mutex;
    std::condition_variable deliveryEnded;
    std::vector<std::shared_ptr<NotificationObserver>> observers;

    // Unlists the observer, then sleeps until its deliveries on other threads have ended. The wait
    // gives up the mutex, which those deliveries need to sign off.
    void remove(const std::shared_ptr<NotificationObserver>& observer)
    {
        std::unique_lock lock(mutex);
        std::erase(observers, observer);
        // A post() that copied the list earlier still holds this observer; the flag makes its
        // begin() refuse the delivery.
        observer->removed = true;
        // Deliveries on the calling thread are further up its own stack and cannot end while it
        // waits here, so they are left out. With entries {self, other} it waits; with {self,
        // self}, a nested post, it goes on.
        const auto self = std::this_thread::get_id();
        deliveryEnded.wait(
            lock, [&] { return std::ranges::all_of(observer->deliveringThreads, [&](std::thread::id id) { return id == self; }); });
    }
};

} // namespace detail

namespace {

bool matches(const detail::NotificationObserver& observer, const Notification& notification)
{
    return (observer.name.isEmpty() || observer.name == notification.name) && (!observer.object || observer.object == notification.object);
}

// Marks one delivery to an observer as running on this thread for its scope, so that
// removal from another thread waits for it, also when the observer throws.
class DeliveryScope {
public:
    DeliveryScope(detail::NotificationCenterState& state, detail::NotificationObserver& observer)
        : m_state(state),
          m_observer(observer)
    {}
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

    // Registers the delivery unless the observer is gone; the caller holds the mutex.
    bool begin()
    {
        if (m_observer.removed)
            return false;
        // The flag test and this entry happen under one lock, so a removal either comes first and
        // prevents the delivery, or sees the entry and waits.
        m_observer.deliveringThreads.push_back(std::this_thread::get_id());
        m_begun = true;
        return true;
    }

    ~DeliveryScope()
    {
        if (!m_begun)
            return;
        {
            std::lock_guard lock(m_state.mutex);
            auto& threads = m_observer.deliveringThreads;
            // Takes out a single entry: when a handler posts to itself again, the outer delivery
            // stays registered. begin() added one, so the search finds it.
            threads.erase(std::find(threads.begin(), threads.end(), std::this_thread::get_id()));
        }
        m_state.deliveryEnded.notify_all();
    }

private:
    detail::NotificationCenterState& m_state;
    detail::NotificationObserver& m_observer;
    bool m_begun = false;
};

} // namespace

ObserverToken::ObserverToken(std::weak_ptr<detail::NotificationCenterState> center, std::shared_ptr<detail::NotificationObserver> observer)
    : m_center(std::move(center)),
      m_observer(std::move(observer))
{}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept
{
    if (this != &other) {
        // Ends the present registration first; overwriting the pointers alone would leave the old
        // observer listed with no token to remove it.
        reset();
        m_center = std::move(other.m_center);
        m_observer = std::move(other.m_observer);
    }
    return *this;
}

ObserverToken::~ObserverToken()
{
    reset();
}

void ObserverToken::reset()
{
    if (!m_observer)
        return;
    // The lock fails once the state is gone, and then there is nothing to remove. A running post()
    // keeps the state alive, so removal still works if the centre is destroyed during a delivery.
    if (const auto center = m_center.lock())
        center->remove(m_observer);
    m_observer.reset();
    m_center.reset();
}

bool ObserverToken::isActive() const
{
    return m_observer && !m_center.expired();
}

NotificationCenter::NotificationCenter()
    : m_state(std::make_shared<detail::NotificationCenterState>())
{}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observers may still be removed while the process ends.
    static NotificationCenter* const center = new NotificationCenter;
    return *center;
}

ObserverToken NotificationCenter::addObserver(const QString& name, const Object* object, Handler handler)
{
    auto observer = std::make_shared<detail::NotificationObserver>();
    observer->name = name;
    observer->object = object;
    observer->handler = std::move(handler);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->observers.push_back(observer);
    }
    return ObserverToken(m_state, std::move(observer));
}

void NotificationCenter::post(const Notification& notification)
{
    // Holds the state and the observers for the whole delivery, whatever the observers
    // remove or add meanwhile.
    const std::shared_ptr<detail::NotificationCenterState> state = m_state;
    std::vector<std::shared_ptr<detail::NotificationObserver>> observers;
    {
        std::lock_guard lock(state->mutex);
        observers = state->observers;
    }
    for (const auto& observer : observers) {
        if (!matches(*observer, notification))
            continue;
        // Declared outside the locked block, so its destructor, which locks the mutex itself, runs
        // after that lock is released, on the early continue too.
        DeliveryScope scope(*state, *observer);
        {
            std::lock_guard lock(state->mutex);
            if (!scope.begin())
                continue;
        }
        // Runs without the mutex, so the handler may post, add observers or destroy tokens.
        observer->handler(notification);
    }
}

void NotificationCenter::post(const QString& name, const Object* object, const Dictionary& userInfo)
{
    post(Notification{name, object, Value(), userInfo});
}

} // namespace velmor
