#pragma once

// The one way the program replaces a file it keeps: the new contents go to a fresh file
// beside the old one, which is renamed over it once written and flushed, so a reader sees
// the old file or the new one and never half of either.
//
// A symbolic link at the path that the user placed in a folder only they can write (a
// dotfiles link: core/private_links.h) is followed, and the file it leads to is replaced
// the same way, beside itself, so the link stays and keeps leading to the new file. Any
// other link is replaced by the file, never written through: a link placed where a stored
// file belongs cannot send the program's data elsewhere.

#include "core/export.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace velmor {

// Replaces the file at `path` by `contents` with `permissions` (which the new file has
// from its creation on; without them, read and write for all less the umask). The folder
// must exist. False, with the reason in `error`, when
// the file was not replaced; the old one is then untouched and no temporary file stays.
VELMOR_CORE_EXPORT bool writeFileAtomically(const QString& path, const QByteArray& contents,
                                            std::optional<QFileDevice::Permissions> permissions, QString* error = nullptr);

// The path that writeFileAtomically(`path`) replaces: where the user's own links lead
// (see above), else `path` itself. Moving a damaged stored file aside moves this one.
VELMOR_CORE_EXPORT QString storedFileLocation(const QString& path);

// The permissions of a file's mode bits (owner, group, others), so that a file written
// anew keeps those of the one it replaces.
VELMOR_CORE_EXPORT QFileDevice::Permissions permissionsOfMode(unsigned mode);

} // namespace velmor
