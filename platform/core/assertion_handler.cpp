/*
 * Reports a failed assertion through a handler kept per thread: it logs where the failure
 * happened, then raises an exception with the description. current() yields the handler on which
 * either failure method is called, and setCurrent() swaps it. The slot is thread-local, so neither
 * needs a lock.
 */
#include "core/assertion_handler.h"

#include "core/exception.h"
#include "core/log_sink.h"
#include "core/object.h"

namespace velmor {

namespace {

thread_local std::shared_ptr<AssertionHandler> threadHandler;

QString fileAndLine(const QString& file, int line)
{
    return file + QLatin1Char(':') + QString::number(line);
}

} // namespace

AssertionHandler::~AssertionHandler() = default;

AssertionHandler& AssertionHandler::current()
{
    // An empty slot means the default handler, which is why installing null is enough to bring it
    // back.
    if (!threadHandler)
        threadHandler = std::make_shared<AssertionHandler>();
    return *threadHandler;
}

void AssertionHandler::setCurrent(std::shared_ptr<AssertionHandler> handler)
{
    threadHandler = std::move(handler);
}

void AssertionHandler::handleFailureInMethod(const QString& method, const Object* object, bool isClass, const QString& file, int line,
                                             const QString& description)
{
    const QString className = object ? object->className() : QStringLiteral("(null)");
    // Logged before raising, since nothing after raise() runs and a caller may swallow the
    // exception.
    logToSink(QStringLiteral("*** Assertion failure in ") + QLatin1Char(isClass ? '+' : '-') + QLatin1Char('[') + className +
              QLatin1Char(' ') + method + QStringLiteral("], ") + fileAndLine(file, line));
    raise(NSInternalInconsistencyException, description);
}

void AssertionHandler::handleFailureInFunction(const QString& function, const QString& file, int line, const QString& description)
{
    logToSink(QStringLiteral("*** Assertion failure in ") + function + QStringLiteral("(), ") + fileAndLine(file, line));
    raise(NSInternalInconsistencyException, description);
}

} // namespace velmor
