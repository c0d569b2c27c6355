#pragma once

#include "core/export.h"

#include <QString>

#include <optional>

namespace velmor {

// The three Library domains the application searches: the user's own folders, the
// machine's and an administrator's shared (network) tree.
enum class LibraryDomain { User, Local, Network };

// The Library folders the application uses.
enum class LibraryFolder { ApplicationSupport, Preferences, Logs, Caches };

// Where each Library folder lies on Linux.
//
//   folder               User                              Local (under the local root)
//   ApplicationSupport   $XDG_DATA_HOME/<sub>              /usr/local/share/<sub>
//   Preferences          $XDG_CONFIG_HOME/<sub>            /etc/xdg/<sub>
//   Logs                 $XDG_STATE_HOME/<sub>/Logs        (none)
//   Caches               $XDG_CACHE_HOME/<sub>             (none)
//
// The network domain has the local domain's layout below the network root, which an
// administrator sets: the environment variable VELMOR_NETWORK_LIBRARY (an absolute path)
// or setNetworkLibraryRoot(). Without a root the network domain has no folders.
//
// The XDG variables are read as the XDG Base Directory specification says: a variable
// counts only when it holds an absolute path; otherwise the default below the home
// folder is used ($HOME/.local/share, $HOME/.config, $HOME/.local/state, $HOME/.cache).
// Everything is computed on each call, so changes of the environment take effect at once.
// All functions may be called from any thread.
struct VELMOR_CORE_EXPORT LibraryFolders {
    // The folder of that domain with `subpath` (the application's Library sub-path, a
    // relative path) appended where given; std::nullopt when the domain has no such
    // folder. Nothing is created.
    static std::optional<QString> path(LibraryFolder folder, LibraryDomain domain, const QString& subpath = {});

    // The user's home folder: $HOME, else the password database's entry for the user,
    // with symbolic links followed.
    static QString homeFolder();

    // The network root in effect: the one set by setNetworkLibraryRoot(), else
    // VELMOR_NETWORK_LIBRARY when it holds an absolute path, else none.
    static std::optional<QString> networkLibraryRoot();
    // Sets the network root; std::nullopt returns to the environment variable. A relative
    // path sets no root.
    static void setNetworkLibraryRoot(const std::optional<QString>& root);

    // Tests: the local domain's folders below `localRoot` in place of "/", and the network
    // root as setNetworkLibraryRoot() takes it. resetRootsForTesting() undoes both.
    static void setRootsForTesting(const QString& localRoot, const std::optional<QString>& networkRoot);
    static void resetRootsForTesting();
};

} // namespace velmor
