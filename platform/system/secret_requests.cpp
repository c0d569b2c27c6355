#include "system/secret_requests.h"

#include "core/main_thread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace velmor {

namespace {

// How long quitting waits for a cancelled call to return before leaving its thread behind.
constexpr std::chrono::seconds kStopBound{2};

} // namespace

struct SecretRequests::State {
    explicit State(std::shared_ptr<SecretStore> secrets)
        : store(std::move(secrets))
    {}

    struct Answer {
        std::function<void()> run;
        bool runsAtQuit = false; // a store or removal: the store keeps its outcome after we quit
    };
    // A job makes its call on the worker and returns what runs on the main thread.
    using Job = std::function<Answer(SecretStore&)>;

    const std::shared_ptr<SecretStore> store;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    std::deque<Answer> answered; // calls made whose answers have not run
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
            Answer answer = job(*self->store);
            lock.lock();
            // Kept where quitting finds it: the main thread may be past its last event.
            self->answered.push_back(std::move(answer));
            if (self->stopping)
                break;
            lock.unlock();
            performOnMainThread([self] { self->runAnswered(); }, false);
            lock.lock();
        }
        self->finished = true;
        self->changed.notify_all();
    }

    void runAnswered()
    {
        for (;;) {
            Answer next;
            {
                const std::lock_guard lock(mutex);
                if (stopping || answered.empty())
                    return;
                next = std::move(answered.front());
                answered.pop_front();
            }
            --pending;
            next.run();
        }
    }

    void enqueue(Job job)
    {
        ++pending;
        const std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
        changed.notify_all();
    }

    // The answers of the calls made by the time the worker has let go.
    std::deque<Answer> stop()
    {
        std::unique_lock lock(mutex);
        if (stopping)
            return {};
        stopping = true;
        jobs.clear();
        changed.notify_all();
        lock.unlock();
        store->cancel();
        lock.lock();
        // The thread holds the state: when the store does not let go in time, it ends on its own.
        changed.wait_for(lock, kStopBound, [this] { return finished; });
        pending = 0;
        return std::exchange(answered, {});
    }
};

SecretRequests::SecretRequests(std::shared_ptr<SecretStore> store)
    : m_state(std::make_shared<State>(std::move(store)))
{
    std::thread([state = m_state] { State::run(state); }).detach();
}

SecretRequests::~SecretRequests()
{
    m_state->stop();
}

void SecretRequests::abandon()
{
    for (const State::Answer& answer : m_state->stop()) {
        if (answer.runsAtQuit)
            answer.run();
    }
}

void SecretRequests::lookup(const SecretAttributes& attributes, LookupAnswer answer)
{
    m_state->enqueue([attributes, answer = std::move(answer)](SecretStore& store) -> State::Answer {
        SecretStoreError error;
        std::optional<QString> secret = store.lookup(attributes, &error);
        return {[answer, secret = std::move(secret), error] { answer(secret, error); }, false};
    });
}

void SecretRequests::store(const SecretAttributes& attributes, const QString& secret, Answer answer)
{
    m_state->enqueue([attributes, secret, answer = std::move(answer)](SecretStore& store) -> State::Answer {
        SecretStoreError error;
        const bool done = store.store(attributes, secret, &error);
        return {[answer, done, error] { answer(done, error); }, true};
    });
}

void SecretRequests::remove(const SecretAttributes& attributes, Answer answer)
{
    m_state->enqueue([attributes, answer = std::move(answer)](SecretStore& store) -> State::Answer {
        SecretStoreError error;
        const bool done = store.remove(attributes, &error);
        return {[answer, done, error] { answer(done, error); }, true};
    });
}

int SecretRequests::pendingCount() const
{
    return m_state->pending;
}

} // namespace velmor
