/*
 * Jobs pass from start() to work() through a deque under one mutex; the worker thread takes a job
 * out under the lock and runs it with the lock released, so start() need not wait for a running
 * script. The outcome goes back as a queued call on m_receiver. Ending takes two flags: m_stopping
 * ends the loop, m_cancel reaches into a run.
 */
#include "shell/scripting/CallScriptWorker.h"

#include "core/exception.h"
#include "core/trusted_file.h"

#include <QMetaObject>
#include <QObject>

CallScriptWorker::CallScriptWorker(std::shared_ptr<velmor::ScriptHost> host, const velmor::ScriptLimits& limits)
    : m_host(std::move(host)),
      m_limits(limits),
      m_receiver(std::make_unique<QObject>()),
      m_thread([this] { work(); })
{}

CallScriptWorker::~CallScriptWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_pending.clear();
    }
    // The loop looks at m_stopping only between jobs; a script in progress sees this flag through
    // the pointer that runJob() passes, and join() has to wait for that run.
    m_cancel = true;
    m_wake.notify_all();
    m_thread.join();
    // Outcomes still queued to the receiver go with it.
}

void CallScriptWorker::start(Job job, Done done)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back({std::move(job), std::move(done)});
    }
    m_wake.notify_all();
}

void CallScriptWorker::work()
{
    for (;;) {
        Pending next;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
            if (m_stopping)
                return;
            next = std::move(m_pending.front());
            m_pending.pop_front();
        }
        Outcome outcome;
        // A fault in the host's code must not end the thread, or every later call would wait.
        if (!velmor::catchAtBoundary([&] { outcome = runJob(next.job); })) {
            // Marked as loaded so that the caller reads the status in `run` and not `loadError`,
            // which is empty here.
            outcome.loaded = true;
            outcome.run = {velmor::ScriptRun::Status::Failed, QStringLiteral("the program's side of the call failed")};
        }
        QMetaObject::invokeMethod(
            m_receiver.get(), [done = std::move(next.done), outcome] { done(outcome); }, Qt::QueuedConnection);
    }
}

CallScriptWorker::Outcome CallScriptWorker::runJob(const Job& job)
{
    Outcome outcome;
    const velmor::TrustedFileRead file = velmor::readTrustedFile(job.path);
    if (file.status != velmor::TrustedFileRead::Status::Read) {
        outcome.loadError = file.reason;
        return outcome;
    }
    outcome.loaded = true;
    outcome.run =
        velmor::runScriptFunction(QString::fromUtf8(file.contents), job.path, job.handler, job.arguments, *m_host, m_limits, &m_cancel);
    return outcome;
}
