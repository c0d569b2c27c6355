// The buttons of the Connections pane: adding, removing and the default connection, the
// lock and the ring tone.

#include "preferences/ConnectionsPane.h"

#include "preferences/connection_type_names.h"

#include "connections/QKConnectionManager.h"

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKVelmorPlugin.h"
#include "QKTelephony/QKTelephonyConnectionKeys.h"

#include "foundation/QKLog.h"
#include "foundation/process_info.h"
#include "foundation/string_extensions.h"

#include "core/bundle.h"
#include "core/exception.h"
#include "core/format.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// ---- Adding, removing, default.

void ConnectionsPane::populateConnectionTypePopup()
{
    // Runs before each opening of the panel, so the popup offers the types available at that
    // moment. The entry's text matters later: addConnection looks up the type's identifier by it.
    m_connectionTypePopup->clear();
    m_connectionTypePopup->addItems(connectionTypeNamesForPopup(connectionManager()->availableConnectionTypeNames()));
}

void ConnectionsPane::addConnection()
{
    const QStringList names = connectionManager()->availableConnectionTypeNames();
    if (names.isEmpty()) {
        // Logged even when no alerts are set, so the refused request leaves a trace either way.
        QKLog::logSelf(m_environment.traceOwner, "addConnection")
            .logAlways(true)
            .logWithFormat(u"Cannot add connection because there is no available connection type.");
        if (m_environment.alerts) {
            // No telephony plug-in ships with the program: the user has to add the one of
            // their telephone system, and the alert says where (a reinstall cannot help).
            velmor::Alert alert;
            alert.style = velmor::Alert::Style::Warning;
            alert.messageText =
                QKFoundation::localizedString(u"Cannot add connection: No telephony plug-in"_s, u"No telephony plug-in is installed"_s);
            // The path is only text for the alert; the fallback is shown when no user folder is
            // reported.
            const QString userFolder = QKConnectionManager::userPlugInFolder().value_or(u"~/.local/share/Velmor/PlugIns"_s);
            const QString bundleFolder = velmor::Bundle::mainBundle()->builtInPlugInsPath();
            // The placeholders are numbered because %1$@, the program's name, appears twice while
            // only three arguments follow, and a translation may put them in another order.
            alert.informativeText =
                velmor::format(QKFoundation::localizedString(
                                   u"Cannot add connection: no telephony plug-in installed"_s,
                                   u"A connection needs the plug-in for your telephone system, and %1$@ does not come with one. Put the "
                                   u"plug-in (a folder whose name ends in \".velmorconnection\") into your plug-ins folder\n%2$@\nor into "
                                   u"the program's own plug-ins folder\n%3$@\nthen quit %1$@ and start it again."_s),
                               QKFoundation::shortApplicationName(), userFolder, bundleFolder);
            m_environment.alerts->show(alert);
        }
        return;
    }
    // Shared by the direct path and the panel's handler. The handler keeps its own copy, because
    // addConnection has returned by the time the panel finishes. A name without an identifier adds
    // nothing, and only a connection that was really created is marked new.
    const auto addOfType = [this](const QString& name) {
        const std::optional<QString> identifier = connectionManager()->connectionIdentifierForName(name);
        if (!identifier)
            return;
        if (const std::shared_ptr<QKTelephonyConnection> connection = addConnectionWithIdentifier(*identifier))
            connection->setIsNewConnection(true);
    };
    if (names.size() == 1) {
        addOfType(names.first());
        return;
    }
    populateConnectionTypePopup();
    QDialog* panel = m_addConnectionPanel;
    // m_context as the receiver ends this connection with the pane, so the handler cannot run on a
    // destroyed one. Cancelling also emits finished and so uses up the single shot. Without it
    // handlers would pile up: cancel once, accept the second time, and two connections would be
    // added.
    QObject::connect(
        panel, &QDialog::finished, &m_context,
        [this, addOfType](int result) {
            if (result == QDialog::Accepted)
                velmor::catchAtBoundary([&] { addOfType(m_connectionTypePopup->currentText()); });
        },
        Qt::SingleShotConnection);
    // open() returns at once; the choice arrives in the handler above, which therefore has to be
    // connected first.
    panel->open();
}

std::shared_ptr<QKTelephonyConnection> ConnectionsPane::addConnectionWithIdentifier(const QString& identifier)
{
    // Null means nothing was added, and the list and the selection stay as they were.
    const std::shared_ptr<QKTelephonyConnection> connection = connectionManager()->addConnectionWithIdentifier(identifier);
    if (!connection)
        return nullptr;
    // Comes before the selection and the isActive value below, since the tabs and that value both
    // work on the editable copy.
    connection->updateDisplayConfiguration();
    resizeConnectionAdvancedViewContainer();
    updateConnectionList();
    // The row is looked up only after updateConnectionList has refilled m_listed.
    selectConnectionAtIndex(static_cast<int>(m_listed.indexOf(connection)));
    // Shown active; the live connection becomes active when the window closes.
    connection->displayConfiguration()->setValue(QKTelephonyConnectionKey::isActive, true);
    return connection;
}

