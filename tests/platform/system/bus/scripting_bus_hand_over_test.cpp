// A start hands its request over to the process that owns the program's bus name, and only
// when that process is the user's own: on a bus that other users reach, another user's
// process may hold the name, and it must learn nothing (no number) and must not make the
// start end as "handed over". The owner here is python3-dbusmock serving the program's
// interface, run as root's peer "nobody" where the test runs as root.

#include "system/scripting_bus.h"

#include "daemon_process.h"
#include "private_bus.h"
#include "qt_printers.h"
#include "wait_until.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

namespace velmor::test {
namespace {

// Both the name the mock takes on the bus and the one the hand-over is asked to reach.
const QString kName = QStringLiteral("org.velmor.Velmor");

class ScriptingBusHandOverTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "no private session bus: " << bus.failure().toStdString();
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
            GTEST_SKIP() << "/usr/bin/python3 (python3-dbusmock) is not installed";
        // The name can be the same for each test only because TearDown removes it; otherwise
        // connectToBus would return the earlier connection, which belongs to the bus of a finished
        // test.
        connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("velmor-test-hand-over"));
        ASSERT_TRUE(connection.isConnected());
    }
    void TearDown() override
    {
        // googletest calls TearDown after a skipped or failed SetUp as well, so `owner` may never
        // have been started here.
        stopDaemon(owner);
        QDBusConnection::disconnectFromBus(QStringLiteral("velmor-test-hand-over"));
    }

    // python3-dbusmock owns the name and serves OpenURL, run through `runner` (empty: as
    // this process's user). False, with the reason, when it does not come up.
    bool startOwner(const QStringList& runner, QString* failure)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without this the mock would take the name on the caller's session bus, if there is one,
        // and not on the bus of the test.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        owner.setProcessEnvironment(environment);
        owner.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList mock{QStringLiteral("/usr/bin/python3"),
                               QStringLiteral("-m"),
                               QStringLiteral("dbusmock"),
                               kName,
                               kScriptingObjectPath,
                               kScriptingInterface};
        // With an empty runner the first element is python3 itself. With setpriv it is setpriv,
        // and the whole python3 command follows among its arguments.
        const QStringList command = runner + mock;
        if (!startDaemon(owner, command.first(), command.mid(1), failure))
            return false;
        // A started process does not own the name yet. A hand-over tried too early would find no
        // owner and return false for the wrong reason.
        if (!waitUntil([&] { return connection.interface()->isServiceRegistered(kName).value(); }, 20)) {
            *failure = QStringLiteral("dbusmock did not take the name: ") + QString::fromLocal8Bit(owner.readAll());
            return false;
        }
        QDBusMessage add = QDBusMessage::createMethodCall(kName, kScriptingObjectPath, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                          QStringLiteral("AddMethod"));
        // Adds OpenURL to the program's interface with one string ("s") as its argument. From then
        // on the mock answers the method and keeps a record of its calls.
        add << kScriptingInterface << QStringLiteral("OpenURL") << QStringLiteral("s") << QString() << QString();
        const QDBusMessage reply = connection.call(add);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            *failure = QStringLiteral("dbusmock refused the method: ") + reply.errorMessage();
            return false;
        }
        return true;
    }

    // The URLs the owner was handed.
    QStringList urlsReceived()
    {
        const QDBusMessage call = QDBusMessage::createMethodCall(kName, kScriptingObjectPath, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                                 QStringLiteral("GetMethodCalls"))
                                  << QStringLiteral("OpenURL");
        const QDBusMessage reply = connection.call(call);
        QStringList urls;
        // A failed query comes back as one entry with the error, not as an empty list, so the test
        // that expects no URLs cannot pass just because the mock did not answer.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {QStringLiteral("(no answer: %1)").arg(reply.errorMessage())};
        // The reply is an array of structures, each with a 64-bit time and the list of arguments,
        // and QtDBus leaves it to be unpacked by hand. The types read must match in order. A call
        // with tel:+49301234 gives a time and a list of one, whose first element is the URL.
        const auto calls = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
        calls.beginArray();
        while (!calls.atEnd()) {
            quint64 time = 0;
            QVariantList arguments;
            calls.beginStructure();
            calls >> time >> arguments;
            calls.endStructure();
            // value(0) yields an empty text when a call had no arguments, where indexing would run
            // past the end.
            urls.append(arguments.value(0).toString());
        }
        calls.endArray();
        return urls;
    }

    // Open to any user, because one test lets "nobody" connect and own the name.
    PrivateBus bus{PrivateBus::Kind::Session, PrivateBus::Users::Any};
    // A placeholder until SetUp has seen that the bus is running and connects to it.
    QDBusConnection connection{QString()};
    QProcess owner;
};

TEST_F(ScriptingBusHandOverTest, TheUsersOwnProcessGetsTheURL)
{
    QString failure;
    ASSERT_TRUE(startOwner({}, &failure)) << failure.toStdString();
    EXPECT_TRUE(ScriptingBus::handOverURL(kName, QStringLiteral("tel:+49301234"), connection));
    // The true result alone would not show what was sent; the mock's record proves that the URL
    // arrived once and unchanged.
    EXPECT_EQ(urlsReceived(), QStringList{QStringLiteral("tel:+49301234")});
}

TEST_F(ScriptingBusHandOverTest, AnotherUsersProcessGetsNothingAndTheStartRuns)
{
    // Only root can switch to another user, so elsewhere the test is skipped.
    if (::getuid() != 0)
        GTEST_SKIP() << "running the name's owner as another user (nobody) needs root; CI runs this as root";
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    ASSERT_FALSE(setpriv.isEmpty()) << "setpriv (util-linux) is missing";
    QString failure;
    // setpriv changes the ids and then executes python3 in its own place, so `owner` remains the
    // mock's process. Clearing the groups keeps it from retaining root's supplementary groups.
    ASSERT_TRUE(startOwner({setpriv, QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")},
                           &failure))
        << failure.toStdString();
    // Checks the premise: if the bus saw the same user on both sides, the refusals below would say
    // nothing about foreign owners.
    const QDBusReply<uint> uid = connection.interface()->serviceUid(kName);
    ASSERT_TRUE(uid.isValid());
    ASSERT_NE(uid.value(), ::getuid());

    // False tells the caller that nothing was handed over, so the start goes on by itself.
    EXPECT_FALSE(ScriptingBus::handOverURL(kName, QStringLiteral("tel:+49301234"), connection));
    EXPECT_FALSE(ScriptingBus::handOverShowDialWindow(kName, connection));
    EXPECT_TRUE(urlsReceived().isEmpty()) << urlsReceived().join(u' ').toStdString();
}

TEST_F(ScriptingBusHandOverTest, ANameWithoutAnOwnerTakesNothing)
{
    // startOwner is not called here, so the name has no owner on this fresh bus.
    EXPECT_FALSE(ScriptingBus::handOverURL(kName, QStringLiteral("tel:1"), connection));
    EXPECT_FALSE(ScriptingBus::handOverDialSelection(kName, connection));
}

} // namespace
} // namespace velmor::test
