/*
 * Records a named exception with the stack of the place that made it, and brings exceptions of
 * other types into that form. reportAtBoundary() gets the one in flight from currentException(),
 * logs it and then hands it to the handler.
 */
#include "core/exception.h"

#include "core/log_sink.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace velmor {

// The parameters are moved from, so m_what is built from the members; m_name and m_reason must
// therefore be declared before it.
Exception::Exception(QString name, QString reason, Dictionary userInfo)
    : m_name(std::move(name)),
      m_reason(std::move(reason)),
      m_userInfo(std::move(userInfo)),
      m_what((m_name + QStringLiteral(": ") + m_reason).toUtf8()),
      m_frameCount(::backtrace(m_frames.data(), static_cast<int>(m_frames.size())))
{}

QStringList Exception::callStackSymbols() const
{
    QStringList symbols;
    std::unique_ptr<char*, void (*)(void*)> texts(::backtrace_symbols(m_frames.data(), m_frameCount), std::free);
    if (!texts)
        return symbols;
    // The first frame is this constructor's own.
    for (int i = 1; i < m_frameCount; ++i)
        symbols.append(QString::fromLocal8Bit(texts.get()[i]));
    return symbols;
}

const char* Exception::what() const noexcept
{
    // The bytes were made in the constructor, so nothing is allocated here; the pointer is good
    // only as long as this exception lives.
    return m_what.constData();
}

void raise(const QString& name, const QString& reason, const Dictionary& userInfo)
{
    throw Exception(name, reason, userInfo);
}

namespace {

// The full C++ name of the exception in flight ("std::runtime_error").
QString currentExceptionTypeName()
{
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type)
        return QStringLiteral("unknown exception");
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
    // When demangling fails the raw name is used, such as "St13runtime_error".
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : type->name());
}

} // namespace

Exception currentException()
{
    try {
        // Rethrows to sort the exception by type. Call this only while one is being handled: with
        // none in flight, a bare throw ends the process. An Exception keeps its own stack; the
        // others get the stack of this call.
        throw;
    } catch (const Exception& e) {
        return e;
    } catch (const std::exception& e) {
        return Exception(currentExceptionTypeName(), QString::fromUtf8(e.what()));
    } catch (...) {
        return Exception(currentExceptionTypeName(), QString());
    }
}

void reportAtBoundary(const std::function<void(const Exception&)>& onException) noexcept
{
    try {
        const Exception e = currentException();
        logToSink(QStringLiteral("Caught exception: ") + e.name() + QStringLiteral(" / ") + e.reason());
        // Logged before this call, so the record exists even if the handler throws. Calling an
        // empty std::function would throw, hence the test.
        if (onException)
            onException(e);
    } catch (...) {
        // The boundary must hold even when reporting fails (out of memory, a throwing
        // handler): the event loop goes on either way.
        logToSink(QStringLiteral("Caught exception: an exception was raised while reporting another"));
    }
}

} // namespace velmor
