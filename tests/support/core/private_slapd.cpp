/*
 * Prepares a throwaway LDAP server and controls its process. The constructor writes slapd.conf,
 * loads the LDIF file offline with slapadd, picks a port and calls start(), which returns once a
 * TCP connection succeeds. Configuration, database and port stay with the object, so stop() and
 * start() can alternate. pause() and resume() work on the live process with signals, and stop()
 * thaws it before ending it.
 */
#include "private_slapd.h"

#include "daemon_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

namespace velmor::test {

namespace {

// Port 0 lets the system choose a free port. The probe stops listening on return, which releases
// the port for slapd; 0 as a result means that listening failed.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// The sbin folders come first because an ordinary user's PATH often lacks them; PATH is the
// fallback. The result is empty when neither has the program.
QString slapdProgram(const char* name)
{
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found.isEmpty() ? QStandardPaths::findExecutable(QString::fromLatin1(name)) : found;
}

} // namespace

PrivateSlapd::PrivateSlapd(const QString& ldifPath, int sizeLimit)
{
    const QString slapd = slapdProgram("slapd");
    const QString slapadd = slapdProgram("slapadd");
    if (slapd.isEmpty() || slapadd.isEmpty()) {
        m_failure = QStringLiteral("slapd or slapadd is not installed");
        return;
    }
    // The db folder has to exist beforehand: the mdb backend does not create its directory.
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(QStringLiteral("db"))) {
        m_failure = QStringLiteral("no temporary folder for slapd");
        return;
    }
    QString config = QStringLiteral("include /etc/ldap/schema/core.schema\n"
                                    "include /etc/ldap/schema/cosine.schema\n"
                                    "include /etc/ldap/schema/inetorgperson.schema\n"
                                    "modulepath /usr/lib/ldap\n"
                                    "moduleload back_mdb\n"
                                    "pidfile %1/slapd.pid\n")
                         .arg(m_dir.path());
    // Placed before the database section, so the limit is a global one. A sizeLimit of 5 adds
    // "sizelimit 5"; zero or less adds no line.
    if (sizeLimit > 0)
        config += QStringLiteral("sizelimit %1\n").arg(sizeLimit);
    config += QStringLiteral("database mdb\n"
                             "maxsize 268435456\n"
                             "suffix \"%1\"\n"
                             "rootdn \"%2\"\n"
                             "rootpw %3\n"
                             "directory %4/db\n"
                             "index objectClass eq\n"
                             "index telephoneNumber,homePhone,mobile eq,sub\n"
                             "index cn,o sub\n")
                  .arg(QString::fromLatin1(kSuffix), QString::fromLatin1(kRootDN), QString::fromLatin1(kRootPassword), m_dir.path());
    QFile file(m_dir.filePath(QStringLiteral("slapd.conf")));
    // The count is compared in UTF-8 bytes, as write() reports it, so a short write counts as a
    // failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) != config.toUtf8().size()) {
        m_failure = QStringLiteral("could not write slapd.conf");
        return;
    }
    file.close();

    // slapadd writes the database files directly, so it runs to its end before slapd opens them.
    // The wait also fails if the program could not be started.
    QProcess add;
    add.start(slapadd, {QStringLiteral("-q"), QStringLiteral("-f"), file.fileName(), QStringLiteral("-l"), ldifPath});
    if (!add.waitForFinished(60000) || add.exitStatus() != QProcess::NormalExit || add.exitCode() != 0) {
        m_failure = QStringLiteral("slapadd failed: ") + QString::fromLocal8Bit(add.readAllStandardError());
        return;
    }
    // Chosen once and kept, so a restarted daemon has the same uri().
    m_port = freePort();
    if (m_port == 0) {
        m_failure = QStringLiteral("no free port on 127.0.0.1");
        return;
    }
    start();
}

PrivateSlapd::~PrivateSlapd()
{
    stop();
}

QString PrivateSlapd::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString PrivateSlapd::uri() const
{
    return QStringLiteral("ldap://127.0.0.1:%1/").arg(m_port);
}

bool PrivateSlapd::start()
{
    // A second call while running is a success and starts no second daemon.
    if (m_running)
        return true;
    // -d 0 keeps slapd in the foreground, so it stays our child.
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!startDaemon(m_daemon, slapdProgram("slapd"),
                     {QStringLiteral("-d"), QStringLiteral("0"), QStringLiteral("-f"), m_dir.filePath(QStringLiteral("slapd.conf")),
                      QStringLiteral("-h"), uri()},
                     &m_failure))
        return false;
    // Up when it takes connections.
    const QDeadlineTimer deadline(10000);
    // Each turn uses a new socket and waits up to 200 ms for it. A daemon that has exited ends the
    // loop at once instead of using up the 10 seconds.
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
        if (socket.waitForConnected(200)) {
            m_running = true;
            return true;
        }
        if (m_daemon.state() == QProcess::NotRunning)
            break;
        QThread::msleep(20);
    }
    m_failure = QStringLiteral("slapd did not listen on ") + uri();
    // A failed start leaves no process behind, so start() can be tried again.
    stopDaemon(m_daemon);
    return false;
}

void PrivateSlapd::stop()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    // A process stopped by SIGSTOP does not handle a termination request until it continues, so a
    // paused daemon is thawed first.
    resume();
    stopDaemon(m_daemon, 10000);
    m_running = false;
}

void PrivateSlapd::pause()
{
    // Without a process, processId() is 0, and kill() with 0 would signal the test's own process
    // group.
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    const auto pid = static_cast<pid_t>(m_daemon.processId());
    ::kill(pid, SIGSTOP);
    // The signal lands asynchronously: wait until the kernel shows the daemon stopped, so
    // that no request sent from here on is answered.
    const QString stat = QStringLiteral("/proc/%1/stat").arg(pid);
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QFile file(stat);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray line = file.readAll();
        // The program name stands in parentheses and may itself contain one, so the last one
        // counts. In "4242 (slapd) T 1" it is at index 11 and the state letter at 13; T means
        // stopped by a signal, t stopped by a tracer.
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && line.size() > close + 2 && (line.at(close + 2) == 'T' || line.at(close + 2) == 't'))
            return;
        QThread::msleep(1);
    }
}

void PrivateSlapd::resume()
{
    // SIGCONT does nothing to a daemon that is already running, so resume() needs no earlier
    // pause().
    if (m_daemon.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(m_daemon.processId()), SIGCONT);
}

} // namespace velmor::test
