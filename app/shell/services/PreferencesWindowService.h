#pragma once

// What the application shell asks of the preferences window's controller
// (PreferencesPanelService adapts the real one). Main thread only.
//
// When the window applies its changes on closing, it posts "PreferencesWindowClosed"
// (object: the controller) on the default centre.

#include "preferences/preferences_notifications.h"

#include <QString>
#include <QStringList>

class PreferencesWindowService {
public:
    PreferencesWindowService() = default;
    PreferencesWindowService(const PreferencesWindowService&) = delete;
    PreferencesWindowService& operator=(const PreferencesWindowService&) = delete;
    virtual ~PreferencesWindowService() = default;

    // Creates the controller with the call-script files for its script menu; once at start.
    virtual void initWithScriptFiles(const QStringList& scriptFiles) = 0;
    // Reloads the connection list and selects the previously selected row again.
    virtual void updateConnectionList() = 0;
    virtual void showWindow() = 0;
};
