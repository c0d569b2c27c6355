/*
 * Pins down how a folder kind, a domain and an optional subpath become a path string. User folders
 * come from XDG variables with defaults below the home folder, local ones from fixed system
 * locations, and network ones from a root given by the environment or a setter. The tests steer
 * these inputs through environment overrides and static setters, then compare the returned string
 * or the absence of one. Since the setters change state shared by the whole process, the fixture
 * resets the roots after every test.
 */
#include "core/library_folders.h"

#include "test_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using velmor::LibraryDomain;
using velmor::LibraryFolder;
using velmor::LibraryFolders;
using velmor::test::ScopedEnv;

namespace {

// Two levels deep, so the tests also show that a subpath holding a slash is appended whole.
const QString kSub = QStringLiteral("Acme/Velmor");

class LibraryFoldersTest : public testing::Test {
protected:
    // The roots are static state. Without this reset, the temporary root set by the local folder
    // test would still apply to later tests in the same process, after its directory is gone.
    void TearDown() override { LibraryFolders::resetRootsForTesting(); }
    QTemporaryDir m_dir;
};

TEST_F(LibraryFoldersTest, UserFoldersFollowTheXdgRules)
{
    const QString home = m_dir.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    // HOME decides every default below, so it is redirected to keep the expected strings
    // independent of the account running the test.
    ScopedEnv homeEnv("HOME", QFile::encodeName(home));

    struct Case {
        LibraryFolder folder;
        const char* variable;
        QString defaultBase; // below the home folder
        // True for logs, where the subpath goes between the base and the final Logs folder:
        // base/Acme/Velmor/Logs. The other kinds end with the subpath.
        bool subBeforeLogs;
    };
    const Case cases[] = {
        {LibraryFolder::ApplicationSupport, "XDG_DATA_HOME", QStringLiteral("/.local/share"), false},
        {LibraryFolder::Preferences, "XDG_CONFIG_HOME", QStringLiteral("/.config"), false},
        {LibraryFolder::Logs, "XDG_STATE_HOME", QStringLiteral("/.local/state"), true},
        {LibraryFolder::Caches, "XDG_CACHE_HOME", QStringLiteral("/.cache"), false},
    };
    // Builds the wanted path from an already cleaned base, so that one table row can serve both
    // default and explicit bases.
    const auto expected = [&](const QString& base, bool logs) -> QString {
        if (logs)
            return base + QLatin1Char('/') + kSub + QStringLiteral("/Logs");
        return base + QLatin1Char('/') + kSub;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        {
            // Each setting of the variable lives in its own block, so it has ended before the next
            // one begins.
            ScopedEnv unset(c.variable, nullptr);
            EXPECT_EQ(LibraryFolders::path(c.folder, LibraryDomain::User, kSub), expected(home + c.defaultBase, c.subBeforeLogs));
        }
        {
            // Set but empty has to count as unset; otherwise the result would start at the file
            // system root, as /Acme/Velmor.
            ScopedEnv empty(c.variable, QByteArray());
            EXPECT_EQ(LibraryFolders::path(c.folder, LibraryDomain::User, kSub), expected(home + c.defaultBase, c.subBeforeLogs));
        }
        {
            // A relative path is invalid and ignored.
            ScopedEnv relative(c.variable, "relative/folder");
            EXPECT_EQ(LibraryFolders::path(c.folder, LibraryDomain::User, kSub), expected(home + c.defaultBase, c.subBeforeLogs));
        }
        {
            // An absolute value replaces the default, and it is normalised first: the doubled and
            // trailing slashes vanish, giving /srv/xdg/base/Acme/Velmor, or
            // /srv/xdg/base/Acme/Velmor/Logs for logs.
            ScopedEnv absolute(c.variable, "/srv/xdg//base/");
            EXPECT_EQ(LibraryFolders::path(c.folder, LibraryDomain::User, kSub),
                      expected(QStringLiteral("/srv/xdg/base"), c.subBeforeLogs));
        }
    }
}

TEST_F(LibraryFoldersTest, UserFoldersWithoutSubpath)
{
    ScopedEnv config("XDG_CONFIG_HOME", "/x/config");
    ScopedEnv state("XDG_STATE_HOME", "/x/state");
    EXPECT_EQ(LibraryFolders::path(LibraryFolder::Preferences, LibraryDomain::User), QStringLiteral("/x/config"));
    // Logs keeps its own last component even without a subpath, whereas Preferences is the bare
    // base.
    EXPECT_EQ(LibraryFolders::path(LibraryFolder::Logs, LibraryDomain::User), QStringLiteral("/x/state/Logs"));
}

TEST_F(LibraryFoldersTest, HomeFolderFollowsLinksAndFallsBackToThePasswordDatabase)
{
    const QString real = m_dir.path() + QStringLiteral("/real-home");
    const QString link = m_dir.path() + QStringLiteral("/link-home");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, link));
    {
        ScopedEnv home("HOME", QFile::encodeName(link));
        // HOME names the link, yet the result is the link's target.
        EXPECT_EQ(LibraryFolders::homeFolder(), real);
        // The user folders are built on the resolved home.
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(LibraryFolders::path(LibraryFolder::ApplicationSupport, LibraryDomain::User, kSub),
                  real + QStringLiteral("/.local/share/") + kSub);
    }
    {
        // With HOME unset, the password entry of the current user is the remaining source.
        ScopedEnv home("HOME", nullptr);
        // The entry belongs to the C library and is not freed here.
        const passwd* entry = ::getpwuid(::getuid());
        ASSERT_NE(entry, nullptr);
        // canonicalFilePath() returns an empty string for a path that does not exist, as with an
        // account whose home was never created. The comparison below then expects the cleaned but
        // unresolved path.
        const QString expected = QFileInfo(QFile::decodeName(entry->pw_dir)).canonicalFilePath();
        EXPECT_EQ(LibraryFolders::homeFolder(), expected.isEmpty() ? QDir::cleanPath(QFile::decodeName(entry->pw_dir)) : expected);
    }
}

