/*
 * Carries out the two requests a running script can make. run() starts the program directly on the
 * calling thread, and its answer tells whether the start succeeded. openUrl() checks the URL and
 * leaves the opening to the main thread, so a failure of the desktop comes too late for the script
 * and reaches only the log.
 */
#include "shell/scripting/DesktopScriptHost.h"

#include "shell/trace_keys.h"

#include "foundation/QKLog.h"

#include "core/main_thread.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

using namespace velmor::trace;

bool DesktopScriptHost::run(const QString& program, const QStringList& arguments)
{
    qint64 pid = 0;
    // The process is on its own from here: true says that it was started, not that it ended well.
    const bool started = QProcess::startDetached(program, arguments, {}, &pid);
    const QString joined = arguments.join(QStringLiteral("\", \""));
    if (started)
        QKLog::traceSelf(nullptr, "run", TraceAppleScript)
            .logUsingFormat(u"started '%@' [\"%@\"] as process %lld", QKLog::Outside(program), QKLog::Outside(joined), pid);
    else
        QKLog::logSelf(nullptr, "run").logAlways(true).logWithFormat(u"call script could not start '%@'", QKLog::Outside(program));
    return started;
}

bool DesktopScriptHost::openUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // The desktop's handlers are reached from the main thread alone; the script does not
    // wait for them.
    const bool handedOn = parsed.isValid() && velmor::performOnMainThread(
                                                  [parsed, url] {
                                                      if (!QDesktopServices::openUrl(parsed))
                                                          QKLog::logSelf(nullptr, "openUrl")
                                                              .logAlways(true)
                                                              .logWithFormat(u"call script could not open '%@'", QKLog::Outside(url));
                                                  },
                                                  false);
    if (!handedOn)
        QKLog::logSelf(nullptr, "openUrl").logAlways(true).logWithFormat(u"call script could not open '%@'", QKLog::Outside(url));
    return handedOn;
}
