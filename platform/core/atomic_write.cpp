/*
 * Replaces a file in steps that leave the old one untouched until the last: resolve the path,
 * refuse a folder, create a temporary file beside the target, set its mode, write, flush, close
 * and rename. Once the temporary file exists, each failure goes through one clean-up that unlinks
 * it. Qt permissions and mode bits are converted both ways by one table, so the two directions
 * agree.
 */
#include "core/atomic_write.h"

#include "core/private_links.h"

#include "core/unique_descriptor.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor {

namespace {

// Each permission with its mode bit.
constexpr std::pair<QFileDevice::Permission, mode_t> kPermissionBits[] = {
    {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
    {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
    {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH},
};

mode_t posixMode(QFileDevice::Permissions permissions)
{
    // Owner read and write with group read, for example, gives 0400 | 0200 | 0040 = 0640.
    mode_t mode = 0;
    for (const auto& [permission, bit] : kPermissionBits) {
        if (permissions.testFlag(permission))
            mode |= bit;
    }
    return mode;
}

bool fail(QString* error, const QString& path, const QString& why)
{
    if (error)
        *error = QStringLiteral("cannot write '%1': %2").arg(path, why);
    return false;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeAll(int fd, const QByteArray& contents)
{
    const char* data = contents.constData();
    qsizetype left = contents.size();
    while (left > 0) {
        // write() may take only part of the data: if it takes 60 of 100 bytes, the next round
        // starts at byte 60 with 40 left. A call interrupted by a signal wrote nothing and is
        // repeated.
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

QString storedFileLocation(const QString& path)
{
    const PrivateLinkResolution resolved = resolvePrivateLinks(path);
    return resolved.status == PrivateLinkResolution::Status::Followed ? resolved.path : path;
}

bool writeFileAtomically(const QString& givenPath, const QByteArray& contents, std::optional<QFileDevice::Permissions> permissions,
                         QString* error)
{
    const QString path = storedFileLocation(givenPath);
    const QByteArray target = QFile::encodeName(path);
    if (target.isEmpty() || path.endsWith(u'/'))
        return fail(error, path, QStringLiteral("no file name"));
    {
        // lstat() looks at a link itself, so a link to a folder is not refused here. A failing
        // call, as for a file that does not exist yet, is no obstacle.
        struct stat info {};
        if (::lstat(target.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            return fail(error, path, QStringLiteral("a folder is in the way"));
    }

    // O_EXCL: the temporary file is made here, so its name cannot be a link planted
    // beforehand. It stays private until it has its final mode.
    QByteArray temporary;
    UniqueDescriptor fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temporary = target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd.reset(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions ? 0600 : 0666));
        // Only a name already taken is worth another try; other errors, such as a missing folder,
        // would repeat.
        if (!fd && errno != EEXIST)
            break;
    }
    if (!fd)
        return fail(error, path, errnoText(errno));
    // Takes errno as an argument because unlink() may overwrite it before the message is made.
    const auto discard = [&](int savedErrno) {
        ::unlink(temporary.constData());
        return fail(error, path, errnoText(savedErrno));
    };
    // Unlike the mode given to open(), this one is not reduced by the umask.
    if (permissions && ::fchmod(fd.get(), posixMode(*permissions)) != 0)
        return discard(errno);
    // Flushed before the rename, or a crash could leave the final name on a file whose data never
    // reached the disk.
    if (!writeAll(fd.get(), contents) || ::fsync(fd.get()) != 0)
        return discard(errno);
    // close() can still report a write error. release() gives up the descriptor first, so it is
    // not closed twice.
    if (::close(fd.release()) != 0)
        return discard(errno);
    // rename() replaces a symbolic link at the target, not the file it points to.
    if (::rename(temporary.constData(), target.constData()) != 0)
        return discard(errno);
    return true;
}

QFileDevice::Permissions permissionsOfMode(unsigned mode)
{
    QFileDevice::Permissions permissions;
    // Bits outside the table are dropped: 0100644, a regular file's full mode, gives the
    // permissions of 0644.
    for (const auto& [permission, bit] : kPermissionBits) {
        if (mode & bit)
            permissions |= permission;
    }
    return permissions;
}

} // namespace velmor
