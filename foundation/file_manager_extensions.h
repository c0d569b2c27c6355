#pragma once

// The QKFoundation file-system operations: item type tests and the creation of folders
// and files with their missing parent folders. They report failure by false and raise
// nothing; the system's error details are not passed on. No state: any thread may call them.

#include "foundation/export.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace QKFoundation {

// What a new file or folder is created with. Without permissions a new item gets the
// usual ones (0666 or 0777 less the process's umask).
struct FileAttributes {
    std::optional<unsigned> posixPermissions; // e.g. 0600, 0700
};

// The item the path leads to (symbolic links followed) exists and is a regular file.
QKFOUNDATION_EXPORT bool isRegularFileAtPath(const QString& path);
// The same for a folder.
QKFOUNDATION_EXPORT bool isDirectoryAtPath(const QString& path);

// Creates the folder with `attributes`; with `deepCreate` its missing parent folders too
// (those get the same attributes), and a folder that exists already counts as made.
// False when something exists there without `deepCreate`, when a parent is missing
// without `deepCreate`, or on any failure.
QKFOUNDATION_EXPORT bool createDirectoryAtPath(const QString& path, const FileAttributes& attributes, bool deepCreate);

// Writes a file of `contents` with `fileAttributes`, replacing one that exists; the file
// appears whole or not at all. With `deepCreate` a missing parent folder is created first,
// with its own missing parents and `directoryAttributes`; a parent that exists but is no
// folder gives false.
QKFOUNDATION_EXPORT bool createFileAtPath(const QString& path, const QByteArray& contents, const FileAttributes& fileAttributes,
                                          const FileAttributes& directoryAttributes, bool deepCreate);

// Makes sure every folder of the path exists, walking from the root folder (a relative
// path is taken from the root folder; "~" is the home folder): a missing one is created
// private to the user (0700), an existing item that is no folder gives false.
QKFOUNDATION_EXPORT bool recursivelyCreateDirectoriesInPath(const QString& path);

} // namespace QKFoundation
