#pragma once

#include "core/export.h"
#include "core/value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cxxabi.h>

#include <array>
#include <exception>
#include <functional>
#include <utility>

namespace velmor {

// The one exception type of the system: a name that says what kind of fault it is, a
// reason for the reader of the log, optional user information, and the call stack where it
// was made. Thrown by value and caught by const reference.
class VELMOR_CORE_EXPORT Exception : public std::exception {
public:
    Exception(QString name, QString reason, Dictionary userInfo = {});

    const QString& name() const noexcept { return m_name; }
    const QString& reason() const noexcept { return m_reason; }
    const Dictionary& userInfo() const noexcept { return m_userInfo; }
    // The call stack where the exception was made, innermost frame first: one text a frame
    // (object file, symbol where the object exports it, address).
    QStringList callStackSymbols() const;

    // "name: reason" in UTF-8, valid as long as the exception.
    const char* what() const noexcept override;

private:
    QString m_name;
    QString m_reason;
    Dictionary m_userInfo;
    QByteArray m_what;
    std::array<void*, 64> m_frames{};
    int m_frameCount = 0;
};

// The standard exception names.
inline const QString NSGenericException = QStringLiteral("NSGenericException");
inline const QString NSInternalInconsistencyException = QStringLiteral("NSInternalInconsistencyException");
inline const QString NSInvalidArgumentException = QStringLiteral("NSInvalidArgumentException");

// Throws Exception(name, reason, userInfo).
[[noreturn]] VELMOR_CORE_EXPORT void raise(const QString& name, const QString& reason, const Dictionary& userInfo = {});

// The exception in flight, as an Exception; call it only inside a catch block. A velmor
// Exception is returned as it is; any other is named by its C++ type ("std::runtime_error",
// "int") with what() as the reason where it has one.
VELMOR_CORE_EXPORT Exception currentException();

// What catchAtBoundary does with a caught exception: logs "Caught exception: <name> /
// <reason>" through the core log sink, then hands it to `onException` when given. Never
// throws. Call it only inside a catch block.
VELMOR_CORE_EXPORT void reportAtBoundary(const std::function<void(const Exception&)>& onException) noexcept;

// The exception boundary. Every call that the event loop makes into plug-in or script code
// (socket reads, timers, D-Bus calls, callbacks) goes through it, so that a fault in that
// code is logged and the loop goes on. Runs `f`; returns true when it returned normally and
// false when it threw, after reportAtBoundary. Thread cancellation is never swallowed.
template <class F>
bool catchAtBoundary(F&& f, const std::function<void(const Exception&)>& onException = {})
{
    try {
        std::invoke(std::forward<F>(f));
        return true;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        reportAtBoundary(onException);
    }
    return false;
}

} // namespace velmor
