/*
 * Keeps a process-wide list of handler classes, picks the first one that accepts a request, and
 * supplies the default handler. The usual path is handlerForRequest(), which chooses a class,
 * creates a handler and calls initWithRequest(); the server then calls startResponse(). The
 * handler and its server hold each other through shared pointers until endResponse() breaks the
 * cycle, so an answer has to end there. When a server is set, the base code closes through
 * HTTPServer::closeHandler(), which calls back into endResponse() and drops the handler from the
 * server's set.
 */
#include "QKTelephony/HTTPResponseHandler.h"

#include "QKTelephony/HTTPServer.h"

#include "core/exception.h"
#include "core/format.h"

#include <QList>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The process-wide handler list: filled as the framework and the plug-ins load, on the
// thread that loads them; never emptied.
QList<std::shared_ptr<const HTTPResponseHandlerClass>>& handlerList()
{
    // Built on first use, so a class can register during static initialisation whatever the order
    // of the source files. The list is left allocated at exit, which keeps it valid for code that
    // runs during shutdown.
    static auto* const list = new QList<std::shared_ptr<const HTTPResponseHandlerClass>>();
    return *list;
}

// The comma expression exists for its side effect: load() runs during static initialisation.
[[maybe_unused]] const bool s_baseClassLoaded = (HTTPResponseHandler::load(), true);

} // namespace

HTTPResponseHandlerClass::~HTTPResponseHandlerClass() = default;

HTTPResponseHandler::HTTPResponseHandler() = default;

HTTPResponseHandler::~HTTPResponseHandler()
{
    // endResponse() resets m_server, so a non-null server means the response is still open. The
    // derived part is already destroyed here, hence the explicit base call: an override of
    // endResponse() does not run.
    if (m_server)
        HTTPResponseHandler::endResponse();
}

void HTTPResponseHandler::load()
{
    // The static makes repeated calls harmless; without it each call would insert the base class
    // again.
    static const bool loaded = (registerHandler<HTTPResponseHandler>(), true);
    (void)loaded;
}

void HTTPResponseHandler::registerHandler(std::shared_ptr<const HTTPResponseHandlerClass> handlerClass)
{
    if (!handlerClass)
        return;
    auto& list = handlerList();
    const std::uint64_t priority = handlerClass->priority();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Stopping at an equal priority puts the newcomer ahead of its equals. With priorities 10,
        // 5, 0 in the list, a new 5 goes in at index 1, giving 10, new 5, old 5, 0.
        if (list.at(i)->priority() <= priority) {
            list.insert(i, std::move(handlerClass));
            return;
        }
    }
    list.append(std::move(handlerClass));
}

QList<std::shared_ptr<const HTTPResponseHandlerClass>> HTTPResponseHandler::registeredHandlers()
{
    // Returned by value: changes to the result do not reach the handler list.
    return handlerList();
}

bool HTTPResponseHandler::canHandleRequest(const velmor::HTTPMessage&, const QString&, const QUrl&, const velmor::Dictionary&, HTTPServer&)
{
    return true;
}

std::shared_ptr<const HTTPResponseHandlerClass> HTTPResponseHandler::handlerClassForRequest(const velmor::HTTPMessage& request,
                                                                                            const QString& method, const QUrl& url,
                                                                                            const velmor::Dictionary& headerFields,
                                                                                            HTTPServer& server)
{
    // canHandleRequest() must not register a class, since an insertion would change the list under
    // this loop.
    for (const auto& handlerClass : handlerList()) {
        if (handlerClass->canHandleRequest(request, method, url, headerFields, server))
            return handlerClass;
    }
    return nullptr;
}

std::shared_ptr<HTTPResponseHandler> HTTPResponseHandler::handlerForRequest(const std::shared_ptr<velmor::HTTPMessage>& request,
                                                                            const std::shared_ptr<velmor::FileHandle>& fileHandle,
                                                                            const std::shared_ptr<HTTPServer>& server)
{
    // A null file handle is let through: the handler then has no client and writeResponse() does
    // nothing.
    if (!request || !server)
        return nullptr;
    const velmor::Dictionary headerFields = request->allHeaderFields();
    const QUrl url = request->requestURL();
    const QString method = request->requestMethod();
    const auto handlerClass = handlerClassForRequest(*request, method, url, headerFields, *server);
    if (!handlerClass)
        return nullptr;
    std::shared_ptr<HTTPResponseHandler> handler = handlerClass->create();
    // A handler that fails here is released on return. If it had already stored its server, its
    // destructor closes the client's connection.
    if (!handler || !handler->initWithRequest(request, method, url, headerFields, fileHandle, server))
        return nullptr;
    return handler;
}

