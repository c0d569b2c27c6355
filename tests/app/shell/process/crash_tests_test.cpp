// The Debug menu's crash tests, each in a child process with the program's fault handlers
// installed: what the handlers log and how the process ends.

#include "shell_fixture.h"

#include "shell/fault_signals.h"
#include "shell/uncaught_exception.h"

#include "file_contents.h"
#include "wait_until.h"

#include <QAction>
#include <QMenu>

#include <csignal>
#include <optional>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmor::test {
namespace {

class CrashTests : public ShellFixture {
protected:
    CrashTests()
    {
        defaults().setObject(QStringLiteral("DebugMode"), Value(QStringLiteral("YES")));
        EXPECT_TRUE(initController());
        controller->setMainMenu(loadMainMenu());
    }

    QAction* crashItem(int index) const
    {
        for (QAction* item : controller->mainMenu()->crashTestsMenu->actions())
            if (item->property("crashAttemptIndex").toInt() == index)
                return item;
        return nullptr;
    }

    // Runs `body` in a child process whose standard error is `log`, with the program's
    // fault handlers; the child then exits with 0. Its wait status, or none when it ran
    // on for 20 seconds (it is killed then).
    std::optional<int> inChild(const std::function<void()>& body)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(QFile::encodeName(logPath()).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, STDERR_FILENO);
            installFaultSignalHandlers();
            installUncaughtExceptionLogging();
            body();
            ::_exit(0);
        }
        int status = 0;
        if (!waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20.0)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return std::nullopt;
        }
        return status;
    }
    static QString logPath() { return qEnvironmentVariable("HOME") + QStringLiteral("/crash-test.log"); }
    static QString log() { return QString::fromUtf8(readFile(logPath())); }
};

TEST_F(CrashTests, EachEndsTheProcessOrGoesOnAsItsRowSays)
{
    struct Case {
        int index;
        bool fromTheMenu;
        int signal; // 0: the program goes on
        QStringList logged;
    };
    const QList<Case> cases{
        {41, true, SIGSEGV, {"crashAttemptIndex=41", "Crash: Bad Access -> SIGSEGV (11)", "Caught SIG 11"}},
        // On the main thread the event loop's boundary logs the exception and goes on.
        {32,
         true,
         0,
         {"Crash: NSInternalInconsistencyException --> SIGILL (4)",
          "Caught exception: NSInternalInconsistencyException / This should crash the app."}},
        {31, true, 0, {"Caught exception: NSRangeException / *** -[NSArray objectAtIndex:]: index 7 beyond bounds [0 .. 1]"}},
        // On a thread of its own nothing catches it: the uncaught-exception handler logs.
        {21,
         false,
         SIGABRT,
         {"Crash: NSInternalInconsistencyException (Background) --> NSInternalInconsistencyException",
          "Caught NSInternalInconsistencyException: This should crash the app.", "Caught SIG 6"}},
        {20, false, SIGABRT, {"Caught NSRangeException: *** -[NSArray objectAtIndex:]"}},
        {40, true, SIGABRT, {"Crash: Assertion failed -> SIGABRT (6)", "AppController:303", "Caught SIG 6"}},
        {10, true, 0, {"Crash: Division by zero", "This should crash! inf"}},
        {5, false, 0, {"crashAttemptIndex=5", "Unknown index - no crash"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        QAction* item = c.fromTheMenu ? crashItem(c.index) : nullptr;
        ASSERT_EQ(item != nullptr, c.fromTheMenu);
        const std::optional<int> status = inChild([&] {
            if (item)
                item->trigger();
            else
                controller->attemptToCrash(c.index);
            // A case on a thread of its own ends the process from there.
            if (c.signal != 0)
                for (;;)
                    ::pause();
        });
        ASSERT_TRUE(status) << "still running: " << log().toStdString();
        if (c.signal == 0) {
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << log().toStdString();
        } else {
            ASSERT_TRUE(WIFSIGNALED(*status)) << log().toStdString();
            EXPECT_EQ(WTERMSIG(*status), c.signal);
        }
        for (const QString& line : c.logged)
            EXPECT_TRUE(log().contains(line)) << line.toStdString() << "\n" << log().toStdString();
    }
}

} // namespace
} // namespace velmor::test
