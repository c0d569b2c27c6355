/*
 * Makes single folders with mkdir and chmod, and chains of them by recursing up to the nearest
 * existing parent and creating the missing ones on the way back.
 */
#include "core/folder_creation.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace velmor {

namespace {

bool isFolder(const QString& path)
{
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    return !native.isEmpty() && ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool createFolder(const QString& path, std::optional<unsigned> mode)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || ::mkdir(native.constData(), mode.value_or(0777) & 0777) != 0)
        return false;
    return !mode || ::chmod(native.constData(), *mode & 07777) == 0;
}

bool createFolderChain(const QString& path, std::optional<unsigned> mode)
{
    const QString parent = QFileInfo(path).path();
    // The recursion ends at an existing folder: "a" has the parent ".", and "/" is its own parent.
    if (parent != path && !isFolder(parent)) {
        // Something that exists but is no folder cannot become a parent.
        if (QFileInfo::exists(parent) || !createFolderChain(parent, mode))
            return false;
    }
    if (createFolder(path, mode))
        return true;
    // Another process may have made it meanwhile.
    return errno == EEXIST && isFolder(path);
}

} // namespace velmor
