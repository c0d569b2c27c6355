/*
 * Assembles an HTTP/1.x request from pieces of input and writes responses out as bytes. Arriving
 * bytes are cut into lines, and a state that moves from RequestLine through Fields to Complete
 * decides which parser takes a line; a bad line or an oversized header leads to Refused instead.
 * Parsed fields go into one list, which the lookups, the body length check and the serializer
 * share. Responses skip the parser: they start out Complete, get their fields and body from
 * setters, and are then serialized.
 */
#include "core/http_message.h"

#include <limits>

namespace velmor {

namespace {

// RFC 9110 token characters.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~': return true;
    default: return false;
    }
}

// An empty name or method is no token. Blanks and colons are not token characters, so "Host " with
// a trailing space fails here.
bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

bool isVisibleAscii(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u > 0x7E)
            return false;
    }
    return true;
}

// An empty value passes, so a field may be written as a bare "name:". A CR inside the value is
// refused.
bool isFieldValue(QByteArrayView text)
{
    for (char c : text) {
        // Where char is signed, byte 0xE9 would be -23 and fail the control character test; as
        // unsigned it is 233 and passes.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7F)
            return false;
    }
    return true;
}

// Digits only (no sign, no blanks), at most 2^63-1.
std::optional<qint64> decimalNumber(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 number = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests before multiplying, so the sum below cannot overflow. After 922337203685477580 a
        // digit 7 still fits (2^63-1), while for 8 the limit drops to 922337203685477579 and the
        // number is refused.
        if (number > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}

// Strips only spaces and tabs; other control characters stay in place for isFieldValue() to
// refuse. The result is a view into the caller's bytes.
QByteArrayView trimmedBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

} // namespace

HTTPMessage HTTPMessage::createEmptyRequest()
{
    return HTTPMessage();
}

HTTPMessage HTTPMessage::createResponse(int statusCode, const QString& reasonPhrase, const QString& httpVersion)
{
    HTTPMessage message;
    message.m_isRequest = false;
    // A response has no header to wait for, so isHeaderComplete() is true from the start.
    message.m_state = State::Complete;
    message.m_statusCode = statusCode;
    // For a code without a standard phrase, such as 299, the phrase stays empty and the status
    // line ends with the space after the code.
    message.m_reasonPhrase = reasonPhrase.isEmpty() ? standardReasonPhrase(statusCode) : reasonPhrase;
    message.m_version = httpVersion;
    return message;
}

// Returns false so that appendBytes() can return its result directly. Fields parsed before the bad
// line are kept; only the unfinished line is dropped.
bool HTTPMessage::refuse()
{
    m_state = State::Refused;
    m_pending.clear();
    return false;
}

bool HTTPMessage::appendBytes(QByteArrayView bytes)
{
    if (!m_isRequest || m_state == State::Refused)
        return false;
    // Body bytes are stored unparsed and do not count towards m_headerSize.
    if (m_state == State::Complete) {
        m_body.append(bytes);
        return true;
    }
    while (!bytes.isEmpty()) {
        const qsizetype newline = bytes.indexOf('\n');
        const qsizetype taken = newline < 0 ? bytes.size() : newline + 1;
        // Counted before anything is stored, line ends and leading empty lines included, so
        // m_pending cannot outgrow the limit either.
        m_headerSize += taken;
        if (m_headerSize > kMaximumHeaderSize)
            return refuse();
        if (newline < 0) {
            m_pending.append(bytes);
            return true;
        }
        QByteArrayView line = bytes.first(newline);
        // Declared outside the block below because `line` becomes a view of it and must stay valid
        // until takeLine() returns. With "GET / HT" pending and "TP/1.1\r\n" arriving, it holds
        // "GET / HTTP/1.1\r".
        QByteArray joined;
        if (!m_pending.isEmpty()) {
            joined = m_pending + line.toByteArray();
            m_pending.clear();
            line = joined;
        }
        // Done after joining, so a CR that came in an earlier piece than its LF is removed too.
        if (line.endsWith('\r'))
            line.chop(1);
        bytes = bytes.sliced(taken);
        if (!takeLine(line))
            return refuse();
        // The empty line may sit in the middle of a piece; what follows it already belongs to the
        // body.
        if (m_state == State::Complete) {
            m_body.append(bytes);
            return true;
        }
    }
    return true;
}

