#pragma once

#include "core/export.h"
#include "core/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace velmor {

// One HTTP/1.x message: a request assembled from bytes as they arrive, or a response to
// be written.
//
// Requests are parsed incrementally: appendBytes() takes each piece as it comes, checks
// every line as soon as it is complete, and tells when the header is complete; bytes after
// the header are kept as the start of the body. Each byte is looked at once, so assembling
// costs time linear in what arrived. A header larger than kMaximumHeaderSize is refused.
//
// Accepted: a request line "METHOD SP target SP HTTP/1.x" with a token method and a target
// of visible ASCII characters; header fields "name: value" with a token name and a value
// without control characters (bytes above 0x7F read as Latin-1); lines ended by CR LF or
// LF alone; empty lines before the request line. Refused: everything else, including
// folded header lines and any HTTP version but 1.x. A refused message refuses all later
// bytes as well.
class VELMOR_CORE_EXPORT HTTPMessage {
public:
    static constexpr qsizetype kMaximumHeaderSize = 64 * 1024;

    static HTTPMessage createEmptyRequest();
    // A response; an empty reason phrase stands for the status code's standard one.
    static HTTPMessage createResponse(int statusCode, const QString& reasonPhrase = {},
                                      const QString& httpVersion = QStringLiteral("HTTP/1.1"));

    bool isRequest() const { return m_isRequest; }

    // Appends received bytes of a request. False when they do not continue a well-formed
    // request header or make it too large (the message is then refused for good). Bytes
    // after a complete header are added to the body.
    bool appendBytes(QByteArrayView bytes);
    bool isHeaderComplete() const { return m_state == State::Complete; }
    bool isRefused() const { return m_state == State::Refused; }

    QString requestMethod() const { return m_method; }
    // The request target as sent ("/path?query", an absolute URL, or "*").
    QString requestTarget() const { return m_target; }
    // The request's URL: an absolute target as it stands; an origin-form target made
    // absolute with the Host field ("http://<host><target>"), or as it stands without one.
    // Characters that may not stand in a URL are percent-encoded.
    QUrl requestURL() const;
    QString httpVersion() const { return m_version; }

    // Header fields in the order they came (or were set), names as they were written.
    const QList<std::pair<QString, QString>>& headerFieldList() const { return m_fields; }
    // All fields, name -> string value; a repeated field's values joined by ", ".
    Dictionary allHeaderFields() const;
    // The value of a field, the name compared without regard to letter case.
    std::optional<QString> headerField(const QString& name) const;

    QByteArray body() const { return m_body; }
    // Whether the length of the request's body can be told without doubt: false when
    // Content-Length comes with Transfer-Encoding, or when its values (repeated fields or
    // comma-separated) differ or are not decimal numbers up to 2^63-1. A server that
    // answered such a request could read its body other than a proxy before it did.
    bool hasUnambiguousBodyLength() const;

    // Responses.
    int statusCode() const { return m_statusCode; }
    QString reasonPhrase() const { return m_reasonPhrase; }
    // Replaces a field of the same name (any letter case) or adds it.
    void setHeaderField(const QString& name, const QString& value);
    void setBody(const QByteArray& body) { m_body = body; }
    // The status line, the header fields (a Content-Length field added when the body is
    // not empty and none was set), an empty line and the body.
    QByteArray serialize() const;
    // The response as it answers `request` on a connection that closes after it: with
    // "Connection: close", and to a HEAD request without the body (its Content-Length
    // still tells what a GET would get).
    QByteArray serializeAsAnswerTo(const HTTPMessage& request) const;

    // "Not Implemented" for 501, ...; an empty string for codes it does not know.
    static QString standardReasonPhrase(int statusCode);

private:
    enum class State { RequestLine, Fields, Complete, Refused };

    HTTPMessage() = default;
    bool takeLine(QByteArrayView line);
    bool takeRequestLine(QByteArrayView line);
    bool takeField(QByteArrayView line);
    bool refuse();

    bool m_isRequest = true;
    State m_state = State::RequestLine;
    QByteArray m_pending;       // the unfinished header line
    qsizetype m_headerSize = 0; // header bytes taken so far

    QString m_method;
    QString m_target;
    QString m_version;
    QList<std::pair<QString, QString>> m_fields;
    QByteArray m_body;

    int m_statusCode = 0;
    QString m_reasonPhrase;
};

} // namespace velmor
