// What callers from outside hand the program (URLs, session-bus commands) reaches the log
// on one line and in bounded length, however it is made.

#include "shell_fixture.h"

#include "foundation/QKLog.h"

#include "captured_stderr.h"
#include "trace_keys_on.h"

#include <optional>

namespace velmor::test {
namespace {

// Passes URLs and a call command holding line breaks, an escape character or millions of digits to
// the controller, then checks what reached standard error. SetUp starts the controller first and
// then turns on three trace keys, which stay on until TearDown. Each test opens its capture after
// that, so start-up output is not counted.
class OutsideCallsLogTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initController(services(), fakePlatform()));
        m_traceKeys.emplace(
            QStringList{QStringLiteral("TraceURLHandling"), QStringLiteral("TraceOutboundCalls"), QStringLiteral("TraceAppleScript")});
    }
    void TearDown() override { m_traceKeys.reset(); }

    std::optional<TraceKeysOn> m_traceKeys;
};

TEST_F(OutsideCallsLogTest, ALineBreakInAURLOrACommandForgesNoLogLine)
{
    CapturedStderr log;
    controller->handleGetURLEvent(QStringLiteral("tel:123\nFAKE LOG LINE"));
    controller->handleGetURLEvent(QStringLiteral("callto:\x1b[2J\r\nFAKE LOG LINE"));
    controller->handleMakeCallCommand(QStringLiteral("0301234\nFAKE LOG LINE"));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.startsWith(QStringLiteral("FAKE"))) << log.text().toStdString();
    EXPECT_FALSE(log.text().contains(QChar(0x1b)));
    // A line break must appear as a backslash and an n before the text. Three inputs carry one,
    // hence at least three lines.
    EXPECT_GE(log.linesContaining(QStringLiteral("\\nFAKE LOG LINE")).size(), 3) << log.text().toStdString();
}

TEST_F(OutsideCallsLogTest, AHugeDestinationLeavesAShortLog)
{
    const QString huge = QStringLiteral("tel:") + QString(20 * 1024 * 1024, u'5');
    CapturedStderr log;
    controller->handleGetURLEvent(huge);
    // Without its four-character "tel:" prefix, the command gets 20,971,520 bare digits.
    controller->handleMakeCallCommand(huge.mid(4));
    EXPECT_LT(log.text().size(), 64 * 1024);
    EXPECT_FALSE(log.linesContaining(QStringLiteral("more]")).isEmpty()) << log.text().left(4096).toStdString();
}

} // namespace
} // namespace velmor::test
