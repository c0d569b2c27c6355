#pragma once

// Symbolic links the user placed in their own folders: a settings file kept in a dotfiles
// repository and linked into ~/.config is the user's file, and is read and written where
// the link leads. A link that someone else may have placed (in a folder another user can
// write) is never followed: it could send the program's data elsewhere.

#include "core/export.h"

#include <QString>

namespace velmor {

struct PrivateLinkResolution {
    enum class Status {
        NotALink, // nothing at the path is a link (or nothing is there): `path` is the path itself
        Followed, // `path` is where the links lead (the file there may be missing)
        Refused,  // a link lies in a folder others can write, or links lead too far (`reason`)
    };
    Status status = Status::NotALink;
    QString path;
    QString reason;
};

// Follows the symbolic link at `path` while it lies in a folder only the user can write
// (a folder owned by the user or root, writable by neither group nor others), and each
// link it leads to under the same rule, at most 8 in a row. The folders on the way to a
// link's target are taken as the system resolves them.
VELMOR_CORE_EXPORT PrivateLinkResolution resolvePrivateLinks(const QString& path);

} // namespace velmor
