/*
 * Keeps handler calls in a bounded queue and feeds them to the worker one at a time.
 * callScriptWithURL() appends an entry and posts the queue notification; processAppleScriptQueue()
 * answers it by starting the first entry unless a script is running; entryHasRun() clears the
 * running flag and posts again, which carries the chain on until the queue is empty. m_queuedBytes
 * has to change together with m_scriptQueue, by the same bytesOf() both ways.
 */
#include "shell/scripting/QKAppleScriptLauncher.h"

#include "shell/scripting/DesktopScriptHost.h"
#include "shell/trace_keys.h"

#include "foundation/QKLog.h"

#include "core/value.h"

using namespace velmor::trace;

namespace {

velmor::Value describe(const QStringList& list)
{
    velmor::Array array;
    for (const QString& entry : list)
        array.append(velmor::Value(entry));
    return velmor::Value(array);
}

} // namespace

// Counts the text alone, two bytes for each UTF-16 unit, not the containers around it. Path
// "/s/a.js" (7), handler "outgoing" (8) and arguments "Office" (6) and "110" (3) make 30 + 12 + 6
// = 48 bytes.
qsizetype QKAppleScriptLauncher::bytesOf(const Entry& entry)
{
    qsizetype bytes = (entry.path.size() + entry.handler.size()) * qsizetype{sizeof(QChar)};
    for (const QString& argument : entry.arguments)
        bytes += argument.size() * qsizetype{sizeof(QChar)};
    return bytes;
}

std::shared_ptr<QKAppleScriptLauncher> QKAppleScriptLauncher::sharedLauncher()
{
    // The first call has to come from the main thread: the worker made here delivers its outcomes
    // to the thread that made it.
    static const auto launcher = std::make_shared<QKAppleScriptLauncher>(std::make_shared<DesktopScriptHost>());
    return launcher;
}

QKAppleScriptLauncher::QKAppleScriptLauncher(std::shared_ptr<velmor::ScriptHost> host, const velmor::ScriptLimits& limits)
    : m_worker(std::move(host), limits)
{
    QKLog::traceSelf(this, "init", TraceAppleScript).logUsingFormat(u"scriptIsRunning = %d", m_scriptIsRunning);
    m_observer = velmor::NotificationCenter::defaultCenter().addObserver(
        kProcessAppleScriptQueueNotification, nullptr,
        [this](const velmor::Notification& notification) { processAppleScriptQueue(notification); });
}

QKAppleScriptLauncher::~QKAppleScriptLauncher() = default;

void QKAppleScriptLauncher::callScriptWithURL(const QString& path, const QString& handler, const QStringList& arguments)
{
    const velmor::Value described = describe(arguments);
    Entry entry{path, handler, arguments};
    const qsizetype bytes = bytesOf(entry);
    // The new entry is counted before it is added. With 32 calls waiting the next one is dropped;
    // the running one has left the queue and does not count. Exactly 1048576 bytes still fit, and
    // a single larger call is dropped even from an empty queue.
    if (m_scriptQueue.size() >= kMaxQueuedCalls || m_queuedBytes + bytes > kMaxQueuedBytes) {
        if (!m_droppingCalls)
            QKLog::logSelf(this, "callScriptWithURL")
                .logAlways(true)
                .logWithFormat(u"%ld script calls are waiting; further calls are dropped until they have run",
                               static_cast<long>(m_scriptQueue.size()));
        m_droppingCalls = true;
        return;
    }
    // An accepted call re-arms the log line, so each spell of dropped calls is reported once.
    m_droppingCalls = false;
    QKLog::traceSelf(this, "callScriptWithURL", TraceAppleScript)
        .logUsingFormat(u"adding script to queue: url=%@; handler=%@; arguments=%@", path, handler, QKLog::Outside(described));
    // `bytes` was taken before the entry is moved from; its strings may be empty afterwards.
    m_queuedBytes += bytes;
    m_scriptQueue.append(std::move(entry));
    velmor::NotificationCenter::defaultCenter().post(kProcessAppleScriptQueueNotification, nullptr);
}

