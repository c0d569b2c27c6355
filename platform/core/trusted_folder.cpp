#include "core/trusted_folder.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace velmor {

TrustedFolderCheck checkTrustedFolder(const QString& path)
{
    TrustedFolderCheck check;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return check;
        check.status = TrustedFolderCheck::Status::Untrusted;
        check.reason = u"cannot be examined"_s;
        return check;
    }
    check.status = TrustedFolderCheck::Status::Untrusted;
    if (!S_ISDIR(info.st_mode))
        check.reason = u"is not a folder"_s;
    else if (info.st_uid != 0 && info.st_uid != ::geteuid())
        check.reason = u"is owned by another user"_s;
    else if (info.st_mode & S_IWOTH)
        check.reason = u"is writable by others"_s;
    else
        check.status = TrustedFolderCheck::Status::Trusted;
    return check;
}

} // namespace velmor
