#include "system/script_engine.h"

#include <QJSEngine>
#include <QJSValue>
#include <QObject>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace velmor {
namespace {

// The host as the engine calls it. Reached by the script only through the two wrapper
// functions, never as an object of its own.
class HostBridge final : public QObject {
    Q_OBJECT
public:
    explicit HostBridge(ScriptHost& host)
        : m_host(host)
    {}

    Q_INVOKABLE bool run(const QString& program, const QStringList& arguments) { return m_host.run(program, arguments); }
    Q_INVOKABLE bool openUrl(const QString& url) { return m_host.openUrl(url); }

private:
    ScriptHost& m_host;
};

// The process's resident memory in bytes; 0 where it cannot be read.
std::int64_t residentBytes()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128];
    const ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (length <= 0)
        return 0;
    text[length] = 0;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    if (std::sscanf(text, "%llu %llu", &size, &resident) != 2)
        return 0;
    return static_cast<std::int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
}

// Interrupts the engine when a limit is passed or the run is cancelled before the guard is
// destroyed.
class Watchdog {
public:
    enum class Reason { None, Time, Memory, Cancelled };

    Watchdog(QJSEngine& engine, const ScriptLimits& limits, const std::atomic<bool>* cancel)
        : m_thread([this, &engine, limits, cancel] {
              constexpr std::chrono::milliseconds kInterval{10};
              const auto deadline = std::chrono::steady_clock::now() + limits.time;
              const std::int64_t baseline = residentBytes();
              std::unique_lock lock(m_mutex);
              for (;;) {
                  const auto now = std::chrono::steady_clock::now();
                  if (m_wake.wait_until(lock, std::min(deadline, now + kInterval), [this] { return m_done; }))
                      return;
                  if (std::chrono::steady_clock::now() >= deadline)
                      m_fired = Reason::Time;
                  else if (cancel && cancel->load())
                      m_fired = Reason::Cancelled;
                  else if (residentBytes() - baseline > limits.memoryBytes)
                      m_fired = Reason::Memory;
                  if (m_fired != Reason::None)
                      break;
              }
              engine.setInterrupted(true);
          })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Reason fired()
    {
        std::lock_guard lock(m_mutex);
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    Reason m_fired = Reason::None;
    std::thread m_thread; // last: started once the members it uses exist
};

// The two host functions, bound to the host; the script never sees the host object.
const char* const kRunFunction = R"JS(
(function (host) {
    return function run(program, args) {
        return host.run(String(program), args === undefined ? [] : Array.prototype.map.call(args, String));
    };
})
)JS";
const char* const kOpenUrlFunction = R"JS(
(function (host) {
    return function openUrl(url) { return host.openUrl(String(url)); };
})
)JS";

QString errorText(const QJSValue& error)
{
    const QJSValue line = error.property(QStringLiteral("lineNumber"));
    return line.isUndefined() ? error.toString() : error.toString() + QStringLiteral(" (line ") + line.toString() + u')';
}

} // namespace

ScriptRun runScriptFunction(const QString& source, const QString& fileName, const QString& function, const QStringList& arguments,
                            ScriptHost& host, const ScriptLimits& limits, const std::atomic<bool>* cancel)
{
    QJSEngine engine;
    HostBridge bridge(host);
    QJSEngine::setObjectOwnership(&bridge, QJSEngine::CppOwnership);
    const QJSValue hostValue = engine.newQObject(&bridge);
    QJSValue global = engine.globalObject();
    global.setProperty(QStringLiteral("run"), engine.evaluate(QString::fromLatin1(kRunFunction)).call({hostValue}));
    global.setProperty(QStringLiteral("openUrl"), engine.evaluate(QString::fromLatin1(kOpenUrlFunction)).call({hostValue}));

    Watchdog watchdog(engine, limits, cancel);
    const auto outcome = [&](ScriptRun::Status status, const QString& message) {
        switch (watchdog.fired()) {
        case Watchdog::Reason::None: break;
        case Watchdog::Reason::Time:
            return ScriptRun{ScriptRun::Status::TimedOut,
                             QStringLiteral("stopped after %1 ms").arg(static_cast<qint64>(limits.time.count()))};
        case Watchdog::Reason::Memory:
            return ScriptRun{ScriptRun::Status::OutOfMemory,
                             QStringLiteral("stopped when its memory grew beyond %1 MB").arg(limits.memoryBytes >> 20)};
        case Watchdog::Reason::Cancelled: return ScriptRun{ScriptRun::Status::Cancelled, QStringLiteral("cancelled")};
        }
        return ScriptRun{status, message};
    };

    const QJSValue loaded = engine.evaluate(source, fileName);
    if (loaded.isError())
        return outcome(ScriptRun::Status::NotLoaded, errorText(loaded));
    QJSValue handler = engine.globalObject().property(function);
    if (!handler.isCallable())
        return outcome(ScriptRun::Status::NoSuchFunction, QStringLiteral("no function '%1'").arg(function));
    QJSValueList values;
    for (const QString& argument : arguments)
        values.append(QJSValue(argument));
    const QJSValue result = handler.call(values);
    if (result.isError())
        return outcome(ScriptRun::Status::Failed, errorText(result));
    return outcome(ScriptRun::Status::Completed, {});
}

} // namespace velmor

#include "script_engine.moc"