void QKAppleScriptLauncher::processAppleScriptQueue(const velmor::Notification&)
{
    const auto trace = [this] { return QKLog::traceSelf(this, "processAppleScriptQueue", TraceAppleScript); };
    if (m_scriptQueue.isEmpty()) {
        trace().logUsingFormat(u"empty queue");
        return;
    }
    trace().logUsingFormat(u"scriptIsRunning = %d", m_scriptIsRunning);
    // The waiting entry stays in the queue; entryHasRun() posts the notification again when the
    // current script is done.
    if (m_scriptIsRunning) {
        trace().logUsingFormat(u"a script is currently running");
        return;
    }
    const Entry entry = m_scriptQueue.takeFirst();
    m_queuedBytes -= bytesOf(entry);
    const velmor::Value described = describe(entry.arguments);
    trace().logUsingFormat(u"url=%@; handler=%@; arguments=%@", entry.path, entry.handler, QKLog::Outside(described));
    if (entry.handler.isEmpty()) {
        QKLog::logSelf(this, "processAppleScriptQueue")
            .logAlways(true)
            .logWithFormat(u"Script at '%@' called without a handler; dropped", entry.path);
        // This entry is already off the queue and never reaches the worker, so no entryHasRun()
        // follows. Without this post the entries behind it would wait for the next call.
        velmor::NotificationCenter::defaultCenter().post(kProcessAppleScriptQueueNotification, nullptr);
        return;
    }
    trace().logUsingFormat(u"executing script...");
    m_scriptIsRunning = true;
    trace().logUsingFormat(u"scriptIsRunning = %d", m_scriptIsRunning);
    // The callback keeps its own copy of the entry, which is no longer in the queue, for the log
    // lines of entryHasRun().
    m_worker.start({entry.path, entry.handler, entry.arguments},
                   [this, entry](const CallScriptWorker::Outcome& outcome) { entryHasRun(entry, outcome); });
}

void QKAppleScriptLauncher::entryHasRun(const Entry& entry, const CallScriptWorker::Outcome& outcome)
{
    const auto always = [this] { return QKLog::logSelf(this, "processAppleScriptQueue").logAlways(true); };
    const auto trace = [&always] { return always().forTraceKey(TraceAppleScript); };
    if (outcome.loaded)
        trace().logUsingFormat(u"[script executeAppleEvent:error:] has returned");
    // Has to be cleared before the notification at the end, or processAppleScriptQueue() would
    // take the script for still running and leave the queue standing.
    m_scriptIsRunning = false;
    trace().logUsingFormat(u"scriptIsRunning = %d", m_scriptIsRunning);
    const velmor::ScriptRun& run = outcome.run;
    // Loading can fail in two places: here the file was not read and `run` holds nothing of use;
    // NotLoaded below comes from the script run, after the file was read.
    if (!outcome.loaded) {
        always().logWithFormat(u"Script at '%@' cannot be loaded: %@", entry.path, outcome.loadError);
    } else {
        switch (run.status) {
        case velmor::ScriptRun::Status::Completed: trace().logUsingFormat(u"script execution completed successfully"); break;
        case velmor::ScriptRun::Status::NoSuchFunction:
            trace().logUsingFormat(u"The script at %@ does not implement the '%@' handler", entry.path, entry.handler);
            break;
        case velmor::ScriptRun::Status::NotLoaded:
            always().logWithFormat(u"Script at '%@' cannot be loaded: %@", entry.path, run.message);
            break;
        case velmor::ScriptRun::Status::TimedOut:
        case velmor::ScriptRun::Status::OutOfMemory:
        case velmor::ScriptRun::Status::Cancelled:
            always().logWithFormat(u"script at '%@', handler '%@' %@", entry.path, entry.handler, run.message);
            break;
        case velmor::ScriptRun::Status::Failed:
            always().logWithFormat(u"error executing script at '%@': %@", entry.path, run.message);
            break;
        }
        // Outside the switch, so dropped URLs are reported for a failed or stopped run as well.
        if (run.droppedUrls > 0)
            always().logWithFormat(u"script at '%@', handler '%@' asked to open %d URLs more than it may; they were dropped", entry.path,
                                   entry.handler, run.droppedUrls);
    }
    // Whatever became of this entry, the next one runs now rather than at the next call.
    velmor::NotificationCenter::defaultCenter().post(kProcessAppleScriptQueueNotification, nullptr);
}
