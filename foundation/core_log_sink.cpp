// The platform core reports its own diagnostics (failed assertions of the default
// handler, exceptions caught at an event-loop boundary) through its log sink. Once this
// library is loaded they go through QKLog's one writer like every other line.

#include "foundation/QKLog.h"

#include "core/log_sink.h"

namespace {

void writeThroughQKLog(const QString& message)
{
    QKLog::logAlways(true).log(message);
}

[[maybe_unused]] const velmor::LogSink previousSink = velmor::setLogSink(&writeThroughQKLog);

} // namespace
