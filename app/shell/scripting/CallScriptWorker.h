#pragma once

// The thread that runs the call scripts, so the main thread never waits for one.
//
// Runs are done one at a time in the order they are handed over: each reads its script
// file (only a trusted one, core/trusted_file.h) and runs one handler in a fresh engine
// within the limits (system/script_engine.h). The outcome is handed back through the event
// loop of the thread that made the worker, which must have one.
//
// The worker owns its thread. Destroying it cancels the running script, drops the runs
// still waiting and outcomes not yet delivered, and waits for the thread to end; the host
// is called on the worker's thread and must allow that.

#include "system/script_engine.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

class CallScriptWorker {
public:
    struct Job {
        QString path;
        QString handler;
        QStringList arguments;
    };
    struct Outcome {
        bool loaded = false; // false: the file was not read, `loadError` says why
        QString loadError;
        velmor::ScriptRun run; // when loaded
    };
    using Done = std::function<void(const Outcome&)>;

    CallScriptWorker(std::shared_ptr<velmor::ScriptHost> host, const velmor::ScriptLimits& limits);
    CallScriptWorker(const CallScriptWorker&) = delete;
    CallScriptWorker& operator=(const CallScriptWorker&) = delete;
    ~CallScriptWorker();

    // Queues `job`; `done` is called with its outcome on the thread that made the worker.
    void start(Job job, Done done);

private:
    struct Pending {
        Job job;
        Done done;
    };

    void work();
    Outcome runJob(const Job& job);

    std::shared_ptr<velmor::ScriptHost> m_host;
    velmor::ScriptLimits m_limits;
    std::unique_ptr<QObject> m_receiver; // lives on the making thread; outcomes are queued to it
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Pending> m_pending;
    bool m_stopping = false;
    std::atomic<bool> m_cancel{false};
    std::thread m_thread; // last: started once the members it uses exist
};
