// AppController: the menus' wiring and the Connections menu, from which the user picks the
// default connection.

#include "shell/AppController.h"

#include "shell/MainMenu.h"
#include "shell/RepresentedMenuItem.h"
#include "shell/connect_action.h"

#include "connections/QKConnectionManager.h"
#include "connections/ui/QKCtiSimulationWindowController.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/exception.h"
#include "core/format.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

using ConnectionMenuItem = RepresentedMenuItem<QKTelephonyConnection>;

void AppController::connectMenuActions()
{
    MainMenu& menu = *m_mainMenu;
    connectAction(menu.statusMenuItem, [this] { openStatusPanel(); });
    connectAction(menu.loggingMenuItem, [this] { openLoggingPanel(); });
    connectAction(menu.preferencesMenuItem, [this] { showPreferencePanel(); });
    connectAction(menu.acknowledgementsMenuItem, [this] { showAcknowledgementsPanel(); });
    connectAction(menu.callPointsMenuItem, [this] { showCallPointsWindow(); });
    connectAction(menu.localUsersMenuItem, [this] { showBonjourWindow(); });
    connectAction(menu.showOwnMenuItem, [this] { toggleShowOwnUser(); });
    connectAction(menu.reresolveMenuItem, [this] { reresolve(); });
    connectAction(menu.feedbackMenuItem, [this] { sendFeedback(); });
    connectAction(menu.logFolderMenuItem, [this] { openLogFolder(); });
    connectAction(menu.helpMenuItem, [this] { openHelpURL(); });
    connectAction(menu.extrasMenuItem, [this] { openExtrasFolder(); });
    connectAction(menu.aboutMenuItem, [this] { orderFrontStandardAboutPanel(); });
    connectAction(menu.hideMenuItem, [this] { hideApplication(); });
    connectAction(menu.inboundSimulationMenuItem, [this] { showCtiSimulationWindow(); });
    attachDialWindowMenuItems();
    if (menu.crashTestsMenu)
        for (QAction* item : menu.crashTestsMenu->actions())
            if (item->property("crashAttemptIndex").isValid())
                connectAction(item, [this, item] { attemptToCrash(item->property("crashAttemptIndex").toInt()); });
    if (QMenu* connections = connectionsMenu())
        QObject::connect(connections, &QMenu::aboutToShow, connections,
                         [this] { velmor::catchAtBoundary([this] { revalidateConnectionsMenu(); }); });
}

void AppController::showCtiSimulationWindow()
{
    QKCtiSimulationWindowController* simulation = m_mainMenu ? m_mainMenu->ctiSimulationWindowController : nullptr;
    if (!simulation)
        return;
    simulation->setConnectionManager(connectionManager());
    simulation->showWindow();
}

QMenu* AppController::connectionsMenu() const
{
    return m_mainMenu ? m_mainMenu->connectionsMenu.get() : nullptr;
}

void AppController::revalidateConnectionsMenu()
{
    if (QMenu* connections = connectionsMenu())
        for (QAction* item : connections->actions())
            item->setEnabled(validateMenuItem(item));
}

void AppController::updateConnectionsMenu()
{
    QMenu* menu = connectionsMenu();
    if (!menu)
        return;
    for (QAction* item : menu->actions()) {
        menu->removeAction(item);
        item->deleteLater();
    }
    int counter = 1;
    for (const std::shared_ptr<QKTelephonyConnection>& connection : connectionManager()->connectionList().connections()) {
        const std::optional<QString> name = connection ? connection->name() : std::nullopt;
        if (!name || name->isEmpty())
            continue;
        auto* item = new ConnectionMenuItem(*name, connection, menu);
        item->setCheckable(true);
        if (connection->isActive()) {
            if (counter <= 9)
                item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + counter)));
            ++counter;
        }
        // A key runs the item without its menu showing: the item is checked first, as
        // the menu would be.
        connectAction(item, [this, item] {
            if (validateMenuItem(item))
                defaultConnectionMenuAction(item);
        });
        menu->addAction(item);
        item->setEnabled(validateMenuItem(item));
    }
}

bool AppController::validateMenuItem(QAction* item)
{
    const std::shared_ptr<QKTelephonyConnection> connection = ConnectionMenuItem::representedObjectOf(item);
    if (!dynamic_cast<ConnectionMenuItem*>(item))
        return true;
    if (!connection)
        return false;
    const std::shared_ptr<QKTelephonyConnection> defaultConnection = connectionManager()->defaultConnection();
    item->setChecked(defaultConnection == connection);
    const QString name = connection->name().value_or(QString());
    item->setText(menuItemTitle(connection->isConnecting() ? velmor::format(u"%@ (Connecting...)", name) : name));
    return connection->isConnected();
}

void AppController::defaultConnectionMenuAction(QAction* sender)
{
    const std::shared_ptr<QKTelephonyConnection> connection = ConnectionMenuItem::representedObjectOf(sender);
    if (!connection)
        return;
    connectionManager()->setDefaultConnection(connection);
    connectionManager()->saveConnectionConfigurations();
}
