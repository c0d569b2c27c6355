#pragma once

#include "QKTelephony/export.h"

#include "core/file_handle.h"
#include "core/http_message.h"
#include "core/object.h"
#include "core/value.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <memory>

class HTTPServer;
class HTTPResponseHandler;

// A response handler class as the process-wide handler list keeps it: the class
// operations of one class derived from HTTPResponseHandler. Register a class with
// HTTPResponseHandler::registerHandler<T>().
class QKTELEPHONY_EXPORT HTTPResponseHandlerClass {
public:
    HTTPResponseHandlerClass() = default;
    HTTPResponseHandlerClass(const HTTPResponseHandlerClass&) = delete;
    HTTPResponseHandlerClass& operator=(const HTTPResponseHandlerClass&) = delete;
    virtual ~HTTPResponseHandlerClass();

    virtual QString name() const = 0;
    virtual std::uint64_t priority() const = 0;
    virtual bool canHandleRequest(const velmor::HTTPMessage& request, const QString& method, const QUrl& url,
                                  const velmor::Dictionary& headerFields, HTTPServer& server) const = 0;
    // A new, not yet initialised handler of the class.
    virtual std::shared_ptr<HTTPResponseHandler> create() const = 0;
};

// The class operations of T: its static priority() and canHandleRequest(), which hide
// those of HTTPResponseHandler where T declares its own.
template <class T>
class HTTPResponseHandlerClassOf final : public HTTPResponseHandlerClass {
public:
    explicit HTTPResponseHandlerClassOf(QString name)
        : m_name(std::move(name))
    {}
    QString name() const override { return m_name; }
    std::uint64_t priority() const override { return T::priority(); }
    bool canHandleRequest(const velmor::HTTPMessage& request, const QString& method, const QUrl& url,
                          const velmor::Dictionary& headerFields, HTTPServer& server) const override
    {
        return T::canHandleRequest(request, method, url, headerFields, server);
    }
    std::shared_ptr<HTTPResponseHandler> create() const override { return std::make_shared<T>(); }

private:
    QString m_name;
};

// Answers one HTTP request. A plug-in derives a class, gives it a priority and a
// canHandleRequest() of its own (static members), overrides startResponse() and
// registers the class; for every request the first registered class, by descending
// priority, that can handle it gets it. Answers go through writeResponse(). The base class, priority 0, handles every request
// with "501 - Not Implemented" and stays last.
//
// A handler owns the client connection until endResponse() and holds its server until
// then. Handlers live in their server's handler set; they run on the server's thread.
class QKTELEPHONY_EXPORT HTTPResponseHandler : public velmor::Object, public std::enable_shared_from_this<HTTPResponseHandler> {
public:
    HTTPResponseHandler();
    ~HTTPResponseHandler() override;

    // ---- Class operations.
    static std::uint64_t priority() { return 0; }
    // Registers the base class; runs when the framework is loaded.
    static void load();
    // Inserts the class before the first registered class of lower or equal priority, so
    // the list runs by descending priority and, among equal ones, the latest first.
    static void registerHandler(std::shared_ptr<const HTTPResponseHandlerClass> handlerClass);
    template <class T>
    static void registerHandler()
    {
        registerHandler(std::make_shared<HTTPResponseHandlerClassOf<T>>(velmor::Object::classNameFor(typeid(T))));
    }
    // Base: YES for every request.
    static bool canHandleRequest(const velmor::HTTPMessage& request, const QString& method, const QUrl& url,
                                 const velmor::Dictionary& headerFields, HTTPServer& server);
    // The first class of the list that can handle the request; null when none can.
    static std::shared_ptr<const HTTPResponseHandlerClass> handlerClassForRequest(const velmor::HTTPMessage& request, const QString& method,
                                                                                  const QUrl& url, const velmor::Dictionary& headerFields,
                                                                                  HTTPServer& server);
    // A new handler of the class chosen for the complete request, initialised with it;
    // null when no class takes it or the handler's initialisation fails.
    static std::shared_ptr<HTTPResponseHandler> handlerForRequest(const std::shared_ptr<velmor::HTTPMessage>& request,
                                                                  const std::shared_ptr<velmor::FileHandle>& fileHandle,
                                                                  const std::shared_ptr<HTTPServer>& server);
    // The handler list, first asked first.
    static QList<std::shared_ptr<const HTTPResponseHandlerClass>> registeredHandlers();

    // ---- Instance operations.

    // More data from the client after the request was handed over; base: read and
    // discard it, and close the handler when the client has closed.
    virtual void receiveIncomingDataNotification(const velmor::FileHandleNotification& notification);
    // Keeps all six and starts waiting for more data from the client.
    virtual bool initWithRequest(const std::shared_ptr<velmor::HTTPMessage>& request, const QString& method, const QUrl& url,
                                 const velmor::Dictionary& headerFields, const std::shared_ptr<velmor::FileHandle>& fileHandle,
                                 const std::shared_ptr<HTTPServer>& server);
    // Base: answers 501 with a page that names the request's URL, then closes the handler
    // through the server.
    virtual void startResponse();
    // Writes an answer to the client as every answer goes: marked "Connection: close" (the
    // server takes one request per connection), and to a HEAD request without its body.
    // Raises what the handle's write raises; nothing without a client.
    virtual void writeResponse(const velmor::HTTPMessage& response);
    // Stops waiting for the client, closes its connection and lets the server go.
    virtual void endResponse();

protected:
    std::shared_ptr<velmor::HTTPMessage> m_request;
    QString m_requestMethod;
    velmor::Dictionary m_headerFields;
    std::shared_ptr<velmor::FileHandle> m_fileHandle;
    std::shared_ptr<HTTPServer> m_server;
    QUrl m_url;

private:
    velmor::FileHandle::Observation m_dataObservation;
};
