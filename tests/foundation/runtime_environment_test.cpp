/*
 * Feeds a made-up os-release file and kernel release to the system-version code and checks what
 * the runtime environment then reports. The version numbers are kept after the first use while the
 * build text follows the sources at once, so the fixture replaces the sources first and resets the
 * environment second. The last two tests run without the fixture, against the real kernel and the
 * processor architecture Qt was built for.
 */
#include "foundation/QKMacOSRuntimeEnvironment.h"
#include "foundation/system_version.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Points the system-version sources at a fixture and forgets the kept set-up, for one test.
class SystemVersionFixture : public testing::Test {
protected:
    void TearDown() override
    {
        // The sources and the kept numbers outlive a test object, so both are put back here.
        // Otherwise the test that compares with the real kernel could see a fixture's release.
        QKFoundation::setSystemVersionSourcesForTesting();
        QKMacOSRuntimeEnvironment::resetForTesting();
    }

    void useSources(const QByteArray& osRelease, const QString& kernelRelease)
    {
        // The file name is the same on every call and Truncate empties the old content, so a test
        // can call this in a loop with new facts.
        const QString path = m_dir.filePath(QStringLiteral("os-release"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(osRelease);
        // Closing flushes the buffered bytes, so they are on disk before the file is read through
        // its path.
        file.close();
        QKFoundation::setSystemVersionSourcesForTesting(path, kernelRelease);
        // Comes after the new sources are in place: numbers kept from an earlier call would
        // otherwise answer for this one.
        QKMacOSRuntimeEnvironment::resetForTesting();
    }

    QTemporaryDir m_dir;
};

TEST_F(SystemVersionFixture, ReadsTheDistributionAndTheKernel)
{
    // VERSION_ID wins over VERSION, so the visible version is "12" and not "12 (bookworm)". The
    // kernel release is used twice: its numeric start 6.1.0 is the product version, the whole text
    // is the build.
    useSources("# comment\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n",
               QStringLiteral("6.1.0-18-amd64"));
    const velmor::Dictionary plist = QKMacOSRuntimeEnvironment::systemVersionPlist();
    EXPECT_EQ(plist.value("ProductName").string(), "Debian GNU/Linux");
    EXPECT_EQ(plist.value("ProductUserVisibleVersion").string(), "12");
    EXPECT_EQ(plist.value("ProductVersion").string(), "6.1.0");
    EXPECT_EQ(plist.value("ProductBuildVersion").string(), "6.1.0-18-amd64");
    EXPECT_EQ(QKMacOSRuntimeEnvironment::userVisibleMacOSName(), "Debian GNU/Linux");
    EXPECT_EQ(QKMacOSRuntimeEnvironment::userVisibleMacOSVersion(), "12");
    EXPECT_EQ(QKMacOSRuntimeEnvironment::userVisibleMacOSBuild(), "6.1.0-18-amd64");
}

TEST_F(SystemVersionFixture, UnquotesOsReleaseValues)
{
    // On disk the second value reads "rolling \"edge\" \$x". Inside double quotes the backslash
    // before a quote or dollar sign is dropped, while single quotes keep the double quotes within
    // them.
    useSources("NAME='Arch \"Linux\"'\nVERSION=\"rolling \\\"edge\\\" \\$x\"\n", QStringLiteral("6.7.4-arch1-1"));
    const velmor::Dictionary plist = QKFoundation::systemVersionDictionary();
    EXPECT_EQ(plist.value("ProductName").string(), "Arch \"Linux\"");
    EXPECT_EQ(plist.value("ProductUserVisibleVersion").string(), "rolling \"edge\" $x"); // no VERSION_ID: VERSION
}

TEST_F(SystemVersionFixture, MissingFactsFallBackToUnknownTexts)
{
    // The path names a file that was never created and the release is null, so the dictionary
    // stays empty. The fallback texts come from the accessors, not from the dictionary.
    QKFoundation::setSystemVersionSourcesForTesting(m_dir.filePath(QStringLiteral("missing")), QString());
    QKMacOSRuntimeEnvironment::resetForTesting();
    EXPECT_TRUE(QKMacOSRuntimeEnvironment::systemVersionPlist().isEmpty());
    EXPECT_EQ(QKMacOSRuntimeEnvironment::userVisibleMacOSName(), "unknown OS");
    EXPECT_EQ(QKMacOSRuntimeEnvironment::userVisibleMacOSVersion(), "unknown version");
    EXPECT_EQ(QKMacOSRuntimeEnvironment::userVisibleMacOSBuild(), "unknown build");
    EXPECT_EQ(QKMacOSRuntimeEnvironment::osVersionMajor(), 0u);
    EXPECT_FALSE(QKMacOSRuntimeEnvironment::isSierraOrLater());
}

TEST_F(SystemVersionFixture, ReleaseTestsAskForTheSupportedKernel)
{
    struct Case {
        const char* release;
        std::uint64_t major, minor, patch;
        bool supported;
    };
    // The boundary lies between 4.18.20 and 4.19.0, so a high patch does not make up for a low
    // minor. Major counts first: 5.0 passes although its minor is below 19. Parts that are not
    // given count as 0.
    const Case cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0, true},
        {"4.19.0", 4, 19, 0, true},
        {"4.18.20-rt", 4, 18, 20, false},
        {"3.10.0-1160.el7.x86_64", 3, 10, 0, false},
        {"5", 5, 0, 0, true},
        {"5.4", 5, 4, 0, true},
        {"generic", 0, 0, 0, false}, // no version number in it
    };
    for (const Case& c : cases) {
        useSources("NAME=Test\n", QString::fromLatin1(c.release));
        EXPECT_EQ(QKMacOSRuntimeEnvironment::osVersionMajor(), c.major) << c.release;
        EXPECT_EQ(QKMacOSRuntimeEnvironment::osVersionMinor(), c.minor) << c.release;
        EXPECT_EQ(QKMacOSRuntimeEnvironment::osVersionPatch(), c.patch) << c.release;
        // All five tests give the same answer for a release, whatever macOS version their names
        // mention.
        for (bool test : {QKMacOSRuntimeEnvironment::isSierraOrLater(), QKMacOSRuntimeEnvironment::isHighSierraOrLater(),
                          QKMacOSRuntimeEnvironment::isMojaveOrLater(), QKMacOSRuntimeEnvironment::isCatalinaOrLater(),
                          QKMacOSRuntimeEnvironment::isBigSurOrLater()})
            EXPECT_EQ(test, c.supported) << c.release;
    }
}

