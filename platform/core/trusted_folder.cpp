/*
 * Judges a folder from one stat() of its path, first by whether it exists, then by its type, then
 * by its owner and mode through untrustedWriter().
 */
#include "core/trusted_folder.h"

#include "core/writer_trust.h"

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
        // ENOTDIR means a parent in the path is a file, as in /etc/passwd/x, so nothing can exist
        // there either.
        if (errno == ENOENT || errno == ENOTDIR)
            return check;
        check.status = TrustedFolderCheck::Status::Untrusted;
        check.reason = u"cannot be examined"_s;
        return check;
    }
    // Set before the tests so that only passing both of them lifts it.
    check.status = TrustedFolderCheck::Status::Untrusted;
    if (!S_ISDIR(info.st_mode))
        check.reason = u"is not a folder"_s;
    else if (const std::optional<QString> writer = untrustedWriter(info))
        check.reason = *writer;
    else
        check.status = TrustedFolderCheck::Status::Trusted;
    return check;
}

} // namespace velmor
