/*
 * Each constructor brings its daemon up in full or leaves a reason in m_failure, so a test checks
 * isRunning() before it uses the object. PrivateBus writes a configuration into its temporary
 * folder, starts dbus-daemon on it and takes the address the daemon prints. LogindMock builds on
 * such a bus: it opens a named connection, starts the mock against the same address and waits
 * until the mock owns its bus name. Its later calls look that connection up by name and block for
 * the reply.
 */
#include "private_bus.h"

#include "daemon_process.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

namespace velmor::test {

namespace {

// The interpreter that sees the Debian package of dbusmock, whatever python3 PATH finds.
const QString kPython = QStringLiteral("/usr/bin/python3");

} // namespace

// Every early return leaves m_address empty, which is what isRunning() tests. Only the address
// line read at the end turns the bus into a running one.
PrivateBus::PrivateBus(Kind kind, Users users)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_failure = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_failure = QStringLiteral("cannot write the bus configuration");
        return;
    }
    // One arg() call fills all three places: %1 the bus type, %2 the socket, %3 an extra policy
    // line or nothing. Kind::Session with Users::Own gives "session", a socket file named bus in
    // the temporary folder and no extra line; Users::Any gives an abstract socket and the line
    // that admits every user.
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig>\n"
                              "  <type>%1</type>\n"
                              "  <listen>%2</listen>\n"
                              "  <auth>EXTERNAL</auth>\n"
                              "  <policy context=\"default\">\n"
                              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                              "    <allow eavesdrop=\"true\"/>\n"
                              "    <allow own=\"*\"/>\n"
                              "%3"
                              "  </policy>\n"
                              "</busconfig>\n")
                   .arg(kind == Kind::System ? QStringLiteral("system") : QStringLiteral("session"),
                        // Any user reaches an abstract socket, whatever the folders above
                        // the test's own would allow.
                        users == Users::Any ? QStringLiteral("unix:abstract=") + m_dir.filePath(QStringLiteral("bus"))
                                            : QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus")),
                        users == Users::Any ? QStringLiteral("    <allow user=\"*\"/>\n") : QString())
                   .toUtf8());
    // Closing flushes the text to disk before the daemon reads it.
    file.close();

    // With --nofork the daemon stays the process that m_daemon holds, so the destructor can stop
    // it. --print-address=1 sends the address to standard output, where readFirstLine picks it up.
    if (startDaemon(m_daemon, daemon,
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")},
                    &m_failure))
        m_address = readFirstLine(m_daemon, &m_failure);
}

PrivateBus::~PrivateBus()
{
    // Runs before the members go, so the daemon is stopped before m_dir deletes the folder with
    // its configuration and socket.
    stopDaemon(m_daemon);
}

LogindMock::LogindMock()
{
    // m_bus is built by its member initializer, so its outcome is known here and its reason is
    // passed on.
    if (!m_bus.isRunning()) {
        m_failure = m_bus.failure();
        return;
    }
    if (!QFile::exists(kPython)) {
        m_failure = kPython + QStringLiteral(" is not installed");
        return;
    }
    // The object's address keeps the names of two live mocks apart within Qt's process-wide table
    // of connections. The name is stored before connecting, so the destructor also drops a
    // connection that failed.
    m_connectionName = QStringLiteral("velmor-test-logind-mock-") + QString::number(reinterpret_cast<quintptr>(this));
    QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), m_connectionName);
    if (!bus.isConnected()) {
        m_failure = QStringLiteral("cannot connect to the private system bus: ") + bus.lastError().message();
        return;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set for the child alone: --system makes dbusmock look for the system bus, and this variable
    // leads it to the private one.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_bus.address());
    m_mock.setProcessEnvironment(environment);
    // Merged, so the failure message below also holds what Python writes to standard error.
    m_mock.setProcessChannelMode(QProcess::MergedChannels);
    if (!startDaemon(m_mock, kPython,
                     {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), QStringLiteral("--template"),
                      QStringLiteral("logind")},
                     &m_failure))
        return;
    // The mock owns logind's name once its object is in place; a bus round trip each turn.
    const QDeadlineTimer guard(kDaemonStartGuardMs);
    // Ends in one of three ways: the name is registered, the process has exited, or the guard time
    // is over. The wait at the bottom paces the loop at up to 20 ms a turn and returns sooner when
    // the mock prints something.
    while (!bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1"))) {
        if (m_mock.state() == QProcess::NotRunning || guard.hasExpired()) {
            m_failure = QStringLiteral("python3-dbusmock's logind did not come up: ") + QString::fromLocal8Bit(m_mock.readAll());
            return;
        }
        m_mock.waitForReadyRead(20);
    }
    m_running = true;
}

LogindMock::~LogindMock()
{
    // The mock goes first, then the connection; m_bus is declared before m_mock, so the bus
    // outlives both.
    stopDaemon(m_mock);
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

bool LogindMock::emitPrepareForSleep(bool start)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    // EmitSignal takes the interface, the signal name, the signature and a list of variants with
    // the arguments. For start = true that is signature "b" with the one-element list [true], and
    // the two must agree.
    call << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep") << QStringLiteral("b")
         << QVariant::fromValue(QVariantList{start});
    // Constructing a QDBusConnection from a name finds the existing connection and opens no new
    // one. An error reply, or no connection under that name, gives false.
    return QDBusConnection(m_connectionName).call(call).type() == QDBusMessage::ReplyMessage;
}

QList<LogindMock::Inhibitor> LogindMock::inhibitors()
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
    const QDBusMessage reply = QDBusConnection(m_connectionName).call(call);
    QList<Inhibitor> found;
    // A failed call gives an empty list, the same result as when no inhibitor is held.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return found;
    const auto argument = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
    argument.beginArray();
    while (!argument.atEnd()) {
        Inhibitor inhibitor;
        uint uid = 0, pid = 0;
        argument.beginStructure();
        // The reads must follow the order of the reply's structure, four strings and then two
        // unsigned numbers. uid and pid are read to get through the structure and then dropped.
        argument >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> uid >> pid;
        argument.endStructure();
        found.append(inhibitor);
    }
    argument.endArray();
    return found;
}

} // namespace velmor::test
