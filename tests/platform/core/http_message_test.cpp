/*
 * Feeds HTTPMessage raw request bytes and checks what it parses, refuses and writes back. A table
 * of requests runs through one parameterised test that appends the pieces in order and then
 * compares the refused and complete states and, for a finished header, the method, target and
 * body. Further tests cover field lookup, the request URL, doubtful body lengths and the exact
 * bytes of responses. requestOf turns literal bytes into a parsed request for the tests that need
 * one as input.
 */
#include "core/http_message.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

using namespace Qt::Literals::StringLiterals;
using velmor::HTTPMessage;

namespace {

// method, target and body are compared when complete is true; rows with an unfinished or refused
// header leave them empty.
struct ParseCase {
    const char* what;
    QList<QByteArray> pieces;
    bool accepted;
    bool complete;
    QString method;
    QString target;
    QByteArray body;
};

// Cases are named by what they show.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.what;
}

class HTTPMessageParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(HTTPMessageParseTest, AssemblesOrRefusesARequest)
{
    const ParseCase& c = GetParam();
    HTTPMessage message = HTTPMessage::createEmptyRequest();
    bool accepted = true;
    // appendBytes stands left of the && so that it still runs after a refusal. "Refused stays
    // refused" depends on this: its first piece is refused, the second is a valid request on its
    // own, and the message must still end up refused.
    for (const QByteArray& piece : c.pieces)
        accepted = message.appendBytes(piece) && accepted;
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(message.isRefused(), !c.accepted);
    EXPECT_EQ(message.isHeaderComplete(), c.complete);
    if (c.complete) {
        EXPECT_EQ(message.requestMethod(), c.method);
        EXPECT_EQ(message.requestTarget(), c.target);
        EXPECT_EQ(message.body(), c.body);
    }
}

// Cuts the text into pieces of one byte, so that a line end or the blank line after the header
// never arrives within one piece.
QList<QByteArray> bytewise(const QByteArray& text)
{
    QList<QByteArray> pieces;
    for (char c : text)
        pieces.append(QByteArray(1, c));
    return pieces;
}

