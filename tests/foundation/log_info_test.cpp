/*
 * Writes a startup report about the application, the system, the hardware and the debug and
 * feature switches that are on, and compares it line by line. A test first installs a bundle and
 * registers defaults, then has the trace switches read again, and only then captures the report
 * from standard error. Main bundle, standard settings, trace switches and the sources of the
 * system version are shared by the whole process, so the fixture resets them after each test. The
 * last test needs none of this and compares the hardware figures with the running machine.
 */
#include "foundation/QKLogInfo.h"

#include "foundation/QKLog.h"
#include "foundation/system_version.h"

#include "core/bundle.h"
#include "core/user_defaults.h"

#include "captured_stderr.h"
#include "log_messages.h"
#include "fresh_defaults.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using velmor::test::CapturedStderr;
using velmor::test::logMessages;

// The line between the sections of the report. Tests compare whole lines, so its length matters.
const QString kSeparator(68, u'-');

// A main bundle with the given Info.plist entries and fresh settings with the given
// registered defaults; the report is captured from standard error.
class StartupReportFixture : public testing::Test {
protected:
    // The fresh settings must be in place before the trace switches are read again; otherwise
    // switches from this test would carry over into the next.
    void TearDown() override
    {
        velmor::Bundle::setMainBundle(nullptr);
        velmor::test::useFreshStandardDefaults(QStringLiteral("test-foundation"));
        QKLog::initializeTraceDefaultsDict();
        QKFoundation::setSystemVersionSourcesForTesting();
    }

    // Each call writes to the same App folder and replaces its Info.plist. The file is closed
    // before the bundle is made, so that the buffered text is on disk when it is read.
    void useBundle(const QString& infoEntries)
    {
        const QString bundle = m_dir.filePath(QStringLiteral("App"));
        QDir().mkpath(bundle);
        QFile info(bundle + QStringLiteral("/Info.plist"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\"><dict>%1</dict></plist>\n")
                .arg(infoEntries)
                .toUtf8());
        info.close();
        velmor::Bundle::setMainBundle(velmor::Bundle::bundleWithPath(bundle));
    }

    // The trace switches are read from the settings in a separate step, so that step has to follow
    // the registration. Code that changes the settings later must repeat it.
    void useDefaults(const velmor::Dictionary& registered)
    {
        velmor::UserDefaults::resetStandardForTesting(QStringLiteral("com.example.velmor-report"));
        velmor::UserDefaults::standard().registerDefaults(registered);
        QKLog::initializeTraceDefaultsDict();
    }

    // Runs the given code while standard error is captured and returns the messages it wrote. The
    // capture covers only this call, so each report can be checked by itself.
    template <class F>
    QStringList captured(F&& write)
    {
        CapturedStderr capture;
        write();
        return logMessages(capture.text());
    }

    QTemporaryDir m_dir;
};

// Holds all the entries the report asks for, so it causes no complaints. Tests about gaps use a
// shorter list.
const QString kFullInfo = QStringLiteral("<key>CFBundleIdentifier</key><string>com.example.velmor-report</string>"
                                         "<key>NSHumanReadableShortName</key><string>Velmor Test</string>"
                                         "<key>CFBundleShortVersionString</key><string>4.5</string>"
                                         "<key>CFBundleVersion</key><string>4512</string>");

