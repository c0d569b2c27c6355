#pragma once

// The settings of the program's update check, in one place for the update library and the
// shell that resets them once. The preferences window edits the interval and the profile
// switch through its bindings (resources/PreferencesBindings.plist), by name.

#include "connections/settings_keys.h"
#include "update/settings_keys.h"

#include <QString>

namespace velmor {

// Seconds between automatic checks, and whether a check sends the system profile: the
// settings store registers their built-in values.
inline const QString kUpdateCheckIntervalKey = UpdateCheckInterval;
inline const QString kUpdateSendsSystemProfileKey = UpdateSendsSystemProfile;

// Records that the user was asked about sending the system profile (the update settings
// are reset once, at the first run that does not find it), and that the program has been
// started before.
inline const QString kUpdateAskedAboutSystemProfileKey = UpdateAskedAboutSystemProfile;
inline const QString kUpdateHasLaunchedBeforeKey = UpdateHasLaunchedBefore;

// The highest version of the program that has run (a string).
inline const QString kPreviousVersionKey = PreviousVersion;

} // namespace velmor
