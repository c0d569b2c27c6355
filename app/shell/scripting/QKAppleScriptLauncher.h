#pragma once

// The launcher of the call scripts: it queues the handler calls and runs them one after
// another, in the order they were asked for, on its worker thread (CallScriptWorker), each
// in a fresh script engine (system/script_engine.h). The main thread goes on meanwhile.
//
// "ProcessAppleScriptQueueNotification" (no object) makes it look at its queue; it posts
// it after each entry has run, so the queue is worked off to its end: an entry whose
// script cannot be loaded, is refused, or fails is logged and the next one runs. A script
// file is read only when nobody but root or the user can have written it or the folders
// on its way. A run is stopped at its time limit and at its memory bound, and the URLs it
// opens past its allowance are dropped (one log line for the run).
//
// The queue of waiting handler calls is bounded by count and by bytes: a call asked for
// while it is full is dropped, with one log line until the queue has room again.
//
// Made and used on the main thread, which must run an event loop for the queue to move.

#include "shell/scripting/CallScriptLauncher.h"
#include "shell/scripting/CallScriptWorker.h"

#include "system/script_engine.h"

#include "core/notification_center.h"
#include "core/object.h"

#include <QList>

#include <memory>

inline const QString kProcessAppleScriptQueueNotification = QStringLiteral("ProcessAppleScriptQueueNotification");

class QKAppleScriptLauncher final : public velmor::Object, public CallScriptLauncher {
public:
    static constexpr qsizetype kMaxQueuedCalls = 32;
    static constexpr qsizetype kMaxQueuedBytes = qsizetype{1} << 20; // paths, handlers, arguments

    // The launcher of the program (the desktop as the scripts' host), made on first use.
    static std::shared_ptr<QKAppleScriptLauncher> sharedLauncher();

    // `host` serves run() and openUrl() of the scripts, called on the worker thread.
    explicit QKAppleScriptLauncher(std::shared_ptr<velmor::ScriptHost> host, const velmor::ScriptLimits& limits = velmor::ScriptLimits());
    ~QKAppleScriptLauncher() override;

    void callScriptWithURL(const QString& path, const QString& handler, const QStringList& arguments) override;
    void processAppleScriptQueue(const velmor::Notification& notification);

    bool scriptIsRunning() const { return m_scriptIsRunning; }
    qsizetype queuedCount() const { return m_scriptQueue.size(); }

private:
    struct Entry {
        QString path;
        QString handler;
        QStringList arguments;
    };

    void entryHasRun(const Entry& entry, const CallScriptWorker::Outcome& outcome);
    static qsizetype bytesOf(const Entry& entry);

    QList<Entry> m_scriptQueue;
    qsizetype m_queuedBytes = 0;
    bool m_droppingCalls = false; // calls were dropped since the queue last took one
    bool m_scriptIsRunning = false;
    CallScriptWorker m_worker;        // before the observer: gone first, its outcomes with it
    velmor::ObserverToken m_observer; // last: removed before anything it reaches
};
