#pragma once

// The one way the contact search's classes log under their trace keys.

#include "contacts/trace_keys.h"

#include "foundation/QKLog.h"

// A line of `caller`'s `method`, written while `key` is on.
inline QKLog::Traced searchTrace(const velmor::Object* caller, const char* method, QKLog::TraceKey key)
{
    return QKLog::logSelf(caller, method).logAlways(true).forTraceKey(key);
}