TEST_F(StartupReportFixture, ListsSwitchesWithTheCommandsThatUndoThem)
{
    useBundle(kFullInfo);
    // Three of the five switches are on. DisableBeta is NO and DebugOff is "0", so neither may
    // appear in the expected lines.
    useDefaults({{"TraceCallState", velmor::Value("YES")},
                 {"EnableAlpha", velmor::Value("YES")},
                 {"DisableBeta", velmor::Value("NO")},
                 {"DebugGamma", velmor::Value(3)},
                 {"DebugOff", velmor::Value("0")}});
    const QStringList lines = captured([] { QKLogInfo::standardStartupLog(); });

    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], kSeparator);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Velmor Test 4\\.5 v4512( \\(.+\\))?, running on .+$")).match(lines[1]).hasMatch())
        << lines[1].toStdString();
    // The hardware line is optional. When it is there the index moves past it, so the remaining
    // lines can be compared exactly in both cases.
    qsizetype next = 2;
    if (lines[next].startsWith(u'[')) {
        EXPECT_TRUE(lines[next].contains(QStringLiteral(" processor core"))) << lines[next].toStdString();
        EXPECT_TRUE(lines[next].endsWith(QStringLiteral(" MB RAM]"))) << lines[next].toStdString();
        ++next;
    }
    // The hints name the settings file that the user has to edit, so the path is part of the
    // expected text.
    const QString file = velmor::UserDefaults::standard().persistentDomainPath();
    // Hints differ by kind: a trace switch is set to NO, while feature and debug entries are
    // removed. A numeric debug switch is listed with its value, here 3.
    const QStringList expected = {
        kSeparator,
        QStringLiteral("Debug logging:"),
        QStringLiteral("TraceCallState is active.  Deactivate using: set TraceCallState to NO in ") + file,
        kSeparator,
        QStringLiteral("Feature enabling:"),
        QStringLiteral("EnableAlpha is active.     Disable the feature using: remove EnableAlpha from ") + file,
        kSeparator,
        QStringLiteral("Feature modifying:"),
        QStringLiteral("DebugGamma is set to 3.      Disable this debug setting using: remove DebugGamma from ") + file,
        kSeparator,
    };
    EXPECT_EQ(lines.mid(next), expected);
}

// A switch given on the command line is undone by leaving the argument out.
TEST_F(StartupReportFixture, ASwitchFromTheCommandLineNamesTheArgument)
{
    useBundle(kFullInfo);
    useDefaults({});
    // Comes after useDefaults, which resets the standard settings and would drop the arguments.
    // The trace switches are read again because TraceCallState has only now been turned on.
    velmor::UserDefaults::standard().setArguments({"velmor", "-TraceCallState", "YES", "-EnableAlpha", "1"});
    QKLog::initializeTraceDefaultsDict();
    const QStringList lines = captured([] { QKLogInfo::logTracelogAndFeatureRelatedUserDefaults(); });
    EXPECT_TRUE(lines.contains(QStringLiteral("TraceCallState is active.  Deactivate using: leave out the argument -TraceCallState")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("EnableAlpha is active.     Disable the feature using: leave out the argument -EnableAlpha")))
        << lines.join(u'\n').toStdString();
}

// Each gap of the Info.plist is named once per report, not at every look at it.
TEST_F(StartupReportFixture, TheReportNamesEachGapOfTheInfoPlistOnce)
{
    useBundle(QStringLiteral("<key>NSHumanReadableShortName</key><string>Velmor Test</string>"));
    // A trace switch has to be on, since the report is not written at all without one.
    useDefaults({{"TraceCallState", velmor::Value(true)}});
    // The second pass shows that the complaints are held back only within one report: the next one
    // names each gap again.
    for (int run = 0; run < 2; ++run) { // and again in the next report
        const QStringList lines = captured([] { QKLogInfo::standardStartupLog(); });
        for (const char* gap :
             {"does not have an appIdentifier!", "does not contain a CFBundleShortVersionString!", "does not contain a CFBundleVersion!"})
            EXPECT_EQ(lines.filter(QString::fromLatin1(gap)).size(), 1) << gap << "\n" << lines.join(u'\n').toStdString();
    }
}

TEST_F(StartupReportFixture, WritesNothingWhileEveryTraceKeyIsOff)
{
    useBundle(kFullInfo);
    // EnableAlpha is on, but a feature switch alone does not start the report.
    useDefaults({{"TraceCallState", velmor::Value("NO")}, {"EnableAlpha", velmor::Value("YES")}});
    EXPECT_TRUE(captured([] { QKLogInfo::standardStartupLog(); }).isEmpty());
}

