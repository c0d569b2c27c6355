#pragma once

// The trace keys under which the application logs, beside those of the telephony
// framework (QKTelephony/QKTelephonyTraceKeys.h). A key is a user default; see QKLog.

#include <QLatin1StringView>

// Loading the telephony plug-ins.
inline constexpr QLatin1StringView TraceTelephonyPlugins{"TraceTelephonyPlugins"};
// The connection status shown to the user.
inline constexpr QLatin1StringView TraceStatus{"TraceStatus"};
// Windows and panels as they load.
inline constexpr QLatin1StringView TraceStartup{"TraceStartup"};
// The settings as the layers combine them.
inline constexpr QLatin1StringView TraceConfiguration{"TraceConfiguration"};
// Finding and reading the central configuration.
inline constexpr QLatin1StringView TraceCentralConfiguration{"TraceCentralConfiguration"};
// Reading and storing the directory password.
inline constexpr QLatin1StringView TraceLDAPPassword{"TraceLDAPPassword"};
