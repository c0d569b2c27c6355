#include "core/trusted_file.h"

#include "core/regular_file.h"
#include "core/trusted_folder.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace velmor {

namespace {

bool isTrustedOwner(uid_t owner)
{
    return owner == 0 || owner == ::geteuid();
}

QString describeDistrust(const struct stat& info)
{
    if (!isTrustedOwner(info.st_uid))
        return QStringLiteral("the file is owned by user %1").arg(info.st_uid);
    return QStringLiteral("the file is writable by others");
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
        return failure(TrustedFileRead::Status::Untrusted, describeDistrust(opened.info));

    // The folder that really holds the file, after symbolic links.
    const QString folder = QFileInfo(QFileInfo(path).canonicalFilePath()).path();
    if (folder.isEmpty())
        return failure(TrustedFileRead::Status::Unreadable, QStringLiteral("its folder cannot be examined"));
    const TrustedFolderCheck folderCheck = checkTrustedFolder(folder);
    switch (folderCheck.status) {
    case TrustedFolderCheck::Status::Trusted: break;
    case TrustedFolderCheck::Status::Missing:
        return failure(TrustedFileRead::Status::Unreadable, QStringLiteral("its folder cannot be examined"));
    case TrustedFolderCheck::Status::Untrusted:
        return failure(TrustedFileRead::Status::Untrusted, QStringLiteral("its folder %1 %2").arg(folder, folderCheck.reason));
    }

    TrustedFileRead read;
    if (!readToEnd(opened.fd.get(), &read.contents, &read.reason))
        return failure(TrustedFileRead::Status::Unreadable, read.reason);
    read.status = TrustedFileRead::Status::Read;
    return read;
}

} // namespace velmor
