// Line splitting of the TCP connection's read buffer.

#include "QKTelephony/QKTelephonyIPConnection.h"

#include "captured_stderr.h"

#include "core/file_handle.h"
#include "core/unique_descriptor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <set>

#include <sys/socket.h>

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
    QStringList lines; // what the calls yield before the first null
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
    testing::Values(LineCase{"crlf", "abc\r\ndef", {u"abc"_s}, "def"}, LineCase{"lf alone", "\n", {u""_s}, ""},
                    LineCase{"lf", "one\ntwo\n", {u"one"_s, u"two"_s}, ""},
                    LineCase{"nul", QByteArray("abc\0def\n", 8), {u"abc"_s, u"def"_s}, ""},
                    LineCase{"cr before nul stays", QByteArray("abc\r\0", 5), {u"abc\r"_s}, ""},
                    LineCase{"lone cr stays", "a\rb\n", {u"a\rb"_s}, ""}, LineCase{"unterminated", "abc", {}, "abc"},
                    LineCase{"non-ascii waits for its terminator", "\xE9", {}, "\xE9"},
                    LineCase{"only the non-ascii line goes", "one\r\ntwo\n\xE9three\nfour\n", {u"one"_s, u"two"_s, u"four"_s}, ""},
                    LineCase{"non-ascii in an unterminated tail", "one\nt\xE9", {u"one"_s}, "t\xE9"},
                    LineCase{"non-ascii before a nul", QByteArray("\xFF\0ok\n", 5), {u"ok"_s}, ""}),
    [](const testing::TestParamInfo<LineCase>& param) {
        std::string name;
        for (const char* p = param.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A subclass as plug-ins write them: every read hands its bytes to dataReceived(), and the
// read hook takes the lines in a loop. The link is one end of a socket pair.
class LineCollector : public QKTelephonyIPConnection {
public:
    LineCollector()
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        m_peer = velmor::UniqueDescriptor(ends[1]);
        m_fileHandle = velmor::FileHandle::create(ends[0], true);
        m_readBuffer = QByteArray();
    }
    void receive(QByteArrayView bytes)
    {
        velmor::FileHandleNotification read;
        read.handle = m_fileHandle.get();
        read.data = bytes.toByteArray();
        dataReceived(read);
    }
    void handleReceivedData() override
    {
        while (const std::optional<QString> line = firstLineFromReadBuffer())
            lines.append(*line);
    }
    QByteArray rest() const { return m_readBuffer.value_or(QByteArray()); }
    void appendInPlace(QByteArrayView bytes) { m_readBuffer->append(bytes); }

    QStringList lines;

private:
    velmor::UniqueDescriptor m_peer;
};

struct Received {
    QStringList lines;
    QByteArray rest;
    bool operator==(const Received&) const = default;
};

void PrintTo(const Received& r, std::ostream* out)
{
    *out << "lines";
    for (const QString& line : r.lines) // the long ones by their length only
        *out << ' ' << (line.size() > 40 ? std::to_string(line.size()) + " characters" : testing::PrintToString(line.toStdString()));
    *out << ", rest " << r.rest.size() << " bytes";
}

// What a collector takes from `input` cut at `cuts` (ascending positions).
Received receivedWithCuts(const QByteArray& input, const std::vector<qsizetype>& cuts)
{
    const auto collector = std::make_shared<LineCollector>();
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        if (cut > from && cut < input.size()) {
            collector->receive(QByteArrayView(input).sliced(from, cut - from));
            from = cut;
        }
    }
    collector->receive(QByteArrayView(input).sliced(from));
    return {collector->lines, collector->rest()};
}

// Every way to cut `input` at one or two positions, and byte by byte, gives what it
// gives in one piece.
void expectTheSameForEverySplit(const QByteArray& input, const Received& expected)
{
    velmor::test::CapturedStderr log; // the discarded lines are logged; not looked at here
    ASSERT_EQ(receivedWithCuts(input, {}), expected);
    std::vector<qsizetype> everyByte;
    for (qsizetype i = 1; i < input.size(); ++i)
        everyByte.push_back(i);
    EXPECT_EQ(receivedWithCuts(input, everyByte), expected) << "byte by byte";
    for (qsizetype first = 1; first < input.size(); ++first) {
        for (qsizetype second = first; second < input.size(); ++second)
            ASSERT_EQ(receivedWithCuts(input, {first, second}), expected) << "cut at " << first << " and " << second;
    }
}

