#pragma once

// The desktop contacts store: the vCard files of a list of folders, read-only.
//
// The store reads its folders on a thread of its own and publishes what it read as an
// immutable VCardSnapshot. It watches the folders (up to VCardLimits::maxWatchedFolders,
// the contacts folders first, and up to a limit the files) and reads them again after a
// change, reading again only the files that changed; the new snapshot replaces the old
// one in one step, so a reader holding a snapshot keeps a whole, consistent store for as
// long as it holds it. Changes that arrive during a reading are gathered into one more
// reading after it.
//
// Ownership: the caller owns the store. The store owns its snapshots until the last reader
// lets go of one, its watcher and its reading thread; destroying the store waits for a
// reading under way. The watcher reports on the event loop of the application's thread
// (of the thread that made the store while there is no application object); without a
// running event loop there, changes are not seen.

#include "system/vcard/export.h"
#include "system/vcard/vcard_snapshot.h"

#include "core/scheduler.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QFileSystemWatcher;

namespace velmor {

class VELMOR_VCARD_EXPORT VCardStore {
public:
    // Up to this many files are watched one by one; beyond it only the folders are, which
    // still shows every card written the usual way (a new file renamed into place).
    static constexpr int kMaxWatchedFiles = 2000;

    enum class FirstReading { Now, AtFirstReload };

    // Starts reading `folders` at once, or at the first reload().
    explicit VCardStore(QStringList folders, VCardLimits limits = {}, FirstReading first = FirstReading::Now);
    ~VCardStore();
    VCardStore(const VCardStore&) = delete;
    VCardStore& operator=(const VCardStore&) = delete;

    const QStringList& folders() const { return m_folders; }

    // The newest snapshot; waits for the first reading. Safe from any thread, but meant for
    // threads that may wait: the first reading of a large store takes seconds.
    std::shared_ptr<const VCardSnapshot> snapshot() const;
    // The newest snapshot, or null before the first reading ends; never waits.
    std::shared_ptr<const VCardSnapshot> snapshotIfRead() const;
    // Called on the watcher's thread after each snapshot is published (the first one too).
    // Replaces the handler set before; an empty function removes it. Any thread.
    void setPublishedHandler(std::function<void()> handler);
    // Counts the snapshots published: 1 after the first reading. Safe from any thread.
    std::uint64_t generation() const;

    // A burst of changes (a sync tool writes a card to a new file, renames it into place
    // and sets its times; a sync writes many cards) is read once: the reading starts when
    // no change came for kSettleSeconds, and at the latest kMaxSettleSeconds after the
    // burst's first change. Changes during a reading are read after it the same way.
    static constexpr double kSettleSeconds = 0.25;
    static constexpr double kMaxSettleSeconds = 2.0;
    // The scheduler that times the settling (by default the main thread's). On the
    // watcher's thread, before any change.
    void setScheduler(Scheduler& scheduler) { m_scheduler = &scheduler; }

    // Reads the folders again now, as a change does once settled. On the watcher's thread.
    void reload();
    // The folders and files watched now. On the watcher's thread.
    QStringList watchedPaths() const;

private:
    // A watched path changed: the reading waits for the burst to settle.
    void changed();
    void startReading();
    void readingDone();
    // Watches what the snapshot read and nothing else; the paths newly watched.
    QStringList watch(const VCardSnapshot& snapshot);

    const QStringList m_folders;
    const VCardLimits m_limits;
    QObject m_context;                       // receives the reading's end on the store's thread
    QFileSystemWatcher* m_watcher = nullptr; // a child of m_context
    QThreadPool m_pool;
    bool m_reading = false; // store's thread only
    bool m_changedWhileReading = false;
    bool m_watchCapLogged = false;
    QDateTime m_readingStarted;
    Scheduler* m_scheduler = nullptr;
    TimerHandle m_settle; // the reading of the settled burst
    Date m_burstStarted;  // the first change of the burst that m_settle waits for

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_published;
    std::shared_ptr<const VCardSnapshot> m_snapshot;
    std::uint64_t m_generation = 0;
    std::function<void()> m_publishedHandler;
};

} // namespace velmor
