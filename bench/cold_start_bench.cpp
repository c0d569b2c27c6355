// Cold start of the program: from starting the process to the end of launch (the update
// manager's after-launch hook, logged under TraceStartup), with one line of the test
// plug-in and the stand-in contact search, in a fresh private home each run. Also the
// resident memory at that moment. Goals: under 300 ms and under 60 MB.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <csignal>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The build supplies the directory as a string literal, which the compiler joins with the name
// that follows.
const char* const kProgram = VELMOR_PROGRAM_BUNDLE "/Velmor";
const char* const kTestLine = VELMOR_TEST_PLUGIN_BUNDLES "/TestLine.velmorconnection";

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Whether the run's log file (the one file of `logs`) holds `text` yet. Reads it only when
// it has grown, so the polling costs the program little.
bool logContains(const QString& logs, const QByteArray& text, qint64& lastSize)
{
    // Before the program has created its log directory or file the list is empty, which counts as
    // "not yet" and lets the caller poll again.
    const QStringList files = QDir(logs).entryList({QStringLiteral("*.log")}, QDir::Files);
    if (files.isEmpty())
        return false;
    QFile file(logs + u'/' + files.first());
    if (file.size() == lastSize || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    // Remembers the bytes really read, not the size seen above: if the file grew in between, the
    // next poll compares against what was searched. The whole file is read each time, so a text
    // written in two pieces is still found.
    lastSize = content.size();
    return content.contains(text);
}

// Takes the resident size from the kernel's status file, which gives it in kB: "VmRSS: 61440 kB"
// yields 61440 / 1024 = 60. Returns 0 when the process has no such file or the line is absent.
double residentMegabytes(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void ColdStart(benchmark::State& state)
{
    double rss = 0;
    for (auto _ : state) {
        // Made anew in each iteration and deleted at its end, by which time the child has been
        // waited for and no longer writes there.
        QTemporaryDir home;
        const QString root = home.path();
        const QString plugIns = root + QStringLiteral("/data/Velmor/PlugIns");
        QDir().mkpath(plugIns);
        QFile::link(QString::fromUtf8(kTestLine), plugIns + QStringLiteral("/TestLine.velmorconnection"));
        writeFile(root + QStringLiteral("/config/org.velmor.Velmor.plist"),
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ConnectionDescription</key><array><dict>"
                  "<key>pluginIdentifier</key><string>org.velmor.test.TestLine</string><key>configuration</key><dict>"
                  "<key>name</key><string>Office</string><key>connectionID</key><string>office</string>"
                  "<key>isActive</key><true/><key>server</key><string>pbx</string><key>Zone</key><string>1</string>"
                  "<key>username</key><string>alice</string></dict></dict></array></dict></plist>");
        QDir().mkpath(root + QStringLiteral("/run"));
        // The XDG base directory specification wants the runtime directory open to its owner
        // alone.
        QFile::setPermissions(root + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The clock starts after the home is prepared, so the time covers the fork, the child's
        // environment set-up, the exec and the launch.
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The variables are set in the child only, so the benchmark's own environment stays
            // unchanged for the next run. If the exec fails, the child leaves with 127 and the
            // parent polls until its deadline.
            const std::string r = root.toStdString();
            ::setenv("HOME", r.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (r + "/config").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (r + "/data").c_str(), 1);
            ::setenv("XDG_STATE_HOME", (r + "/state").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (r + "/cache").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (r + "/run").c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmor-bench", 1);
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmor-bench", 1);
            ::execl(kProgram, kProgram, "-TraceStartup", "YES", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const QString logs = root + QStringLiteral("/state/Velmor/Logs");
        bool launched = false;
        // No file has this size, so the first log file found is read whatever its length.
        qint64 lastSize = -1;
        // Polls about once a millisecond, which bounds how finely the end of launch is seen, and
        // gives up 20 seconds after the start.
        while (!launched && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            launched = logContains(logs, "launch finished", lastSize);
            if (!launched)
                QThread::usleep(1000);
        }
        const auto end = std::chrono::steady_clock::now();
        // Must come before the kill, while the process still has its memory, and after the end
        // time, so that reading it is not timed.
        rss = residentMegabytes(pid);
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        // Checked only after the child has been ended and waited for, so a failed run leaves no
        // process behind.
        if (!launched) {
            state.SkipWithError("the program did not finish launching");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    // The value of the last run, not a mean over the runs.
    state.counters["RSS_MB"] = rss;
}

} // namespace

// Manual time is needed because the work happens in another process, whose processor time the
// library would not count as the benchmark's own.
BENCHMARK(ColdStart)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
