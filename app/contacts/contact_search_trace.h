#pragma once

// The one way the contact search's classes log under their trace keys.

#include "contacts/trace_keys.h"

#include "foundation/QKLog.h"

#include <QStringList>

// A line of `caller`'s `method`, written while `key` is on.
inline QKLog::Traced searchTrace(const velmor::Object* caller, const char* method, QKLog::TraceKey key)
{
    return QKLog::traceSelf(caller, method, key);
}

// Search strings as one text, "a; b": how trace lines show them and how two inputs compare.
inline QString joinedSearchStrings(const QStringList& strings)
{
    return strings.join(QStringLiteral("; "));
}

// The line with which a search step names the strings it got, while TraceSearchVerbose is on.
inline void traceSearchStrings(const velmor::Object* caller, const char* method, const QStringList& strings)
{
    const QKLog::Traced trace = searchTrace(caller, method, velmor::trace::TraceSearchVerbose);
    if (!trace.passed())
        return;
    if (strings.isEmpty())
        trace.logUsingFormat(u"no search string");
    else if (strings.size() == 1)
        trace.logUsingFormat(u"search string='%@'", strings.front());
    else
        trace.logUsingFormat(u"search strings='%@'", joinedSearchStrings(strings));
}