TEST_F(LibraryFoldersTest, LocalFoldersLieBelowTheLocalRoot)
{
    // No root has been set yet, so these are the plain system paths.
    EXPECT_EQ(LibraryFolders::path(LibraryFolder::ApplicationSupport, LibraryDomain::Local, kSub),
              QStringLiteral("/usr/local/share/") + kSub);
    EXPECT_EQ(LibraryFolders::path(LibraryFolder::Preferences, LibraryDomain::Local), QStringLiteral("/etc/xdg"));

    // The first argument is put in front of the system paths, turning /etc/xdg into the temporary
    // directory followed by /etc/xdg.
    LibraryFolders::setRootsForTesting(m_dir.path(), std::nullopt);
    EXPECT_EQ(LibraryFolders::path(LibraryFolder::ApplicationSupport, LibraryDomain::Local, kSub),
              m_dir.path() + QStringLiteral("/usr/local/share/") + kSub);
    EXPECT_EQ(LibraryFolders::path(LibraryFolder::Preferences, LibraryDomain::Local), m_dir.path() + QStringLiteral("/etc/xdg"));
    // Logs and caches have no local location, so callers must handle an empty optional even when a
    // local root is set.
    EXPECT_EQ(LibraryFolders::path(LibraryFolder::Logs, LibraryDomain::Local, kSub), std::nullopt);
    EXPECT_EQ(LibraryFolders::path(LibraryFolder::Caches, LibraryDomain::Local, kSub), std::nullopt);
}

TEST_F(LibraryFoldersTest, NetworkFoldersExistOnlyUnderAnAdministratorsRoot)
{
    {
        ScopedEnv unset("VELMOR_NETWORK_LIBRARY", nullptr);
        EXPECT_EQ(LibraryFolders::networkLibraryRoot(), std::nullopt);
        EXPECT_EQ(LibraryFolders::path(LibraryFolder::ApplicationSupport, LibraryDomain::Network, kSub), std::nullopt);
        EXPECT_EQ(LibraryFolders::path(LibraryFolder::Preferences, LibraryDomain::Network), std::nullopt);
    }
    {
        // A relative root counts as no root at all; it is not resolved against the working
        // directory.
        ScopedEnv relative("VELMOR_NETWORK_LIBRARY", "net/library");
        EXPECT_EQ(LibraryFolders::path(LibraryFolder::ApplicationSupport, LibraryDomain::Network, kSub), std::nullopt);
    }
    // Stays in force to the end of the test, because the last check relies on it when the setter's
    // value is withdrawn.
    ScopedEnv absolute("VELMOR_NETWORK_LIBRARY", "/net/library");
    EXPECT_EQ(LibraryFolders::path(LibraryFolder::ApplicationSupport, LibraryDomain::Network, kSub),
              QStringLiteral("/net/library/usr/local/share/") + kSub);
    EXPECT_EQ(LibraryFolders::path(LibraryFolder::Preferences, LibraryDomain::Network), QStringLiteral("/net/library/etc/xdg"));
    EXPECT_EQ(LibraryFolders::path(LibraryFolder::Logs, LibraryDomain::Network, kSub), std::nullopt);

    // The setter wins over the environment; std::nullopt hands back to it.
    LibraryFolders::setNetworkLibraryRoot(QStringLiteral("/mnt/share"));
    EXPECT_EQ(LibraryFolders::path(LibraryFolder::Preferences, LibraryDomain::Network), QStringLiteral("/mnt/share/etc/xdg"));
    // An invalid value from the setter still hides the environment: the result is nothing, not a
    // path below /net/library.
    LibraryFolders::setNetworkLibraryRoot(QStringLiteral("relative"));
    EXPECT_EQ(LibraryFolders::path(LibraryFolder::Preferences, LibraryDomain::Network), std::nullopt);
    LibraryFolders::setNetworkLibraryRoot(std::nullopt);
    EXPECT_EQ(LibraryFolders::networkLibraryRoot(), QStringLiteral("/net/library"));
}

} // namespace
