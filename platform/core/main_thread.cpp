#include "core/main_thread.h"

#include "core/exception.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velmor {

namespace {

struct QueuedCall {
    enum class State { Pending, Running, Done, Dropped };

    std::function<void()> fn;
    State state = State::Pending; // guarded by the bridge's mutex
};

// The hand-over to the main thread. Calls are posted to their context object, or to the
// application object without one, so that Qt discards a call whose context is destroyed;
// every queued call is also listed here so that the end of the main loop and the
// destruction of the application can drop them and wake their waiters.
class MainThreadBridge {
public:
    static MainThreadBridge& instance()
    {
        // Never destroyed: worker threads may still call while the process ends.
        static MainThreadBridge* const bridge = new MainThreadBridge;
        return *bridge;
    }

    // Queues `fn` for `context`, or for the application without one.
    bool perform(QObject* context, std::function<void()> fn, bool wait);
    void run(const std::shared_ptr<QueuedCall>& call);
    void drop(const std::shared_ptr<QueuedCall>& call);
    // Watches the new application's end from its construction on, so that a worker's first
    // hand-over, even one made while the loop ends, learns of it.
    void applicationCreated();

private:
    void hook(QCoreApplication* app);
    void loopEnded(QCoreApplication* app);
    void applicationDestroyed();
    void dropAllQueued(std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;
    std::condition_variable m_callEnded;
    std::vector<std::shared_ptr<QueuedCall>> m_queued;
    QCoreApplication* m_hookedApp = nullptr; // the application whose end we watch
    QCoreApplication* m_dyingApp = nullptr;  // being destroyed: refuse it
    bool m_loopEnded = false;                // exec() returned; cleared when events flow again
};

// The posted event's function. Destroyed without having run when Qt discards the event
// (its receiver, the context or the application, is destroyed): the call is then dropped.
class Delivery {
public:
    explicit Delivery(std::shared_ptr<QueuedCall> call)
        : m_call(std::move(call))
    {}
    Delivery(Delivery&&) noexcept = default;
    Delivery& operator=(Delivery&&) = delete;
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
    ~Delivery()
    {
        if (m_call)
            MainThreadBridge::instance().drop(m_call);
    }

