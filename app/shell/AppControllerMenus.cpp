// AppController: the menus' wiring and the Connections menu, from which the user picks the
// default connection.

#include "shell/AppController.h"

#include "shell/RepresentedMenuItem.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/exception.h"
#include "core/format.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

using ConnectionMenuItem = RepresentedMenuItem<QKTelephonyConnection>;

namespace {

// Runs `operation` when `item` is chosen; a fault is logged at the boundary.
template <class F>
void whenChosen(QAction* item, F operation)
{
    if (item)
        QObject::connect(item, &QAction::triggered, item, [operation] { velmor::catchAtBoundary(operation); });
}

} // namespace

void AppController::connectMenuActions()
{
    MainMenu& menu = *m_mainMenu;
    whenChosen(menu.statusMenuItem, [this] { openStatusPanel(); });
    whenChosen(menu.loggingMenuItem, [this] { openLoggingPanel(); });
    whenChosen(menu.preferencesMenuItem, [this] { showPreferencePanel(); });
    whenChosen(menu.acknowledgementsMenuItem, [this] { showAcknowledgementsPanel(); });
    whenChosen(menu.callPointsMenuItem, [this] { showCallPointsWindow(); });
    whenChosen(menu.localUsersMenuItem, [this] { showBonjourWindow(); });
    whenChosen(menu.showOwnMenuItem, [this] { toggleShowOwnUser(); });
    whenChosen(menu.reresolveMenuItem, [this] { reresolve(); });
    whenChosen(menu.feedbackMenuItem, [this] { sendFeedback(); });
    whenChosen(menu.logFolderMenuItem, [this] { openLogFolder(); });
    whenChosen(menu.helpMenuItem, [this] { openHelpURL(); });
    whenChosen(menu.extrasMenuItem, [this] { openExtrasFolder(); });
    whenChosen(menu.aboutMenuItem, [this] { orderFrontStandardAboutPanel(); });
    whenChosen(menu.hideMenuItem, [this] { hideApplication(); });
    attachDialWindowMenuItems();
    if (menu.crashTestsMenu)
        for (QAction* item : menu.crashTestsMenu->actions())
            if (item->property("crashAttemptIndex").isValid())
                whenChosen(item, [this, item] { attemptToCrash(item->property("crashAttemptIndex").toInt()); });
    if (QMenu* connections = m_connectionsMenuItem ? m_connectionsMenuItem->menu() : nullptr)
        QObject::connect(connections, &QMenu::aboutToShow, connections,
                         [this] { velmor::catchAtBoundary([this] { revalidateConnectionsMenu(); }); });
}

void AppController::revalidateConnectionsMenu()
{
    if (QMenu* connections = m_connectionsMenuItem ? m_connectionsMenuItem->menu() : nullptr)
        for (QAction* item : connections->actions())
            item->setEnabled(validateMenuItem(item));
}

void AppController::updateConnectionsMenu()
{
    QMenu* menu = m_connectionsMenuItem ? m_connectionsMenuItem->menu() : nullptr;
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
        QObject::connect(item, &QAction::triggered, item, [this, item] {
            velmor::catchAtBoundary([this, item] {
                if (validateMenuItem(item))
                    defaultConnectionMenuAction(item);
            });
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
