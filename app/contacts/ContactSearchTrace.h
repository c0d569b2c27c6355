#pragma once

// The trace keys of the contact search and the one way its classes log under them.

#include "foundation/QKLog.h"

inline constexpr char16_t kTraceSearch[] = u"TraceSearch";
inline constexpr char16_t kTraceSearchVerbose[] = u"TraceSearchVerbose";
inline constexpr char16_t kTraceSearchCache[] = u"TraceSearchCache";
inline constexpr char16_t kTraceSearchResultsDisplay[] = u"TraceSearchResultsDisplay";

// A line of `caller`'s `method`, written while `key` is on.
inline QKLog::Traced searchTrace(const velmor::Object* caller, const char* method, QKLog::TraceKey key)
{
    return QKLog::logSelf(caller, method).logAlways(true).forTraceKey(key);
}
