#pragma once

// A private world for the settings tests: a fresh home with its XDG folders, an
// application bundle "Velmor" (identifier org.velmor.test) in a temporary Applications
// folder, local and network Library roots below the same temporary folder, and new user
// defaults for the bundle's domain.

#include "foundation/QKLog.h"

#include "core/bundle.h"
#include "core/library_folders.h"
#include "core/property_list.h"
#include "core/user_defaults.h"

#include "captured_stderr.h"
#include "file_contents.h"
#include "test_environment.h"
#include "trace_keys_on.h"
#include "fresh_defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmor::test {

inline const QString kBundleIdentifier = QStringLiteral("org.velmor.test");

class SettingsFixture : public testing::Test {
protected:
    SettingsFixture()
    {
        const QString bundle = applicationsFolder() + QStringLiteral("/Velmor");
        QDir().mkpath(bundle + QStringLiteral("/Resources"));
        writeFile(bundle + QStringLiteral("/Info.plist"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                          "<plist version=\"1.0\"><dict>\n"
                                                          "<key>CFBundleIdentifier</key><string>org.velmor.test</string>\n"
                                                          "<key>NSHumanReadableShortName</key><string>Velmor</string>\n"
                                                          "</dict></plist>\n");
        Bundle::setMainBundle(Bundle::bundleWithPath(bundle));
        LibraryFolders::setRootsForTesting(m_root.filePath(QStringLiteral("local")), m_root.filePath(QStringLiteral("network")));
        useFreshStandardDefaults(kBundleIdentifier);
        // The trace snapshot outlives a test: rebuild it from the fresh settings, so keys
        // an earlier test turned on are off again.
        QKLog::initializeTraceDefaultsDict();
    }
    ~SettingsFixture() override
    {
        LibraryFolders::resetRootsForTesting();
        Bundle::setMainBundle(nullptr);
    }

    static UserDefaults& defaults() { return UserDefaults::standard(); }

    // Turns trace keys on, as user settings (so they last when the settings are read anew).
    static void enableTraceKeys(const QStringList& keys) { turnTraceKeysOn(keys); }

    // Where the local ("local/") and network ("network/") Library roots and the
    // applications folder lie.
    QString rootFolder() const { return m_root.path(); }
    QString applicationsFolder() const { return m_root.filePath(QStringLiteral("Applications")); }
    QString resourcesFolder() const { return applicationsFolder() + QStringLiteral("/Velmor/Resources"); }
    // Links a built test plug-in bundle into the application's PlugIns folder and makes that
    // application the main bundle, so a connection manager finds the plug-in there.
    void installTestPlugIn(const QString& bundlePath) const
    {
        const QString plugIns = applicationsFolder() + QStringLiteral("/Velmor/PlugIns");
        QDir().mkpath(plugIns);
        EXPECT_TRUE(QFile::link(bundlePath, plugIns + u'/' + QFileInfo(bundlePath).fileName())) << bundlePath.toStdString();
        Bundle::setMainBundle(Bundle::bundleWithPath(applicationsFolder() + QStringLiteral("/Velmor")));
    }
    static QString folder(LibraryFolder which, LibraryDomain domain, bool withSubpath)
    {
        return *LibraryFolders::path(which, domain, withSubpath ? QStringLiteral("Velmor") : QString());
    }
    static QString userApplicationSupport() { return folder(LibraryFolder::ApplicationSupport, LibraryDomain::User, true); }
    static QString userPreferences() { return folder(LibraryFolder::Preferences, LibraryDomain::User, false); }
    static QString localApplicationSupport() { return folder(LibraryFolder::ApplicationSupport, LibraryDomain::Local, true); }
    static QString localPreferences() { return folder(LibraryFolder::Preferences, LibraryDomain::Local, false); }
    static QString networkApplicationSupport() { return folder(LibraryFolder::ApplicationSupport, LibraryDomain::Network, true); }
    static QString networkPreferences() { return folder(LibraryFolder::Preferences, LibraryDomain::Network, false); }

    static QString fixedFileIn(const QString& folder) { return folder + QStringLiteral("/org.velmor.test.fixed.plist"); }
    static QString modifiableFileIn(const QString& folder) { return folder + QStringLiteral("/org.velmor.test.modifiable.plist"); }

    static void writePlist(const QString& path, const Dictionary& root) { writeFile(path, PropertyList::writeXml(Value(root))); }
    // The settings file as stored on disk.
    static Dictionary storedSettings()
    {
        const auto root = PropertyList::readFile(defaults().persistentDomainPath());
        return root ? root->dictionary() : Dictionary();
    }
    static void setMode(const QString& path, mode_t mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    }
    static mode_t modeOf(const QString& path)
    {
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 07777;
    }

private:
    PrivateHome m_home; // first: everything below lives in it
    QTemporaryDir m_root;
};

} // namespace velmor::test
