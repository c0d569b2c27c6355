#pragma once

// What the application delegate reaches of the platform: the application object, the
// alerts, the running instances, the connection manager, the sounds, the script launcher,
// the error panel, the desktop's URL handler and the scheduler. The program gives the real
// ones, the tests fakes.

#include "shell/ApplicationObject.h"
#include "shell/scripting/CallScriptLauncher.h"

#include "connections/QKConnectionManager.h"

#include "system/running_instances.h"
#include "ui/sounds.h"
#include "core/alerts.h"
#include "core/scheduler.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

struct ShellPlatform {
    ApplicationObject* application = nullptr; // outlives the controller
    std::shared_ptr<velmor::Alerts> alerts;
    std::shared_ptr<velmor::RunningInstances> runningInstances;
    std::shared_ptr<QKConnectionManager> connectionManager; // the shared one when null
    std::shared_ptr<velmor::Sounds> sounds;                 // ring tones; none when null
    std::shared_ptr<CallScriptLauncher> scriptLauncher;     // the shared one when null
    // Opens the telephony error panel; the connections' panel when empty.
    std::function<void(const std::optional<QString>& error, const std::optional<QString>& request)> displayErrorPanel;
    // Hands a URL (a web page, a mail, a folder) to the desktop's handler for it; false
    // when none took it. QDesktopServices when empty.
    std::function<bool(const QUrl& url)> openURL;
    velmor::Scheduler* scheduler = nullptr; // the main thread's when null

    // The connection manager in use: the given one, else the shared one.
    std::shared_ptr<QKConnectionManager> connections() const
    {
        return connectionManager ? connectionManager : QKConnectionManager::sharedInstance();
    }
};
