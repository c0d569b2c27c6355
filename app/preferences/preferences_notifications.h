#pragma once

// The notification the preferences window posts on the default centre once it has applied
// its changes on closing (not while the application quits); object: the window's
// controller, no user info.

#include <QString>

inline const QString kPreferencesWindowClosedNotification = QStringLiteral("PreferencesWindowClosed");
