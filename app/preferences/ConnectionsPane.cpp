/*
 * Drives a pane that lists telephony connections and shows the settings of the selected one on
 * tabs. holder() loads the widgets on demand and awake() wires them to a window; until then
 * updateConnectionList() builds no rows. On a selection change connectionSelectionWillChange()
 * first commits what the controls hold for the old connection, then
 * connectionListTableViewSelectionDidChange() points the binder, observer, tabs and plug-in panel
 * at the new one. m_listed mirrors the table's rows, while m_selectedConnection is the connection
 * the controls are bound to and lags behind the table until that second step.
 */
#include "preferences/ConnectionsPane.h"

#include "preferences/connection_type_names.h"
#include "preferences/pane_interface_file.h"
#include "preferences/settings_keys.h"
#include "preferences/trace_keys.h"

#include "connections/QKConnectionManager.h"

#include "QKTelephony/QKAdvancedConfigurationPanel.h"
#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "QKTelephony/QKVelmorPlugin.h"
#include "QKTelephony/ui/QKAdvancedConfigurationPanelController.h"
#include "QKTelephony/QKTelephonyConnectionKeys.h"

#include "foundation/QKLog.h"
#include "foundation/string_extensions.h"

#include "ui/window_frame.h"

#include "core/bundle.h"
#include "core/class_registry.h"
#include "core/user_defaults.h"
#include "core/exception.h"
#include "core/frame_text.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLayout>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <utility>

using namespace velmor::settings;
using namespace velmor::trace;

using namespace Qt::StringLiterals;
using velmor::Value;

namespace {

// Plug-ins make their panel controllers by class name: the library that registers the
// standard one stays loaded with the window that embeds the panels.
[[maybe_unused]] const std::type_info& kStandardPanelController = typeid(QKAdvancedConfigurationPanelController);

// The name in the editable copy wins over the connection's own, so the list shows an edited name;
// without either the result is an empty string.
QString connectionDisplayName(const QKTelephonyConnection& connection)
{
    if (const velmor::MutableDictionary::Ptr display = connection.displayConfiguration())
        if (const std::optional<QString> name = display->stringForKey(QKTelephonyConnectionKey::name))
            return *name;
    return connection.name().value_or(QString());
}

} // namespace

ConnectionsPane::ConnectionsPane(Environment environment)
    : m_environment(std::move(environment)),
      m_ringTones(RingTones::scan())
{}

ConnectionsPane::~ConnectionsPane()
{
    // The observer's callback captures this pane, and the shared configuration it sits on can
    // outlive the pane, so it has to be taken off first.
    stopObservingSelectedConnection();
    // Once a window has taken the holder it is the window's to delete.
    if (m_holder && !m_holder->parent())
        delete m_holder.data();
}

std::shared_ptr<QKConnectionManager> ConnectionsPane::connectionManager() const
{
    return m_environment.connectionManager ? m_environment.connectionManager() : QKConnectionManager::sharedInstance();
}

QWidget* ConnectionsPane::holder()
{
    // A failed load leaves m_holder empty, so the next call tries again; callers have to expect
    // null.
    if (!m_holder && !load())
        return nullptr;
    return m_holder;
}

bool ConnectionsPane::load()
{
    std::unique_ptr<QWidget> root =
        loadPaneInterfaceFile(u"ConnectionsPane"_s, m_environment.interfaceFilePath, declaredOutlets(), u"Connections"_s);
    if (!root)
        return false;
    setOutlets(root.get());
    // The widget tree belongs to the unique_ptr until the outlets are set. From here on the
    // destructor deletes it, unless it has been given a parent.
    m_holder = root.release();
    m_connectionSpecialSettingsView->hide();
    // The button box is found by its object name; without one the panel stays as loaded. button()
    // likewise gives null for a standard button the box does not have.
    if (auto* buttons = m_addConnectionPanel->findChild<QDialogButtonBox*>(u"addConnectionButtons"_s)) {
        const auto title = [buttons](QDialogButtonBox::StandardButton which, const QString& key, const QString& english) {
            if (QPushButton* button = buttons->button(which))
                button->setText(QKFoundation::localizedString(key, english));
        };
        title(QDialogButtonBox::Ok, u"Panel button: OK"_s, u"OK"_s);
        title(QDialogButtonBox::Cancel, u"Panel button: Cancel"_s, u"Cancel"_s);
        QObject::connect(buttons, &QDialogButtonBox::accepted, m_addConnectionPanel.get(), &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, m_addConnectionPanel.get(), &QDialog::reject);
    }
    return true;
}

