/*
 * Checks the names and library folders a process derives from its main bundle. Each test first
 * installs a bundle with chosen Info.plist entries, or with none, and then calls the functions,
 * which read the bundle afresh. The company and application names form a subpath, and the folder
 * functions place that subpath below the user's data and state folders.
 */
#include "foundation/process_info.h"

#include "fixture_bundle.h"
#include "qt_printers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace QKFoundation;

namespace {

using velmor::test::InfoEntries;

class MainBundleFixture : public testing::Test {
protected:
    // May be called repeatedly within a test; the latest bundle is the one the functions see.
    // std::nullopt means no Info.plist, which differs from one with no entries.
    void useMainBundle(const std::optional<InfoEntries>& info) { m_bundle.install(info); }
    static QString processName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

    velmor::test::FixtureMainBundle m_bundle;
};

TEST_F(MainBundleFixture, NamesAndLibrarySubpathComeFromInfoPlist)
{
    const QString process = processName();
    ASSERT_FALSE(process.isEmpty());
    // A missing company is std::nullopt, not an empty string, and leaves no leading slash in the
    // subpath. A missing application name falls back to the process name, so the subpath is never
    // empty.
    const struct {
        const char* what;
        InfoEntries info;
        std::optional<QString> company;
        QString application;
        QString subpath;
    } cases[] = {
        {"both names",
         {{u"QKCompanyName"_s, u"<string>Acme</string>"_s}, {u"NSHumanReadableShortName"_s, u"<string>Velmor</string>"_s}},
         u"Acme"_s,
         u"Velmor"_s,
         u"Acme/Velmor"_s},
        {"no company", {{u"NSHumanReadableShortName"_s, u"<string>Velmor</string>"_s}}, std::nullopt, u"Velmor"_s, u"Velmor"_s},
        {"no display name", {{u"QKCompanyName"_s, u"<string>Acme</string>"_s}}, u"Acme"_s, process, u"Acme/"_s + process},
        {"neither", {}, std::nullopt, process, process},
        {"empty and non-text values count as absent",
         {{u"QKCompanyName"_s, u"<string></string>"_s}, {u"NSHumanReadableShortName"_s, u"<integer>7</integer>"_s}},
         std::nullopt,
         process,
         process},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useMainBundle(c.info);
        EXPECT_EQ(shortCompanyName(), c.company);
        EXPECT_EQ(shortApplicationName(), c.application);
        EXPECT_EQ(appSpecificLibrarySubpath(), c.subpath);
    }
}

TEST_F(MainBundleFixture, LibraryFoldersLieBelowTheUsersDataAndStateFolders)
{
    useMainBundle(
        InfoEntries{{u"QKCompanyName"_s, u"<string>Acme</string>"_s}, {u"NSHumanReadableShortName"_s, u"<string>Velmor</string>"_s}});
    // The test environment points the XDG folders at a private home.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    ASSERT_FALSE(data.isEmpty());
    // Both sides must be in normal form, since the environment variable may hold a trailing or
    // doubled slash.
    EXPECT_EQ(pathOfLibraryApplicationSupportSubfolder(), QDir::cleanPath(data + u"/Acme/Velmor"_s));
    EXPECT_EQ(pathOfLibraryLogSubfolder(), QDir::cleanPath(state + u"/Acme/Velmor/Logs"_s));

    // Read anew on every call: a changed main bundle changes the folders at once.
    useMainBundle(InfoEntries{{u"NSHumanReadableShortName"_s, u"<string>Other</string>"_s}});
    EXPECT_EQ(pathOfLibraryApplicationSupportSubfolder(), QDir::cleanPath(data + u"/Other"_s));
    // Without a company the subpath is the application name alone, and Logs still comes last.
    EXPECT_EQ(pathOfLibraryLogSubfolder(), QDir::cleanPath(state + u"/Other/Logs"_s));
}

TEST_F(MainBundleFixture, WithoutInfoPlistTheProcessNameServes)
{
    // The outcome has to match the table's "neither" row, where the entries are empty.
    useMainBundle(std::nullopt);
    EXPECT_EQ(shortCompanyName(), std::nullopt);
    EXPECT_EQ(shortApplicationName(), processName());
    EXPECT_EQ(appSpecificLibrarySubpath(), processName());
}

} // namespace
