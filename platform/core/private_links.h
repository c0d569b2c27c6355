#pragma once

// Symbolic links the user placed in their own folders: a settings file kept in a dotfiles
// repository and linked into ~/.config is the user's file, and is read and written where
// the link leads. A link is followed only where nobody but root or the user can have
// decided what it leads to, by the rule of core/writer_trust.h: whatever another user could
// have placed or changed on the way could send the program's data to them, or make it take
// theirs.

#include "core/export.h"

#include <QString>

namespace velmor {

struct PrivateLinkResolution {
    enum class Status {
        NotALink, // nothing at the path is a link (or nothing is there): `path` is the path itself
        Followed, // `path` is where the links lead, free of links (the file there may be missing)
        Refused,  // the links lead where others could have had a hand, or too far (`reason`)
    };
    Status status = Status::NotALink;
    QString path;
    QString reason;
};

// When a symbolic link is at `path`, resolves the whole path, link by link, at most 8 links
// in all, and follows it only when:
//  - every link on the way (the one at `path` included) lies in a folder that nobody but
//    root or the user can write;
//  - the file it leads to is owned by the user or root and writable by nobody else, or is
//    missing from a folder that nobody else can write;
//  - every folder on the way is owned by the user or root and writable by nobody else,
//    save that a sticky folder (/tmp) may be passed through to a folder owned by the user
//    or root, which nobody else can rename or remove there.
// Since nobody else can change a folder on the resulting path, opening it opens what was
// checked; the file's own owner and mode should still be checked on the opened file.
VELMOR_CORE_EXPORT PrivateLinkResolution resolvePrivateLinks(const QString& path);

} // namespace velmor
