/*
 * Reads a whole file only when the file and the folder holding it belong to root or the effective
 * user and are not writable by others. The path is examined first, then opened, and the decisive
 * checks are repeated on the open descriptor before anything is read. Each way of failing returns
 * its own status with a reason.
 */
#include "connections/trusted_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor {

namespace {

bool isTrustedOwner(uid_t owner)
{
    return owner == 0 || owner == ::geteuid();
}

// Call this only after isTrusted has returned false. The owner is tested first; if it is
// acceptable, the write bit is the one cause left.
QString describeDistrust(const struct stat& info, const QString& what)
{
    if (!isTrustedOwner(info.st_uid))
        return QStringLiteral("%1 is owned by user %2").arg(what).arg(info.st_uid);
    return QStringLiteral("%1 is writable by others").arg(what);
}

bool isTrusted(const struct stat& info)
{
    // Only the write bit for others counts: mode 0664 passes and 0666 does not.
    return isTrustedOwner(info.st_uid) && (info.st_mode & S_IWOTH) == 0;
}

TrustedFileRead failure(TrustedFileRead::Status status, const QString& reason)
{
    TrustedFileRead read;
    read.status = status;
    read.reason = reason;
    return read;
}

// Owns one descriptor and closes it on every return path. It cannot be copied, since two owners
// would close the same number twice; a negative value from a failed open is left alone.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

TrustedFileRead readTrustedFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (native.isEmpty() || ::stat(native.constData(), &info) != 0) {
        // For an empty path stat was not called and errno says nothing about it, hence the
        // separate test that reports it as missing.
        if (errno == ENOENT || errno == ENOTDIR || native.isEmpty())
            return failure(TrustedFileRead::Status::Missing, QStringLiteral("it does not exist"));
        return failure(TrustedFileRead::Status::Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (S_ISDIR(info.st_mode))
        return failure(TrustedFileRead::Status::Folder, QStringLiteral("it is a folder"));
    if (!S_ISREG(info.st_mode))
        return failure(TrustedFileRead::Status::NotRegular, QStringLiteral("it is not a regular file"));

    // O_NONBLOCK: should a named pipe take the file's place after the check above, the
    // open returns at once and the check below turns it away.
    const Descriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return failure(TrustedFileRead::Status::Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
    // This overwrites info with the state of the file that was opened. The path may have come to
    // name another file since the first stat, so type, owner and mode are judged from the
    // descriptor.
    if (::fstat(fd.get(), &info) != 0)
        return failure(TrustedFileRead::Status::Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        return failure(TrustedFileRead::Status::NotRegular, QStringLiteral("it is not a regular file"));
    if (!isTrusted(info))
        return failure(TrustedFileRead::Status::Untrusted, describeDistrust(info, QStringLiteral("the file")));

    // The folder that really holds the file, after symbolic links.
    const QString folder = QFileInfo(QFileInfo(path).canonicalFilePath()).path();
    struct stat folderInfo {};
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &folderInfo) != 0)
        return failure(TrustedFileRead::Status::Unreadable, QStringLiteral("its folder cannot be examined"));
    // Whoever may write to a folder can usually replace the files in it, whatever their own mode,
    // so the folder must pass the same test.
    if (!isTrusted(folderInfo))
        return failure(TrustedFileRead::Status::Untrusted, describeDistrust(folderInfo, QStringLiteral("its folder ") + folder));

    // Regular files do not block; clear O_NONBLOCK anyway so short reads cannot happen.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    QFile file;
    // DontCloseHandle leaves closing to the Descriptor, which is declared earlier and so outlives
    // the QFile.
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return failure(TrustedFileRead::Status::Unreadable, file.errorString());
    TrustedFileRead read;
    read.contents = file.readAll();
    // The error is checked after reading, and failure() builds a new result, so partial contents
    // are not handed out.
    if (file.error() != QFileDevice::NoError)
        return failure(TrustedFileRead::Status::Unreadable, file.errorString());
    read.status = TrustedFileRead::Status::Read;
    return read;
}

} // namespace velmor
