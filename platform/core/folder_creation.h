#pragma once

// Creating folders with the mode asked for, whatever the umask: a folder is never looser
// than asked, and the mode is set again after creation, as the umask may have taken bits
// away. Without a mode a folder gets 0777 less the umask.

#include "core/export.h"

#include <QString>

#include <optional>

namespace velmor {

// The mode of folders the program makes for itself: private to the user.
inline constexpr unsigned kPrivateFolderMode = 0700;

// Creates the one folder at `path`; its parent must exist. False when it cannot be made
// (errno tells why; EEXIST when something is there).
VELMOR_CORE_EXPORT bool createFolder(const QString& path, std::optional<unsigned> mode);

// Creates the folder and its missing parents, each with `mode`. True when it is a folder
// afterwards, also when another process made it meanwhile; an item on the way that is no
// folder gives false.
VELMOR_CORE_EXPORT bool createFolderChain(const QString& path, std::optional<unsigned> mode);

} // namespace velmor
