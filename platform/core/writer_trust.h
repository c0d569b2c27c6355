#pragma once

// Who may have written a file or folder, judged from its status: nobody but root or the
// user when it is owned by one of them and writable neither by others nor by its group,
// unless that group is the user's own private group (the group named after the user, the
// user's primary group, with nobody else among its members).

#include "core/export.h"

#include <QString>

#include <optional>

#include <sys/stat.h>

namespace velmor {

// Why someone else may have written what `info` describes, for the log ("is writable by
// its group staff"); std::nullopt when nobody but root or the user can have.
VELMOR_CORE_EXPORT std::optional<QString> untrustedWriter(const struct stat& info);

} // namespace velmor
