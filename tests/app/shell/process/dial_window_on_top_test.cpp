// The way back to the dial window while the preferences are open, on a real desktop: the
// program on a private X display under openbox with trayer as its tray, and a private
// session bus. A second start and a click on the tray icon each leave the dial window above
// the preferences in the window manager's stacking order.

#include "running_program.h"

#include "daemon_process.h"
#include "private_bus.h"
#include "private_display.h"
#include "wait_until.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

class DialWindowOnTopTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "no private session bus: " << bus.failure().toStdString();
        if (!PrivateDisplay::shared().isRunning())
            GTEST_SKIP() << "no private X display: " << PrivateDisplay::shared().failure().toStdString();
        for (const char* tool : {"openbox", "trayer", "xdotool", "xprop"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        QString failure;
        for (auto& [process, program, arguments] :
             {std::tuple<QProcess&, QString, QStringList>{windowManager, QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}},
              std::tuple<QProcess&, QString, QStringList>{tray, QStringLiteral("trayer"), {}}}) {
            process.setProcessEnvironment(displayEnvironment());
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            ASSERT_TRUE(startDaemon(process, QStandardPaths::findExecutable(program), arguments, &failure)) << failure.toStdString();
            // A panel mapped before the manager has taken the display is never managed.
            if (&process == &windowManager) {
                ASSERT_TRUE(waitUntil([] { return managesTheDisplay(); }, 20)) << "openbox did not take the display";
            }
        }
        // The tray takes icons once its panel is managed.
        ASSERT_TRUE(waitUntil([&] { return !clientsNamed(QStringLiteral("panel")).isEmpty(); }, 20));
    }
    void TearDown() override
    {
        stopDaemon(tray);
        stopDaemon(windowManager);
    }

    static QProcessEnvironment displayEnvironment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), PrivateDisplay::shared().display());
        return environment;
    }

    QList<QPair<QByteArray, QByteArray>> programEnvironment() const
    {
        // Qt's X platform builds its keymap with libxkbcommon-x11, which hands strndup a
        // name that is not terminated within its buffer: under AddressSanitizer's strict
        // string checks the program would stop before any of our code runs.
        QByteArray sanitizer = qgetenv("ASAN_OPTIONS");
        if (!sanitizer.isEmpty())
            sanitizer += ":strict_string_checks=0";
        return {{"DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8()},
                {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmor-test-bus"},
                {"DISPLAY", PrivateDisplay::shared().display().toUtf8()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"WAYLAND_DISPLAY", QByteArray()},
                {"ASAN_OPTIONS", sanitizer}};
    }

    // An X tool's standard output; empty when it failed.
    static QString x11(const QString& tool, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(displayEnvironment());
        process.start(tool, arguments);
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Whether the window manager has finished starting: it names its check window on the
    // root early, but publishes the work area only once its screen is set up. A panel
    // started in between may wait for a change that has already happened.
    static bool managesTheDisplay()
    {
        return x11(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}).contains(u'=');
    }

    // The managed windows, bottom first.
    static QStringList stacking()
    {
        const QString list = x11(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        const qsizetype hash = list.indexOf(u'#');
        if (hash < 0)
            return {};
        QStringList windows = list.mid(hash + 1).split(u',', Qt::SkipEmptyParts);
        for (QString& window : windows)
            window = window.trimmed();
        return windows;
    }

    // The managed windows whose title begins with `name` (the dial window's names its line).
    static QStringList clientsNamed(const QString& name)
    {
        QStringList named;
        for (const QString& window : stacking())
            if (x11(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_NAME")}).contains(u'"' + name))
                named.append(window);
        return named;
    }

    // Whether `upper` lies above `lower` in the stacking order.
    static bool isAbove(const QString& upper, const QString& lower)
    {
        const QStringList order = stacking();
        return order.contains(upper) && order.contains(lower) && order.indexOf(upper) > order.indexOf(lower);
    }

    PrivateBus bus;
    QProcess windowManager;
    QProcess tray;
};

TEST_F(DialWindowOnTopTest, ASecondStartAndATrayClickBringTheDialWindowAboveThePreferences)
{
    RunningProgram program({QStringLiteral("-TraceStartup"), QStringLiteral("YES")}, programEnvironment());
    ASSERT_TRUE(program.waitForLaunch()) << program.logText().toStdString();
    QString dial;
    ASSERT_TRUE(waitUntil([&] {
        const QStringList named = clientsNamed(QStringLiteral("Velmor"));
        dial = named.value(0);
        return named.size() == 1;
    }));

    // The preferences open from the dial window's menu, above it.
    x11(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), dial, QStringLiteral("key"),
                                    QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+comma")});
    QString preferences;
    ASSERT_TRUE(waitUntil([&] {
        preferences = clientsNamed(QStringLiteral("Preferences")).value(0);
        return !preferences.isEmpty() && isAbove(preferences, dial);
    })) << stacking().join(u' ').toStdString();

    RunningProgram second({}, programEnvironment());
    const std::optional<int> status = second.waitForEnd();
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_TRUE(waitUntil([&] { return isAbove(dial, preferences); }, 10))
        << "after a second start: " << stacking().join(u' ').toStdString();

    // The preferences in front again, then a click on the tray icon: the program's shown
    // window that the window manager does not list among its clients.
    x11(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), preferences});
    ASSERT_TRUE(waitUntil([&] { return isAbove(preferences, dial); }));
    QString icon;
    const QStringList clients = stacking();
    for (const QString& window : x11(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                 QStringLiteral("--pid"), QString::number(program.pid())})
                                     .split(u'\n', Qt::SkipEmptyParts)) {
        const QString hex = QStringLiteral("0x%1").arg(window.trimmed().toULongLong(), 0, 16);
        if (!clients.contains(hex))
            icon = hex;
    }
    ASSERT_FALSE(icon.isEmpty()) << "no tray icon";
    x11(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("5"), QStringLiteral("5"),
                                    QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([&] { return isAbove(dial, preferences); }, 10)) << "after a tray click: " << stacking().join(u' ').toStdString();

    ASSERT_TRUE(program.signal(SIGTERM));
    program.waitForEnd();
}

} // namespace
} // namespace velmor::test
