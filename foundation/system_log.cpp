/*
 * Builds a complete log record in memory and then hands it to standard error. systemLog() puts the
 * time stamp, the cached process name, the identifiers and the line into a single buffer, and
 * writeAll() sends it. No lock is taken, and errno is the same after the call as before.
 */
#include "foundation/system_log.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace QKFoundation {

namespace {

const QByteArray& processNameBytes()
{
    // Copied on first use and shared by processName() and each record.
    static const QByteArray name(program_invocation_short_name);
    return name;
}

void writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // nowhere left to report a failed log write
        }
        // write() may take only part of the data, so the loop goes on with the rest.
        data += written;
        size -= written;
    }
}

} // namespace

QString processName()
{
    return QString::fromLocal8Bit(processNameBytes());
}

void systemLog(QStringView line)
{
    const int savedErrno = errno; // callers log between a failing call and reading errno
    // localtime_r() is not required to read the time zone itself, so tzset() runs before it, once
    // per process.
    static const bool zoneRead = (tzset(), true);
    (void)zoneRead;

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);

    char stamp[64];
    const int stampSize = std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03ld ", local.tm_year + 1900, local.tm_mon + 1,
                                        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<long>(now.tv_nsec / 1000000));
    char ids[48];
    const int idsSize = std::snprintf(ids, sizeof ids, "[%d:%d] ", static_cast<int>(getpid()), static_cast<int>(gettid()));

    const QByteArray text = line.toUtf8();
    QByteArray record;
    record.reserve(stampSize + processNameBytes().size() + idsSize + text.size() + 1);
    record.append(stamp, stampSize).append(processNameBytes()).append(ids, idsSize).append(text);
    if (!text.endsWith('\n'))
        record.append('\n');

    writeAll(STDERR_FILENO, record.constData(), record.size());
    // Comes last, as the calls above may change errno.
    errno = savedErrno;
}

} // namespace QKFoundation