void ConnectionsPane::awake(QWidget* window, const char* bindingProperty)
{
    if (!m_holder) // the interface file could not be loaded (logged): an empty pane
        return;
    // With the window set, updateConnectionList() no longer returns early; tabChanged() and the
    // resizing code dereference this pointer unchecked.
    m_window = window;
    m_connectionBinder = std::make_unique<velmor::Binder>(m_connectionPreferencesView.get(), bindingProperty);
    // Ties a handler to m_context, so that Qt drops the connection when that object goes, and runs
    // it through catchAtBoundary().
    const auto action = [this](auto* sender, auto signal, std::function<void()> run) {
        QObject::connect(sender, signal, &m_context, [run = std::move(run)] { velmor::catchAtBoundary(run); });
    };

    for (const std::shared_ptr<QKTelephonyConnection>& connection : connectionManager()->connectionList().connections())
        connection->updateDisplayConfiguration();

    // Per-connection tabs: Server and Advanced come back as connections need them.
    for (int i = 0; i < m_tabview->count(); ++i)
        m_tabview->widget(i)->setProperty("tabTitle", m_tabview->tabText(i));
    // The loop above must come before the first hideTab(): removing a tab from the widget drops
    // its text, and showTab() takes the title from the stored property when it puts the page back.
    m_tabview->setCurrentWidget(m_infoTab);
    m_previouslySelectedTab = m_infoTab;
    hideTab(m_serverTab);
    // Taken before any resizing, this is the floor from which
    // resizeConnectionAdvancedViewContainer() starts its plan.
    m_heightOfDefaultConnectionAdvancedViewContainer = m_connectionAdvancedSettingsViewContainer->minimumHeight();
    QKLog::traceSelf(m_environment.traceOwner, "awakeFromNib", TraceGUILayout)
        .logUsingFormat(u"heightOfDefaultConnectionAdvancedViewContainer: %f", m_heightOfDefaultConnectionAdvancedViewContainer);
    hideTab(m_advancedTab);
    placeSpecialSettingsView();
    if (!velmor::UserDefaults::standard().boolForKey(EnableSpecialConnectionSettings))
        hideTab(m_specialTab);
    // Connected only after the tabs above were hidden, so that those removals do not reach
    // tabChanged().
    QObject::connect(m_tabview.get(), &QTabWidget::currentChanged, &m_context,
                     [this](int index) { velmor::catchAtBoundary([&] { tabChanged(index); }); });

    // The connection list and its controls.
    m_connectionsTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    QObject::connect(m_connectionsTable->selectionModel(), &QItemSelectionModel::selectionChanged, &m_context, [this] {
        // While updateConnectionList() rebuilds the rows it does the committing and the follow-up
        // itself.
        if (m_changingSelection)
            return;
        velmor::catchAtBoundary([this] {
            // The table already shows the new selection, but the binder, the panel controller and
            // m_selectedConnection still belong to the old connection. Committing after
            // tableViewSelectionDidChange() would put pending edits into the newly selected one.
            connectionSelectionWillChange();
            tableViewSelectionDidChange();
        });
    });
    action(m_addConnectionButton.get(), &QAbstractButton::clicked, [this] { addConnection(); });
    action(m_removeConnectionButton.get(), &QAbstractButton::clicked, [this] { removeConnection(); });
    action(m_defaultCheckbox.get(), &QAbstractButton::clicked, [this] { toggleDefaultConnection(); });
    action(m_ringToneCheckbox.get(), &QAbstractButton::clicked, [this] { ringToneCheckboxToggled(); });
    // activated is sent for a choice by the user and not for setCurrentIndex(), so preparing the
    // popup for a new selection does not run this handler.
    action(m_ringTonePopup.get(), &QComboBox::activated, [this] { ringTonePopupChanged(); });
    action(m_playRingToneButton.get(), &QAbstractButton::clicked, [this] { playRingTone(); });
    action(m_showSpecialSettingsCheckbox.get(), &QAbstractButton::clicked,
           [this] { toggleShowConnectionSpecialSettings(m_showSpecialSettingsCheckbox->isChecked() ? 1 : 0); });
    action(m_addSpecialRowButton.get(), &QAbstractButton::clicked, [this] { addConnectionSpecialTableRow(); });
    action(m_removeSpecialRowButton.get(), &QAbstractButton::clicked, [this] { removeConnectionSpecialTableRow(); });
    m_connectionSpecialSettingsTable->setModel(&m_specialSettings);
    // setModel() gives the table a new selection model, so this connection has to be made after
    // it.
    QObject::connect(m_connectionSpecialSettingsTable->selectionModel(), &QItemSelectionModel::selectionChanged, &m_context,
                     [this] { connectionSpecialSettingsTableViewSelectionDidChange(); });

    updateConnectionList();
    populateConnectionTypePopup();
    populateRingTonePopup();
    tableViewSelectionDidChange();

    m_lock = new ConnectionSettingsLock(m_environment.authorization, m_authorizationLockButton, m_authorizationStatusLabel, &m_context);
    QKLog::traceSelf(m_environment.traceOwner, "awakeFromNib", TraceAuthorization)
        .logUsingFormat(u"authorizationView = %@", m_lock->isUnlocked() ? u"unlocked"_s : u"locked"_s);
    QObject::connect(m_lock, &ConnectionSettingsLock::stateChanged, &m_context, [this] {
        QKLog::traceSelf(m_environment.traceOwner, "authorizationViewDidAuthorize", TraceAuthorization)
            .logUsingFormat(u"view = %@", m_lock->isUnlocked() ? u"unlocked"_s : u"locked"_s);
        velmor::catchAtBoundary([this] { updateSelectedConnectionSettingsAreUnlocked(); });
    });
    // The lock's constructor emits no stateChanged, so its first state is applied here by hand.
    updateSelectedConnectionSettingsAreUnlocked();
}