TEST_F(SystemVersionFixture, TheSetUpIsKeptForTheRun)
{
    useSources("NAME=Test\n", QStringLiteral("5.10.0"));
    EXPECT_EQ(QKMacOSRuntimeEnvironment::osVersionMinor(), 10u);
    // Set directly and not through useSources, whose reset would drop the kept 5.10.0 and make the
    // next minor 2.
    QKFoundation::setSystemVersionSourcesForTesting(std::nullopt, QStringLiteral("6.2.0"));
    EXPECT_EQ(QKMacOSRuntimeEnvironment::osVersionMinor(), 10u);            // kept
    EXPECT_EQ(QKMacOSRuntimeEnvironment::userVisibleMacOSBuild(), "6.2.0"); // read afresh
}

TEST(SystemVersion, TheRunningKernelIsTheBuild)
{
    const velmor::Dictionary plist = QKFoundation::systemVersionDictionary();
    EXPECT_EQ(plist.value("ProductBuildVersion").string(), QSysInfo::kernelVersion());
    EXPECT_TRUE(QSysInfo::kernelVersion().startsWith(plist.value("ProductVersion").string()));
}

TEST(RuntimeEnvironment, ProcessorFamilyFollowsTheBuild)
{
    EXPECT_FALSE(QKMacOSRuntimeEnvironment::isPowerPC());
    // On an architecture that matches neither branch, only the PowerPC check above has run.
    const QString arch = QSysInfo::buildCpuArchitecture();
    if (arch == "x86_64" || arch == "i386") {
        EXPECT_TRUE(QKMacOSRuntimeEnvironment::isIntel());
        EXPECT_FALSE(QKMacOSRuntimeEnvironment::isARM());
        EXPECT_EQ(QKMacOSRuntimeEnvironment::localizedProcessorArchitecture(), "Intel");
    } else if (arch.startsWith("arm")) {
        EXPECT_TRUE(QKMacOSRuntimeEnvironment::isARM());
        EXPECT_FALSE(QKMacOSRuntimeEnvironment::isIntel());
        EXPECT_EQ(QKMacOSRuntimeEnvironment::localizedProcessorArchitecture(), "ARM");
    }
}

} // namespace
