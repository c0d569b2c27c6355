#include "foundation/QKLogFile.h"

#include "foundation/QKLog.h"
#include "foundation/file_manager_extensions.h"
#include "foundation/process_info.h"
#include "foundation/system_log.h"

#include "core/format.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Process-wide state: the file standard error writes to, and the standard error the
// process had before the first re-opening.
struct LogFileState {
    std::mutex mutex;
    QString currentPath;     // null while standard error has not been re-opened
    dev_t currentDevice = 0; // identity of the current file, so no clean-up removes it
    ino_t currentInode = 0;
    int savedStandardError = -1;
};

LogFileState& state()
{
    static LogFileState s;
    return s;
}

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

bool entryExists(const QString& path)
{
    struct stat st {};
    return ::lstat(nativePath(path).constData(), &st) == 0;
}

// True when `path` is a folder we may write in, or can be created: the nearest entry
// that exists on the way up must be a folder we may write in.
bool canHoldFolder(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    QString probe = QDir::cleanPath(path);
    for (;;) {
        struct stat st {};
        if (::stat(nativePath(probe).constData(), &st) == 0)
            return S_ISDIR(st.st_mode) && ::access(nativePath(probe).constData(), W_OK | X_OK) == 0;
        if (errno != ENOENT)
            return false;
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            return false;
        probe = parent;
    }
}

// $XDG_RUNTIME_DIR when it is what the base-directory rules promise: an absolute path
// to a folder of ours that nobody else may enter.
QString privateRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return {};
    struct stat st {};
    if (::stat(nativePath(runtime).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return {};
    return QDir::cleanPath(runtime);
}

// The log folder where the user's state folder cannot be used: per user, never shared.
QString fallbackLogFolder()
{
    const QString sub = QKFoundation::appSpecificLibrarySubpath();
    const QString runtime = privateRuntimeFolder();
    if (!runtime.isEmpty())
        return QDir::cleanPath(runtime + u'/' + sub + QStringLiteral("/Logs"));
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.") + sub + QStringLiteral("/Logs"));
}

// The path with "." and ".." removed and the links of its existing part resolved.
QString resolvedPath(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    QString existing = clean;
    QString rest;
    for (;;) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + u'/' + rest);
        const QFileInfo info(existing);
        const QString parent = info.path();
        if (parent == existing)
            return clean;
        rest = rest.isEmpty() ? info.fileName() : QString(info.fileName() + u'/' + rest);
        existing = parent;
    }
}

bool createEmptyFile(const QString& path)
{
    const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// A log may hold what the user would not show others: a log file of ours is made 0600, and
// so is the log folder 0700, also when an older run or another tool left them looser.
void tightenLogFile(int fd, const struct stat& info)
{
    if (info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
}

void tightenLogFolder(const QString& folder)
{
    const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::fchmod(fd, 0700);
    ::close(fd);
}

// setLogFilePath's messages name the operation as their caller.
void logRefusal(const QString& format, const QString& path)
{
    QKLog::logClass<QKLogFile>("setLogFilePath").logAlways(true).logWithFormat(format, path);
}

// The clean-ups' name test: the process name, only digits, dots and hyphens, ".log".
bool isLogFileName(const QString& name, const QString& process)
{
    static const QString suffix = QStringLiteral(".log");
    if (name.size() < process.size() + suffix.size() || !name.startsWith(process) || !name.endsWith(suffix))
        return false;
    const QStringView middle = QStringView(name).mid(process.size(), name.size() - process.size() - suffix.size());
    return std::all_of(middle.begin(), middle.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.' || c == u'-'; });
}

struct LogEntry {
    QString name;
    velmor::Date modified;
    dev_t device;
    ino_t inode;
};

// The log files of the folder, or nothing when it cannot be listed.
std::optional<QList<LogEntry>> listLogFiles(const QString& folder)
{
    DIR* dir = ::opendir(nativePath(folder).constData());
    if (!dir)
        return std::nullopt;
    const QString process = QKFoundation::processName();
    QList<LogEntry> entries;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!isLogFileName(name, process))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0)
            continue;
        const double unixTime = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
        entries.append({name, velmor::Date::fromUnixTime(unixTime), st.st_dev, st.st_ino});
    }
    ::closedir(dir);
    return entries;
}

// The log file of a run that is still going on: its name carries the process identifier
// of a live process ("<process>.<yyyyMMdd-HHmm>.<pid>[.<counter>].log"). Another copy of
// the program writes there; removing it would lose that copy's log.
bool isLogFileOfLiveProcess(const LogEntry& entry)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.\\d{8}-\\d{4}\\.(\\d{1,10})(\\.\\d+)?\\.log$"));
    const QString process = QKFoundation::processName();
    const QRegularExpressionMatch match = pattern.match(QStringView(entry.name).mid(process.size()));
    if (!match.hasMatch())
        return false;
    bool ok = false;
    const qulonglong pid = match.captured(1).toULongLong(&ok);
    if (!ok || pid == 0 || pid > qulonglong(std::numeric_limits<pid_t>::max()))
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

bool isCurrentLogFile(const LogEntry& entry)
{
    LogFileState& s = state();
    std::lock_guard lock(s.mutex);
    return !s.currentPath.isNull() && entry.device == s.currentDevice && entry.inode == s.currentInode;
}

bool mustStay(const LogEntry& entry)
{
    return isCurrentLogFile(entry) || isLogFileOfLiveProcess(entry);
}

void removeLogFile(const QString& folder, const LogEntry& entry, const QString& reason)
{
    const QString path = folder + u'/' + entry.name;
    QKLog::logAlways(true).logWithFormat(reason, path);
    if (::unlink(nativePath(path).constData()) != 0)
        QKLog::logAlways(true).logWithFormat(QStringLiteral("Cannot remove log file \"%@\""), path);
}

} // namespace

