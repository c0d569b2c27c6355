/*
 * Works out folder paths from a domain and a folder kind. User folders come from the XDG variables
 * or a default below the home folder; the local and network domains share one fixed layout under a
 * root. Overrides of the roots sit in one process-wide struct and are copied out under its mutex.
 * That mutex is not recursive, so networkLibraryRoot() and setNetworkLibraryRoot() must not be
 * called with it held.
 */
#include "core/library_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <mutex>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace velmor {

namespace {

struct Roots {
    std::mutex mutex;
    QString localRoot; // empty: the real file system root
    std::optional<QString> networkRoot;
    // True with an empty networkRoot means that no network root is wanted, whatever the
    // environment says.
    bool networkRootSet = false;
};

Roots& roots()
{
    static Roots r;
    return r;
}

QString join(const QString& base, const QString& relative)
{
    if (relative.isEmpty())
        return QDir::cleanPath(base);
    // Cleaning also removes a doubled slash: "/srv/" and "App" give "/srv/App".
    return QDir::cleanPath(base + QLatin1Char('/') + relative);
}

QString passwdHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 where the system names no limit. The size is only a start, as the loop
    // below doubles the buffer while the call answers ERANGE.
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    struct passwd entry {};
    struct passwd* result = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!result || !result->pw_dir)
        return {};
    // pw_dir points into the buffer, so it is converted before the buffer is freed.
    return QFile::decodeName(result->pw_dir);
}

// A base folder as the XDG Base Directory specification defines it.
QString xdgFolder(const char* variable, const char* defaultBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return join(LibraryFolders::homeFolder(), QString::fromLatin1(defaultBelowHome));
}

std::optional<QString> underRoot(const QString& root, LibraryFolder folder, const QString& subpath)
{
    switch (folder) {
    // An empty root gives the real absolute path, since each suffix begins with a slash.
    case LibraryFolder::ApplicationSupport: return join(root + QStringLiteral("/usr/local/share"), subpath);
    case LibraryFolder::Preferences: return join(root + QStringLiteral("/etc/xdg"), subpath);
    case LibraryFolder::Logs:
    case LibraryFolder::Caches: break;
    }
    return std::nullopt;
}

} // namespace

QString LibraryFolders::homeFolder()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = passwdHome();
    if (home.isEmpty())
        return QStringLiteral("/");
    const QString canonical = QFileInfo(home).canonicalFilePath();
    // The canonical path is empty when the folder does not exist; the cleaned path then stands in,
    // with its links unresolved.
    return canonical.isEmpty() ? QDir::cleanPath(home) : canonical;
}

std::optional<QString> LibraryFolders::path(LibraryFolder folder, LibraryDomain domain, const QString& subpath)
{
    switch (domain) {
    case LibraryDomain::User:
        switch (folder) {
        case LibraryFolder::ApplicationSupport: return join(xdgFolder("XDG_DATA_HOME", ".local/share"), subpath);
        case LibraryFolder::Preferences: return join(xdgFolder("XDG_CONFIG_HOME", ".config"), subpath);
        // The folder name comes after the sub-path: "App" gives App/Logs below the state folder.
        case LibraryFolder::Logs: return join(join(xdgFolder("XDG_STATE_HOME", ".local/state"), subpath), QStringLiteral("Logs"));
        case LibraryFolder::Caches: return join(xdgFolder("XDG_CACHE_HOME", ".cache"), subpath);
        }
        break;
    case LibraryDomain::Local: {
        QString root;
        {
            std::lock_guard lock(roots().mutex);
            root = roots().localRoot;
        }
        return underRoot(root, folder, subpath);
    }
    case LibraryDomain::Network:
        if (const auto root = networkLibraryRoot())
            return underRoot(*root, folder, subpath);
        break;
    }
    return std::nullopt;
}

std::optional<QString> LibraryFolders::networkLibraryRoot()
{
    {
        std::lock_guard lock(roots().mutex);
        if (roots().networkRootSet)
            return roots().networkRoot;
    }
    const QString value = qEnvironmentVariable("VELMOR_NETWORK_LIBRARY");
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return std::nullopt;
}

void LibraryFolders::setNetworkLibraryRoot(const std::optional<QString>& root)
{
    std::lock_guard lock(roots().mutex);
    // Any given path counts as set, even one that is then rejected: "srv/lib" turns the network
    // domain off and hides the environment variable, while std::nullopt brings the variable back.
    roots().networkRootSet = root.has_value();
    if (root && !root->isEmpty() && QDir::isAbsolutePath(*root))
        roots().networkRoot = QDir::cleanPath(*root);
    else
        roots().networkRoot = std::nullopt;
}

void LibraryFolders::setRootsForTesting(const QString& localRoot, const std::optional<QString>& networkRoot)
{
    {
        std::lock_guard lock(roots().mutex);
        // "/" is stored as an empty root, the same state that resetRootsForTesting() restores.
        roots().localRoot = localRoot == QLatin1String("/") ? QString() : QDir::cleanPath(localRoot);
    }
    // Called after the lock above is released, because it takes the same mutex. Between the two
    // steps another thread can see the new local root with the old network root.
    setNetworkLibraryRoot(networkRoot);
}

void LibraryFolders::resetRootsForTesting()
{
    setRootsForTesting(QString(), std::nullopt);
}

} // namespace velmor
