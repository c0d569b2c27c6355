/*
 * Runs a test's child processes through QProcess: a start that ties the child's life to its
 * parent, a blocking read of its first output line, and a stop that escalates from SIGTERM to
 * SIGKILL.
 */
#include "daemon_process.h"

#include <QFileInfo>

#include <csignal>
#include <sys/prctl.h>

namespace velmor::test {

namespace {

QString nameOf(const QProcess& process)
{
    return QFileInfo(process.program()).fileName();
}

} // namespace

bool startDaemon(QProcess& process, const QString& program, const QStringList& arguments, QString* failure)
{
    // Runs in the child between fork and exec, so it must be set before start(). The kernel then
    // sends SIGTERM when the thread that started the child ends, even by a crash.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process.start(program, arguments);
    if (process.waitForStarted(kDaemonStartGuardMs))
        return true;
    *failure = nameOf(process) + QStringLiteral(" did not start: ") + process.errorString();
    return false;
}

QString readFirstLine(QProcess& process, QString* failure)
{
    // Output may arrive in pieces, so this waits until a newline is buffered; the guard restarts
    // with each piece.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(kDaemonStartGuardMs)) {
            *failure = nameOf(process) + QStringLiteral(" wrote no line: ") + QString::fromLocal8Bit(process.readAllStandardError());
            return {};
        }
    }
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    if (line.isEmpty())
        *failure = nameOf(process) + QStringLiteral(" wrote an empty line");
    return line;
}

void stopDaemon(QProcess& process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (process.waitForFinished(graceMs))
        return;
    process.kill();
    // SIGKILL cannot be ignored; this wait lets QProcess collect the exit.
    process.waitForFinished(5000);
}

} // namespace velmor::test