TEST(LineReaderTest, TheLinesDoNotDependOnHowTheBytesArrive)
{
    expectTheSameForEverySplit("one\ntwo\nthr\xE9"
                               "e\nfour\n",
                               {{u"one"_s, u"two"_s, u"four"_s}, ""});
    expectTheSameForEverySplit(QByteArray("a\r\nb\0c\r\rd\n\xFF\n\ne", 14), {{u"a"_s, u"b"_s, u"c\r\rd"_s, u""_s}, "e"});
    expectTheSameForEverySplit("\x80\x81\n\nok\r\nt\xE9", {{u""_s, u"ok"_s}, "t\xE9"});
}

TEST(LineReaderTest, ALineHoldingANonAsciiByteIsDroppedWithALogLineAndNothingElse)
{
    velmor::test::CapturedStderr log;
    EXPECT_EQ(receivedWithCuts("one\ntwo\nthr\xE9"
                               "e\nfour\n",
                               {}),
              (Received{{u"one"_s, u"two"_s, u"four"_s}, ""}));
    EXPECT_EQ(log.lines().filter(u"outside 7-bit ASCII - discarding it"_s).size(), 1) << log.text().toStdString();
}

// An over-long line goes whole, up to its terminator, however its bytes arrive; the lines
// around it, and one just as long as allowed, come through.
TEST(LineReaderTest, TheBytesOfAnOverlongLineAreDiscardedUpToItsTerminator)
{
    constexpr qsizetype limit = QKTelephonyIPConnection::kMaximumReadBufferSize;
    const QByteArray longest(limit, 'y');
    const QByteArray input = "a\n" + QByteArray(limit + 1, 'x') + "\nb\n" + longest + "\nc\n" + QByteArray(limit + 5, 'z') + "\nd\n" +
                             QByteArray(2 * limit, 'w');
    const Received expected{{u"a"_s, u"b"_s, QString::fromLatin1(longest), u"c"_s, u"d"_s}, ""};

    // The places where a cut could matter: the edges of each line and of the limit.
    std::set<qsizetype> places;
    for (qsizetype start = 0; start < input.size();) {
        const qsizetype end = input.indexOf('\n', start);
        for (qsizetype edge : {start, start + limit, end < 0 ? input.size() : end})
            for (qsizetype delta = -1; delta <= 1; ++delta)
                places.insert(edge + delta);
        if (end < 0)
            break;
        start = end + 1;
    }
    velmor::test::CapturedStderr log;
    ASSERT_EQ(receivedWithCuts(input, {}), expected);
    std::vector<qsizetype> chunks;
    for (qsizetype cut = velmor::FileHandle::kReadChunkSize; cut < input.size(); cut += velmor::FileHandle::kReadChunkSize)
        chunks.push_back(cut);
    EXPECT_EQ(receivedWithCuts(input, chunks), expected) << "in reads of the socket's size";
    for (qsizetype place : places)
        EXPECT_EQ(receivedWithCuts(input, {place}), expected) << "cut at " << place;
    EXPECT_EQ(log.lines().filter(u"a received line is longer than"_s).size(), 3 * (places.size() + 2))
        << "one log line per over-long line and delivery";
}

// A subclass that strips a header from the front after taking the lines: the next lines
// start where its buffer now starts.
class HeaderStripper : public LineCollector {
public:
    void handleReceivedData() override
    {
        LineCollector::handleReceivedData();
        if (m_readBuffer->startsWith("HDR"))
            m_readBuffer->remove(0, 3);
    }
};

TEST(LineReaderTest, ASubclassThatChangesTheBufferGetsWholeLinesAfterwards)
{
    const auto stripper = std::make_shared<HeaderStripper>();
    for (const char* piece : {"HDRabcdef", "\n", "next\n"})
        stripper->receive(piece);
    EXPECT_EQ(stripper->lines, (QStringList{u"abcdef"_s, u"next"_s}));

    // Appending at the end is looked at as received bytes are.
    const auto appender = std::make_shared<LineCollector>();
    appender->receive("par");
    appender->appendInPlace("tial\nx");
    appender->handleReceivedData();
    EXPECT_EQ(appender->lines, QStringList{u"partial"_s});
    EXPECT_EQ(appender->rest(), "x");
}

TEST(FirstLineTest, AnEmptyOrMissingBufferYieldsNothing)
{
    BufferedConnection connection;
    EXPECT_EQ(connection.firstLineFromReadBuffer(), std::nullopt);
    EXPECT_EQ(connection.readBuffer(), std::nullopt);
    connection.setReadBuffer({});
    EXPECT_EQ(connection.firstLineFromReadBuffer(), std::nullopt);
}

} // namespace
