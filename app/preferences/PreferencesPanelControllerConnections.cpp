// The Connections pane of the preferences window: the list, adding, removing and the
// default connection, the per-connection tabs, the plug-in's advanced view, the ring tone
// and the lock.

#include "preferences/PreferencesPanelController.h"

#include "preferences/connection_type_names.h"
#include "preferences/trace_keys.h"

#include "connections/QKConnectionManager.h"

#include "QKTelephony/QKAdvancedConfigurationPanel.h"
#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "QKTelephony/QKVelmorPlugin.h"
#include "QKTelephony/ui/QKAdvancedConfigurationPanelController.h"
#include "QKTelephony/QKTelephonyConnectionKeys.h"

#include "foundation/QKLog.h"

#include "ui/window_frame.h"

#include "core/bundle.h"
#include "core/class_registry.h"
#include "core/exception.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLayout>
#include <QPalette>
#include <QPushButton>

#include <algorithm>

using namespace Qt::StringLiterals;
using velmor::Value;

namespace {

// Plug-ins make their panel controllers by class name: the library that registers the
// standard one stays loaded with the window that embeds the panels.
[[maybe_unused]] const std::type_info& kStandardPanelController = typeid(QKAdvancedConfigurationPanelController);

// The edited name wins over the live one, so a renamed row shows the new text before the
// connection itself has it. A display copy without a name falls back to the connection's own name,
// and a connection with neither gives an empty string.
QString connectionDisplayName(const QKTelephonyConnection& connection)
{
    if (const velmor::MutableDictionary::Ptr display = connection.displayConfiguration())
        if (const std::optional<QString> name = display->stringForKey(QKTelephonyConnectionKey::name))
            return *name;
    return connection.name().value_or(QString());
}

} // namespace

// ---- The list.

void PreferencesPanelController::updateConnectionList()
{
    const ConnectionList::Connections& connections = connectionManager()->connectionList().connections();
    if (QKLog::traceKeyIsEnabled(TraceTelephonyConnections)) {
        QStringList described;
        for (const std::shared_ptr<QKTelephonyConnection>& connection : connections)
            described.append(connection->description());
        const std::shared_ptr<QKConnectionManager> manager = connectionManager();
        const QString list = u"("_s + described.join(u", "_s) + u")"_s;
        QKLog::traceSelf(this, "updateConnectionList", TraceTelephonyConnections)
            .logUsingFormat(u"connectionManager = %@, connectionList = %@, connections = %@ (%lu connections)", manager.get(),
                            &manager->connectionList(), list, static_cast<unsigned long>(connections.size()));
    }
    // The trace above is written even without a window; everything from here on needs the window's
    // controls.
    if (!window())
        return;
    resizeConnectionAdvancedViewContainer();

    // Edits still pending in the controls go into the connection they belong to first.
    if (m_selectedConnection)
        connectionSelectionWillChange();
    // selectedConnection() maps the table's selected row through m_listed, so it has to be read
    // before both are replaced below. Afterwards the same row number could stand for another
    // connection.
    const std::shared_ptr<QKTelephonyConnection> previous = selectedConnection();
    // Stays raised while clearSelection, setRowCount and selectRow move the selection about. It is
    // lowered before the one explicit tableViewSelectionDidChange at the end, which handles the
    // final row.
    m_changingSelection = true;
    m_listed = connections;
    m_connectionsTable->clearSelection();
    m_connectionsTable->setRowCount(static_cast<int>(m_listed.size()));
    for (int row = 0; row < m_listed.size(); ++row)
        fillConnectionRow(row, m_listed.at(row));
    // As a list that always keeps a selection: the first row when none was selected.
    int row = previous ? static_cast<int>(m_listed.indexOf(previous)) : -1;
    // The row is also -1 when the previous connection has left the list. With an empty list it
    // stays -1, and nothing gets selected.
    if (row < 0 && !m_listed.isEmpty())
        row = 0;
    if (!m_hasBeenOpenedPreviously)
        QKLog::traceSelf(this, "updateConnectionList", TraceGUILayout)
            .logUsingFormat(u"indexOfSelectedConnection=%ld", static_cast<qint64>(row));
    if (!m_hasBeenOpenedPreviously && row >= 0 && !m_listed.at(row)->isActive()) {
        // Until the window is first shown, an active connection is preferred: the nearest
        // one before, else the nearest one after.
        const auto isActive = [this](int i, const char16_t* format) {
            // Asks the live connection, as the row colour does, not the edited isActive value. The
            // answer is traced on the way.
            const bool active = m_listed.at(i)->isActive();
            QKLog::traceSelf(this, "updateConnectionList", TraceGUILayout)
                .logUsingFormat(format, static_cast<qint64>(i), active ? QString() : u"not "_s);
            return active;
        };
        int found = -1;
        // Rows before always win, even over a closer one after. With row 3 inactive and rows 1 and
        // 4 active, this loop tries 2, then 1, and stops; found is then 1, so the loop after it
        // does not start.
        for (int i = row - 1; i >= 0 && found < 0; --i)
            if (isActive(i, u"(2) connection #%ld is %@active"))
                found = i;
        for (int i = row + 1; i < m_listed.size() && found < 0; ++i)
            if (isActive(i, u"(2) connection #%ld is %@active"))
                found = i;
        // When no connection is active, the original row is kept. The extra isActive call is made
        // only for its trace line.
        if (found >= 0) {
            row = found;
            isActive(row, u"(1) connection #%ld is %@active");
        }
    }
    if (row >= 0)
        m_connectionsTable->selectRow(row);
    m_changingSelection = false;
    // Called even when the same row is selected again, because the binder, the tabs and the lock
    // state have to follow the refreshed list.
    tableViewSelectionDidChange();
}