    void operator()()
    {
        const std::shared_ptr<QueuedCall> call = std::move(m_call);
        m_call.reset();
        MainThreadBridge::instance().run(call);
    }

private:
    std::shared_ptr<QueuedCall> m_call;
};

bool MainThreadBridge::perform(QObject* context, std::function<void()> fn, bool wait)
{
    auto call = std::make_shared<QueuedCall>();
    call->fn = std::move(fn);

    std::unique_lock lock(m_mutex);
    QCoreApplication* const app = QCoreApplication::instance();
    if (!app) {
        m_dyingApp = nullptr;
        return false;
    }
    if (app == m_dyingApp)
        return false;
    hook(app);
    if (m_loopEnded)
        return false;
    if (context && context->thread() != app->thread())
        return false;
    m_queued.push_back(call);
    // Posted under the lock: the application cannot start its destruction meanwhile, as
    // its post routine takes the lock first.
    QMetaObject::invokeMethod(context ? context : app, Delivery(call), Qt::QueuedConnection);
    if (!wait)
        return true;
    m_callEnded.wait(lock, [&] { return call->state == QueuedCall::State::Done || call->state == QueuedCall::State::Dropped; });
    return call->state == QueuedCall::State::Done;
}

void MainThreadBridge::run(const std::shared_ptr<QueuedCall>& call)
{
    std::function<void()> fn;
    {
        std::lock_guard lock(m_mutex);
        // The main thread handles events again: a loop runs.
        m_loopEnded = false;
        if (call->state != QueuedCall::State::Pending)
            return;
        call->state = QueuedCall::State::Running;
        std::erase(m_queued, call);
        fn = std::move(call->fn);
    }
    catchAtBoundary(fn);
    fn = nullptr; // what the call holds is released on the main thread, before its waiter goes on
    {
        std::lock_guard lock(m_mutex);
        call->state = QueuedCall::State::Done;
    }
    m_callEnded.notify_all();
}

void MainThreadBridge::drop(const std::shared_ptr<QueuedCall>& call)
{
    std::function<void()> fn;
    {
        std::lock_guard lock(m_mutex);
        if (call->state != QueuedCall::State::Pending)
            return;
        call->state = QueuedCall::State::Dropped;
        std::erase(m_queued, call);
        fn = std::move(call->fn);
    }
    m_callEnded.notify_all();
}

void MainThreadBridge::dropAllQueued(std::unique_lock<std::mutex>& lock)
{
    std::vector<std::function<void()>> released;
    for (const auto& call : m_queued) {
        call->state = QueuedCall::State::Dropped;
        released.push_back(std::move(call->fn));
    }
    m_queued.clear();
    lock.unlock();
    m_callEnded.notify_all();
    released.clear(); // outside the lock: captured objects may do anything when destroyed
    lock.lock();
}

void MainThreadBridge::applicationCreated()
{
    const std::lock_guard lock(m_mutex);
    if (QCoreApplication* const app = QCoreApplication::instance())
        hook(app);
}

// Watches the application's end once per application object. Called with the lock held.
void MainThreadBridge::hook(QCoreApplication* app)
{
    if (m_hookedApp == app)
        return;
    m_hookedApp = app;
    m_loopEnded = false;
    QObject::connect(
        app, &QCoreApplication::aboutToQuit, app, [this, app] { loopEnded(app); }, Qt::DirectConnection);
    QObject::connect(app, &QObject::destroyed, [this] { applicationDestroyed(); });
    // Post routines run at the start of the application's destructor, while it is still
    // the instance and before its pending events are discarded.
    qAddPostRoutine([] {
        MainThreadBridge& bridge = instance();
        std::unique_lock lock(bridge.m_mutex);
        bridge.m_dyingApp = bridge.m_hookedApp;
        bridge.m_hookedApp = nullptr;
        bridge.dropAllQueued(lock);
    });
}

void MainThreadBridge::loopEnded(QCoreApplication* app)
{
    std::unique_lock lock(m_mutex);
    m_loopEnded = true;
    dropAllQueued(lock);
    // Cleared again as soon as the main thread handles events (another loop runs).
    QMetaObject::invokeMethod(
        app,
        [this] {
            std::lock_guard relock(m_mutex);
            m_loopEnded = false;
        },
        Qt::QueuedConnection);
}

void MainThreadBridge::applicationDestroyed()
{
    std::unique_lock lock(m_mutex);
    // The instance pointer is null from here on; a new application may take the address.
    m_dyingApp = nullptr;
    m_hookedApp = nullptr;
    m_loopEnded = false;
    dropAllQueued(lock);
}

// The first thread that asked while no application object existed.
std::thread::id firstAskingThread()
{
    static const std::thread::id first = std::this_thread::get_id();
    return first;
}

void hookNewApplication()
{
    MainThreadBridge::instance().applicationCreated();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(hookNewApplication)

bool isMainThread()
{
    if (const QCoreApplication* app = QCoreApplication::instance())
        return app->thread() == QThread::currentThread();
    return firstAskingThread() == std::this_thread::get_id();
}

bool performOnMainThread(std::function<void()> fn, bool wait)
{
    if (!fn)
        fn = [] {};
    if (isMainThread()) {
        fn();
        return true;
    }
    return MainThreadBridge::instance().perform(nullptr, std::move(fn), wait);
}

bool performOnMainThread(QObject* context, std::function<void()> fn, bool wait)
{
    if (!context)
        return false;
    if (!fn)
        fn = [] {};
    if (isMainThread()) {
        if (context->thread() != QThread::currentThread())
            return false;
        fn();
        return true;
    }
    return MainThreadBridge::instance().perform(context, std::move(fn), wait);
}

} // namespace velmor
