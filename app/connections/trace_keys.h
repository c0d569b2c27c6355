/*
 * Declares the names of the application's trace switches and a table giving each its type,
 * built-in value, description and a heading. Logging code passes a constant, as the call-points
 * window does with TraceStartup when it loads.
 */
#pragma once

// The trace keys under which the application logs, beside those of the telephony
// framework (QKTelephony/QKTelephonyTraceKeys.h). A key is a user default; see QKLog.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::trace {

// These texts are the names of user defaults, so a changed text no longer matches a switch that a
// user has set.
inline constexpr QLatin1StringView TraceTelephonyPlugins{"TraceTelephonyPlugins"};
inline constexpr QLatin1StringView TraceStatus{"TraceStatus"};
inline constexpr QLatin1StringView TraceStartup{"TraceStartup"};
inline constexpr QLatin1StringView TraceConfiguration{"TraceConfiguration"};
inline constexpr QLatin1StringView TraceCentralConfiguration{"TraceCentralConfiguration"};
inline constexpr QLatin1StringView TraceLDAPPassword{"TraceLDAPPassword"};

// TraceConfiguration alone has a built-in value, YES. Related rows repeat the same last text:
// TraceStatus, TraceStartup and TraceCentralConfiguration share one.
inline constexpr velmor::KeyDeclaration connectionsTraceKeys[] = {
    {TraceTelephonyPlugins, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "loading the telephony plug-ins", "Telephone lines"},
    {TraceStatus, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the connection status shown to the user", "Start-up and status"},
    {TraceStartup, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "windows and panels as they load", "Start-up and status"},
    {TraceConfiguration, velmor::KeyType::TruthValue, "YES", "the settings as the layers combine them", "Base logging"},
    {TraceCentralConfiguration, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "finding and reading the central configuration",
     "Start-up and status"},
    {TraceLDAPPassword, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "reading and storing the directory password",
     "Contact search"},
};

} // namespace velmor::trace
