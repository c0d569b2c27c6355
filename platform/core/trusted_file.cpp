#include "core/trusted_file.h"

#include "core/regular_file.h"
#include "core/trusted_folder.h"
#include "core/writer_trust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace velmor {

namespace {

TrustedFileRead failure(TrustedFileRead::Status status, const QString& reason)
{
    TrustedFileRead read;
    read.status = status;
    read.reason = reason;
    return read;
}

// The folders whose writers could have changed what `path` names: the folder that holds
// the path as given, the folder of each symbolic link's target on the way to the file, and
// the folder that really holds the file. Whoever may write one of them could have put
// another file or link in its place. Empty when the chain of links cannot be followed.
QStringList foldersOnTheWay(const QString& path)
{
    QStringList folders;
    const auto add = [&folders](const QString& folder) {
        const QString clean = QDir::cleanPath(folder);
        if (!folders.contains(clean))
            folders.append(clean);
    };
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hop = 0;; ++hop) {
        add(QFileInfo(current).path());
        struct stat info {};
        if (::lstat(QFile::encodeName(current).constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        if (hop == 40) // as the kernel gives up (ELOOP)
            return {};
        char target[PATH_MAX];
        const ssize_t length = ::readlink(QFile::encodeName(current).constData(), target, sizeof target);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof target)
            return {};
        const QString next = QFile::decodeName(QByteArray(target, length));
        current = QDir::isAbsolutePath(next) ? next : QFileInfo(current).path() + u'/' + next;
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    add(QFileInfo(canonical).path());
    return folders;
}

} // namespace

TrustedFileRead readTrustedFile(const QString& path)
{
    RegularFileOpen opened = openRegularFile(path, SymbolicLinks::Follow);
    switch (opened.status) {
    case RegularFileOpen::Status::Opened: break;
    case RegularFileOpen::Status::Missing: return failure(TrustedFileRead::Status::Missing, opened.reason);
    case RegularFileOpen::Status::Folder: return failure(TrustedFileRead::Status::Folder, opened.reason);
    case RegularFileOpen::Status::NotRegular:
    case RegularFileOpen::Status::RefusedLink: return failure(TrustedFileRead::Status::NotRegular, opened.reason);
    case RegularFileOpen::Status::Unreadable: return failure(TrustedFileRead::Status::Unreadable, opened.reason);
    }
    if (const std::optional<QString> writer = untrustedWriter(opened.info))
        return failure(TrustedFileRead::Status::Untrusted, QStringLiteral("the file ") + *writer);

    const QStringList folders = foldersOnTheWay(path);
    if (folders.isEmpty())
        return failure(TrustedFileRead::Status::Unreadable, QStringLiteral("its folder cannot be examined"));
    for (const QString& folder : folders) {
        const TrustedFolderCheck folderCheck = checkTrustedFolder(folder);
        switch (folderCheck.status) {
        case TrustedFolderCheck::Status::Trusted: break;
        case TrustedFolderCheck::Status::Missing:
            return failure(TrustedFileRead::Status::Unreadable, QStringLiteral("its folder cannot be examined"));
        case TrustedFolderCheck::Status::Untrusted:
            return failure(TrustedFileRead::Status::Untrusted, QStringLiteral("its folder %1 %2").arg(folder, folderCheck.reason));
        }
    }

    TrustedFileRead read;
    if (!readToEnd(opened.fd.get(), &read.contents, &read.reason))
        return failure(TrustedFileRead::Status::Unreadable, read.reason);
    read.status = TrustedFileRead::Status::Read;
    return read;
}

} // namespace velmor
