#pragma once

// The settings of the program's update check, in one place for the update library, the
// shell that resets them once and the preferences window that edits them.

#include "connections/built_in_defaults.h"

#include <QString>

namespace velmor {

// kUpdateCheckIntervalKey (seconds between automatic checks) and
// kUpdateSendsSystemProfileKey (whether a check sends the system profile) come with the
// built-in defaults above, which register their values.

// Records that the user was asked about sending the system profile (the update settings
// are reset once, at the first run that does not find it), and that the program has been
// started before.
inline const QString kUpdateAskedAboutSystemProfileKey = QStringLiteral("UpdateAskedAboutSystemProfile");
inline const QString kUpdateHasLaunchedBeforeKey = QStringLiteral("UpdateHasLaunchedBefore");

// The highest version of the program that has run (a string).
inline const QString kPreviousVersionKey = QStringLiteral("PreviousVersion");

} // namespace velmor