// Covers the bound controls only. commitAllEditing() takes the plug-in panel and the special rows
// and leaves these out; connectionSelectionWillChange() does all three.
void ConnectionsPane::commitEditing()
{
    if (m_connectionBinder)
        m_connectionBinder->commitEditing();
}

void ConnectionsPane::commitAllEditing()
{
    if (m_currentAdvancedPreferencesConfigurationController)
        m_currentAdvancedPreferencesConfigurationController->commitEditing();
    saveConnectionSpecialData();
}

void ConnectionsPane::forgetSelectedConnection()
{
    // The observer is removed through m_selectedConnection, so this must run before the pointer is
    // reset.
    stopObservingSelectedConnection();
    m_selectedConnection.reset();
}

// ---- The list.

void ConnectionsPane::updateConnectionList()
{
    const ConnectionList::Connections& connections = connectionManager()->connectionList().connections();
    if (QKLog::traceKeyIsEnabled(TraceTelephonyConnections)) {
        QStringList described;
        for (const std::shared_ptr<QKTelephonyConnection>& connection : connections)
            described.append(connection->description());
        const std::shared_ptr<QKConnectionManager> manager = connectionManager();
        const QString list = u"("_s + described.join(u", "_s) + u")"_s;
        QKLog::traceSelf(m_environment.traceOwner, "updateConnectionList", TraceTelephonyConnections)
            .logUsingFormat(u"connectionManager = %@, connectionList = %@, connections = %@ (%lu connections)", manager.get(),
                            &manager->connectionList(), list, static_cast<unsigned long>(connections.size()));
    }
    if (!m_window)
        return;
    resizeConnectionAdvancedViewContainer();
    const bool hasBeenOpened = m_environment.hasBeenOpenedPreviously && m_environment.hasBeenOpenedPreviously();

    // Edits still pending in the controls go into the connection they belong to first.
    if (m_selectedConnection)
        connectionSelectionWillChange();
    // Looked up through the old m_listed, so it has to be read before m_listed is replaced. Row
    // numbers may shift, but the pointer finds the connection again.
    const std::shared_ptr<QKTelephonyConnection> previous = selectedConnection();
    // clearSelection(), setRowCount() and selectRow() can each fire selectionChanged. The flag
    // keeps the handler out while the table and m_listed disagree, and the single call at the end
    // of the method stands in for it.
    m_changingSelection = true;
    m_listed = connections;
    m_connectionsTable->clearSelection();
    m_connectionsTable->setRowCount(static_cast<int>(m_listed.size()));
    for (int row = 0; row < m_listed.size(); ++row)
        fillConnectionRow(row, m_listed.at(row));
    // As a list that always keeps a selection: the first row when none was selected.
    int row = previous ? static_cast<int>(m_listed.indexOf(previous)) : -1;
    if (row < 0 && !m_listed.isEmpty())
        row = 0;
    if (!hasBeenOpened)
        QKLog::traceSelf(m_environment.traceOwner, "updateConnectionList", TraceGUILayout)
            .logUsingFormat(u"indexOfSelectedConnection=%ld", static_cast<qint64>(row));
    if (!hasBeenOpened && row >= 0 && !m_listed.at(row)->isActive()) {
        // Until the window is first shown, an active connection is preferred: the nearest
        // one before, else the nearest one after.
        const auto isActive = [this](int i, const char16_t* format) {
            const bool active = m_listed.at(i)->isActive();
            QKLog::traceSelf(m_environment.traceOwner, "updateConnectionList", TraceGUILayout)
                .logUsingFormat(format, static_cast<qint64>(i), active ? QString() : u"not "_s);
            return active;
        };
        // Example: with row 2 inactive and only rows 0 and 3 active, the first loop tries 1, then
        // 0, and stops there; the second does not run, as found is no longer negative. With no
        // active connection found stays -1 and the row is kept.
        int found = -1;
        for (int i = row - 1; i >= 0 && found < 0; --i)
            if (isActive(i, u"(2) connection #%ld is %@active"))
                found = i;
        for (int i = row + 1; i < m_listed.size() && found < 0; ++i)
            if (isActive(i, u"(2) connection #%ld is %@active"))
                found = i;
        if (found >= 0) {
            row = found;
            isActive(row, u"(1) connection #%ld is %@active");
        }
    }
    if (row >= 0)
        m_connectionsTable->selectRow(row);
    m_changingSelection = false;
    tableViewSelectionDidChange();
}