void ConnectionsPane::removeConnection()
{
    // This shared pointer keeps the connection alive until the end of the method, even after the
    // manager has let it go.
    const std::shared_ptr<QKTelephonyConnection> connection = selectedConnection();
    if (!connection)
        return;
    // Taken before the removal, because the refill of m_listed drops the connection and its row
    // could no longer be found.
    const int index = static_cast<int>(m_listed.indexOf(connection));
    connectionSelectionWillChange();
    connectionManager()->removeConnection(connection);
    resizeConnectionAdvancedViewContainer();
    updateConnectionList();
    // The selection stays at the same row, or moves to the new last one. With three connections,
    // removing row 2 leaves two and selects min(2, 1) = 1; removing row 0 selects row 0 again, the
    // connection that moved up.
    if (!m_listed.isEmpty())
        selectConnectionAtIndex(std::min(index, static_cast<int>(m_listed.size()) - 1));
    else
        selectConnectionAtIndex(-1);
}

void ConnectionsPane::toggleDefaultConnection()
{
    const std::shared_ptr<QKTelephonyConnection> selected = selectedConnection();
    if (!selected)
        return;
    // Only the editable copies change, and only those marked default are written to. The selected
    // connection's own flag is left alone, whether it was just set or cleared.
    for (const std::shared_ptr<QKTelephonyConnection>& connection : std::as_const(m_listed)) {
        const velmor::MutableDictionary::Ptr display = connection->displayConfiguration();
        if (connection != selected && display && display->boolForKey(QKTelephonyConnectionKey::isDefault))
            display->setValue(QKTelephonyConnectionKey::isDefault, false);
    }
}

// ---- The lock.

void ConnectionsPane::updateSelectedConnectionSettingsAreUnlocked()
{
    const std::shared_ptr<QKTelephonyConnection> connection = selectedConnection();
    const std::shared_ptr<QKVelmorPlugin> plugin = connection ? connection->plugin() : nullptr;
    const bool needsAuthorization = plugin && plugin->needsAuthorization();
    // No selection counts as locked. A plug-in that needs no authorization is unlocked whatever
    // the lock says; otherwise a missing lock counts as closed.
    m_selectedConnectionSettingsAreUnlocked = connection && (!needsAuthorization || (m_lock && m_lock->isUnlocked()));
    for (QWidget* page : {m_infoTab.get(), m_serverTab.get(), m_phoneTab.get(), m_advancedTab.get(), m_specialTab.get()})
        page->setEnabled(m_selectedConnectionSettingsAreUnlocked);
    m_trunkNumberTitle->setEnabled(m_selectedConnectionSettingsAreUnlocked);
    m_removeConnectionButton->setEnabled(m_selectedConnectionSettingsAreUnlocked);
    // Depends on the plug-in's need and not on the lock's state, so the lock stays visible after
    // it has been opened.
    m_authorizationView->setVisible(needsAuthorization);
}

// ---- Ring tones.

void ConnectionsPane::populateRingTonePopup()
{
    m_ringTonePopup->clear();
    // The order must match m_ringTones.paths, since ringTonePopupChanged uses the popup's index to
    // find the path.
    m_ringTonePopup->addItems(m_ringTones.names);
}

void ConnectionsPane::ringTonePopupChanged()
{
    const std::shared_ptr<QKTelephonyConnection> connection = selectedConnection();
    // An empty popup has index -1, and clearing it during a refill can report that too; neither
    // may overwrite the stored path. With five paths, indexes 0 to 4 pass.
    const int index = m_ringTonePopup->currentIndex();
    if (!connection || index < 0 || index >= m_ringTones.paths.size())
        return;
    connection->displayConfiguration()->setValue(QKTelephonyConnectionKey::ringTonePath, m_ringTones.paths.at(index));
}

void ConnectionsPane::ringToneCheckboxToggled()
{
    const std::shared_ptr<QKTelephonyConnection> connection = selectedConnection();
    if (!connection)
        return;
    const velmor::MutableDictionary::Ptr display = connection->displayConfiguration();
    // When the ring tone is switched on with no path stored yet, the popup's current entry becomes
    // the path; a path already stored is kept. The switch is read from the editable copy, so the
    // checkbox's new value must have reached it before this runs.
    if (!display->contains(QKTelephonyConnectionKey::ringTonePath) && display->boolForKey(QKTelephonyConnectionKey::usesRingTone))
        ringTonePopupChanged();
}

void ConnectionsPane::playRingTone()
{
    const std::shared_ptr<QKTelephonyConnection> connection = selectedConnection();
    if (!connection || !m_environment.sounds)
        return;
    // Plays the path in the editable copy, so a choice not yet applied can be heard; without a
    // path nothing plays.
    if (const std::optional<QString> path = connection->displayConfiguration()->stringForKey(QKTelephonyConnectionKey::ringTonePath))
        m_environment.sounds->playFile(*path);
}
