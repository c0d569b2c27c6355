/*
 * Logs the exception that ended the process, or that there was none, then writes the call stack to
 * standard error and aborts.
 */
#include "shell/uncaught_exception.h"

#include "foundation/QKLog.h"

#include "core/exception.h"

#include <cstdlib>
#include <exception>

#include <execinfo.h>
#include <unistd.h>

void installUncaughtExceptionLogging()
{
    std::set_terminate(uncaughtExceptionHandler);
}

void uncaughtExceptionHandler()
{
    // Once only: a fault while logging ends the process without another attempt.
    std::set_terminate(std::abort);
    if (std::current_exception()) {
        try {
            // Rethrowing makes the pending exception the one being handled here, so that
            // currentException() can read its name and reason.
            throw;
        } catch (...) {
            const velmor::Exception exception = velmor::currentException();
            QKLog::logFunctionName("uncaughtExceptionHandler")
                .logAlways(true)
                .logWithFormat(u"Caught %@: %@", exception.name(), exception.reason());
        }
    } else {
        QKLog::logFunctionName("uncaughtExceptionHandler").logAlways(true).log(QStringLiteral("Caught termination without an exception"));
    }
    // Fixed room for at most 64 frames; backtrace_symbols_fd() writes straight to the descriptor
    // without calling malloc(), which matters when the heap may be damaged.
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    std::abort();
}
