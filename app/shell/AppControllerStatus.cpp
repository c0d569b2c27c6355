// AppController: the status flags, the application icon, the status panel and the
// validation of the settings and connections, handed to its status presenter.

#include "shell/AppController.h"

#include "shell/StatusPresenter.h"

void AppController::validateSettingsAndConnections()
{
    m_status->validateSettingsAndConnections();
}

void AppController::setSettingsAreValidated(bool validated, const QString& description)
{
    m_status->setSettingsAreValidated(validated, description);
}

void AppController::setActiveConnectionsAreConnected(bool connected, const QString& description)
{
    m_status->setActiveConnectionsAreConnected(connected, description);
    // A line changed its state: the keys of the Connections menu follow at once, not only
    // when the menu next shows.
    revalidateConnectionsMenu();
    dialHeldNumberSoon();
}

bool AppController::isInitializedAndActive() const
{
    return m_status->isInitializedAndActive();
}

void AppController::setApplicationIcon(bool normal)
{
    m_status->setApplicationIcon(normal);
}

void AppController::openStatusPanel()
{
    m_status->openStatusPanel();
}

const QString& AppController::applicationIconName() const
{
    return m_status->applicationIconName();
}
