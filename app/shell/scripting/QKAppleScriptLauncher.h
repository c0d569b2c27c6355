#pragma once

// The launcher of the call scripts: it queues the handler calls and runs them one after
// another on the main thread, each in a fresh script engine (system/script_engine.h).
//
// "ProcessAppleScriptQueueNotification" (no object) makes it look at its queue; it posts
// it after each entry, so the queue is worked off to its end: an entry whose script
// cannot be loaded, is refused, or fails is logged and the next one runs. A script file
// is read only when it and its folder are owned by root or the user and not writable by
// others. A run is stopped at the time limit.

#include "shell/scripting/CallScriptLauncher.h"

#include "system/script_engine.h"

#include "core/notification_center.h"
#include "core/object.h"

#include <QList>

#include <chrono>
#include <memory>

inline const QString kProcessAppleScriptQueueNotification = QStringLiteral("ProcessAppleScriptQueueNotification");

class QKAppleScriptLauncher final : public velmor::Object, public CallScriptLauncher {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{10000};

    // The launcher of the program (the desktop as the scripts' host), made on first use.
    static std::shared_ptr<QKAppleScriptLauncher> sharedLauncher();

    // `host` serves run() and openUrl() of the scripts; it must outlive the launcher.
    explicit QKAppleScriptLauncher(std::shared_ptr<velmor::ScriptHost> host,
                                   std::chrono::milliseconds timeLimit = kDefaultTimeLimit);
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

    void runEntry(const Entry& entry);

    std::shared_ptr<velmor::ScriptHost> m_host;
    std::chrono::milliseconds m_timeLimit;
    QList<Entry> m_scriptQueue;
    bool m_scriptIsRunning = false;
    velmor::ObserverToken m_observer; // last: removed before anything it reaches
};
