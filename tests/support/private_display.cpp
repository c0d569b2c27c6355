#include "private_display.h"

#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

namespace velmor::test {

namespace {

// A guard against a server that never comes up; nothing waits this long when it works.
constexpr int kStartGuardMs = 20000;

} // namespace

PrivateDisplay& PrivateDisplay::shared()
{
    static auto* display = new PrivateDisplay(); // lives until the process ends, as its server does
    return *display;
}

PrivateDisplay::PrivateDisplay()
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (server.isEmpty()) {
        m_failure = QStringLiteral("Xvfb is not installed");
        return;
    }
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd 1: the server picks a free display and writes its number once it listens.
    m_server.start(server, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server.waitForStarted(kStartGuardMs)) {
        m_failure = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return;
    }
    while (!m_server.canReadLine()) {
        if (!m_server.waitForReadyRead(kStartGuardMs)) {
            m_failure = QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
            return;
        }
    }
    const QString number = QString::fromLatin1(m_server.readLine()).trimmed();
    if (number.isEmpty()) {
        m_failure = QStringLiteral("Xvfb gave an empty display number");
        return;
    }
    m_display = u':' + number;
}

} // namespace velmor::test
