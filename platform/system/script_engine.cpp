#include "system/script_engine.h"

#include <QJSEngine>
#include <QJSValue>
#include <QObject>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmor {
namespace {

// The host as the engine calls it. Reached by the script only through the two wrapper
// functions, never as an object of its own.
class HostBridge final : public QObject {
    Q_OBJECT
public:
    explicit HostBridge(ScriptHost& host) : m_host(host) {}

    Q_INVOKABLE bool run(const QString& program, const QStringList& arguments) { return m_host.run(program, arguments); }
    Q_INVOKABLE bool openUrl(const QString& url) { return m_host.openUrl(url); }

private:
    ScriptHost& m_host;
};

// Interrupts the engine when the limit passes before the guard is destroyed.
class Watchdog {
public:
    Watchdog(QJSEngine& engine, std::chrono::milliseconds limit)
        : m_thread([this, &engine, limit] {
              std::unique_lock lock(m_mutex);
              if (!m_wake.wait_for(lock, limit, [this] { return m_done; })) {
                  m_fired = true;
                  engine.setInterrupted(true);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    bool fired()
    {
        std::lock_guard lock(m_mutex);
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_fired = false;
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

ScriptRun runScriptFunction(const QString& source, const QString& fileName, const QString& function,
                            const QStringList& arguments, ScriptHost& host, std::chrono::milliseconds limit)
{
    QJSEngine engine;
    HostBridge bridge(host);
    QJSEngine::setObjectOwnership(&bridge, QJSEngine::CppOwnership);
    const QJSValue hostValue = engine.newQObject(&bridge);
    QJSValue global = engine.globalObject();
    global.setProperty(QStringLiteral("run"), engine.evaluate(QString::fromLatin1(kRunFunction)).call({hostValue}));
    global.setProperty(QStringLiteral("openUrl"), engine.evaluate(QString::fromLatin1(kOpenUrlFunction)).call({hostValue}));

    Watchdog watchdog(engine, limit);
    const auto outcome = [&](ScriptRun::Status status, const QString& message) {
        if (watchdog.fired())
            return ScriptRun{ScriptRun::Status::TimedOut,
                             QStringLiteral("stopped after %1 ms").arg(static_cast<qint64>(limit.count()))};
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