void ConnectionsPane::fillConnectionRow(int row, const std::shared_ptr<QKTelephonyConnection>& connection)
{
    const std::shared_ptr<QKVelmorPlugin> plugin = connection->plugin();
    const QStringList texts{connectionDisplayName(*connection), plugin ? plugin->pluginName() : QString()};
    // The live state, not the edited one: an inactive line is shown dimmed.
    const QColor colour = QApplication::palette().color(connection->isActive() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    for (int column = 0; column < texts.size(); ++column) {
        QTableWidgetItem* item = m_connectionsTable->item(row, column);
        // Rows added by setRowCount() have no items yet. setItem() hands the new item to the
        // table, which owns it; later refreshes reuse it.
        if (!item) {
            item = new QTableWidgetItem();
            m_connectionsTable->setItem(row, column, item);
        }
        item->setText(texts.at(column));
        item->setForeground(colour);
    }
}

std::shared_ptr<QKTelephonyConnection> ConnectionsPane::selectedConnection() const
{
    if (!m_connectionsTable || !m_connectionsTable->selectionModel())
        return nullptr;
    const QModelIndexList rows = m_connectionsTable->selectionModel()->selectedRows();
    // The table is the source here; m_selectedConnection follows only when
    // connectionListTableViewSelectionDidChange() copies the result. A row beyond the end of
    // m_listed gives null, not an invalid access.
    return rows.isEmpty() ? nullptr : m_listed.value(rows.first().row());
}

void ConnectionsPane::selectConnectionAtIndex(int index)
{
    if (index >= 0 && index < m_listed.size())
        m_connectionsTable->selectRow(index);
    else
        m_connectionsTable->clearSelection();
}

void ConnectionsPane::selectedConnectionDisplayChanged(const QString& key)
{
    // Of the configuration only the name appears in the list, so other keys are ignored; an empty
    // key is let through as if the name had changed.
    if (!key.isEmpty() && key != u"name")
        return;
    const int row = static_cast<int>(m_listed.indexOf(m_selectedConnection));
    if (row >= 0)
        fillConnectionRow(row, m_selectedConnection);
}

// ---- Selection.

void ConnectionsPane::connectionSelectionWillChange()
{
    // What the previous connection's controls hold goes into its editable copy first.
    if (m_currentAdvancedPreferencesConfigurationController)
        m_currentAdvancedPreferencesConfigurationController->commitEditing();
    if (m_connectionBinder)
        m_connectionBinder->commitEditing();
    saveConnectionSpecialData();
}

void ConnectionsPane::tableViewSelectionDidChange()
{
    velmor::catchAtBoundary([this] { connectionListTableViewSelectionDidChange(); });
    connectionSpecialSettingsTableViewSelectionDidChange();
}

void ConnectionsPane::stopObservingSelectedConnection()
{
    if (m_selectedConnection && m_selectedConnection->displayConfiguration())
        m_selectedConnection->displayConfiguration()->removeChangeObserver(m_displayObserver);
    m_displayObserver = 0;
}

void ConnectionsPane::connectionListTableViewSelectionDidChange()
{
    // Comes before the pointer moves on, or the removal would go to the new connection's
    // configuration.
    stopObservingSelectedConnection();
    m_selectedConnection = selectedConnection();
    // This local shared pointer keeps the connection alive to the end of the method, even if
    // something called below resets m_selectedConnection.
    const std::shared_ptr<QKTelephonyConnection> connection = m_selectedConnection;
    // The branch for a selected connection uses display without a check, so an absent editable
    // copy is requested here.
    if (connection && !connection->displayConfiguration())
        connection->updateDisplayConfiguration();
    const velmor::MutableDictionary::Ptr display = connection ? connection->displayConfiguration() : nullptr;
    if (m_connectionBinder)
        m_connectionBinder->setDictionary(display);
    // Lets the list row follow changes of the name in the editable copy. The returned value is
    // what stopObservingSelectedConnection() needs to end the observation.
    if (display)
        m_displayObserver = display->addChangeObserver([this](const QString& key) { selectedConnectionDisplayChanged(key); });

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
        if (tone >= 0 && tone < m_ringTonePopup->count()) {
            m_ringTonePopup->setCurrentIndex(static_cast<int>(tone));
        } else if (!m_ringTones.paths.isEmpty()) {
            m_ringTonePopup->setCurrentIndex(0);
            if (display->boolForKey(QKTelephonyConnectionKey::usesRingTone))
                display->setValue(QKTelephonyConnectionKey::ringTonePath, m_ringTones.paths.first());
        }

        // Any one of the four is enough to bring the Server tab up; it goes in just before the
        // phone tab.
        if (connection->usesServer() || connection->usesPort() || connection->usesUsername() || connection->usesPassword())
            showTab(m_serverTab, m_phoneTab);
        else
            hideTab(m_serverTab);

        updateTrunkTexts(*connection);

        QWidget* view = nullptr;
        // Two things are needed: a connection that has a panel and a plug-in to make it. Otherwise
        // the controller becomes null, so that later commits do not reach the former connection's
        // panel.
        if (connection->hasAdvancedPanel() && plugin) {
            showTab(m_advancedTab, m_specialTab);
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
    updateSelectedConnectionSettingsAreUnlocked();
    loadConnectionSpecialData();
}

// ---- Tabs.

void ConnectionsPane::showTab(QWidget* page, QWidget* neighbour)
{
    if (m_tabview->indexOf(page) >= 0)
        return;
    const QString title = page->property("tabTitle").toString();
    // A hidden neighbour has index -1, and the page then goes to the end. With the neighbour at
    // index 1 the page is inserted at 1 and the neighbour moves to 2.
    const int at = neighbour ? m_tabview->indexOf(neighbour) : -1;
    if (at >= 0)
        m_tabview->insertTab(at, page, title);
    else
        m_tabview->addTab(page, title);
}

void ConnectionsPane::hideTab(QWidget* page)
{
    const int at = m_tabview->indexOf(page);
    // removeTab() takes the page off without deleting it, so showTab() can bring the same widget
    // back. If the page was the current one, Qt selects another tab, and once awake() has
    // connected currentChanged this leads to tabChanged().
    if (at >= 0)
        m_tabview->removeTab(at);
}

QStringList ConnectionsPane::shownConnectionTabs() const
{
    QStringList identifiers;
    for (int i = 0; i < m_tabview->count(); ++i)
        identifiers.append(m_tabview->widget(i)->objectName());
    return identifiers;
}

void ConnectionsPane::selectConnectionTab(const QString& identifier)
{
    // Matches object names, the identifiers shownConnectionTabs() returns, among the tabs now
    // shown; a hidden or unknown one leaves the current tab alone.
    for (int i = 0; i < m_tabview->count(); ++i)
        if (m_tabview->widget(i)->objectName() == identifier)
            m_tabview->setCurrentIndex(i);
}

void ConnectionsPane::tabChanged(int index)
{
    QWidget* page = m_tabview->widget(index);
    // Pages are compared, not indexes: putting in or taking out a tab can change the index while
    // the same page stays in front.
    if (page == m_previouslySelectedTab)
        return;
    // currentChanged arrives after the switch, so the frame is measured once and serves both trace
    // lines.
    const QRect frame = velmor::windowFrameRect(*m_window);
    const QString described = velmor::describeFrame(frame);
    QKLog::traceSelf(m_environment.traceOwner, "tabView:willSelectTabViewItem:", TraceGUILayout)
        .logUsingFormat(u"preferences window frame: %@", described);
    // Leaving and entering the special tab both save. On entering, this has to precede the load
    // below, because the model's load() drops edits that were not saved.
    if (m_previouslySelectedTab == m_specialTab.get() || page == m_specialTab.get())
        saveConnectionSpecialData();
    m_infoTabViewIsSelected = page == m_infoTab.get();
    if (page == m_specialTab.get())
        loadConnectionSpecialData();
    m_previouslySelectedTab = page;
    QKLog::traceSelf(m_environment.traceOwner, "tabView:didSelectTabViewItem:", TraceGUILayout)
        .logUsingFormat(u"preferences window frame: %@", described);
}

void ConnectionsPane::updateTrunkTexts(const QKTelephonyConnection& connection)
{
    const std::shared_ptr<QKVelmorPlugin> plugin = connection.plugin();
    const std::shared_ptr<velmor::Bundle> bundle = plugin ? plugin->pluginBundle() : nullptr;
    // With no plug-in bundle the key itself becomes the text, so the keys double as English
    // wording.
    const auto text = [&](const QString& key) { return bundle ? bundle->localizedStringForKey(key, key) : key; };
    m_trunkNumberTitle->setText(text(u"Trunk Number: (plugin specific)"_s));

    const QString withoutExtension = u"Number of your trunk line (without ext)"_s;
    const QString withoutAnyExtension = u"Number of your trunk line (without ext if any)"_s;
    // The registered class name has to match exactly: a subclass registered under another name
    // keeps the default wording, and so does an unregistered class, whose name comes out empty.
    const QString className = velmor::ClassRegistry::shared().nameOf(typeid(connection)).value_or(QString());
    QString key = withoutExtension;
    if (className == u"QKIPPhoneConnection") {
        // An absent callback and an empty answer both count as false, so a QKIPPhoneConnection
        // then gets the wording "without ext if any"; only a true answer selects the other one.
        const std::optional<bool> yuvo = m_environment.isYuvoApp ? m_environment.isYuvoApp() : std::nullopt;
        key = yuvo.value_or(false) ? withoutExtension : withoutAnyExtension;
    } else if (className == u"QKCorvaneConnection") {
        key = withoutAnyExtension;
    }
    m_trunkNumberDescription->setText(text(key));
}

void ConnectionsPane::resizeConnectionAdvancedViewContainer()
{
    if (!m_environment.isShown || !m_environment.isShown())
        return;
    double planned = m_heightOfDefaultConnectionAdvancedViewContainer;
    for (const std::shared_ptr<QKTelephonyConnection>& connection : connectionManager()->connectionList().connections()) {
        const std::shared_ptr<QKVelmorPlugin> plugin = connection->plugin();
        if (!plugin || !connection->hasAdvancedPanel())
            continue;
        plugin->advancedViewForConnection(*connection);
        if (const std::shared_ptr<QKAdvancedConfigurationPanel> panel = plugin->advancedViewController())
            planned = std::max(planned, panel->initialHeightOfAdvancedViewContainer());
    }
    // Example: a default height of 200 and panels asking for 180 and 260.5 plan 260.5, cut to 260;
    // with a current height of 200 the difference is 60. A repeated call gives 0 and stops. Once
    // no panel asks for more than 200 the difference is -60 and the window shrinks back.
    const int difference = static_cast<int>(planned) - m_connectionAdvancedSettingsViewContainer->minimumHeight();
    QKLog::traceSelf(m_environment.traceOwner, "resizeConnectionAdvancedViewContainer", TraceGUILayout)
        .logUsingFormat(u"plannedHeightOfAdvancedViewContainer: %f - currentHeightOfAVC: %f = heightDifference: %f", planned,
                        static_cast<double>(m_connectionAdvancedSettingsViewContainer->minimumHeight()), static_cast<double>(difference));
    if (difference == 0)
        return;
    // The window grows or shrinks at the bottom; its top edge stays.
    m_connectionAdvancedSettingsViewContainer->setMinimumHeight(static_cast<int>(planned));
    QWidget* pane = m_connectionPreferencesView;
    pane->resize(pane->width(), pane->height() + difference);
    QRect frame = velmor::windowFrameRect(*m_window);
    frame.setHeight(frame.height() + difference);
    velmor::setWindowFrameRect(*m_window, frame);
}
