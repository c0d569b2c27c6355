#include "core/trusted_file.h"

#include "core/regular_file.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace velmor {

namespace {

bool isTrustedOwner(uid_t owner)
{
    return owner == 0 || owner == ::geteuid();
}

QString describeDistrust(const struct stat& info, const QString& what)
{
    if (!isTrustedOwner(info.st_uid))
        return QStringLiteral("%1 is owned by user %2").arg(what).arg(info.st_uid);
    return QStringLiteral("%1 is writable by others").arg(what);
}

bool isTrusted(const struct stat& info)
{
    return isTrustedOwner(info.st_uid) && (info.st_mode & S_IWOTH) == 0;
}

TrustedFileRead failure(TrustedFileRead::Status status, const QString& reason)
{
    TrustedFileRead read;
    read.status = status;
    read.reason = reason;
    return read;
}

} // namespace

TrustedFileRead readTrustedFile(const QString& path)
{
    RegularFileOpen opened = openRegularFile(path, SymbolicLinks::Follow);
    switch (opened.status) {
    case RegularFileOpen::Status::Opened: break;
    case RegularFileOpen::Status::Missing: return failure(TrustedFileRead::Status::Missing, opened.reason);
    case RegularFileOpen::Status::Folder: return failure(TrustedFileRead::Status::Folder, opened.reason);
    case RegularFileOpen::Status::NotRegular: return failure(TrustedFileRead::Status::NotRegular, opened.reason);
    case RegularFileOpen::Status::Unreadable: return failure(TrustedFileRead::Status::Unreadable, opened.reason);
    }
    if (!isTrusted(opened.info))
        return failure(TrustedFileRead::Status::Untrusted, describeDistrust(opened.info, QStringLiteral("the file")));

    // The folder that really holds the file, after symbolic links.
    const QString folder = QFileInfo(QFileInfo(path).canonicalFilePath()).path();
    struct stat folderInfo {};
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &folderInfo) != 0)
        return failure(TrustedFileRead::Status::Unreadable, QStringLiteral("its folder cannot be examined"));
    if (!isTrusted(folderInfo))
        return failure(TrustedFileRead::Status::Untrusted, describeDistrust(folderInfo, QStringLiteral("its folder ") + folder));

    TrustedFileRead read;
    if (!readToEnd(opened.fd.get(), &read.contents, &read.reason))
        return failure(TrustedFileRead::Status::Unreadable, read.reason);
    read.status = TrustedFileRead::Status::Read;
    return read;
}

} // namespace velmor
