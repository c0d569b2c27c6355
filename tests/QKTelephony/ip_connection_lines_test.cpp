// Line splitting of the TCP connection's read buffer.

#include "QKTelephony/QKTelephonyIPConnection.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// Shows the read buffer that the connection keeps for its subclasses.
class BufferedConnection : public QKTelephonyIPConnection {
public:
    std::optional<QByteArray> readBuffer() const { return m_readBuffer; }
};

struct LineCase {
    const char* what;
    QByteArray buffer;
    QStringList lines;   // what the calls yield before the first null
    QByteArray remaining;
};

// Cases are named by what they show.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.what;
}

class FirstLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(FirstLineTest, TakesTheCompleteLinesAndLeavesTheRest)
{
    const LineCase& c = GetParam();
    BufferedConnection connection;
    connection.setReadBuffer(c.buffer);
    QStringList lines;
    for (int i = 0; i < 16; ++i) {
        const std::optional<QString> line = connection.firstLineFromReadBuffer();
        if (!line)
            break;
        lines.append(*line);
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(connection.readBuffer(), c.remaining);
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, FirstLineTest,
    testing::Values(LineCase{"crlf", "abc\r\ndef", {u"abc"_s}, "def"},
                    LineCase{"lf alone", "\n", {u""_s}, ""},
                    LineCase{"lf", "one\ntwo\n", {u"one"_s, u"two"_s}, ""},
                    LineCase{"nul", QByteArray("abc\0def\n", 8), {u"abc"_s, u"def"_s}, ""},
                    LineCase{"cr before nul stays", QByteArray("abc\r\0", 5), {u"abc\r"_s}, ""},
                    LineCase{"lone cr stays", "a\rb\n", {u"a\rb"_s}, ""},
                    LineCase{"unterminated", "abc", {}, "abc"},
                    LineCase{"non-ascii alone", "\xE9", {}, ""},
                    LineCase{"non-ascii after complete lines", "one\r\ntwo\n\xE9three\nfour\n", {u"one"_s, u"two"_s}, ""},
                    LineCase{"non-ascii in an unterminated tail", "one\nt\xE9", {u"one"_s}, ""}),
    [](const testing::TestParamInfo<LineCase>& param) {
        std::string name;
        for (const char* p = param.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(FirstLineTest, AnEmptyOrMissingBufferYieldsNothing)
{
    BufferedConnection connection;
    EXPECT_EQ(connection.firstLineFromReadBuffer(), std::nullopt);
    EXPECT_EQ(connection.readBuffer(), std::nullopt);
    connection.setReadBuffer({});
    EXPECT_EQ(connection.firstLineFromReadBuffer(), std::nullopt);
}

} // namespace
