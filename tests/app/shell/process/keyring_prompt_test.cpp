// The program on a desktop whose keyring does not exist yet: gnome-keyring asks the user
// to choose a password for a new keyring ("Choose password for new keyring") when the
// program hands it the line password from the settings file. The program must not wait
// for that prompt. The prompt is gcr's system prompter on a private X display; the test
// answers it by typing into it with xdotool, as a user would.

#include "files_below.h"
#include "running_program.h"
#include "tcp_test_line.h"

#include "daemon_process.h"
#include "keyring_environment.h"
#include "private_bus.h"
#include "private_display.h"
#include "qt_printers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace velmor::test {
namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kPrompter = QStringLiteral("org.gnome.keyring.SystemPrompter");
const QString kPrompterProgram = QStringLiteral("/usr/libexec/gcr-prompter");

class KeyringPromptTest : public testing::Test {
protected:
    void SetUp() override
    {
        const PrivateDisplay& display = PrivateDisplay::shared();
        if (!display.isRunning())
            GTEST_SKIP() << "no X display: " << display.failure().toStdString();
        const QString keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (keyringDaemon.isEmpty() || xdotool.isEmpty() || !QFile::exists(kPrompterProgram))
            GTEST_SKIP() << "gnome-keyring-daemon, gcr-prompter or xdotool is not installed";
        if (!bus.isRunning())
            GTEST_SKIP() << "no private session bus: " << bus.failure().toStdString();

        // The keyring keeps its files in a home of its own: it has no login keyring yet.
        QProcessEnvironment environment = keyringEnvironment(bus.directory() + QStringLiteral("/keyring"), bus.address());
        environment.insert(QStringLiteral("DISPLAY"), display.display());
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        for (QProcess* process : {&keyring, &prompter}) {
            process->setProcessEnvironment(environment);
            process->setProcessChannelMode(QProcess::MergedChannels);
        }
        connection =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), QStringLiteral("velmor-keyring-prompt")));
        QString failure;
        // Without --unlock: the first item stored asks for a new keyring's password.
        if (!startDaemon(keyring, keyringDaemon, {QStringLiteral("--foreground"), QStringLiteral("--components=secrets")}, &failure) ||
            !startDaemon(prompter, kPrompterProgram, {}, &failure))
            GTEST_SKIP() << "the keyring does not start: " << failure.toStdString();
        if (!waitUntil([this] {
                return connection->interface()->isServiceRegistered(kSecrets) && connection->interface()->isServiceRegistered(kPrompter);
            }))
            GTEST_SKIP() << "the keyring did not offer its services: " << QString::fromLocal8Bit(keyring.readAll()).toStdString();

        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        storeTcpTestLine(server.serverPort(), QStringLiteral("<key>password</key><string>hunter2</string>"));
    }

    void TearDown() override
    {
        for (QProcess* process : {&prompter, &keyring}) {
            process->kill();
            process->waitForFinished();
        }
        connection.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("velmor-keyring-prompt"));
    }

    QList<QPair<QByteArray, QByteArray>> environment() const
    {
        return {{"DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8()},
                {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmor-test-bus"},
                {"DISPLAY", PrivateDisplay::shared().display().toUtf8()}};
    }

    // Runs xdotool on the private display; what it writes, one entry a line.
    static QStringList xdotool(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), PrivateDisplay::shared().display());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("xdotool"), arguments);
        process.waitForFinished();
        return QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The window of this test's prompt, once it is shown. The prompter has a hidden window
    // of its own from its start on, and an earlier test's prompter may not have left the
    // display yet: only a shown window of this prompter is the prompt.
    QString promptWindow() const
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                        QString::number(prompter.processId())})
            .value(0);
    }

    // Types a new keyring password twice and confirms, as a user at the prompt would. The
    // keys go where the focus is, so the prompt takes it first; each field is emptied before
    // it is typed into, so that an answer given again replaces a first one the prompt took
    // only in part.
    static void answerPrompt(const QString& window)
    {
        const QStringList typeIt{QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("keyring")};
        const QStringList emptyIt{QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")};
        const QList<QStringList> steps{{QStringLiteral("windowfocus"), QStringLiteral("--sync"), window},
                                       emptyIt,
                                       typeIt,
                                       {QStringLiteral("key"), QStringLiteral("Tab")},
                                       emptyIt,
                                       typeIt,
                                       {QStringLiteral("key"), QStringLiteral("Return")}};
        for (const QStringList& step : steps)
            xdotool(step);
    }

    // Answers the prompt until the keyring holds the line's password. A prompt that has just
    // been shown may lose the first keys on a busy machine and stay open; it is answered
    // again then, as a user would.
    bool answerPromptUntilTheKeyringHoldsThePassword(const QString& window) const
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QString shown = attempt == 0 ? window : promptWindow();
            if (!shown.isEmpty())
                answerPrompt(shown);
            if (waitUntil([this] { return lineSecrets() == 1; }, 10))
                return true;
        }
        return false;
    }

    // How many items of the keyring hold the line's password.
    int lineSecrets() const
    {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QDBusMessage call = QDBusMessage::createMethodCall(kSecrets, QStringLiteral("/org/freedesktop/secrets"),
                                                           QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
        call << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("kind"), QStringLiteral("connection")},
                                                           {QStringLiteral("connectionID"), QStringLiteral("desk")}});
        const QDBusMessage reply = connection->call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return -1;
        return static_cast<int>(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)).size() +
                                qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).size());
    }

    static QByteArray settingsFile()
    {
        return readFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/org.velmor.Velmor.plist"));
    }

    PrivateBus bus;
    QProcess keyring;
    QProcess prompter;
    std::unique_ptr<QDBusConnection> connection;
    QTcpServer server;
};