bool HTTPMessage::takeLine(QByteArrayView line)
{
    if (m_state == State::RequestLine)
        return line.isEmpty() || takeRequestLine(line);
    if (line.isEmpty()) {
        m_state = State::Complete;
        return true;
    }
    return takeField(line);
}

bool HTTPMessage::takeRequestLine(QByteArrayView line)
{
    // The target is what lies between the first and last space: in "GET / HTTP/1.1" these are at 3
    // and 5, which leaves "/". Extra spaces end up in the target or leave it empty, and
    // isVisibleAscii() refuses both.
    const qsizetype firstSpace = line.indexOf(' ');
    const qsizetype lastSpace = line.lastIndexOf(' ');
    if (firstSpace <= 0 || lastSpace == firstSpace)
        return false;
    const QByteArrayView method = line.first(firstSpace);
    const QByteArrayView target = line.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    const QByteArrayView version = line.sliced(lastSpace + 1);
    if (!isToken(method) || !isVisibleAscii(target))
        return false;
    // The size test comes first because version[7], the minor version digit, is read without a
    // bounds check.
    if (version.size() != 8 || !version.startsWith("HTTP/1.") || version[7] < '0' || version[7] > '9')
        return false;
    m_method = QString::fromLatin1(method);
    m_target = QString::fromLatin1(target);
    m_version = QString::fromLatin1(version);
    m_state = State::Fields;
    return true;
}

// Needs a line that is not empty, since front() is read at once; takeLine() handles the empty line
// before calling this.
bool HTTPMessage::takeField(QByteArrayView line)
{
    if (line.front() == ' ' || line.front() == '\t')
        return false; // folded lines are obsolete and ambiguous
    // Only the first colon separates, so "Host: h:80" gives the value "h:80". Zero means an empty
    // name, -1 no colon.
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    const QByteArrayView name = line.first(colon);
    const QByteArrayView value = trimmedBlanks(line.sliced(colon + 1));
    if (!isToken(name) || !isFieldValue(value))
        return false;
    m_fields.append({QString::fromLatin1(name), QString::fromLatin1(value)});
    return true;
}

QUrl HTTPMessage::requestURL() const
{
    if (m_target.startsWith(u'/')) {
        if (const std::optional<QString> host = headerField(QStringLiteral("Host")); host && !host->isEmpty()) {
            const QUrl absolute = QUrl::fromEncoded((QStringLiteral("http://") + *host + m_target).toLatin1(), QUrl::TolerantMode);
            // If the Host value does not make a valid URL, the target alone is used below.
            if (absolute.isValid())
                return absolute;
        }
    }
    return QUrl::fromEncoded(m_target.toLatin1(), QUrl::TolerantMode);
}

Dictionary HTTPMessage::allHeaderFields() const
{
    Dictionary fields;
    QMap<QString, QString> spelling; // lower-case name -> first spelling
    for (const auto& [name, value] : m_fields) {
        const QString key = name.toLower();
        const auto known = spelling.constFind(key);
        if (known == spelling.constEnd()) {
            spelling.insert(key, name);
            fields.insert(name, value);
        } else {
            // "Accept: a" followed by "accept: b" becomes one entry "Accept" with the value "a,
            // b".
            fields.insert(*known, QString(fields.value(*known).string() + QStringLiteral(", ") + value));
        }
    }
    return fields;
}

std::optional<QString> HTTPMessage::headerField(const QString& name) const
{
    // Stays unset when no field matches, which differs from a field that is present with an empty
    // value.
    std::optional<QString> result;
    for (const auto& [fieldName, value] : m_fields) {
        if (fieldName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        result = result ? QString(*result + QStringLiteral(", ") + value) : value;
    }
    return result;
}

// A replaced field keeps its position in the list but takes the new spelling of its name.
void HTTPMessage::setHeaderField(const QString& name, const QString& value)
{
    for (auto& field : m_fields) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            field = {name, value};
            return;
        }
    }
    m_fields.append({name, value});
}