QString QKLogFile::standardLogFolder()
{
    const QString folder = QKFoundation::pathOfLibraryLogSubfolder();
    return canHoldFolder(folder) ? QDir::cleanPath(folder) : fallbackLogFolder();
}

QString QKLogFile::standardNewLogFileNameForLoggingToFolder(const QString& folder)
{
    const QString stamp = QKLog::formatShortDate(QDateTime::currentDateTime());
    const QString name = velmor::format(QStringLiteral("%@.%@.%d"), QKFoundation::processName(), stamp, std::int32_t(::getpid()));
    const QString plain = velmor::format(QStringLiteral("%@.log"), name);
    if (folder.isEmpty() || !entryExists(folder + u'/' + plain))
        return plain;
    for (unsigned long counter = 1; counter <= 999; ++counter) {
        const QString numbered = velmor::format(QStringLiteral("%@.%lu.log"), name, counter);
        if (!entryExists(folder + u'/' + numbered))
            return numbered;
    }
    return plain;
}

QString QKLogFile::standardLogFilePath()
{
    const QString folder = standardLogFolder();
    return folder + u'/' + standardNewLogFileNameForLoggingToFolder(folder);
}

bool QKLogFile::setLogFilePath(const QString& path, bool createFolder)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QDir::isAbsolutePath(path) ? path : standardLogFolder() + u'/' + path;
    const QString target = resolvedPath(absolute);
    const QByteArray native = nativePath(target);

    struct stat st {};
    if (::stat(native.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            logRefusal(QStringLiteral("%@ is not a regular file"), target);
            return false;
        }
        if (::access(native.constData(), W_OK) != 0) {
            logRefusal(QStringLiteral("Cannot write log file at %@"), target);
            return false;
        }
    } else {
        const QString parent = QFileInfo(target).path();
        bool created = false;
        struct stat parentStat {};
        if (::stat(nativePath(parent).constData(), &parentStat) == 0) {
            if (!S_ISDIR(parentStat.st_mode)) {
                logRefusal(QStringLiteral("%@ is not a folder"), parent);
                return false;
            }
            created = createEmptyFile(target);
        } else {
            if (!createFolder)
                return false;
            created = QKFoundation::createDirectoryAtPath(parent, {0700}, true) && createEmptyFile(target);
        }
        if (!created) {
            logRefusal(QStringLiteral("Cannot create log file at %@"), target);
            return false;
        }
    }

    if (!setOptionalLogFilePath(target)) {
        logRefusal(QStringLiteral("Cannot write log file at %@"), target);
        return false;
    }
    return true;
}

bool QKLogFile::setOptionalLogFilePath(const QString& path)
{
    if (path.isEmpty())
        return false;
    LogFileState& s = state();
    std::lock_guard lock(s.mutex);

    const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd != STDERR_FILENO)
            ::close(fd);
        return false;
    }
    tightenLogFile(fd, st);
    // Only the program's own log folder: a file the user placed elsewhere leaves its
    // folder as it is.
    const QString folder = QFileInfo(path).path();
    if (folder == resolvedPath(QKLogFile::standardLogFolder()))
        tightenLogFolder(folder);

    bool savedNow = false;
    if (s.savedStandardError < 0 && fd != STDERR_FILENO) {
        // A closed standard error has nothing to give back: nothing is saved then.
        s.savedStandardError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        savedNow = s.savedStandardError >= 0;
    }
    std::fflush(stderr);
    if (fd != STDERR_FILENO) {
        const bool moved = ::dup2(fd, STDERR_FILENO) == STDERR_FILENO;
        ::close(fd);
        if (!moved) {
            if (savedNow) {
                ::close(s.savedStandardError);
                s.savedStandardError = -1;
            }
            return false;
        }
    }
    s.currentPath = path;
    s.currentDevice = st.st_dev;
    s.currentInode = st.st_ino;
    return true;
}

void QKLogFile::clearLogFilePath()
{
    LogFileState& s = state();
    std::lock_guard lock(s.mutex);
    s.currentPath = QString();
    s.currentDevice = 0;
    s.currentInode = 0;
    if (s.savedStandardError >= 0) {
        std::fflush(stderr);
        ::dup2(s.savedStandardError, STDERR_FILENO);
        ::close(s.savedStandardError);
        s.savedStandardError = -1;
    }
}

void QKLogFile::removeLogfilesOlderThan(velmor::Date date, const QString& folder)
{
    const std::optional<QList<LogEntry>> entries = listLogFiles(folder);
    if (!entries)
        return;
    for (const LogEntry& entry : *entries) {
        if (entry.modified < date && !mustStay(entry))
            removeLogFile(folder, entry, QStringLiteral("Removing log file %@ due to log file age"));
    }
}

void QKLogFile::removeOldLogfilesFromFolder(const QString& folder, std::uint64_t count)
{
    std::optional<QList<LogEntry>> entries = listLogFiles(folder);
    if (!entries || std::uint64_t(entries->size()) <= count)
        return;
    // Every file counts, also files that share a modification date; the name breaks ties.
    std::sort(entries->begin(), entries->end(),
              [](const LogEntry& a, const LogEntry& b) { return a.modified != b.modified ? a.modified < b.modified : a.name < b.name; });
    const qsizetype excess = entries->size() - qsizetype(count);
    for (qsizetype i = 0; i < excess; ++i) {
        if (!mustStay(entries->at(i)))
            removeLogFile(folder, entries->at(i), QStringLiteral("Removing log file %@ due to log file count"));
    }
}
