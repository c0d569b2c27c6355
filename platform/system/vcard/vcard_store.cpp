/*
 * Keeps a current snapshot of the contacts folders by running one cycle over and over. A watcher
 * signal reaches changed(), which waits for the burst to settle; reload() then has the pool thread
 * load and publish a snapshot, and readingDone() renews the watches back on the store's thread.
 * The flags of the cycle belong to that thread and need no lock, while the snapshot, its
 * generation and the handler are shared under m_mutex.
 */
#include "system/vcard/vcard_store.h"

#include "core/log_sink.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
#include <QThread>

#include <algorithm>

#include <utility>

namespace velmor {

VCardStore::VCardStore(QStringList folders, VCardLimits limits, FirstReading first)
    : m_folders(std::move(folders)),
      m_limits(limits),
      m_watcher(new QFileSystemWatcher(&m_context))
{
    // A single thread keeps readings from overlapping, so each one builds on the snapshot
    // published before it.
    m_pool.setMaxThreadCount(1);
    // Watch from the application's thread, whose event loop runs for the whole program,
    // also when the first user of the store is a search thread.
    if (QCoreApplication* application = QCoreApplication::instance(); application && m_context.thread() != application->thread())
        m_context.moveToThread(application->thread());
    // With m_context as receiver the signal is handled on its thread, the one that owns the
    // cycle's flags.
    QObject::connect(m_watcher, &QFileSystemWatcher::directoryChanged, &m_context, [this] { changed(); });
    QObject::connect(m_watcher, &QFileSystemWatcher::fileChanged, &m_context, [this] { changed(); });
    if (first == FirstReading::Now)
        startReading();
}

VCardStore::~VCardStore()
{
    // The reading task uses the store's members, so they may not go away before it ends.
    m_pool.waitForDone();
}

std::shared_ptr<const VCardSnapshot> VCardStore::snapshot() const
{
    std::unique_lock lock(m_mutex);
    // With FirstReading::AtFirstReload this blocks until another thread has called reload() and
    // the reading has ended.
    m_published.wait(lock, [this] { return m_snapshot != nullptr; });
    return m_snapshot;
}

std::shared_ptr<const VCardSnapshot> VCardStore::snapshotIfRead() const
{
    std::lock_guard lock(m_mutex);
    return m_snapshot;
}

void VCardStore::setPublishedHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_publishedHandler = std::move(handler);
}

QStringList VCardStore::watchedPaths() const
{
    return m_watcher->directories() + m_watcher->files();
}

std::uint64_t VCardStore::generation() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

void VCardStore::reload()
{
    if (m_reading) {
        m_changedWhileReading = true;
        return;
    }
    // This reading covers the pending burst too; its timer would only start a second one.
    m_settle.cancel();
    startReading();
}

void VCardStore::changed()
{
    if (m_reading) {
        m_changedWhileReading = true;
        return;
    }
    Scheduler& scheduler = m_scheduler ? *m_scheduler : Scheduler::main();
    const Date now = scheduler.now();
    if (!m_settle.isActive())
        m_burstStarted = now;
    const double waited = now.secondsSinceReferenceDate - m_burstStarted.secondsSinceReferenceDate;
    // A change at the burst's start waits 0.25 s, one 1.9 s into it only 0.1 s, and one past 2 s
    // no time at all.
    m_settle = scheduler.schedule(std::max(0.0, std::min(kSettleSeconds, kMaxSettleSeconds - waited)), [this] { reload(); });
}

void VCardStore::startReading()
{
    m_reading = true;
    // Cleared before the task starts, so any change reported from here on leads to another
    // reading.
    m_changedWhileReading = false;
    m_readingStarted = QDateTime::currentDateTimeUtc();
    m_pool.start([this] {
        // Null in the first reading. snapshot() would wait here for the very snapshot this task
        // has yet to publish.
        const std::shared_ptr<const VCardSnapshot> previous = snapshotIfRead();
        auto snapshot = std::make_shared<const VCardSnapshot>(VCardSnapshot::load(m_folders, m_limits, previous.get()));
        {
            // Loading is finished by now, so readers are held up only for the swap. Snapshot and
            // generation change under the same lock.
            std::lock_guard lock(m_mutex);
            m_snapshot = snapshot;
            ++m_generation;
        }
        m_published.notify_all();
        // The watcher belongs to the store's thread: the paths are updated there.
        QMetaObject::invokeMethod(
            &m_context, [this] { readingDone(); }, Qt::QueuedConnection);
    });
}

void VCardStore::readingDone()
{
    // Has to come before changed(), which would otherwise just set the flag again and start no
    // timer.
    m_reading = false;
    // A path watched only from now on may have changed after the reading saw it and
    // before the watch was set: one more reading catches that. The margin covers the
    // coarse clock that file times are taken from.
    const QDateTime changedSince = m_readingStarted.addSecs(-1);
    for (const QString& path : watch(*snapshot()))
        if (QFileInfo(path).lastModified() >= changedSince)
            m_changedWhileReading = true;
    if (std::exchange(m_changedWhileReading, false))
        changed();
    // Called on a copy with the lock released: a handler that calls snapshot() or
    // setPublishedHandler() would otherwise deadlock.
    std::function<void()> published;
    {
        std::lock_guard lock(m_mutex);
        published = m_publishedHandler;
    }
    if (published)
        published();
}

QStringList VCardStore::watch(const VCardSnapshot& snapshot)
{
    // Each watched folder costs an inotify watch, of which a user has a limited number.
    QStringList wanted = snapshot.watchedFolders.mid(0, m_limits.maxWatchedFolders);
    if (wanted.size() < snapshot.watchedFolders.size() && !std::exchange(m_watchCapLogged, true))
        logToSink(QStringLiteral("contacts: %1 folders, of which the first %2 are watched: changes in the others are "
                                 "seen at the next change in a watched one")
                      .arg(snapshot.watchedFolders.size())
                      .arg(m_limits.maxWatchedFolders));
    // All or none: with 2001 files no file is watched singly.
    if (snapshot.readFiles.size() <= kMaxWatchedFiles)
        wanted += snapshot.readFiles;
    const QSet<QString> wantedSet(wanted.cbegin(), wanted.cend());
    QStringList gone;
    for (const QStringList& watched : {m_watcher->directories(), m_watcher->files()})
        for (const QString& path : watched)
            if (!wantedSet.contains(path))
                gone.append(path);
    if (!gone.isEmpty())
        m_watcher->removePaths(gone);
    QSet<QString> current;
    // Asked again after the removal. The watcher also drops files that were deleted or replaced by
    // a rename, so such a path is missing here and gets watched anew.
    for (const QStringList& watched : {m_watcher->directories(), m_watcher->files()})
        for (const QString& path : watched)
            current.insert(path);
    QStringList added;
    for (const QString& path : std::as_const(wanted))
        if (!current.contains(path))
            added.append(path);
    if (!added.isEmpty())
        m_watcher->addPaths(added);
    return added;
}

} // namespace velmor
