// What other programs send the interface is checked before anything runs: arguments of the
// wrong type or number are answered with InvalidArgs, as D-Bus clients expect, and a number
// or URL past its bound is refused with a log line. After each refusal the commands have
// seen nothing and the interface still answers. The calls come from gdbus and dbus-send on
// a private session bus, and a text too long for a command line from a second connection.

#include "system/scripting_bus.h"

#include "log_capture.h"
#include "process_session_bus.h"
#include "qt_printers.h"
#include "wait_until.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

// Records the commands that would act. GetVersion leaves no entry, so the liveness check after
// each refusal does not disturb the test that `calls` is empty.
class Commands final : public ScriptingCommands {
public:
    void makeCall(const QString& destination) override { calls.append(QStringLiteral("MakeCall ") + destination); }
    void hangUp() override { calls.append(QStringLiteral("HangUp")); }
    QString getLastCallersNumber() override { return {}; }
    QString getVersion() override { return QStringLiteral("1.2"); }
    void openURL(const QString& url) override { calls.append(QStringLiteral("OpenURL ") + url); }
    void dialSelection() override {}
    void showDialWindow() override {}
    QStringList calls;
};

struct Answer {
    // False when the client could not be started or had to be killed after the time limit; the
    // other fields say little then, so tests assert this one first.
    bool ended = false;
    int exitCode = -1;
    QString output; // standard output and error
};

class ScriptingBusArgumentsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // This has to be the first use of the session bus: it starts the private bus and puts its
        // address into the environment, where QtDBus looks when sessionBus() first connects.
        if (!processSessionBus().isRunning())
            GTEST_SKIP() << "no private session bus: " << processSessionBus().failure().toStdString();
        for (const char* tool : {"gdbus", "dbus-send"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        published = ScriptingBus::publish(commands);
        ASSERT_TRUE(published);
    }

    // Runs a bus client to its end while this process serves the bus.
    static Answer run(const QString& program, const QStringList& arguments)
    {
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The client is given the private bus explicitly, so that it looks for the interface where
        // this process published it.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), processSessionBus().address());
        client.setProcessEnvironment(environment);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(program, arguments);
        Answer answer;
        // The client waits for an answer that this very process must give, so a blocking
        // waitForFinished would stall both; waitUntil keeps events running. The start is awaited
        // separately because a client that failed to start is also NotRunning and would pass for
        // one that ended.
        answer.ended = client.waitForStarted(10000) && waitUntil([&] { return client.state() == QProcess::NotRunning; }, 30);
        if (!answer.ended) {
            client.kill();
            // Reaps the killed client, so that its exit status is settled when read below and no
            // running process is left to the QProcess destructor.
            client.waitForFinished();
        }
        // A killed or crashed client has no meaningful exit code, so it becomes -1, which no test
        // takes for success.
        answer.exitCode = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
        answer.output = QString::fromUtf8(client.readAll());
        return answer;
    }

    static Answer gdbusCall(const QString& method, const QStringList& arguments)
    {
        // The call is addressed to the unique name of this process's own connection, so it reaches
        // the object published here whoever owns the program's well-known name. The method is
        // given in full, as the interface name, a dot and `method`.
        return run(QStringLiteral("gdbus"),
                   QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                               QDBusConnection::sessionBus().baseService(), QStringLiteral("--object-path"), kScriptingObjectPath,
                               QStringLiteral("--method"), kScriptingInterface + u'.' + method} +
                       arguments);
    }

    // The interface still answers a normal call.
    void expectStillAnswers()
    {
        const Answer version = gdbusCall(QStringLiteral("GetVersion"), {});
        EXPECT_EQ(version.exitCode, 0) << version.output.toStdString();
        // The quotes belong to the expected text: gdbus prints a string result in its own
        // notation, as in ('1.2',).
        EXPECT_TRUE(version.output.contains(QStringLiteral("'1.2'"))) << version.output.toStdString();
    }

    // Declared before `published`, which was given a reference to it, so that it is destroyed
    // after it.
    Commands commands;
    std::unique_ptr<ScriptingBus> published;
};

