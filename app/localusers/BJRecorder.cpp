/*
 * Collects states from its callers in a queue and lets one thread turn them into a growing log
 * file. addUserInfo() appends to m_infos under m_lock; recordLoop() moves the queue into a history
 * local to the thread and writes the file with the lock released, so callers do not wait for the
 * disk. The thread starts in initWithBonjourLogFolder() and ends when the destructor sets m_isEof
 * and joins it.
 */
#include "localusers/BJRecorder.h"

#include "core/folder_creation.h"
#include "core/property_list.h"
#include "foundation/QKLog.h"
#include "foundation/process_info.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

BJRecorder::~BJRecorder()
{
    {
        // The mark is set under the lock, so the thread cannot miss it between testing its
        // condition and going to sleep.
        std::lock_guard lock(m_lock);
        m_isEof = true;
    }
    m_condition.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool BJRecorder::initWithBonjourLogFolder(const QString& folder, const QString& logfilePrefix)
{
    return initWithBonjourLogFolder(folder, logfilePrefix, velmor::Clock::system(), kWriteInterval);
}

bool BJRecorder::initWithBonjourLogFolder(const QString& folder, const QString& logfilePrefix, const velmor::Clock& clock,
                                          std::chrono::milliseconds writeInterval)
{
    // A running thread means the recorder is already set up; a second call changes nothing.
    if (m_thread.joinable())
        return false;
    cleanLogDir(folder, clock);
    const QString date = velmor::Value(clock.now()).description().replace(u':', u'.');
    m_pathOfBonjourLogfile = folder + u'/' + logfilePrefix + u"  #"_s + QString::number(::getpid()) + u"  "_s + date + u".xml.plist"_s;
    m_writeInterval = writeInterval;
    // The path and the interval are set before the thread starts, so it sees both without a lock
    // here.
    m_thread = std::thread([this] { recordLoop(); });
    return true;
}

void BJRecorder::addUserInfo(const velmor::Dictionary& info)
{
    if (info.isEmpty())
        return;
    {
        std::lock_guard lock(m_lock);
        m_infos.append(velmor::Value(info));
    }
    m_condition.notify_all();
}

QString BJRecorder::pathOfBonjourLogfile() const
{
    std::lock_guard lock(m_lock);
    return m_pathOfBonjourLogfile;
}

void BJRecorder::setPathOfBonjourLogfile(const QString& path)
{
    std::lock_guard lock(m_lock);
    m_pathOfBonjourLogfile = path;
}

void BJRecorder::recordLoop()
{
    velmor::Array history;
    for (;;) {
        bool eof = false;
        QString path;
        {
            std::unique_lock lock(m_lock);
            m_condition.wait(lock, [this] { return !m_infos.isEmpty() || m_isEof; });
            history.append(m_infos);
            m_infos.clear();
            eof = m_isEof;
            // Copied for each round, so a path set meanwhile applies from the next write, which
            // puts the whole history there.
            path = m_pathOfBonjourLogfile;
        }
        if (!history.isEmpty()) {
            QString error;
            const velmor::Value root(velmor::Dictionary{{u"states"_s, velmor::Value(history)}});
            if (!velmor::PropertyList::writeFile(path, root, velmor::PropertyListFormat::Xml, QFile::ReadOwner | QFile::WriteOwner,
                                                 &error) &&
                !error.isEmpty())
                QKLog::logSelf(this, "recordLoop").logAlways(true).log(error);
        }
        if (eof)
            return;
        // The pause between writes; the end mark cuts it short for the last write.
        std::unique_lock lock(m_lock);
        // New entries do not end this pause, they gather. With 3000 ms, an entry at 0 s is written
        // at once, and those at 1 s and 2 s go out together at about 3 s.
        m_condition.wait_for(lock, m_writeInterval, [this] { return m_isEof; });
    }
}

QString BJRecorder::bonjourLogFolder()
{
    const QString folder = QKFoundation::pathOfLibraryLogSubfolder() + u"/Bonjour"_s;
    if (!QFileInfo::exists(folder))
        velmor::createFolderChain(folder, velmor::kPrivateFolderMode);
    return folder;
}

// Each pass adds up the sizes, finds the oldest entry and removes at most that one. Recent files
// of 3, 2 and 1 million bytes, oldest first, total 6,000,000: the first goes, and the remaining
// 3,000,000 end the loop.
void BJRecorder::cleanLogDir(const QString& folder, const velmor::Clock& clock)
{
    const double nowUnix = clock.now().unixTime();
    const double cutoff = nowUnix - kMaxLogAgeSeconds;
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    while (!entries.isEmpty()) {
        qint64 total = 0;
        // Starting from now means that entries dated now or later are not chosen; if only such
        // entries remain, pruning stops whatever their size.
        double bound = nowUnix;
        qsizetype chosen = -1;
        bool chosenUndated = false;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QFileInfo info(folder + u'/' + entries.at(i)); // follows a symbolic link
            // A symbolic link whose target is missing has no usable date and is chosen at once,
            // whatever the total.
            if (!info.exists()) {
                chosen = i;
                chosenUndated = true;
                break;
            }
            total += info.size();
            const double modified = static_cast<double>(info.lastModified().toMSecsSinceEpoch()) / 1000.0;
            if (modified < bound) {
                bound = modified;
                chosen = i;
            }
        }
        if (chosen < 0 || (!chosenUndated && bound >= cutoff && total <= kMaxLogFolderBytes))
            return;
        const QString path = folder + u'/' + entries.at(chosen);
        QKLog::logClass(typeid(BJRecorder), "cleanLogDir").logAlways(true).logWithFormat(u"Removing log file %@"_s, path);
        const QFileInfo target(path);
        // A link to a folder is removed as a link, leaving its target alone; a real folder goes
        // with its contents.
        const bool removed = target.isDir() && !target.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
        if (!removed)
            QKLog::logClass(typeid(BJRecorder), "cleanLogDir").logAlways(true).logWithFormat(u"Could not remove log file \"%@\""_s, path);
        // Dropped from the list even when removal failed, so that the loop ends.
        entries.removeAt(chosen);
    }
}
