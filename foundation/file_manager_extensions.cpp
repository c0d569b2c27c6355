/*
 * Tests what a path leads to and creates folders and files, reporting every outcome as a bool. The
 * type tests rest on one stat call that follows symbolic links, and the creating functions use
 * them to decide whether a folder is already there before handing the work to the core's folder
 * and atomic-write routines. Nothing is rolled back: parent folders made before a later step fails
 * stay on disk.
 */
#include "foundation/file_manager_extensions.h"

#include "core/atomic_write.h"
#include "core/folder_creation.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

namespace QKFoundation {

namespace {

// Fills `info` only on success, so callers must check the result before reading it. A dangling
// link fails here, since stat looks at the link's target.
bool statFollowing(const QString& path, struct stat& info)
{
    const QByteArray native = QFile::encodeName(path);
    return !native.isEmpty() && ::stat(native.constData(), &info) == 0;
}

// "~" and "~/..." name the home folder; "." and ".." and repeated slashes are resolved.
QString standardized(const QString& path)
{
    QString expanded = path;
    // Only the current user's home is expanded; "~name/x" keeps its tilde and is treated as an
    // ordinary name.
    if (expanded == u"~" || expanded.startsWith(u"~/"))
        expanded = QDir::homePath() + expanded.mid(1);
    return QDir::cleanPath(expanded);
}

// Maps the nine rwx bits one by one, so 0640 becomes owner read and write plus group read.
// Set-user-ID, set-group-ID and sticky bits have no counterpart here and are dropped.
QFileDevice::Permissions qtPermissions(unsigned mode)
{
    QFileDevice::Permissions p;
    if (mode & 0400)
        p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & 0200)
        p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & 0100)
        p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (mode & 0040)
        p |= QFileDevice::ReadGroup;
    if (mode & 0020)
        p |= QFileDevice::WriteGroup;
    if (mode & 0010)
        p |= QFileDevice::ExeGroup;
    if (mode & 0004)
        p |= QFileDevice::ReadOther;
    if (mode & 0002)
        p |= QFileDevice::WriteOther;
    if (mode & 0001)
        p |= QFileDevice::ExeOther;
    return p;
}

} // namespace

bool isRegularFileAtPath(const QString& path)
{
    struct stat info {};
    return statFollowing(path, info) && S_ISREG(info.st_mode);
}

bool isDirectoryAtPath(const QString& path)
{
    struct stat info {};
    return statFollowing(path, info) && S_ISDIR(info.st_mode);
}

bool createDirectoryAtPath(const QString& path, const FileAttributes& attributes, bool deepCreate)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(path);
    if (!deepCreate)
        return velmor::createFolder(clean, attributes.posixPermissions);
    // This test must precede the existence check, which would otherwise turn an existing folder
    // into a failure.
    if (isDirectoryAtPath(clean))
        return true;
    if (QFileInfo::exists(clean))
        return false;
    return velmor::createFolderChain(clean, attributes.posixPermissions);
}

bool createFileAtPath(const QString& path, const QByteArray& contents, const FileAttributes& fileAttributes,
                      const FileAttributes& directoryAttributes, bool deepCreate)
{
    if (path.isEmpty())
        return false;
    if (deepCreate) {
        const QString parent = QFileInfo(QDir::cleanPath(path)).path();
        if (!isDirectoryAtPath(parent)) {
            // exists() follows links and is false for a dangling one, so isSymLink() is needed to
            // refuse a parent that is a broken link.
            if (QFileInfo::exists(parent) || QFileInfo(parent).isSymLink())
                return false;
            if (!velmor::createFolderChain(parent, directoryAttributes.posixPermissions))
                return false;
        }
    }
    // Left empty when the caller names no mode, which leaves the choice to the writer.
    std::optional<QFileDevice::Permissions> permissions;
    if (fileAttributes.posixPermissions)
        permissions = qtPermissions(*fileAttributes.posixPermissions);
    return velmor::writeFileAtomically(path, contents, permissions);
}

bool recursivelyCreateDirectoriesInPath(const QString& path)
{
    // Splitting drops the leading slash and the loop puts it back, so "a/b" is walked as "/a",
    // then "/a/b". A path without components, such as "/", creates nothing and gives true.
    const QStringList components = standardized(path).split(u'/', Qt::SkipEmptyParts);
    QString sofar;
    for (const QString& component : components) {
        sofar += u'/' + component;
        if (QFileInfo::exists(sofar)) {
            if (!isDirectoryAtPath(sofar))
                return false;
            continue;
        }
        if (!velmor::createFolderChain(sofar, velmor::kPrivateFolderMode))
            return false;
    }
    return true;
}

} // namespace QKFoundation
