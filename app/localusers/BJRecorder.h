#pragma once

// A diagnostic log of Local Users states. Every dictionary handed to it joins a history
// that a thread of its own rewrites whole, at most once per write interval, as an XML
// property list {"states": [...]} in the file "<prefix>  #<pid>  <date>.xml.plist".
// Making a recorder prunes its folder: the oldest entries go while the oldest is older
// than 7 days or the folder holds more than 5,000,000 bytes.
//
// Threading: addUserInfo() from any thread. The history and the file belong to the
// recorder's thread. Destroying the recorder ends the thread after one last write of
// what was queued (nothing is written for a recorder that was never handed anything).

#include "core/object.h"
#include "core/scheduler.h"
#include "core/value.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class BJRecorder : public velmor::Object {
public:
    static constexpr std::chrono::milliseconds kWriteInterval{3000};
    static constexpr double kMaxLogAgeSeconds = 604800.0;
    static constexpr qint64 kMaxLogFolderBytes = 5'000'000;

    BJRecorder() = default;
    ~BJRecorder() override;

    virtual bool initWithBonjourLogFolder(const QString& folder, const QString& logfilePrefix);
    // The same with the clock that names the file and ages the folder's entries, and the
    // pause between writes.
    bool initWithBonjourLogFolder(const QString& folder, const QString& logfilePrefix, const velmor::Clock& clock,
                                  std::chrono::milliseconds writeInterval);

    // Queues a copy of the dictionary; an empty one is ignored.
    void addUserInfo(const velmor::Dictionary& info);

    QString pathOfBonjourLogfile() const;
    void setPathOfBonjourLogfile(const QString& path);

    // The "Bonjour" folder below the application's log folder, created when missing.
    static QString bonjourLogFolder();
    // Pruning, as above, against the clock's now.
    static void cleanLogDir(const QString& folder, const velmor::Clock& clock);

private:
    void recordLoop();

    QString m_pathOfBonjourLogfile;
    mutable std::mutex m_lock;
    std::condition_variable m_condition;
    velmor::Array m_infos;
    bool m_isEof = false;
    std::chrono::milliseconds m_writeInterval = kWriteInterval;
    std::thread m_thread;
};