TEST_F(StartupReportFixture, NamesWhatTheInfoPlistLacks)
{
    useBundle(QStringLiteral("<key>NSHumanReadableShortName</key><string>Velmor Test</string>"));
    // A boolean true and a lower-case yes count as on, just as YES does.
    useDefaults({{"TraceCallState", velmor::Value(true)}, {"EnableAlpha", velmor::Value("yes")}});
    QString appText;
    const QStringList complaints = captured([&] { appText = QKLogInfo::appInfoString(); });
    // With neither version entry present, the text is the bare name, without empty brackets or
    // stray spaces.
    EXPECT_EQ(appText, QStringLiteral("Velmor Test"));
    ASSERT_EQ(complaints.size(), 3);
    EXPECT_TRUE(complaints[0].endsWith(QStringLiteral("This application does not have an appIdentifier!")));
    EXPECT_TRUE(
        complaints[1].endsWith(QStringLiteral("The info dictionary of Velmor Test does not contain a CFBundleShortVersionString!")));
    EXPECT_TRUE(complaints[2].endsWith(QStringLiteral("The info dictionary of Velmor Test does not contain a CFBundleVersion!")));
    // The complaints carry the class and method they come from; the filter further down relies on
    // that method name.
    for (const QString& line : complaints)
        EXPECT_TRUE(line.contains(QStringLiteral("QKLogInfo")) && line.contains(QStringLiteral("getAppInformation"))) << line.toStdString();

    // Without a bundle identifier the switches are listed without hints.
    QStringList switches = captured([] { QKLogInfo::logTracelogAndFeatureRelatedUserDefaults(); });
    // Listing the switches looks at the application's details too and may complain again. Those
    // lines are dropped, so that only the switch lines are compared.
    switches.removeIf([](const QString& line) { return line.contains(QStringLiteral("getAppInformation")); });
    EXPECT_EQ(switches, QStringList({"Debug logging:", "TraceCallState is active.", kSeparator,
                                     "Feature enabling:", "EnableAlpha is active.", kSeparator}));
}

TEST_F(StartupReportFixture, DescribesTheSystemWithWhatIsKnown)
{
    const QString osRelease = m_dir.filePath(QStringLiteral("os-release"));
    QFile file(osRelease);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
    file.close();

    // The version is the numeric start of the kernel release: 6.1.0-18-amd64 gives 6.1.0, and the
    // full release follows in brackets. The name comes from the os-release file, whose VERSION_ID
    // of 12 does not appear.
    QKFoundation::setSystemVersionSourcesForTesting(osRelease, QStringLiteral("6.1.0-18-amd64"));
    EXPECT_EQ(QKLogInfo::osInfoString(), QStringLiteral("Debian GNU/Linux 6.1.0 (6.1.0-18-amd64)"));
    EXPECT_EQ(QKLogInfo::osNameAndVersionString(), QStringLiteral("Debian GNU/Linux 6.1.0"));
    EXPECT_EQ(QKLogInfo::osVersionString(), QStringLiteral("6.1.0"));
    EXPECT_EQ(QKLogInfo::getSystemInformation().value("osNameInternal").string(), QStringLiteral("Debian GNU/Linux"));

    // Without an os-release file the name is Linux. The release "custom" does not start with a
    // number, so it gives no version and is shown only in brackets.
    QKFoundation::setSystemVersionSourcesForTesting(m_dir.filePath(QStringLiteral("missing")), QStringLiteral("custom"));
    EXPECT_EQ(QKLogInfo::osInfoString(), QStringLiteral("Linux (custom)"));

    QKFoundation::setSystemVersionSourcesForTesting(m_dir.filePath(QStringLiteral("missing")), QString());
    EXPECT_EQ(QKLogInfo::osInfoString(), QStringLiteral("Linux (unknown OS version)"));
    EXPECT_EQ(QKLogInfo::osNameAndVersionString(), QStringLiteral("Linux (unknown version)"));
    // Here an unknown version is an absent value, while the two texts above put words in its
    // place.
    EXPECT_FALSE(QKLogInfo::osVersionString());
}

TEST(StartupReportHardware, CountsProcessorsAndMemory)
{
    const velmor::Dictionary hardware = QKLogInfo::getHardwareInformation();
    // Counts the processors that are online, which can be fewer than the machine has. The report
    // must use the same count.
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    EXPECT_EQ(hardware.value("nCores").string(), QString::number(cores));
    EXPECT_GT(hardware.value("ramMB").string().toLongLong(), 0);
    // A missing text becomes an empty one, so the check below fails with a message and does not
    // read an absent value.
    const QString text = QKLogInfo::hardwareInfoString().value_or(QString());
    // The wording depends on the count: "1 processor core;" for one and, for example, "8 processor
    // cores;" for eight.
    EXPECT_TRUE(text.contains(cores == 1 ? QStringLiteral("1 processor core;") : QStringLiteral("%1 processor cores;").arg(cores)))
        << text.toStdString();
}

} // namespace