QByteArray HTTPMessage::serialize() const
{
    QByteArray out;
    if (m_isRequest)
        out = m_method.toLatin1() + ' ' + m_target.toLatin1() + ' ' + m_version.toLatin1() + "\r\n";
    else
        out = m_version.toLatin1() + ' ' + QByteArray::number(m_statusCode) + ' ' + m_reasonPhrase.toLatin1() + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : m_fields) {
        hasLength = hasLength || name.compare(u"Content-Length", Qt::CaseInsensitive) == 0;
        out += name.toLatin1() + ": " + value.toLatin1() + "\r\n";
    }
    // A Content-Length that was set is written as it stands, even when the body is empty; answers
    // to HEAD depend on this.
    if (!hasLength && !m_body.isEmpty())
        out += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    out += "\r\n";
    out += m_body;
    return out;
}

bool HTTPMessage::hasUnambiguousBodyLength() const
{
    std::optional<qint64> length;
    bool transferEncoding = false;
    for (const auto& [name, value] : m_fields) {
        if (name.compare(u"Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            transferEncoding = true;
            continue;
        }
        if (name.compare(u"Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        // "5, 5" passes because both members are 5, and "5, 6" fails. An empty value yields one
        // empty member, which is no number, so it fails too.
        for (QStringView member : QStringView(value).split(u',')) {
            const std::optional<qint64> number = decimalNumber(member.trimmed());
            if (!number || (length && *length != *number))
                return false;
            length = number;
        }
    }
    // Either field alone passes, and so does a message with neither.
    return !(length && transferEncoding);
}

QByteArray HTTPMessage::serializeAsAnswerTo(const HTTPMessage& request) const
{
    // Works on a copy, so the same response can answer further requests unchanged.
    HTTPMessage answer = *this;
    answer.setHeaderField(QStringLiteral("Connection"), QStringLiteral("close"));
    if (request.requestMethod() == u"HEAD") {
        // The length must be recorded before the body is cleared, or serialize() would see an
        // empty body and add no length. A 12-byte body leaves "Content-Length: 12"; a length set
        // earlier is kept.
        if (!answer.headerField(QStringLiteral("Content-Length")) && !answer.m_body.isEmpty())
            answer.setHeaderField(QStringLiteral("Content-Length"), QString::number(answer.m_body.size()));
        answer.m_body.clear();
    }
    return answer.serialize();
}

QString HTTPMessage::standardReasonPhrase(int statusCode)
{
    switch (statusCode) {
    case 100: return QStringLiteral("Continue");
    case 101: return QStringLiteral("Switching Protocols");
    case 200: return QStringLiteral("OK");
    case 201: return QStringLiteral("Created");
    case 202: return QStringLiteral("Accepted");
    case 204: return QStringLiteral("No Content");
    case 206: return QStringLiteral("Partial Content");
    case 301: return QStringLiteral("Moved Permanently");
    case 302: return QStringLiteral("Found");
    case 303: return QStringLiteral("See Other");
    case 304: return QStringLiteral("Not Modified");
    case 307: return QStringLiteral("Temporary Redirect");
    case 308: return QStringLiteral("Permanent Redirect");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 408: return QStringLiteral("Request Timeout");
    case 411: return QStringLiteral("Length Required");
    case 413: return QStringLiteral("Content Too Large");
    case 414: return QStringLiteral("URI Too Long");
    case 415: return QStringLiteral("Unsupported Media Type");
    case 431: return QStringLiteral("Request Header Fields Too Large");
    case 500: return QStringLiteral("Internal Server Error");
    case 501: return QStringLiteral("Not Implemented");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    case 505: return QStringLiteral("HTTP Version Not Supported");
    default: return QString();
    }
}

} // namespace velmor