namespace {

// The response header at the start of `data` with its "Connection" field set to "close"
// (added after the status line when it has none); other data as it is.
QByteArray withConnectionClose(const QByteArray& data)
{
    if (!data.startsWith("HTTP/"))
        return data;
    const qsizetype statusEnd = data.indexOf("\r\n");
    if (statusEnd < 0)
        return data;
    // For "HTTP/1.1 200 OK\r\n\r\n" both statusEnd and headerEnd are 15: there are no field lines,
    // the loop is skipped and the field is inserted at 17.
    qsizetype headerEnd = data.indexOf("\r\n\r\n");
    const bool whole = headerEnd >= 0; // else the rest of the header comes in later writes
    if (!whole)
        headerEnd = data.size();
    QByteArray answer = data.left(statusEnd + 2);
    bool said = false;
    for (qsizetype at = statusEnd + 2; at < headerEnd;) {
        qsizetype end = data.indexOf("\r\n", at);
        // The last line may have no break of its own in this write, so it is cut at the end of the
        // header data.
        if (end < 0 || end > headerEnd)
            end = headerEnd;
        const QByteArray line = data.mid(at, end - at);
        // Trimming and ignoring case also catches spellings such as "connection : keep-alive".
        if (line.left(line.indexOf(':')).trimmed().compare("Connection", Qt::CaseInsensitive) == 0) {
            // The first Connection line is replaced where it stands; repeated ones are dropped.
            if (!said)
                answer += "Connection: close\r\n";
            said = true;
        } else {
            answer += line + "\r\n";
        }
        at = end + 2;
    }
    if (!said)
        answer.insert(statusEnd + 2, "Connection: close\r\n");
    // The loop ends its lines with a break. With a whole header, data from headerEnd on starts
    // with that same break; with a line cut short, as in "HTTP/1.1 200 OK\r\nServer: x", the next
    // write continues it. Only a partial header that ends in a break keeps it.
    if (whole || !data.endsWith("\r\n"))
        answer.chop(2); // the last line's break comes with the rest
    return answer + data.mid(headerEnd);
}

} // namespace

bool HTTPResponseHandler::initWithRequest(const std::shared_ptr<velmor::HTTPMessage>& request, const QString& method, const QUrl& url,
                                          const velmor::Dictionary& headerFields, const std::shared_ptr<velmor::FileHandle>& fileHandle,
                                          const std::shared_ptr<HTTPServer>& server)
{
    m_request = request;
    m_requestMethod = method;
    m_url = url;
    m_headerFields = headerFields;
    m_fileHandle = fileHandle;
    m_server = server;
    // Without a client, initialisation still succeeds. With one, the filter's flag limits the
    // rewriting to the first write, so body data in later writes passes through unchanged.
    if (m_fileHandle) {
        // The server takes one request per connection: an answer a handler writes itself
        // says so too, or a client that keeps its connection loses its next request.
        m_fileHandle->setWriteFilter(
            [first = true](const QByteArray& data) mutable { return std::exchange(first, false) ? withConnectionClose(data) : data; });
        // The handler owns this observation, so a strong reference in the callback would keep the
        // handler alive through itself.
        m_dataObservation = m_fileHandle->addObserver(velmor::FileHandleEvent::DataAvailable,
                                                      [weak = weak_from_this()](const velmor::FileHandleNotification& notification) {
                                                          if (const auto self = weak.lock())
                                                              self->receiveIncomingDataNotification(notification);
                                                      });
        m_fileHandle->waitForDataInBackgroundAndNotify();
    }
    return true;
}

void HTTPResponseHandler::receiveIncomingDataNotification(const velmor::FileHandleNotification&)
{
    if (!m_fileHandle)
        return;
    const QByteArray data = m_fileHandle->availableData();
    if (data.isEmpty()) {
        // The local copy keeps the server alive through closeHandler(), during which endResponse()
        // resets m_server.
        if (const std::shared_ptr<HTTPServer> server = m_server)
            server->closeHandler(shared_from_this());
        else
            endResponse();
        return;
    }
    // The wait is renewed after each read that brought data; otherwise the client's closing would
    // go unnoticed.
    m_fileHandle->waitForDataInBackgroundAndNotify();
}

void HTTPResponseHandler::startResponse()
{
    const auto self = shared_from_this(); // closing the handler must not end it while it runs
    velmor::HTTPMessage response = velmor::HTTPMessage::createResponse(501);
    response.setHeaderField(u"Content-Type"_s, u"text/html"_s);
    response.setHeaderField(u"Connection"_s, u"close"_s);
    // The URL comes from the client: shown as text, never as markup.
    const QString url = m_url.toString(QUrl::FullyEncoded).toHtmlEscaped();
    response.setBody(velmor::format(u"<html><head><title>501 - Not Implemented</title></head><body><h1>501 - Not "
                                    u"Implemented</h1><p>No handler exists to handle %@.</p></body></html>"_s,
                                    url)
                         .toUtf8());
    try {
        writeResponse(response);
    } catch (const velmor::Exception&) {
        // The client has gone: nothing to answer, the handler is closed below all the same.
    }
    if (const std::shared_ptr<HTTPServer> server = m_server)
        server->closeHandler(self);
    else
        endResponse();
}

void HTTPResponseHandler::writeResponse(const velmor::HTTPMessage& response)
{
    // The request shapes the serialised answer, so a handler without one answers an empty request
    // instead.
    if (m_fileHandle)
        m_fileHandle->writeData(m_request ? response.serializeAsAnswerTo(*m_request)
                                          : response.serializeAsAnswerTo(velmor::HTTPMessage::createEmptyRequest()));
}

void HTTPResponseHandler::endResponse()
{
    // The observation goes first, so that closing the handle cannot call back into this handler. A
    // second call finds the members already empty and does nothing.
    m_dataObservation.reset();
    if (m_fileHandle) {
        m_fileHandle->closeFile();
        m_fileHandle.reset();
    }
    // This may release the last reference to the server, so callers that still need it hold their
    // own copy.
    m_server.reset();
}
