#include "shell/scripting/DesktopScriptHost.h"

#include "shell/trace_keys.h"

#include "foundation/QKLog.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

bool DesktopScriptHost::run(const QString& program, const QStringList& arguments)
{
    qint64 pid = 0;
    const bool started = QProcess::startDetached(program, arguments, {}, &pid);
    const QString joined = arguments.join(QStringLiteral("\", \""));
    if (started)
        QKLog::logSelf(nullptr, "run").logAlways(true).forTraceKey(TraceAppleScript).logUsingFormat(
            u"started '%@' [\"%@\"] as process %lld", program, joined, pid);
    else
        QKLog::logSelf(nullptr, "run").logAlways(true).logWithFormat(u"call script could not start '%@'", program);
    return started;
}

bool DesktopScriptHost::openUrl(const QString& url)
{
    const bool opened = QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
    if (!opened)
        QKLog::logSelf(nullptr, "openUrl").logAlways(true).logWithFormat(u"call script could not open '%@'", url);
    return opened;
}
