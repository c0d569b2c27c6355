#include "core/log_sink.h"

#include <atomic>
#include <cstdio>

namespace velmor {

namespace {

void writeToStandardError(const QString& message)
{
    const QByteArray line = message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

std::atomic<LogSink> currentSink{&writeToStandardError};

} // namespace

LogSink setLogSink(LogSink sink)
{
    return currentSink.exchange(sink ? sink : &writeToStandardError);
}

void logToSink(const QString& message) noexcept
{
    try {
        currentSink.load()(message);
    } catch (...) {
        // A diagnostic that cannot be written must not turn into a second fault.
    }
}

} // namespace velmor
