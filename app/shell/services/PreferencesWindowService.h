#pragma once

// What the application shell asks of the preferences window's controller. The real
// controller is adapted to this interface where the shell builds its services; until then
// a stand-in takes its place (StandInPreferencesWindow). Main thread only.
//
// When the window applies its changes on closing, it posts "PreferencesWindowClosed"
// (object: the controller) on the default centre.

#include <QString>
#include <QStringList>

inline const QString kPreferencesWindowClosedNotification = QStringLiteral("PreferencesWindowClosed");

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