TEST_F(KeyringPromptTest, TheProgramRunsWhileThePromptIsOpenAndThePasswordMovesToTheKeyringOnceAnswered)
{
    RunningProgram program({QStringLiteral("-TraceStartup"), QStringLiteral("YES")}, environment());
    QString prompt;
    ASSERT_TRUE(waitUntil([&] { return !(prompt = promptWindow()).isEmpty(); })) << program.logText().toStdString();
    // The prompt stays open, and yet the program finishes its launch and the line logs in.
    ASSERT_TRUE(program.waitForLaunch()) << program.logText().toStdString();
    EXPECT_TRUE(acceptTcpTestLineLogin(server)) << program.logText().toStdString();
    EXPECT_EQ(lineSecrets(), 0);
    // What a crash or SIGKILL now would leave behind.
    EXPECT_TRUE(settingsFile().contains("hunter2")) << "the keyring has not taken the password yet";

    ASSERT_TRUE(answerPromptUntilTheKeyringHoldsThePassword(prompt)) << program.logText().toStdString();
    EXPECT_TRUE(waitUntil([] { return !settingsFile().contains("hunter2"); })) << "the keyring keeps it now";
    ASSERT_TRUE(program.signal(SIGTERM));
    const std::optional<int> status = program.waitForEnd();
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_FALSE(settingsFile().contains("hunter2")) << "the keyring keeps it now";
}

TEST_F(KeyringPromptTest, TerminationEndsTheProgramWhileThePromptIsOpenAndKeepsThePassword)
{
    RunningProgram program({QStringLiteral("-TraceStartup"), QStringLiteral("YES")}, environment());
    ASSERT_TRUE(waitUntil([this] { return !promptWindow().isEmpty(); })) << program.logText().toStdString();
    ASSERT_TRUE(program.waitForLaunch()) << program.logText().toStdString();

    ASSERT_TRUE(program.signal(SIGTERM));
    const std::optional<int> status = program.waitForEnd();
    ASSERT_TRUE(status) << "still waiting for the prompt: " << program.logText().toStdString();
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(settingsFile().contains("hunter2")) << "the keyring never took the password: the settings file keeps it";
}

} // namespace
} // namespace velmor::test
