/*
 * Opens a file, settles what it is by asking the open descriptor, and reads it whole. The mode
 * that follows private links resolves the path first and then calls the same open function with
 * links refused, so each open passes the same checks. The read function chains opening and
 * reading, and carries the status and reason of whichever step failed. The descriptor belongs to
 * the result object and is closed when that goes away.
 */
#include "core/regular_file.h"

#include "core/private_links.h"
#include "core/writer_trust.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The result is built afresh with no descriptor, so a failure found after the open lets the
// caller's local result close its file on return.
RegularFileOpen failure(RegularFileOpen::Status status, QString reason)
{
    RegularFileOpen result;
    result.status = status;
    result.reason = std::move(reason);
    return result;
}

} // namespace

RegularFileOpen openRegularFile(const QString& path, SymbolicLinks links)
{
    if (links == SymbolicLinks::FollowPrivate) {
        const PrivateLinkResolution resolved = resolvePrivateLinks(path);
        if (resolved.status == PrivateLinkResolution::Status::Refused)
            return failure(RegularFileOpen::Status::RefusedLink, resolved.reason);
        // Nobody else can change the folders on the resolved path; the file itself is
        // opened without following a link swapped in since, and judged once open.
        RegularFileOpen opened = openRegularFile(resolved.path, SymbolicLinks::Refuse);
        // The owner and mode are judged just for a path reached through a link; a plain path is
        // returned as opened. A missing target keeps its Missing status.
        if (resolved.status == PrivateLinkResolution::Status::Followed && opened.status == RegularFileOpen::Status::Opened) {
            if (const std::optional<QString> writer = untrustedWriter(opened.info))
                return failure(RegularFileOpen::Status::RefusedLink,
                               QStringLiteral("it leads to %1, which %2").arg(resolved.path, *writer));
        }
        return opened;
    }
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return failure(RegularFileOpen::Status::Missing, QStringLiteral("it does not exist"));
    // O_NONBLOCK lets the open of a pipe without a writer return at once, O_NOCTTY keeps a
    // terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of
    // programs started later.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == SymbolicLinks::Refuse)
        flags |= O_NOFOLLOW;
    RegularFileOpen result;
    result.fd.reset(::open(native.constData(), flags));
    if (!result.fd) {
        // Copied at once, because later calls may overwrite errno.
        const int error = errno;
        switch (error) {
        case ENOENT:
        case ENOTDIR: return failure(RegularFileOpen::Status::Missing, QStringLiteral("it does not exist"));
        // With O_NOFOLLOW this is how the system reports a link as the last name; when links are
        // followed it means too many of them, such as a loop.
        case ELOOP:
            return failure(RegularFileOpen::Status::NotRegular,
                           links == SymbolicLinks::Refuse ? QStringLiteral("it is a symbolic link") : errnoText(error));
        case ENXIO: // a named pipe without a writer, a socket
        case ENODEV:
        case EWOULDBLOCK: return failure(RegularFileOpen::Status::NotRegular, QStringLiteral("it is not a regular file"));
        case EISDIR: return failure(RegularFileOpen::Status::Folder, QStringLiteral("it is a folder"));
        default: return failure(RegularFileOpen::Status::Unreadable, errnoText(error));
        }
    }
    if (::fstat(result.fd.get(), &result.info) != 0)
        return failure(RegularFileOpen::Status::Unreadable, errnoText(errno));
    // Opening a folder for reading succeeds on Linux, so folders are usually caught here rather
    // than by EISDIR above.
    if (S_ISDIR(result.info.st_mode))
        return failure(RegularFileOpen::Status::Folder, QStringLiteral("it is a folder"));
    if (!S_ISREG(result.info.st_mode))
        return failure(RegularFileOpen::Status::NotRegular, QStringLiteral("it is not a regular file"));
    // A regular file never blocks; reads should not come back short for that flag either.
    ::fcntl(result.fd.get(), F_SETFL, ::fcntl(result.fd.get(), F_GETFL) & ~O_NONBLOCK);
    result.status = RegularFileOpen::Status::Opened;
    return result;
}

// Reads from the descriptor's current position and fills contents only on success; bytes gathered
// before a failed read are dropped and the caller's array stays as it was.
bool readToEnd(int fd, QByteArray* contents, QString* reason)
{
    QByteArray bytes;
    // Room for the whole file at once: growing by steps would hold the old and the new
    // block together, briefly twice the file.
    struct stat status {};
    // The size is just a hint for the reservation: the loop below reads to the end even if the
    // file grows or shrinks meanwhile. The limit of 2^40 bytes keeps an absurd reported size from
    // becoming a huge allocation.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 && status.st_size < (qsizetype(1) << 40))
        bytes.reserve(static_cast<qsizetype>(status.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        if (n == 0)
            break;
        // A signal interrupted the read before any data came, so it is simply tried again.
        if (errno == EINTR)
            continue;
        if (reason)
            *reason = errnoText(errno);
        return false;
    }
    *contents = std::move(bytes);
    return true;
}

RegularFileRead readRegularFile(const QString& path, SymbolicLinks links)
{
    RegularFileOpen opened = openRegularFile(path, links);
    RegularFileRead read;
    read.status = opened.status;
    read.reason = opened.reason;
    // A failed read turns Opened into Unreadable, so Opened here guarantees complete contents.
    if (opened.status == RegularFileOpen::Status::Opened && !readToEnd(opened.fd.get(), &read.contents, &read.reason))
        read.status = RegularFileOpen::Status::Unreadable;
    return read;
}

} // namespace velmor
