#include "foundation/process_info.h"

#include "qt_printers.h"

#include "core/bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace QKFoundation;

namespace {

// A main bundle whose Info.plist carries the given keys; the previous main bundle comes
// back afterwards.
class MainBundleFixture : public testing::Test {
protected:
    void TearDown() override { velmor::Bundle::setMainBundle(m_previous); }

    void useMainBundle(const QList<QPair<QString, QString>>& infoEntries)
    {
        const QString path = m_dir.filePath(u"Fixture%1"_s.arg(++m_count));
        ASSERT_TRUE(QDir().mkpath(path));
        QString plist = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        u"<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                        u"<plist version=\"1.0\"><dict>\n"
                        u"<key>CFBundleIdentifier</key><string>org.example.fixture</string>\n"_s;
        for (const auto& [key, element] : infoEntries)
            plist += u"<key>"_s + key + u"</key>"_s + element + u'\n';
        plist += u"</dict></plist>\n"_s;
        QFile info(path + u"/Info.plist"_s);
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(plist.toUtf8());
        info.close();
        const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::bundleWithPath(path);
        ASSERT_TRUE(bundle);
        velmor::Bundle::setMainBundle(bundle);
    }

    static QString processName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

    std::shared_ptr<velmor::Bundle> m_previous = velmor::Bundle::mainBundle();
    QTemporaryDir m_dir;
    int m_count = 0;
};

TEST_F(MainBundleFixture, NamesAndLibrarySubpathComeFromInfoPlist)
{
    const QString process = processName();
    ASSERT_FALSE(process.isEmpty());
    const struct {
        const char* what;
        QList<QPair<QString, QString>> info;
        std::optional<QString> company;
        QString application;
        QString subpath;
    } cases[] = {
        {"both names",
         {{u"QKCompanyName"_s, u"<string>Acme</string>"_s}, {u"NSHumanReadableShortName"_s, u"<string>Velmor</string>"_s}},
         u"Acme"_s, u"Velmor"_s, u"Acme/Velmor"_s},
        {"no company", {{u"NSHumanReadableShortName"_s, u"<string>Velmor</string>"_s}}, std::nullopt, u"Velmor"_s, u"Velmor"_s},
        {"no display name", {{u"QKCompanyName"_s, u"<string>Acme</string>"_s}}, u"Acme"_s, process, u"Acme/"_s + process},
        {"neither", {}, std::nullopt, process, process},
        {"empty and non-text values count as absent",
         {{u"QKCompanyName"_s, u"<string></string>"_s}, {u"NSHumanReadableShortName"_s, u"<integer>7</integer>"_s}},
         std::nullopt, process, process},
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
    useMainBundle({{u"QKCompanyName"_s, u"<string>Acme</string>"_s}, {u"NSHumanReadableShortName"_s, u"<string>Velmor</string>"_s}});
    // The test environment points the XDG folders at a private home.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(pathOfLibraryApplicationSupportSubfolder(), QDir::cleanPath(data + u"/Acme/Velmor"_s));
    EXPECT_EQ(pathOfLibraryLogSubfolder(), QDir::cleanPath(state + u"/Acme/Velmor/Logs"_s));

    // Read anew on every call: a changed main bundle changes the folders at once.
    useMainBundle({{u"NSHumanReadableShortName"_s, u"<string>Other</string>"_s}});
    EXPECT_EQ(pathOfLibraryApplicationSupportSubfolder(), QDir::cleanPath(data + u"/Other"_s));
    EXPECT_EQ(pathOfLibraryLogSubfolder(), QDir::cleanPath(state + u"/Other/Logs"_s));
}

TEST_F(MainBundleFixture, WithoutAMainBundleTheProcessNameServes)
{
    velmor::Bundle::setMainBundle(nullptr);
    EXPECT_EQ(shortCompanyName(), std::nullopt);
    EXPECT_EQ(shortApplicationName(), processName());
    EXPECT_EQ(appSpecificLibrarySubpath(), processName());
}

} // namespace
