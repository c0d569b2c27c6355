// AppController: what it does on the notifications it observes.

#include "shell/AppController.h"
#include "connections/settings_keys.h"

#include "shell/TrayIcon.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/exception.h"
#include "core/user_defaults.h"

void AppController::defaultConnectionChanged(const velmor::Notification&)
{
    updateDialWindowTitle();
}

void AppController::userClosedPreferencesWindow(const velmor::Notification&)
{
    updateConnectionsMenu();
    // The favourites may have been switched on or off.
    if (m_trayIcon)
        m_trayIcon->refresh();
    LocalUsersService* localUsers = m_services.localUsers.get();
    if (!localUsers)
        return;
    const bool enabled = velmor::UserDefaults::standard().boolForKey(BonjourEnabled);
    // Decided by the setting alone: the service observes the same notification and may
    // have stopped itself before this runs.
    if (!enabled) {
        localUsers->hideBonjourWindow();
        _bonjourWindowController.reset();
        if (localUsers->isRunning())
            localUsers->stop();
    }
    if (!localUsers->isRunning() && enabled)
        velmor::catchAtBoundary([localUsers] { localUsers->startBonjourServer(); });
}

void AppController::newPhoneNumberSearchResultsAreAvailable(const velmor::Notification& notification)
{
    const auto* results = dynamic_cast<const PhoneNumberSearchResults*>(notification.object);
    if (!results || results->foundContacts.isEmpty())
        return;
    const QString line = results->connection ? results->connection->connectionNumber() : QString();
    bool ok = false;
    const qint64 parsed = results->callID.toLongLong(&ok);
    const std::optional<std::int64_t> callID = ok ? std::optional<std::int64_t>(parsed) : std::nullopt;
    // A search may end after the next call has rung on the same line: its card belongs to
    // a caller who is gone and must not cover the card of the call now ringing.
    const auto latest = m_latestCallIDOfLine.find(line);
    const bool earlierCall = callID && latest != m_latestCallIDOfLine.end() && *callID < latest->second;
    if (m_services.callerCards && !earlierCall)
        m_services.callerCards->showCallerIDGhostWindowForContact(results->foundContacts.first(), line, callID);
    runAppleScriptForFoundContact(results->foundContacts.first(),
                                  results->callID.isEmpty() ? std::nullopt : std::optional<QString>(results->callID), results->phoneNumber,
                                  results->connection);
}
