#include "private_display.h"

#include "daemon_process.h"

#include <QStandardPaths>

namespace velmor::test {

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
    // -displayfd 1: the server picks a free display and writes its number once it listens.
    // -noreset: a server resets when its last client leaves, and a client connecting during
    // the reset (a window manager started right after a probe) is turned away.
    if (!startDaemon(m_server, server,
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")},
                     &m_failure))
        return;
    const QString number = readFirstLine(m_server, &m_failure);
    if (number.isEmpty())
        return;
    m_display = u':' + number;
}

} // namespace velmor::test
