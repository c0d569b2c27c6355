// The steps of the program's entry and its assertion handler.

#include "shell_fixture.h"

#include "shell/QKAssertionHandler.h"
#include "shell/process_entry.h"

#include "foundation/QKMacOSRuntimeEnvironment.h"
#include "foundation/system_version.h"

#include "core/exception.h"

#include "captured_stderr.h"
#include "qt_printers.h"
#include "test_environment.h"

#include <thread>

namespace velmor::test {
namespace {

// Start-up checks, log clean-up limits, exception reporting and the assertion handler are called
// directly in the test process, without starting the program. Results are read from return values,
// from the text captured on stderr and from the alerts the fixture records. Several cases change
// state that belongs to the whole process: the system version sources, environment variables and
// the current assertion handler. Such a change must come before the call under test, and guards or
// the fixture's destructor end it even when an assertion leaves the test early.
class ProcessEntryTest : public ShellFixture {};

TEST_F(ProcessEntryTest, ABundleWithoutIdentifierIsABrokenInstallation)
{
    const QString folder = rootFolder() + QStringLiteral("/Broken");
    // The property list is valid and has a name, so the identifier is the one thing the check can
    // miss.
    writeFile(folder + QStringLiteral("/Info.plist"), "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                                      "<key>CFBundleName</key><string>Velmor</string></dict></plist>");
    const std::shared_ptr<Bundle> broken = Bundle::bundleWithPath(folder);
    // The capture starts after the preparations, so the single log line expected below can only
    // come from the check.
    CapturedStderr log;

    EXPECT_FALSE(checkBundleIdentifier(*broken, *alerts));

    const QStringList lines = logMessages(log.text());
    ASSERT_EQ(lines.size(), 1) << log.text().toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("main() Error: bundleIdentifier not found in %1, exiting").arg(folder));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown.at(0).style, Alert::Style::Critical);
    EXPECT_EQ(alerts->shown.at(0).messageText, QStringLiteral("Application verification failed"));
    EXPECT_EQ(alerts->shown.at(0).informativeText,
              QStringLiteral("The application-internal information data is missing. This indicates a broken "
                             "installation.\nPlease reinstall the application."));
    EXPECT_EQ(alerts->shown.at(0).buttons, QStringList{QStringLiteral("Quit")});