// The two limit rows count bytes: the request line with its line end takes 16, "A: " takes 3 and
// the closing line ends take 4, together 23. A value of kMaximumHeaderSize - 23 therefore fills
// the limit exactly, while a value of kMaximumHeaderSize exceeds it by 19 before any terminator.
INSTANTIATE_TEST_SUITE_P(
    Requests, HTTPMessageParseTest,
    testing::Values(
        ParseCase{"one piece", {"GET /a?b=1 HTTP/1.1\r\nHost: x\r\n\r\n"}, true, true, u"GET"_s, u"/a?b=1"_s, {}},
        ParseCase{"byte by byte", bytewise("POST /p HTTP/1.0\r\nA: 1\r\n\r\nxy"), true, true, u"POST"_s, u"/p"_s, "xy"},
        ParseCase{"line feeds alone and empty lines first", {"\r\n\nGET / HTTP/1.1\nA: 1\n\n"}, true, true, u"GET"_s, u"/"_s, {}},
        ParseCase{"terminator split across pieces", {"GET / HTTP/1.1\r", "\n\r", "\nbody"}, true, true, u"GET"_s, u"/"_s, "body"},
        ParseCase{"header not finished", {"GET / HTTP/1.1\r\nHost: x\r\n"}, true, false, {}, {}, {}},
        ParseCase{"two words", {"GET /\r\n"}, false, false, {}, {}, {}},
        ParseCase{"empty target", {"GET  HTTP/1.1\r\n"}, false, false, {}, {}, {}},
        ParseCase{"method not a token", {"G(T / HTTP/1.1\r\n"}, false, false, {}, {}, {}},
        ParseCase{"non-ASCII target", {"GET /\xE9 HTTP/1.1\r\n"}, false, false, {}, {}, {}},
        ParseCase{"version 2", {"GET / HTTP/2.0\r\n"}, false, false, {}, {}, {}},
        ParseCase{"blank in a field name", {"GET / HTTP/1.1\r\nBad Name: x\r\n"}, false, false, {}, {}, {}},
        ParseCase{"control byte in a value", {"GET / HTTP/1.1\r\nA: x\x01y\r\n"}, false, false, {}, {}, {}},
        ParseCase{"lone carriage return", {"GET / HTTP/1.1\r\nA: x\ry\r\n"}, false, false, {}, {}, {}},
        ParseCase{"folded line", {"GET / HTTP/1.1\r\nA: x\r\n y\r\n"}, false, false, {}, {}, {}},
        ParseCase{"refused stays refused", {"GET /\r\n", "GET / HTTP/1.1\r\n\r\n"}, false, false, {}, {}, {}},
        ParseCase{"header beyond the limit",
                  {"GET / HTTP/1.1\r\nA: ", QByteArray(HTTPMessage::kMaximumHeaderSize, 'a')},
                  false,
                  false,
                  {},
                  {},
                  {}},
        ParseCase{"header at the limit",
                  {"GET / HTTP/1.1\r\nA: " + QByteArray(HTTPMessage::kMaximumHeaderSize - 23, 'a') + "\r\n\r\n"},
                  true,
                  true,
                  u"GET"_s,
                  u"/"_s,
                  {}}),
    [](const testing::TestParamInfo<ParseCase>& param) {
        // GoogleTest wants unique names of letters, digits and underscores, so "byte by byte"
        // becomes byte_by_byte. Two descriptions that differ just in punctuation would collide.
        std::string name;
        // The cast matters because std::isalnum is undefined for a negative char other than EOF.
        for (const char* p = param.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(HTTPMessageTest, ReadsFieldsWithoutRegardToLetterCaseAndJoinsRepeatedOnes)
{
    HTTPMessage message = HTTPMessage::createEmptyRequest();
    ASSERT_TRUE(message.appendBytes("GET / HTTP/1.1\r\nAccept:  a  \r\naccept: b\r\nX-Latin: caf\xE9\r\n\r\n"));
    EXPECT_EQ(message.headerField(u"ACCEPT"_s), u"a, b"_s);
    // An absent field is nullopt, which a caller can tell from a field with an empty value.
    EXPECT_EQ(message.headerField(u"Missing"_s), std::nullopt);
    const velmor::Dictionary fields = message.allHeaderFields();
    // The two Accept lines make one entry, looked up here under the spelling of the first.
    EXPECT_EQ(fields.size(), 2);
    EXPECT_EQ(fields.value(u"Accept"_s).string(), u"a, b"_s);
    // The single byte E9 is read as Latin-1 and becomes U+00E9; taken as UTF-8 it would be
    // malformed.
    EXPECT_EQ(fields.value(u"X-Latin"_s).string(), u"caf\u00e9"_s);
}

TEST(HTTPMessageTest, MakesTheRequestUrlAbsoluteWithTheHostField)
{
    // An absolute target wins over the Host field, and a path without a Host field stays relative.
    // The last row shows that angle brackets are accepted in a target and come out
    // percent-encoded.
    const struct {
        QByteArray request;
        QString url;
    } cases[] = {
        {"GET /a?b=1 HTTP/1.1\r\nHost: pbx:8080\r\n\r\n", u"http://pbx:8080/a?b=1"_s},
        {"GET http://other/x HTTP/1.1\r\nHost: pbx\r\n\r\n", u"http://other/x"_s},
        {"GET /a HTTP/1.0\r\n\r\n", u"/a"_s},
        {"GET /a<b> HTTP/1.1\r\nHost: h\r\n\r\n", u"http://h/a%3Cb%3E"_s},
    };
    for (const auto& c : cases) {
        HTTPMessage message = HTTPMessage::createEmptyRequest();
        ASSERT_TRUE(message.appendBytes(c.request)) << c.request.constData();
        EXPECT_EQ(message.requestURL().toString(QUrl::FullyEncoded), c.url) << c.request.constData();
    }
}

TEST(HTTPMessageTest, WritesAResponseWithStatusLineFieldsLengthAndBody)
{
    HTTPMessage response = HTTPMessage::createResponse(501);
    response.setHeaderField(u"Content-Type"_s, u"text/plain"_s);
    response.setHeaderField(u"Connection"_s, u"close"_s);
    // Setting the name again in other letter case replaces the value and the spelling but keeps
    // the field's first place, ahead of Connection.
    response.setHeaderField(u"content-type"_s, u"text/html"_s);
    response.setBody("<p>x</p>");
    EXPECT_EQ(response.serialize(), "HTTP/1.1 501 Not Implemented\r\ncontent-type: text/html\r\nConnection: close\r\n"
                                    "Content-Length: 8\r\n\r\n<p>x</p>");
    // A 204 answer is written without a Content-Length, not with a length of 0.
    EXPECT_EQ(HTTPMessage::createResponse(204).serialize(), "HTTP/1.1 204 No Content\r\n\r\n");
    EXPECT_FALSE(response.appendBytes("GET / HTTP/1.1\r\n\r\n"));
}

} // namespace

namespace {

// Uses EXPECT because the fatal ASSERT macros need a function returning void; after a failure the
// request is still returned.
HTTPMessage requestOf(const QByteArray& bytes)
{
    HTTPMessage request = HTTPMessage::createEmptyRequest();
    EXPECT_TRUE(request.appendBytes(bytes)) << bytes.constData();
    EXPECT_TRUE(request.isHeaderComplete()) << bytes.constData();
    return request;
}

TEST(HTTPMessageTest, TellsWhetherTheBodyLengthIsBeyondDoubt)
{
    // Repeated lengths are fine while they agree, whether on two lines or in one list. The largest
    // accepted number is the signed 64-bit maximum; one more is refused. A length beside
    // Transfer-Encoding is refused even when it is 0.
    const struct {
        QByteArray fields;
        bool unambiguous;
    } cases[] = {
        {"", true},
        {"Content-Length: 12\r\n", true},
        {"Content-Length: 0\r\n", true},
        {"Content-Length: 5\r\ncontent-length: 5\r\n", true},
        {"Content-Length: 5, 5\r\n", true},
        {"Transfer-Encoding: chunked\r\n", true},
        {"Content-Length: 9223372036854775807\r\n", true},
        {"Content-Length: 5\r\nContent-Length: 6\r\n", false},
        {"Content-Length: 5, 6\r\n", false},
        {"Content-Length: -1\r\n", false},
        {"Content-Length: +5\r\n", false},
        {"Content-Length: 9223372036854775808\r\n", false},
        {"Content-Length: 99999999999999999999999\r\n", false},
        {"Content-Length: \r\n", false},
        {"Content-Length: 0x10\r\n", false},
        {"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", false},
        {"transfer-encoding: identity\r\nContent-Length: 0\r\n", false},
    };
    // Rows bring their own line ends, so the empty row gives a request whose header ends right
    // after the request line.
    for (const auto& c : cases)
        EXPECT_EQ(requestOf("POST / HTTP/1.1\r\n" + c.fields + "\r\n").hasUnambiguousBodyLength(), c.unambiguous) << c.fields.constData();
}

TEST(HTTPMessageTest, AnAnswerClosesItsConnectionAndToHeadCarriesNoBody)
{
    HTTPMessage response = HTTPMessage::createResponse(200);
    response.setHeaderField(u"connection"_s, u"keep-alive"_s);
    response.setBody("hello");
    // The answer drops the keep-alive set above and writes Connection: close in its place.
    EXPECT_EQ(response.serializeAsAnswerTo(requestOf("GET / HTTP/1.1\r\n\r\n")),
              "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 5\r\n\r\nhello");
    // A HEAD answer keeps the Content-Length of 5 that GET would give, but ends at the blank line.
    EXPECT_EQ(response.serializeAsAnswerTo(requestOf("HEAD / HTTP/1.1\r\n\r\n")),
              "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 5\r\n\r\n");
    EXPECT_EQ(response.body(), "hello") << "the response itself stays as it is";
}

} // namespace
