#pragma once

// The built-in value of every setting the application reads: registered below every
// other layer at start and never stored. The booleans are the texts "YES" and "NO" (read
// by the system's truth value); CompletionListDisplayMaxSize, LDAPPort and
// LocalNumberLengthLimit are texts read as integers.

#include "connections/export.h"

#include "core/value.h"

#include <QString>

namespace velmor {

// The settings of the program's update check: seconds between automatic checks, and
// whether a check sends the system profile.
inline const QString kUpdateCheckIntervalKey = QStringLiteral("UpdateCheckInterval");
inline const QString kUpdateSendsSystemProfileKey = QStringLiteral("UpdateSendsSystemProfile");

VELMOR_CONNECTIONS_EXPORT Dictionary builtInDefaults();

} // namespace velmor
