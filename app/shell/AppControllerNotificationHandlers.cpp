// AppController: what it does on the notifications it observes.

#include "shell/AppController.h"
#include "connections/settings_keys.h"

#include "shell/services/ShellServices.h"

#include "shell/TrayIcon.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/exception.h"
#include "core/user_defaults.h"
#include "core/declared_settings.h"
#include "localusers/settings_keys.h"

using namespace velmor::settings;

void AppController::defaultConnectionChanged(const velmor::Notification&)
{
    updateDialWindowTitle();
}

void AppController::userClosedPreferencesWindow(const velmor::Notification&)
{
    updateConnectionsMenu();
    // The favourites may have been switched on or off.
    m_trayIcon->refresh();
    LocalUsersService* localUsers = m_services->localUsers.get();
    if (!localUsers)
        return;
    const bool enabled = velmor::declaredBool({localUsersSettingsKeys}, BonjourEnabled);
    // Decided by the setting alone: the service observes the same notification and may
    // have stopped itself before this runs.
    if (!enabled) {
        localUsers->hideBonjourWindow();
        if (localUsers->isRunning())
            localUsers->stop();
    }
    if (!localUsers->isRunning() && enabled)
        velmor::catchAtBoundary([localUsers] { localUsers->startBonjourServer(); });
}
