#include "system/secret_requests.h"

#include "core/main_thread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace velmor {

namespace {

// How long quitting waits for a cancelled call to return before leaving its thread behind.
constexpr std::chrono::seconds kStopBound{2};

} // namespace

struct SecretRequests::State {
    explicit State(std::shared_ptr<SecretStore> secrets)
        : store(std::move(secrets))
    {}

    // A job makes its call on the worker and returns what runs on the main thread.
    using Job = std::function<std::function<void()>(SecretStore&)>;

    const std::shared_ptr<SecretStore> store;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    bool stopping = false;
    bool finished = false;
    int pending = 0; // main thread only

    static void run(const std::shared_ptr<State>& self)
    {
        std::unique_lock lock(self->mutex);
        for (;;) {
            self->changed.wait(lock, [&self] { return !self->jobs.empty() || self->stopping; });
            if (self->stopping)
                break;
            const Job job = std::move(self->jobs.front());
            self->jobs.pop_front();
            lock.unlock();
            std::function<void()> answer = job(*self->store);
            // Answers that the main thread no longer takes (it quits) are dropped.
            performOnMainThread(
                [self, answer = std::move(answer)] {
                    {
                        const std::lock_guard stopLock(self->mutex);
                        if (self->stopping)
                            return;
                    }
                    --self->pending;
                    answer();
                },
                false);
            lock.lock();
        }
        self->finished = true;
        self->changed.notify_all();
    }

    void enqueue(Job job)
    {
        ++pending;
        const std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
        changed.notify_all();
    }
};

SecretRequests::SecretRequests(std::shared_ptr<SecretStore> store)
    : m_state(std::make_shared<State>(std::move(store)))
{
    std::thread([state = m_state] { State::run(state); }).detach();
}

SecretRequests::~SecretRequests()
{
    std::unique_lock lock(m_state->mutex);
    m_state->stopping = true;
    m_state->jobs.clear();
    m_state->changed.notify_all();
    lock.unlock();
    m_state->store->cancel();
    lock.lock();
    // The thread holds the state: when the store does not let go in time, it ends on its own.
    m_state->changed.wait_for(lock, kStopBound, [this] { return m_state->finished; });
}

void SecretRequests::lookup(const SecretAttributes& attributes, LookupAnswer answer)
{
    m_state->enqueue([attributes, answer = std::move(answer)](SecretStore& store) -> std::function<void()> {
        SecretStoreError error;
        std::optional<QString> secret = store.lookup(attributes, &error);
        return [answer, secret = std::move(secret), error] { answer(secret, error); };
    });
}

void SecretRequests::store(const SecretAttributes& attributes, const QString& secret, Answer answer)
{
    m_state->enqueue([attributes, secret, answer = std::move(answer)](SecretStore& store) -> std::function<void()> {
        SecretStoreError error;
        const bool done = store.store(attributes, secret, &error);
        return [answer, done, error] { answer(done, error); };
    });
}

void SecretRequests::remove(const SecretAttributes& attributes, Answer answer)
{
    m_state->enqueue([attributes, answer = std::move(answer)](SecretStore& store) -> std::function<void()> {
        SecretStoreError error;
        const bool done = store.remove(attributes, &error);
        return [answer, done, error] { answer(done, error); };
    });
}

int SecretRequests::pendingCount() const
{
    return m_state->pending;
}

} // namespace velmor
