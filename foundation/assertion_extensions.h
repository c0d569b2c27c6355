#pragma once

// Assertion-handler extension operations: report a failed assertion through QKLog, then
// raise a velmor::Exception whose name the caller chooses and whose reason is the filled
// description. They never return.
//
//   QKFoundation::handleFailureInMethod("connectionClassName", this, __FILE__, __LINE__,
//                                       QKMustOverrideMethodException, u"%@ must override it", name);
//
// Each operation exists on a given handler and on the calling thread's current one. The
// log line names the source file by its last path component.

#include "foundation/export.h"

#include "core/assertion_handler.h"
#include "core/exception.h"
#include "core/format.h"
#include "core/object.h"

#include <QAnyStringView>
#include <QLatin1StringView>
#include <QString>

#include <cstdint>
#include <typeinfo>

// The name of the exception raised for an abstract operation that a subclass did not
// override.
inline constexpr QLatin1StringView QKMustOverrideMethodException{"QKMustOverrideMethodException"};

namespace QKFoundation {

namespace detail {
// What the variadic operations below end in. Logs, then throws velmor::Exception.
[[noreturn]] QKFOUNDATION_EXPORT void failInFunction(QAnyStringView function, QAnyStringView file, std::int64_t line,
                                                     const QString& exceptionName, QAnyStringView description, velmor::FormatArgs args);
// `object` and `type` stand for an instance or a class: exactly one of them is used
// (the instance when `type` is null).
[[noreturn]] QKFOUNDATION_EXPORT void failInMethod(QAnyStringView method, const velmor::Object* object, const std::type_info* type,
                                                   QAnyStringView file, std::int64_t line, const QString& exceptionName,
                                                   QAnyStringView description, velmor::FormatArgs args);
} // namespace detail

// "*** Assertion failure in %@(), %@:%ld"
template <class... A>
[[noreturn]] void handleFailureInFunction(velmor::AssertionHandler&, QAnyStringView function, QAnyStringView file, std::int64_t line,
                                          const QString& exceptionName, QAnyStringView description, const A&... args)
{
    velmor::withFormatArgs([&](velmor::FormatArgs list) { detail::failInFunction(function, file, line, exceptionName, description, list); },
                           args...);
    __builtin_unreachable();
}

template <class... A>
[[noreturn]] void handleFailureInFunction(QAnyStringView function, QAnyStringView file, std::int64_t line, const QString& exceptionName,
                                          QAnyStringView description, const A&... args)
{
    handleFailureInFunction(velmor::AssertionHandler::current(), function, file, line, exceptionName, description, args...);
}

// "*** Assertion failure in %@[%@ %@], %@:%ld" with "-" and the instance's class name.
template <class... A>
[[noreturn]] void handleFailureInMethod(velmor::AssertionHandler&, QAnyStringView method, const velmor::Object* object, QAnyStringView file,
                                        std::int64_t line, const QString& exceptionName, QAnyStringView description, const A&... args)
{
    velmor::withFormatArgs(
        [&](velmor::FormatArgs list) { detail::failInMethod(method, object, nullptr, file, line, exceptionName, description, list); },
        args...);
    __builtin_unreachable();
}

// The same for a class operation: "+" and the class name.
template <class... A>
[[noreturn]] void handleFailureInMethod(velmor::AssertionHandler&, QAnyStringView method, const std::type_info& cls, QAnyStringView file,
                                        std::int64_t line, const QString& exceptionName, QAnyStringView description, const A&... args)
{
    velmor::withFormatArgs(
        [&](velmor::FormatArgs list) { detail::failInMethod(method, nullptr, &cls, file, line, exceptionName, description, list); },
        args...);
    __builtin_unreachable();
}

template <class... A>
[[noreturn]] void handleFailureInMethod(QAnyStringView method, const velmor::Object* object, QAnyStringView file, std::int64_t line,
                                        const QString& exceptionName, QAnyStringView description, const A&... args)
{
    handleFailureInMethod(velmor::AssertionHandler::current(), method, object, file, line, exceptionName, description, args...);
}

template <class... A>
[[noreturn]] void handleFailureInMethod(QAnyStringView method, const std::type_info& cls, QAnyStringView file, std::int64_t line,
                                        const QString& exceptionName, QAnyStringView description, const A&... args)
{
    handleFailureInMethod(velmor::AssertionHandler::current(), method, cls, file, line, exceptionName, description, args...);
}

} // namespace QKFoundation
