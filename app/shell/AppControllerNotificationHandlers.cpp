// AppController: what it does on the notifications it observes.

#include "shell/AppController.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/exception.h"
#include "core/user_defaults.h"

void AppController::defaultConnectionChanged(const velmor::Notification&)
{
    updateDialWindowTitle();
}

void AppController::userClosedPreferencesWindow(const velmor::Notification&)
{
    LocalUsersService* localUsers = m_services.localUsers.get();
    if (!localUsers)
        return;
    const bool enabled = velmor::UserDefaults::standard().boolForKey(QStringLiteral("BonjourEnabled"));
    if (localUsers->isRunning() && !enabled) {
        localUsers->hideBonjourWindow();
        _bonjourWindowController.reset();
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
    if (m_services.callerCards)
        m_services.callerCards->showCallerIDGhostWindowForContact(
            results->foundContacts.first(), results->connection ? results->connection->connectionNumber() : QString());
    // The call script's "contactFound" handler runs here once call scripts exist.
}
