#include "system/script_engine.h"

#include "system/script_protocol.h"

#include "core/bundle.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <mutex>
#include <optional>

namespace velmor {
namespace {

namespace protocol = script_protocol;

// What the runner's address space holds besides the script's heap: its code, the Qt and
// ICU libraries, the engine's own reservations (its stacks). Measured: a trivial script
// peaks at 70 MB; with 128 MB on top of a bound of 256 MB a script holds 256 MB of
// strings or a million small objects.
constexpr std::int64_t kRunnerOwnAddressSpace = std::int64_t{128} << 20;

// How often a waiting run looks at its deadline and its cancel flag.
constexpr std::chrono::milliseconds kPollInterval{10};
// How long a runner may take to start (load its libraries, read the request) before the
// script's own time limit begins: slow on a loaded machine, never the script's doing.
constexpr std::chrono::seconds kRunnerStartTime{20};

struct RunnerPathHolder {
    std::mutex mutex;
    QString path;
};

RunnerPathHolder& runnerPathHolder()
{
    static RunnerPathHolder holder;
    return holder;
}

QProcessEnvironment runnerEnvironment([[maybe_unused]] const ScriptLimits& limits)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow memory needs terabytes of address space, so the bound is its
    // own: allocations past it fail, and so does the process when its resident memory passes
    // it. Options given later win over those the environment already has.
    const qint64 bound = (kRunnerOwnAddressSpace + limits.memoryBytes) >> 20;
    QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (!options.isEmpty())
        options += u':';
    options += QStringLiteral("malloc_limit_mb=%1:hard_rss_limit_mb=%1:allocator_may_return_null=0").arg(bound);
    environment.insert(QStringLiteral("ASAN_OPTIONS"), options);
#endif
    return environment;
}

ScriptRun::Status statusNamed(const QString& name)
{
    if (name == QLatin1String(protocol::kCompleted))
        return ScriptRun::Status::Completed;
    if (name == QLatin1String(protocol::kNotLoaded))
        return ScriptRun::Status::NotLoaded;
    if (name == QLatin1String(protocol::kNoSuchFunction))
        return ScriptRun::Status::NoSuchFunction;
    return ScriptRun::Status::Failed;
}

// One run in the runner: starts it, answers its host calls, stops it.
class RunnerSession {
public:
    RunnerSession(ScriptHost& host, const ScriptLimits& limits, const std::atomic<bool>* cancel)
        : m_host(host),
          m_limits(limits),
          m_cancel(cancel),
          m_deadline(kRunnerStartTime)
    {}

    ScriptRun run(const QByteArray& request)
    {
        if (!start())
            return {ScriptRun::Status::Failed,
                    QStringLiteral("the script runner '%1' did not start: %2").arg(m_runner.program(), m_runner.errorString())};
        m_runner.write(request);
        for (;;) {
            if (m_cancel && m_cancel->load())
                return stop(ScriptRun::Status::Cancelled, QStringLiteral("cancelled"));
            if (m_deadline.hasExpired() && !m_ready)
                return stop(ScriptRun::Status::Failed, QStringLiteral("the script runner did not start in time"));
            if (m_deadline.hasExpired())
                return stop(ScriptRun::Status::TimedOut,
                            QStringLiteral("stopped after %1 ms").arg(static_cast<qint64>(m_limits.time.count())));
            if (m_runner.canReadLine()) {
                if (std::optional<ScriptRun> outcome = answer(m_runner.readLine()))
                    return *outcome;
                continue;
            }
            if (m_runner.bytesAvailable() > protocol::kMaxLineBytes)
                return stop(ScriptRun::Status::Failed, QStringLiteral("the script runner sent a line that is too long"));
            if (m_runner.state() == QProcess::NotRunning)
                return ended();
            m_runner.waitForReadyRead(static_cast<int>(std::min<qint64>(kPollInterval.count(), m_deadline.remainingTime())));
        }
    }

private:
    bool start()
    {
        m_runner.setProgram(scriptRunnerPath());
        // The runner's warnings (and a sanitizer's reports) go where the program's go.
        m_runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_runner.setProcessEnvironment(runnerEnvironment(m_limits));
        const auto bound = static_cast<rlim_t>(kRunnerOwnAddressSpace + m_limits.memoryBytes);
        m_runner.setChildProcessModifier([bound] {
            // The runner has no clock of its own: it goes with the thread that watches it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#if defined(__SANITIZE_ADDRESS__)
            static_cast<void>(bound); // the sanitizer bounds the memory (runnerEnvironment)
#else
            const rlimit limit{bound, bound};
            ::setrlimit(RLIMIT_AS, &limit);
#endif
            // A runner that fails at its bound leaves no core file of that size behind.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
        });
        m_runner.start();
        return m_runner.waitForStarted(static_cast<int>(std::max<qint64>(m_deadline.remainingTime(), 0)));
    }