// Serves new rows and refreshed ones alike: missing cells are created, existing ones only get new
// text and colour. Column 0 holds the connection's name, column 1 the plug-in's name, which is
// empty without a plug-in.
void PreferencesPanelController::fillConnectionRow(int row, const std::shared_ptr<QKTelephonyConnection>& connection)
{
    const std::shared_ptr<QKVelmorPlugin> plugin = connection->plugin();
    const QStringList texts{connectionDisplayName(*connection), plugin ? plugin->pluginName() : QString()};
    // The live state, not the edited one: an inactive line is shown dimmed.
    const QColor colour = QApplication::palette().color(connection->isActive() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    for (int column = 0; column < texts.size(); ++column) {
        QTableWidgetItem* item = m_connectionsTable->item(row, column);
        if (!item) {
            item = new QTableWidgetItem();
            // The table takes ownership of the item, so it is not deleted here.
            m_connectionsTable->setItem(row, column, item);
        }
        item->setText(texts.at(column));
        item->setForeground(colour);
    }
}

// Reads the table each time, whereas m_selectedConnection is the connection the controls were last
// bound to. The two can differ between a change of the table's selection and its handling. Returns
// null without a table, without a selection, or for a row beyond m_listed.
std::shared_ptr<QKTelephonyConnection> PreferencesPanelController::selectedConnection() const
{
    if (!m_connectionsTable || !m_connectionsTable->selectionModel())
        return nullptr;
    const QModelIndexList rows = m_connectionsTable->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_listed.value(rows.first().row());
}

// An index outside the list, such as the -1 that indexOf gives for a missing connection, clears
// the selection.
void PreferencesPanelController::selectConnectionAtIndex(int index)
{
    if (index >= 0 && index < m_listed.size())
        m_connectionsTable->selectRow(index);
    else
        m_connectionsTable->clearSelection();
}

// Observer of the bound connection's display copy. An empty key counts as a possible name change;
// other keys are ignored because only the name appears in the row.
void PreferencesPanelController::selectedConnectionDisplayChanged(const QString& key)
{
    if (!key.isEmpty() && key != u"name")
        return;
    // Gives -1 if the connection is no longer listed, and then no row is touched.
    const int row = static_cast<int>(m_listed.indexOf(m_selectedConnection));
    if (row >= 0)
        fillConnectionRow(row, m_selectedConnection);
}

// ---- Selection.

void PreferencesPanelController::connectionSelectionWillChange()
{
    // What the previous connection's controls hold goes into its editable copy first.
    if (m_currentAdvancedPreferencesConfigurationController)
        m_currentAdvancedPreferencesConfigurationController->commitEditing();
    // The binder still holds the outgoing connection's dictionary at this point, since
    // setDictionary runs only when the selection change is handled. Calling this any later would
    // commit the pending edits into the wrong connection, or into none.
    if (m_connectionBinder)
        m_connectionBinder->commitEditing();
    saveConnectionSpecialData();
}

// The connection's own controls are switched first, ending with its special data being loaded; the
// special settings table follows.
void PreferencesPanelController::tableViewSelectionDidChange()
{
    velmor::catchAtBoundary([this] { connectionListTableViewSelectionDidChange(); });
    connectionSpecialSettingsTableViewSelectionDidChange();
}

// Has to run while m_selectedConnection is still the connection the observer was added to, because
// m_displayObserver belongs to that connection's dictionary. Zero stands for no observer.
void PreferencesPanelController::stopObservingSelectedConnection()
{
    if (m_selectedConnection && m_selectedConnection->displayConfiguration())
        m_selectedConnection->displayConfiguration()->removeChangeObserver(m_displayObserver);
    m_displayObserver = 0;
}

// Moves the observer, the binder, the ring tone, the tabs and the advanced view over to the newly
// selected connection. The old observer goes first, because the next line overwrites the only
// pointer to the connection it is registered with.
void PreferencesPanelController::connectionListTableViewSelectionDidChange()
{
    stopObservingSelectedConnection();
    m_selectedConnection = selectedConnection();
    const std::shared_ptr<QKTelephonyConnection> connection = m_selectedConnection;
    // Creates the editable copy if there is none yet. The branch for a selected connection below
    // uses that copy without testing it, so it has to exist from here on.
    if (connection && !connection->displayConfiguration())
        connection->updateDisplayConfiguration();
    const velmor::MutableDictionary::Ptr display = connection ? connection->displayConfiguration() : nullptr;
    // Without a selection the binder gets a null dictionary, which detaches it from the previous
    // connection.
    if (m_connectionBinder)
        m_connectionBinder->setDictionary(display);
    if (display)
        m_displayObserver = display->addChangeObserver([this](const QString& key) { selectedConnectionDisplayChanged(key); });

    // Only the advanced tab is hidden when nothing is selected. The other pages stay where they
    // are and are disabled by updateSelectedConnectionSettingsAreUnlocked below.
    if (!connection) {
        if (m_currentAdvancedPreferencesConfigurationController)
            m_currentAdvancedPreferencesConfigurationController->commitEditing();
        hideTab(m_advancedTab);
        m_connectionTypeLabel->clear();
    } else {
        const std::shared_ptr<QKVelmorPlugin> plugin = connection->plugin();
        m_connectionTypeLabel->setText(plugin ? plugin->pluginTypeAndVersionString() : QString());

        // Ring tone: a tone that is not among those found gives way to the first one.
        const qsizetype tone = m_ringTones.paths.indexOf(display->stringForKey(QKTelephonyConnectionKey::ringTonePath).value_or(QString()));
        // The popup is filled from m_ringTones.names while the search runs over m_ringTones.paths,
        // so the two lists have to match index by index.
        if (tone >= 0 && tone < m_ringTonePopup->count()) {
            m_ringTonePopup->setCurrentIndex(static_cast<int>(tone));
        } else if (!m_ringTones.paths.isEmpty()) {
            m_ringTonePopup->setCurrentIndex(0);
            // If the stored file is gone, the popup shows entry 0, but this branch replaces the
            // stored path only when the connection uses a ring tone. Otherwise the old path is
            // left in the display copy.
            if (display->boolForKey(QKTelephonyConnectionKey::usesRingTone))
                display->setValue(QKTelephonyConnectionKey::ringTonePath, m_ringTones.paths.first());
        }

        // One of the four settings is enough to show the server tab, which goes in front of the
        // phone tab.
        if (connection->usesServer() || connection->usesPort() || connection->usesUsername() || connection->usesPassword())
            showTab(m_serverTab, m_phoneTab);
        else
            hideTab(m_serverTab);

        updateTrunkTexts(*connection);

        QWidget* view = nullptr;
        if (connection->hasAdvancedPanel() && plugin) {
            showTab(m_advancedTab, m_specialTab);
            // The plug-in is asked for the view of this connection first, because
            // advancedConfigurationController() takes no connection and is shared by all that use
            // the plug-in object.
            view = plugin->advancedViewForConnection(*connection);
            m_currentAdvancedPreferencesConfigurationController = plugin->advancedConfigurationController();
        } else {
            m_currentAdvancedPreferencesConfigurationController = nullptr;
            hideTab(m_advancedTab);
        }
        QLayout* layout = m_connectionAdvancedSettingsViewContainer->layout();
        if (m_currentAdvancedView && m_currentAdvancedView != view) {
            layout->removeWidget(m_currentAdvancedView);
            m_currentAdvancedView->hide();
        }
        m_currentAdvancedView = view;
        if (view) {
            if (view->parentWidget() != m_connectionAdvancedSettingsViewContainer.get())
                layout->addWidget(view);
            view->show();
        }
    }
    // Runs with and without a connection, so the pages are also disabled when the selection
    // becomes empty.
    updateSelectedConnectionSettingsAreUnlocked();
    loadConnectionSpecialData();
}

// ---- Tabs.

void PreferencesPanelController::showTab(QWidget* page, QWidget* neighbour)
{
    // A page that is already shown keeps its place, so repeated calls do no harm to the order.
    if (m_tabview->indexOf(page) >= 0)
        return;
    // The tab widget forgets a tab's text once the tab is removed, so the title is kept in a
    // property of the page itself.
    const QString title = page->property("tabTitle").toString();
    // The page goes in front of its neighbour: with info, phone and special shown, adding server
    // next to phone inserts it at index 1. If the neighbour is null or hidden, the page goes to
    // the end.
    const int at = neighbour ? m_tabview->indexOf(neighbour) : -1;
    if (at >= 0)
        m_tabview->insertTab(at, page, title);
    else
        m_tabview->addTab(page, title);
}

// removeTab does not delete the page, so showTab can bring the same widget back later.
void PreferencesPanelController::hideTab(QWidget* page)
{
    const int at = m_tabview->indexOf(page);
    if (at >= 0)
        m_tabview->removeTab(at);
}

// Gives the object names of the pages in the order shown; hidden pages are missing.
// selectConnectionTab takes the same identifiers.
QStringList PreferencesPanelController::shownConnectionTabs() const
{
    QStringList identifiers;
    for (int i = 0; i < m_tabview->count(); ++i)
        identifiers.append(m_tabview->widget(i)->objectName());
    return identifiers;
}

// An identifier that is unknown or belongs to a hidden page leaves the current tab as it is.
void PreferencesPanelController::selectConnectionTab(const QString& identifier)
{
    for (int i = 0; i < m_tabview->count(); ++i)
        if (m_tabview->widget(i)->objectName() == identifier)
            m_tabview->setCurrentIndex(i);
}

void PreferencesPanelController::tabChanged(int index)
{
    QWidget* page = m_tabview->widget(index);
    // Pages are compared rather than indexes, because showing or hiding a tab shifts the indexes
    // of those after it while the page in front may stay the same.
    if (page == m_previouslySelectedTab)
        return;
    const QRect frame = velmor::windowFrameRect(*m_preferencesWindow);
    const QString described = u"{{%1, %2}, {%3, %4}}"_s.arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    QKLog::traceSelf(this, "tabView:willSelectTabViewItem:", TraceGUILayout).logUsingFormat(u"preferences window frame: %@", described);
    // Special data is saved when its tab is left and also just before it is entered, so the load
    // below comes after the save.
    if (m_previouslySelectedTab == m_specialTab.get() || page == m_specialTab.get())
        saveConnectionSpecialData();
    m_infoTabViewIsSelected = page == m_infoTab.get();
    if (page == m_specialTab.get())
        loadConnectionSpecialData();
    // Updated only here, because the tests above need the page that was left.
    m_previouslySelectedTab = page;
    QKLog::traceSelf(this, "tabView:didSelectTabViewItem:", TraceGUILayout).logUsingFormat(u"preferences window frame: %@", described);
}

void PreferencesPanelController::updateTrunkTexts(const QKTelephonyConnection& connection)
{
    const std::shared_ptr<QKVelmorPlugin> plugin = connection.plugin();
    const std::shared_ptr<velmor::Bundle> bundle = plugin ? plugin->pluginBundle() : nullptr;
    // Each key is the English text itself, so it can be shown as it is when the plug-in has no
    // bundle, and it is also the fallback for the bundle's lookup.
    const auto text = [&](const QString& key) { return bundle ? bundle->localizedStringForKey(key, key) : key; };
    m_trunkNumberTitle->setText(text(u"Trunk Number: (plugin specific)"_s));

    const QString withoutExtension = u"Number of your trunk line (without ext)"_s;
    const QString withoutAnyExtension = u"Number of your trunk line (without ext if any)"_s;
    const QString className = velmor::ClassRegistry::shared().nameOf(typeid(connection)).value_or(QString());
    QString key = withoutExtension;
    // An IP phone connection gets the "if any" wording unless isYuvoApp answers true; an unset
    // function or an empty answer counts as no. QKCorvaneConnection always gets "if any", and
    // other classes keep the default wording.
    if (className == u"QKIPPhoneConnection") {
        const std::optional<bool> yuvo = m_environment.isYuvoApp ? m_environment.isYuvoApp() : std::nullopt;
        key = yuvo.value_or(false) ? withoutExtension : withoutAnyExtension;
    } else if (className == u"QKCorvaneConnection") {
        key = withoutAnyExtension;
    }
    m_trunkNumberDescription->setText(text(key));
}

void PreferencesPanelController::resizeConnectionAdvancedViewContainer()
{
    if (!connectionsTabViewIsSelected())
        return;
    // Takes the tallest panel of all connections, not just the selected one, so that switching
    // between them needs no resizing. With a default of 200 and panels of 180 and 260, planned is
    // 260; from a current minimum of 200 the pane and the window grow by 60.
    double planned = m_heightOfDefaultConnectionAdvancedViewContainer;
    for (const std::shared_ptr<QKTelephonyConnection>& connection : connectionManager()->connectionList().connections()) {
        const std::shared_ptr<QKVelmorPlugin> plugin = connection->plugin();
        if (!plugin || !connection->hasAdvancedPanel())
            continue;
        // Called for its effect on the plug-in, not for its result: advancedViewController() takes
        // no connection, so the view for this one is requested just before the panel's height is
        // read.
        plugin->advancedViewForConnection(*connection);
        if (const std::shared_ptr<QKAdvancedConfigurationPanel> panel = plugin->advancedViewController())
            planned = std::max(planned, panel->initialHeightOfAdvancedViewContainer());
    }
    // The fraction is cut off here exactly as in setMinimumHeight below. A planned 260.7 is stored
    // as 260, so the next call finds a difference of 0 and leaves the window alone.
    const int difference = static_cast<int>(planned) - m_connectionAdvancedSettingsViewContainer->minimumHeight();
    QKLog::traceSelf(this, "resizeConnectionAdvancedViewContainer", TraceGUILayout)
        .logUsingFormat(u"plannedHeightOfAdvancedViewContainer: %f - currentHeightOfAVC: %f = heightDifference: %f", planned,
                        static_cast<double>(m_connectionAdvancedSettingsViewContainer->minimumHeight()), static_cast<double>(difference));
    if (difference == 0)
        return;
    // The window grows or shrinks at the bottom; its top edge stays.
    m_connectionAdvancedSettingsViewContainer->setMinimumHeight(static_cast<int>(planned));
    QWidget* pane = m_connectionPreferencesView;
    pane->resize(pane->width(), pane->height() + difference);
    QRect frame = velmor::windowFrameRect(*m_preferencesWindow);
    frame.setHeight(frame.height() + difference);
    velmor::setWindowFrameRect(*m_preferencesWindow, frame);
}

// ---- Adding, removing, default.

void PreferencesPanelController::populateConnectionTypePopup()
{
    // Cleared first, because the popup is filled again each time the panel is about to open.
    m_connectionTypePopup->clear();
    m_connectionTypePopup->addItems(connectionTypeNamesForPopup(connectionManager()->availableConnectionTypeNames()));
}

// Goes one of three ways by the number of available types: none logs an error and shows an alert
// if it can, a single one is added at once, and several open a panel to choose from.
void PreferencesPanelController::addConnection()
{
    const QStringList names = connectionManager()->availableConnectionTypeNames();
    if (names.isEmpty()) {
        QKLog::logSelf(this, "addConnection")
            .logAlways(true)
            .logWithFormat(u"Cannot add connection because there is no available connection type.");
        if (m_environment.alerts) {
            velmor::Alert alert;
            alert.style = velmor::Alert::Style::Critical;
            alert.messageText =
                velmor::Bundle::mainBundle()->localizedStringForKey(u"Cannot add connection: Internal error"_s, u"Internal error"_s);
            alert.informativeText = velmor::Bundle::mainBundle()->localizedStringForKey(
                u"Cannot add connection: no connection type"_s,
                u"Cannot create a new connection because there is no available connection type. This indicates a "
                u"broken installation, you may have to reinstall the application."_s);
            m_environment.alerts->show(alert);
        }
        return;
    }
    const auto addOfType = [this](const QString& name) {
        const std::optional<QString> identifier = connectionManager()->connectionIdentifierForName(name);
        if (!identifier)
            return;
        // Only connections added through this path are marked as new; addConnectionWithIdentifier
        // does not set the mark itself.
        if (const std::shared_ptr<QKTelephonyConnection> connection = addConnectionWithIdentifier(*identifier))
            connection->setIsNewConnection(true);
    };
    if (names.size() == 1) {
        addOfType(names.first());
        return;
    }
    populateConnectionTypePopup();
    QDialog* panel = m_addConnectionPanel;
    auto* buttons = panel->findChild<QDialogButtonBox*>(u"addConnectionButtons"_s);
    // The panel is used again for later additions. The property makes sure the buttons are titled
    // and connected once, not again at each opening.
    if (buttons && !panel->property("velmorButtonsConnected").toBool()) {
        const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::mainBundle();
        const auto title = [&](QDialogButtonBox::StandardButton which, const QString& key, const QString& english) {
            if (QPushButton* button = buttons->button(which))
                button->setText(bundle ? bundle->localizedStringForKey(key, english) : english);
        };
        title(QDialogButtonBox::Ok, u"Panel button: OK"_s, u"OK"_s);
        title(QDialogButtonBox::Cancel, u"Panel button: Cancel"_s, u"Cancel"_s);
        QObject::connect(buttons, &QDialogButtonBox::accepted, panel, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, panel, &QDialog::reject);
        panel->setProperty("velmorButtonsConnected", true);
    }
    // open() returns at once, so the choice arrives here later, which is why addOfType is captured
    // by value. The connection is made anew for each opening and ends after one signal, cancelled
    // or not; without that, a third opening could add three connections. It also ends with
    // m_observerContext.
    QObject::connect(
        panel, &QDialog::finished, &m_observerContext,
        [this, addOfType](int result) {
            if (result == QDialog::Accepted)
                velmor::catchAtBoundary([&] { addOfType(m_connectionTypePopup->currentText()); });
        },
        Qt::SingleShotConnection);
    panel->open();
}

// The order matters: the display copy has to exist before the row is filled and isActive is set,
// and m_listed contains the new connection only after updateConnectionList, so its index is looked
// up after that.
std::shared_ptr<QKTelephonyConnection> PreferencesPanelController::addConnectionWithIdentifier(const QString& identifier)
{
    const std::shared_ptr<QKTelephonyConnection> connection = connectionManager()->addConnectionWithIdentifier(identifier);
    if (!connection)
        return nullptr;
    connection->updateDisplayConfiguration();
    resizeConnectionAdvancedViewContainer();
    updateConnectionList();
    selectConnectionAtIndex(static_cast<int>(m_listed.indexOf(connection)));
    // Shown active; the live connection becomes active when the window closes.
    connection->displayConfiguration()->setValue(QKTelephonyConnectionKey::isActive, true);
    return connection;
}

void PreferencesPanelController::removeConnection()
{
    const std::shared_ptr<QKTelephonyConnection> connection = selectedConnection();
    if (!connection)
        return;
    // Taken before the removal, since the connection cannot be found in the list afterwards.
    const int index = static_cast<int>(m_listed.indexOf(connection));
    connectionSelectionWillChange();
    connectionManager()->removeConnection(connection);
    resizeConnectionAdvancedViewContainer();
    updateConnectionList();
    // updateConnectionList falls back to the first row here, so the neighbour is selected
    // explicitly. Removing row 2 of three leaves two rows and min(2, 1) = 1, the new last row;
    // removing row 0 selects the connection that moved up.
    if (!m_listed.isEmpty())
        selectConnectionAtIndex(std::min(index, static_cast<int>(m_listed.size()) - 1));
    else
        selectConnectionAtIndex(-1);
}

// Clears the default mark in the display copies of the other connections, so that at most the
// selected one keeps it. The selected connection's own mark is not changed here.
void PreferencesPanelController::toggleDefaultConnection()
{
    const std::shared_ptr<QKTelephonyConnection> selected = selectedConnection();
    if (!selected)
        return;
    for (const std::shared_ptr<QKTelephonyConnection>& connection : std::as_const(m_listed)) {
        const velmor::MutableDictionary::Ptr display = connection->displayConfiguration();
        // Writes only where the mark is set, so the other dictionaries are not changed needlessly.
        if (connection != selected && display && display->boolForKey(QKTelephonyConnectionKey::isDefault))
            display->setValue(QKTelephonyConnectionKey::isDefault, false);
    }
}

// ---- The lock.

void PreferencesPanelController::updateSelectedConnectionSettingsAreUnlocked()
{
    const std::shared_ptr<QKTelephonyConnection> connection = selectedConnection();
    const std::shared_ptr<QKVelmorPlugin> plugin = connection ? connection->plugin() : nullptr;
    const bool needsAuthorization = plugin && plugin->needsAuthorization();
    // Without a connection the settings count as locked. A plug-in that needs authorization
    // requires a lock that exists and is open; a missing lock counts as closed.
    m_selectedConnectionSettingsAreUnlocked = connection && (!needsAuthorization || (m_lock && m_lock->isUnlocked()));
    // Pages without a tab at the moment are included, so they already have the right state when
    // showTab brings them back.
    for (QWidget* page : {m_infoTab.get(), m_serverTab.get(), m_phoneTab.get(), m_advancedTab.get(), m_specialTab.get()})
        page->setEnabled(m_selectedConnectionSettingsAreUnlocked);
    m_trunkNumberTitle->setEnabled(m_selectedConnectionSettingsAreUnlocked);
    m_removeConnectionButton->setEnabled(m_selectedConnectionSettingsAreUnlocked);
    m_authorizationView->setVisible(needsAuthorization);
}

// ---- Ring tones.

void PreferencesPanelController::populateRingTonePopup()
{
    m_ringTonePopup->clear();
    // Entries have to stay in the order of m_ringTones.paths, because ringTonePopupChanged uses
    // the popup's index to look up the path.
    m_ringTonePopup->addItems(m_ringTones.names);
}

void PreferencesPanelController::ringTonePopupChanged()
{
    const std::shared_ptr<QKTelephonyConnection> connection = selectedConnection();
    const int index = m_ringTonePopup->currentIndex();
    // An emptied popup has index -1, which must not change the stored path.
    if (!connection || index < 0 || index >= m_ringTones.paths.size())
        return;
    connection->displayConfiguration()->setValue(QKTelephonyConnectionKey::ringTonePath, m_ringTones.paths.at(index));
}

void PreferencesPanelController::ringToneCheckboxToggled()
{
    const std::shared_ptr<QKTelephonyConnection> connection = selectedConnection();
    if (!connection)
        return;
    const velmor::MutableDictionary::Ptr display = connection->displayConfiguration();
    // When ring tones are switched on for a connection that has no path yet, the tone the popup
    // already shows is stored; otherwise the setting would be on without a file. An existing path
    // is kept.
    if (!display->contains(QKTelephonyConnectionKey::ringTonePath) && display->boolForKey(QKTelephonyConnectionKey::usesRingTone))
        ringTonePopupChanged();
}

void PreferencesPanelController::playRingTone()
{
    const std::shared_ptr<QKTelephonyConnection> connection = selectedConnection();
    if (!connection || !m_environment.sounds)
        return;
    // Plays the path from the display copy, so a tone just picked can be heard before it reaches
    // the live connection. Without a path nothing is played.
    if (const std::optional<QString> path = connection->displayConfiguration()->stringForKey(QKTelephonyConnectionKey::ringTonePath))
        m_environment.sounds->playFile(*path);
}
