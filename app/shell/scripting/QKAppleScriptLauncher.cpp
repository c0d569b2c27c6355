#include "shell/scripting/QKAppleScriptLauncher.h"

#include "shell/scripting/DesktopScriptHost.h"
#include "shell/trace_keys.h"

#include "foundation/QKLog.h"

#include "core/trusted_file.h"
#include "core/value.h"

namespace {

velmor::Value describe(const QStringList& list)
{
    velmor::Array array;
    for (const QString& entry : list)
        array.append(velmor::Value(entry));
    return velmor::Value(array);
}

} // namespace

std::shared_ptr<QKAppleScriptLauncher> QKAppleScriptLauncher::sharedLauncher()
{
    static const auto launcher = std::make_shared<QKAppleScriptLauncher>(std::make_shared<DesktopScriptHost>());
    return launcher;
}

QKAppleScriptLauncher::QKAppleScriptLauncher(std::shared_ptr<velmor::ScriptHost> host,
                                             std::chrono::milliseconds timeLimit)
    : m_host(std::move(host)), m_timeLimit(timeLimit)
{
    QKLog::logSelf(this, "init").logAlways(true).forTraceKey(TraceAppleScript).logUsingFormat(u"scriptIsRunning = %d",
                                                                                      m_scriptIsRunning);
    m_observer = velmor::NotificationCenter::defaultCenter().addObserver(
        kProcessAppleScriptQueueNotification, nullptr,
        [this](const velmor::Notification& notification) { processAppleScriptQueue(notification); });
}

QKAppleScriptLauncher::~QKAppleScriptLauncher() = default;

void QKAppleScriptLauncher::callScriptWithURL(const QString& path, const QString& handler, const QStringList& arguments)
{
    const velmor::Value described = describe(arguments);
    QKLog::logSelf(this, "callScriptWithURL").logAlways(true).forTraceKey(TraceAppleScript).logUsingFormat(
        u"adding script to queue: url=%@; handler=%@; arguments=%@", path, handler, described);
    m_scriptQueue.append({path, handler, arguments});
    velmor::NotificationCenter::defaultCenter().post(kProcessAppleScriptQueueNotification, nullptr);
}

void QKAppleScriptLauncher::processAppleScriptQueue(const velmor::Notification&)
{
    const auto trace = [this] { return QKLog::logSelf(this, "processAppleScriptQueue").logAlways(true).forTraceKey(TraceAppleScript); };
    if (m_scriptQueue.isEmpty()) {
        trace().logUsingFormat(u"empty queue");
        return;
    }
    trace().logUsingFormat(u"scriptIsRunning = %d", m_scriptIsRunning);
    if (m_scriptIsRunning) {
        trace().logUsingFormat(u"a script is currently running");
        return;
    }
    const Entry entry = m_scriptQueue.takeFirst();
    const velmor::Value described = describe(entry.arguments);
    trace().logUsingFormat(u"url=%@; handler=%@; arguments=%@", entry.path, entry.handler, described);
    runEntry(entry);
    // Whatever became of this entry, the next one runs now rather than at the next call.
    velmor::NotificationCenter::defaultCenter().post(kProcessAppleScriptQueueNotification, nullptr);
}

void QKAppleScriptLauncher::runEntry(const Entry& entry)
{
    const auto always = [this] { return QKLog::logSelf(this, "processAppleScriptQueue").logAlways(true); };
    const auto trace = [&always] { return always().forTraceKey(TraceAppleScript); };
    const velmor::TrustedFileRead file = velmor::readTrustedFile(entry.path);
    if (file.status != velmor::TrustedFileRead::Status::Read) {
        always().logWithFormat(u"Script at '%@' cannot be loaded: %@", entry.path, file.reason);
        return;
    }
    if (entry.handler.isEmpty()) {
        always().logWithFormat(u"Script at '%@' called without a handler; dropped", entry.path);
        return;
    }
    trace().logUsingFormat(u"executing script...");
    m_scriptIsRunning = true;
    trace().logUsingFormat(u"scriptIsRunning = %d", m_scriptIsRunning);
    const velmor::ScriptRun run = velmor::runScriptFunction(QString::fromUtf8(file.contents), entry.path, entry.handler,
                                                            entry.arguments, *m_host, m_timeLimit);
    trace().logUsingFormat(u"[script executeAppleEvent:error:] has returned");
    m_scriptIsRunning = false;
    trace().logUsingFormat(u"scriptIsRunning = %d", m_scriptIsRunning);
    switch (run.status) {
    case velmor::ScriptRun::Status::Completed:
        trace().logUsingFormat(u"script execution completed successfully");
        break;
    case velmor::ScriptRun::Status::NoSuchFunction:
        trace().logUsingFormat(u"The script at %@ does not implement the '%@' handler", entry.path, entry.handler);
        break;
    case velmor::ScriptRun::Status::NotLoaded:
        always().logWithFormat(u"Script at '%@' cannot be loaded: %@", entry.path, run.message);
        break;
    case velmor::ScriptRun::Status::TimedOut:
        always().logWithFormat(u"script at '%@', handler '%@' %@", entry.path, entry.handler, run.message);
        break;
    case velmor::ScriptRun::Status::Failed:
        always().logWithFormat(u"error executing script at '%@': %@", entry.path, run.message);
        break;
    }
}