TEST_F(ScriptingBusArgumentsTest, CallsPastTheBoundsOrOfTheWrongSignatureGetInvalidArgsAndNothingRuns)
{
    const QString longNumber(kMaxDestinationBytes + 1, u'5');
    // 400 characters, 1200 bytes: the bound counts bytes.
    const QString wideNumber(400, QChar(0x20AC));
    // The four characters of "tel:" come on top of kMaxURLBytes digits, so the text is four bytes
    // past the bound.
    const QString longURL = QStringLiteral("tel:") + QString(kMaxURLBytes, u'5');
    struct Case {
        const char* what;
        QString method;
        QStringList arguments;
        // Only texts of the right type that are too long are expected to leave the "refused a
        // call" line; calls with a wrong signature must get the same error without it.
        bool logged; // a refused text is logged
    };
    // gdbus parses arguments as GVariant text, in which a string stands in single quotes; that is
    // why the texts are wrapped in them while 42 is an integer.
    const Case cases[] = {
        {"a number past the bound", QStringLiteral("MakeCall"), {u'\'' + longNumber + u'\''}, true},
        {"a number past the bound in bytes only", QStringLiteral("MakeCall"), {u'\'' + wideNumber + u'\''}, true},
        {"a URL past the bound", QStringLiteral("OpenURL"), {u'\'' + longURL + u'\''}, true},
        {"two numbers", QStringLiteral("MakeCall"), {QStringLiteral("'1'"), QStringLiteral("'2'")}, false},
        {"no number", QStringLiteral("MakeCall"), {}, false},
        {"an argument to HangUp", QStringLiteral("HangUp"), {QStringLiteral("42")}, false},
        {"an integer and a text as URL", QStringLiteral("OpenURL"), {QStringLiteral("42"), QStringLiteral("'tel:1'")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture for each case, so that a line logged for one is not counted for the
        // next.
        LogCapture log;
        const Answer answer = gdbusCall(c.method, c.arguments);
        ASSERT_TRUE(answer.ended);
        EXPECT_NE(answer.exitCode, 0);
        EXPECT_TRUE(answer.output.contains(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"))) << answer.output.toStdString();
        const QString logged = log.captured().join(u'\n');
        EXPECT_EQ(logged.contains(QStringLiteral("refused a call")), c.logged) << logged.toStdString();
        // `calls` is never cleared, so this also covers the cases before.
        EXPECT_TRUE(commands.calls.isEmpty()) << commands.calls.join(u',').toStdString();
        expectStillAnswers();
    }

    // gdbus makes a lone argument the type the interface declares; dbus-send sends it as typed.
    const Answer integer =
        run(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                          QStringLiteral("--dest=") + QDBusConnection::sessionBus().baseService(), kScriptingObjectPath,
                                          kScriptingInterface + QStringLiteral(".MakeCall"), QStringLiteral("int32:42")});
    ASSERT_TRUE(integer.ended);
    EXPECT_TRUE(integer.output.contains(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"))) << integer.output.toStdString();
    EXPECT_TRUE(commands.calls.isEmpty());
    expectStillAnswers();
}

TEST_F(ScriptingBusArgumentsTest, TextsUpToTheBoundsAreServed)
{
    // Exactly at the bound, one byte less than the number refused in the test above.
    const QString number(kMaxDestinationBytes, u'5');
    // Here "tel:" counts towards the bound: 4 + (kMaxURLBytes - 4) gives exactly kMaxURLBytes.
    const QString url = QStringLiteral("tel:") + QString(kMaxURLBytes - 4, u'5');
    EXPECT_EQ(gdbusCall(QStringLiteral("MakeCall"), {u'\'' + number + u'\''}).exitCode, 0);
    EXPECT_EQ(gdbusCall(QStringLiteral("OpenURL"), {u'\'' + url + u'\''}).exitCode, 0);
    EXPECT_EQ(gdbusCall(QStringLiteral("HangUp"), {}).exitCode, 0);
    // Compares whole texts in order, so a number or URL cut short on the way would fail as well.
    EXPECT_EQ(commands.calls,
              (QStringList{QStringLiteral("MakeCall ") + number, QStringLiteral("OpenURL ") + url, QStringLiteral("HangUp")}));
}

// Twenty megabytes, more than a command line takes: refused without reaching the commands.
TEST_F(ScriptingBusArgumentsTest, AHugeNumberIsRefusedAndTheBusGoesOn)
{
    const QString name = QStringLiteral("velmor-test-huge-number");
    // A named connection is separate from sessionBus(), so the call travels over the bus like that
    // of another program.
    QDBusConnection client = QDBusConnection::connectToBus(processSessionBus().address(), name);
    ASSERT_TRUE(client.isConnected());
    QDBusMessage call = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), kScriptingObjectPath,
                                                       kScriptingInterface, QStringLiteral("MakeCall"));
    // Each digit is one byte in UTF-8, which makes 20,000,000 bytes of text.
    call << QString(20 * 1000 * 1000, u'5');
    // Asynchronous, because the interface is served by this same thread: a blocking call would
    // keep it from answering. The limit of 60000 ms equals the 60 seconds waited below.
    QDBusPendingCallWatcher watcher(client.asyncCall(call, 60000));
    EXPECT_TRUE(waitUntil([&] { return watcher.isFinished(); }, 60));
    EXPECT_TRUE(watcher.isError());
    // A timeout or a lost connection would be an error too; only InvalidArgs shows that the
    // interface itself refused the number.
    EXPECT_EQ(watcher.error().type(), QDBusError::InvalidArgs) << watcher.error().message().toStdString();
    EXPECT_TRUE(commands.calls.isEmpty());
    expectStillAnswers();
    // Drops the name from QtDBus's table; the connection closes once `client`, the last reference
    // held here, is gone as well.
    QDBusConnection::disconnectFromBus(name);
}

} // namespace
} // namespace velmor::test