    // The counterpart: the main bundle has an identifier and passes. The recorded alerts add up
    // over the test, so a count that stays at 1 means that this call showed none.
    EXPECT_TRUE(checkBundleIdentifier(*Bundle::mainBundle(), *alerts));
    EXPECT_EQ(alerts->shown.size(), 1);
}

TEST_F(ProcessEntryTest, AnOldKernelIsRefusedWithTheSameAlertTwice)
{
    // A failed ASSERT returns from the test at once. The destructor of this local object still
    // runs then, so later tests do not see the invented kernel.
    struct Restore {
        ~Restore()
        {
            QKFoundation::setSystemVersionSourcesForTesting();
            QKMacOSRuntimeEnvironment::resetForTesting();
        }
    } restore;
    // The version parts must be compared as numbers: 9 is less than 19, so 4.9 is too old for the
    // required 4.19, although as text or as a decimal fraction "4.9" would come out higher. The
    // distribution's suffix must not disturb this.
    QKFoundation::setSystemVersionSourcesForTesting(std::nullopt, QStringLiteral("4.9.0-13-amd64"));
    // Each change of the sources is followed by a reset, so that the next check works from the new
    // kernel string and not from an answer obtained earlier.
    QKMacOSRuntimeEnvironment::resetForTesting();
    CapturedStderr log;

    EXPECT_FALSE(checkSupportedSystem(*alerts));

    // The alert appears twice but the refusal is logged once, so the log line must not move into
    // the part that is repeated.
    EXPECT_EQ(log.linesContaining(QStringLiteral("OS version not supported")).size(), 1);
    ASSERT_EQ(alerts->shown.size(), 2);
    EXPECT_EQ(alerts->shown.at(0).messageText, QStringLiteral("Linux release not supported"));
    EXPECT_TRUE(alerts->shown.at(0).informativeText.contains(QStringLiteral("kernel 4.19")));
    EXPECT_EQ(alerts->shown.at(1).messageText, alerts->shown.at(0).messageText);
    EXPECT_EQ(alerts->shown.at(1).informativeText, alerts->shown.at(0).informativeText);

    // The limit is inclusive: 4.19.0 itself is accepted.
    QKFoundation::setSystemVersionSourcesForTesting(std::nullopt, QStringLiteral("4.19.0"));
    QKMacOSRuntimeEnvironment::resetForTesting();
    EXPECT_TRUE(checkSupportedSystem(*alerts));
}

TEST(LogCleanupLimits, ReadTheSettingsWithTheirFallbacks)
{
    // A fixed time makes the cutoff exact. With 0 days the fallback of 7 applies: 7 * 86400 is
    // 604800 seconds, and the cutoff is 1000000 - 604800 = 395200.
    const Date now{1000000.0};
    struct Case {
        std::int64_t days, count;
        double keptSeconds;
        std::uint64_t keepCount;
    };
    // Zero and negative counts both fall back to 5, while 1 is taken as it is. With 30 days the
    // cutoff is 1000000 - 2592000 = -1592000: a date before the reference date is valid and is not
    // raised to zero.
    const Case cases[] = {
        {0, 0, 7 * 86400.0, 5},
        {3, -2, 3 * 86400.0, 5},
        {1, 12, 86400.0, 12},
        {30, 1, 30 * 86400.0, 1},
    };
    for (const Case& c : cases) {
        const LogCleanupLimits limits = logCleanupLimits(now, c.days, c.count);
        EXPECT_EQ(limits.cutoff.secondsSinceReferenceDate, now.secondsSinceReferenceDate - c.keptSeconds) << c.days;
        EXPECT_EQ(limits.keepCount, c.keepCount) << c.count;
    }
}

// An exception that escapes the run leaves, besides its name and reason, the call stack
// where it was raised in the log: the frame of the routine that raised it among them.
TEST(ExceptionEscapingMain, TheCallStackWhereItWasRaisedIsLogged)
{
    CapturedStderr log;
    int status = 0;
    try {
        raise(NSInternalInconsistencyException, QStringLiteral("broken"));
    } catch (...) {
        // The function is given no exception and has to find the current one itself, so it must be
        // called while the catch block is active.
        status = reportExceptionEscapingMain();
    }
    EXPECT_EQ(status, kExitFailure);
    const QString text = log.text();
    // The search for the raising routine starts at this position. A missing frame gives -1, which
    // also fails the comparison, and a frame logged before the report does not count.
    const qsizetype reported = text.indexOf(QStringLiteral("An uncaught exception was raised (NSInternalInconsistencyException, broken"));
    ASSERT_GE(reported, 0) << text.toStdString();
    // velmor::raise, as backtrace_symbols names an exported routine.
    EXPECT_GT(text.indexOf(QStringLiteral("_ZN6velmor5raise"), reported), reported) << text.toStdString();
}

TEST(DisplayCheck, WithoutAnyDisplayTheProgramSaysWhy)
{
    // A null value removes the variable. The platform choice has to go as well as the two display
    // variables, since Qt platforms such as "offscreen" need no display.
    ScopedEnv platform("QT_QPA_PLATFORM", nullptr);
    ScopedEnv x11("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    QString reason;
    EXPECT_FALSE(displayIsAvailable(&reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("DISPLAY"))) << reason.toStdString();
}

TEST(DisplayCheck, AnUnreachableX11DisplayIsRefusedBeforeQtAborts)
{
    ScopedEnv platform("QT_QPA_PLATFORM", nullptr);
    // Here the variable is set but no server is expected behind it, so looking at the environment
    // is not enough to refuse it. The reason must name the display that was tried.
    ScopedEnv x11("DISPLAY", ":1999");
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    QString reason;
    EXPECT_FALSE(displayIsAvailable(&reason));
    EXPECT_TRUE(reason.contains(QStringLiteral(":1999"))) << reason.toStdString();
}

TEST(CleanPath, KeepsThePathBelowTheLastSourceFolder)
{
    // Whichever of "velmor" and "velmorPlugins" comes last as a whole folder name decides: in
    // "/src/velmorPlugins/a/velmor/b" it is "velmor", which leaves ".../velmor/b". Case counts, so
    // "Velmor" is no match, and a path without a match comes back unchanged, without the dots.
    const std::pair<const char*, const char*> cases[] = {
        {"/src/velmor/Shell/AppController", ".../velmor/Shell/AppController"},
        {"/src/velmor/x/velmorPlugins/Lines/Line", ".../velmorPlugins/Lines/Line"},
        {"/src/velmorPlugins/a/velmor/b", ".../velmor/b"},
        {"/src/velmor/a/velmor/b", ".../velmor/b"},
        {"/src/Velmor/a", "/src/Velmor/a"},
        {"/src/other/a.cpp", "/src/other/a.cpp"},
        {"", ""},
    };
    for (const auto& [path, cleaned] : cases)
        EXPECT_EQ(QKAssertionHandler::cleanPath(QString::fromUtf8(path)), QString::fromUtf8(cleaned)) << path;
}

class AssertionHandlerTest : public ShellFixture {
protected:
    // The base class is constructed first, so its alerts exist when the handler takes them. The
    // handler is current for the whole process, which is why the destructor takes it out again.
    AssertionHandlerTest() { AssertionHandler::setCurrent(std::make_shared<QKAssertionHandler>(alerts)); }
    ~AssertionHandlerTest() override { AssertionHandler::setCurrent(nullptr); }
};

TEST_F(AssertionHandlerTest, OnTheMainThreadOneLineIsLoggedAndExecutionGoesOn)
{
    CapturedStderr log;
    AssertionHandler::current().handleFailureInMethod(QStringLiteral("dial"), nullptr, false,
                                                      QStringLiteral("/home/dev/velmor/Shell/Dial.cpp"), 42, QStringLiteral("no number"));
    const QStringList lines = logMessages(log.text());
    ASSERT_EQ(lines.size(), 1) << log.text().toStdString();
    // Only the end of the line is compared, which leaves room for a prefix. The blank after the
    // line number is part of the expected text.
    EXPECT_TRUE(
        lines.at(0).endsWith(QStringLiteral("Assertion fired: \"no number\"  Method: dial File: .../velmor/Shell/Dial.cpp Line: 42 ")))
        << lines.at(0).toStdString();
    EXPECT_TRUE(alerts->shown.isEmpty()) << "ShowAssertionDialog is off";
}

TEST_F(AssertionHandlerTest, WithTheDialogSettingTheReportIsShownOnSeveralLines)
{
    // The handler was already made in the fixture's constructor, so the setting has to be looked
    // up when an assertion fires, not when the handler is created.
    defaults().setObject(QStringLiteral("ShowAssertionDialog"), Value(QStringLiteral("YES")));
    AssertionHandler::current().handleFailureInFunction(QStringLiteral("parse"), QStringLiteral("/x/velmor/p.cpp"), 7,
                                                        QStringLiteral("bad input"));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown.at(0).style, Alert::Style::Critical);
    EXPECT_EQ(alerts->shown.at(0).messageText, QStringLiteral("Assertion fired!"));
    EXPECT_EQ(alerts->shown.at(0).informativeText, QStringLiteral("\"bad input\"\n\nFunction: parse\nFile: .../velmor/p.cpp\nLine: 7\n"));
    EXPECT_EQ(alerts->shown.at(0).buttons, QStringList{QStringLiteral("OK")});
}

TEST_F(AssertionHandlerTest, OnAnotherThreadTheAssertionRaises)
{
    bool raised = false;
    std::thread other([&] {
        // The exception must be caught inside the thread: if it left the thread's function,
        // std::terminate would end the whole test program.
        try {
            AssertionHandler::current().handleFailureInFunction(QStringLiteral("work"), QStringLiteral("w.cpp"), 1,
                                                                QStringLiteral("broken"));
        } catch (const Exception& exception) {
            raised = exception.name() == NSInternalInconsistencyException;
        }
    });
    // The join also makes the plain bool sufficient: the other thread's write is complete and
    // visible before it is read below.
    other.join();
    EXPECT_TRUE(raised);
}

} // namespace
} // namespace velmor::test