    // Answers one line of the runner; the run's outcome once it has one.
    std::optional<ScriptRun> answer(const QByteArray& line)
    {
        if (line.size() > protocol::kMaxLineBytes + 1)
            return stop(ScriptRun::Status::Failed, QStringLiteral("the script runner sent a line that is too long"));
        const std::optional<QJsonObject> message = protocol::decode(line);
        if (!message)
            return stop(ScriptRun::Status::Failed, QStringLiteral("the script runner sent a line that is not understood"));
        if (!m_ready && message->value(QStringLiteral("ready")).toBool()) {
            m_ready = true;
            m_deadline = QDeadlineTimer(m_limits.time);
            return std::nullopt;
        }
        if (message->contains(QStringLiteral("status"))) {
            ScriptRun outcome{statusNamed(message->value(QStringLiteral("status")).toString()),
                              message->value(QStringLiteral("message")).toString()};
            outcome.droppedUrls = m_droppedUrls;
            m_runner.waitForFinished(static_cast<int>(std::max<qint64>(m_deadline.remainingTime(), 0)));
            return outcome;
        }
        const QString call = message->value(QStringLiteral("call")).toString();
        bool result = false;
        if (call == u"run") {
            result = m_host.run(message->value(QStringLiteral("program")).toString(),
                                protocol::toList(message->value(QStringLiteral("arguments"))));
        } else if (call == u"openUrl") {
            if (m_openedUrls < m_limits.openedUrls) {
                ++m_openedUrls;
                result = m_host.openUrl(message->value(QStringLiteral("url")).toString());
            } else {
                ++m_droppedUrls;
            }
        } else {
            return stop(ScriptRun::Status::Failed, QStringLiteral("the script runner asked for '%1'").arg(call.left(40)));
        }
        m_runner.write(protocol::encode({{QStringLiteral("result"), result}}));
        return std::nullopt;
    }

    // The runner ended without an outcome.
    ScriptRun ended()
    {
        // An allocation past the bound ends the runner, in whichever way the failing code
        // meets it (an exception, an abort, a fault).
        if (m_runner.exitStatus() == QProcess::CrashExit || m_runner.exitCode() != 0)
            return finish(ScriptRun::Status::OutOfMemory,
                          QStringLiteral("stopped when its memory grew beyond %1 MB").arg(m_limits.memoryBytes >> 20));
        return finish(ScriptRun::Status::Failed, QStringLiteral("the script runner ended without an outcome"));
    }

    ScriptRun stop(ScriptRun::Status status, const QString& message)
    {
        m_runner.kill();
        m_runner.waitForFinished(-1);
        return finish(status, message);
    }

    ScriptRun finish(ScriptRun::Status status, const QString& message) const
    {
        ScriptRun outcome{status, message};
        outcome.droppedUrls = m_droppedUrls;
        return outcome;
    }

    ScriptHost& m_host;
    const ScriptLimits& m_limits;
    const std::atomic<bool>* m_cancel;
    QDeadlineTimer m_deadline; // the runner's start, then the script's time limit
    bool m_ready = false;      // the runner has started: the script's time runs
    QProcess m_runner;
    int m_openedUrls = 0;
    int m_droppedUrls = 0;
};

} // namespace

ScriptRun runScriptFunction(const QString& source, const QString& fileName, const QString& function, const QStringList& arguments,
                            ScriptHost& host, const ScriptLimits& limits, const std::atomic<bool>* cancel)
{
    const QByteArray request = protocol::encode({{QStringLiteral("source"), source},
                                                 {QStringLiteral("fileName"), fileName},
                                                 {QStringLiteral("function"), function},
                                                 {QStringLiteral("arguments"), protocol::fromList(arguments)}});
    if (request.size() > protocol::kMaxRequestBytes)
        return {ScriptRun::Status::NotLoaded, QStringLiteral("larger than %1 MB").arg(protocol::kMaxRequestBytes >> 20)};
    RunnerSession session(host, limits, cancel);
    return session.run(request);
}

QString scriptRunnerPath()
{
    RunnerPathHolder& holder = runnerPathHolder();
    {
        std::lock_guard lock(holder.mutex);
        if (!holder.path.isEmpty())
            return holder.path;
    }
    return Bundle::mainBundle()->bundlePath() + QStringLiteral("/velmor-script-runner");
}

void setScriptRunnerPath(const QString& path)
{
    RunnerPathHolder& holder = runnerPathHolder();
    std::lock_guard lock(holder.mutex);
    holder.path = path;
}

} // namespace velmor
