// The script engine against scripts that try to pass its bounds inside one call of a
// built-in function, where no interrupt flag is ever looked at, with the real runner.

#include "system/script_engine.h"

#include "qt_printers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>

namespace velmor::test {
namespace {

// Keeps what the scripts ask for; run() answers `started`.
class RecordingHost final : public ScriptHost {
public:
    bool run(const QString& program, const QStringList& arguments) override
    {
        runs.append(QStringList{program} + arguments);
        return started;
    }
    bool openUrl(const QString& url) override
    {
        urls.append(url);
        return true;
    }

    bool started = true;
    QList<QStringList> runs; // program first, then its arguments
    QStringList urls;
};

// The resident memory of this process (VmRSS), in bytes.
std::int64_t residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

class ScriptEngineTest : public ::testing::Test {
protected:
    ScriptEngineTest() { setScriptRunnerPath(QStringLiteral(VELMOR_SCRIPT_RUNNER)); }
    ~ScriptEngineTest() override { setScriptRunnerPath({}); }

    ScriptRun run(const char* source, const QStringList& arguments = {}, const ScriptLimits& limits = ScriptLimits())
    {
        return runScriptFunction(QString::fromUtf8(source), QStringLiteral("test.js"), QStringLiteral("handler"), arguments, host, limits);
    }

    RecordingHost host;
};

// Each allocates gigabytes in one call; the run ends with an error at the memory bound
// (long before the time limit), the program's memory stays as it was, the next run runs.
TEST_F(ScriptEngineTest, OneBuiltInCallCannotPassTheMemoryBound)
{
    const char* const sources[] = {
        "function handler() { new Array(3e8).fill(0); }",
        "function handler() { 'x'.repeat(2 ** 29); }",
        "function handler() { new Uint8Array(1.5e9).fill(1); }",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        const std::int64_t before = residentBytes();
        const ScriptRun hostile = run(source);
        EXPECT_NE(hostile.status, ScriptRun::Status::Completed);
        EXPECT_NE(hostile.status, ScriptRun::Status::TimedOut) << hostile.message.toStdString();
        EXPECT_LT(residentBytes() - before, std::int64_t{64} << 20);

        host.runs.clear();
        const ScriptRun next = run("function handler(line) { run('next', [line]); }", {QStringLiteral("Office")});
        EXPECT_EQ(next.status, ScriptRun::Status::Completed) << next.message.toStdString();
        EXPECT_EQ(host.runs, (QList<QStringList>{{QStringLiteral("next"), QStringLiteral("Office")}}));
    }
}

// The host calls reach the program with their arguments as they were, the answers reach
// the script, and the URLs past the run's allowance reach nobody.
TEST_F(ScriptEngineTest, HostCallsArePassedBackAndUrlsPastTheAllowanceDropped)
{
    host.started = false;
    const ScriptRun flood = run("function handler(text) {\n"
                                "  var started = run('/usr/bin/prog', [text, 'two\\nlines', 3]);\n"
                                "  for (var i = 0; i < 1000; i++) openUrl('https://example.org/' + i);\n"
                                "  run('answers', [started, openUrl('https://example.org/last')]);\n"
                                "}\n",
                                {QStringLiteral("Grüße \"quoted\" \\")});
    EXPECT_EQ(flood.status, ScriptRun::Status::Completed) << flood.message.toStdString();
    const QList<QStringList> runs = {
        {QStringLiteral("/usr/bin/prog"), QStringLiteral("Grüße \"quoted\" \\"), QStringLiteral("two\nlines"), QStringLiteral("3")},
        {QStringLiteral("answers"), QStringLiteral("false"), QStringLiteral("false")},
    };
    EXPECT_EQ(host.runs, runs);
    QStringList opened;
    for (int i = 0; i < 5; ++i)
        opened.append(QStringLiteral("https://example.org/%1").arg(i));
    EXPECT_EQ(host.urls, opened);
    EXPECT_EQ(flood.droppedUrls, 996);
}

// An error names the value it is about, which may be as large as the heap: its text is cut.
TEST_F(ScriptEngineTest, AnErrorAboutAHugeValueIsReportedShort)
{
    const ScriptRun failed = run("function handler() { new Array(1e6).fill(0).notAFunction(); }");
    EXPECT_EQ(failed.status, ScriptRun::Status::Failed);
    EXPECT_LT(failed.message.size(), 3000);
    EXPECT_TRUE(failed.message.startsWith(QStringLiteral("TypeError"))) << failed.message.left(200).toStdString();
}

TEST_F(ScriptEngineTest, ARunnerThatCannotStartFailsTheRun)
{
    setScriptRunnerPath(QStringLiteral("/nonexistent/velmor-script-runner"));
    const ScriptRun missing = run("function handler() { run('ran', []); }");
    EXPECT_EQ(missing.status, ScriptRun::Status::Failed);
    EXPECT_TRUE(missing.message.contains(QStringLiteral("did not start"))) << missing.message.toStdString();
    EXPECT_TRUE(host.runs.isEmpty());
}

} // namespace
} // namespace velmor::test
