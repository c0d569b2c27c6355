#pragma once

// Code is loaded only from folders that nobody but root or the user can have written:
// a folder owned by root or by the user and writable neither by others nor by a group
// other than the user's own private group (core/writer_trust.h).

#include "core/export.h"

#include <QString>

namespace velmor {

struct TrustedFolderCheck {
    enum class Status {
        Trusted,   // a folder that nobody but root or the user can have written
        Missing,   // nothing exists at the path
        Untrusted, // not a folder, owned by another user, or writable by a group or others
    };
    Status status = Status::Missing;
    QString reason; // for the log: why it is not trusted
};

// Checks the folder at `path`, symbolic links followed.
VELMOR_CORE_EXPORT TrustedFolderCheck checkTrustedFolder(const QString& path);

} // namespace velmor
