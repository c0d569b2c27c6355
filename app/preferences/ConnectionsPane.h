#pragma once

// The Connections pane of the preferences window: the list of connections (adding,
// removing, the default one), the selected connection's tabs (Info, Server, Phone, the
// plug-in's Advanced view, the Special tab of its other settings), its ring tone and the
// lock of the settings that need the system's authorization.
//
// The tabs edit the selected connection's editable copy of its settings
// (displayConfiguration) through the binder of the `connection` group; nothing reaches a
// running connection before the window applies it. Adding and removing a connection take
// effect at once.
//
// The pane's interface file, ConnectionsPane.ui, holds the pane, the Special tab's view and
// the panel that asks for a new connection's type. Ownership: the pane owns that holder
// until a window takes it (holder() hands it out). Main thread only.

#include "preferences/ConnectionSettingsLock.h"
#include "preferences/ConnectionSpecialSettingsModel.h"
#include "preferences/export.h"
#include "preferences/RingTones.h"

#include "system/authorization.h"
#include "ui/binder.h"
#include "ui/outlets.h"
#include "ui/sounds.h"

#include "core/alerts.h"
#include "core/object.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QKConnectionManager;
class QKTelephonyConnection;

class VELMOR_PREFERENCES_EXPORT ConnectionsPane : public velmor::OutletOwner {
public:
    struct Environment { // what the pane reaches outside itself
        std::function<std::shared_ptr<QKConnectionManager>()> connectionManager;
        std::shared_ptr<velmor::Alerts> alerts;               // the add-connection errors; none when null
        std::shared_ptr<velmor::Sounds> sounds;               // ring tone previews; silent when null
        std::shared_ptr<velmor::Authorization> authorization; // the lock stays closed when null
        // Whether this is the edition whose trunk line has no extension; std::nullopt
        // when the application cannot tell.
        std::function<std::optional<bool>()> isYuvoApp;
        std::function<bool()> isShown;                 // the window shows this pane
        std::function<bool()> hasBeenOpenedPreviously; // the window has been shown before
        const velmor::Object* traceOwner = nullptr;    // the window's controller, which the traces name
        QString interfaceFilePath;                     // empty: ConnectionsPane.ui of the main bundle's resources
    };
    explicit ConnectionsPane(Environment environment);
    ~ConnectionsPane();
    ConnectionsPane(const ConnectionsPane&) = delete;
    ConnectionsPane& operator=(const ConnectionsPane&) = delete;

    // The holder of the pane's views, loaded on first use; null when the interface file
    // cannot be loaded (logged).
    QWidget* holder();
    // The pane itself (connectionPreferencesView); null until the holder is loaded.
    QWidget* view() const { return m_connectionPreferencesView; }
    // Wires the controls once the pane lies in `window` and its controls are marked for the
    // binder of the `connection` group (`bindingProperty`).
    void awake(QWidget* window, const char* bindingProperty);

    // A text field's pending edit, the plug-in's advanced view and the Special tab's rows
    // reach the selected connection's editable copy.
    void commitEditing();
    void commitAllEditing();
    // Stops hearing the selected connection's editable copy; the copy may outlive this window.
    void stopObservingSelectedConnection();
    // Forgets the selected connection (its editable copy is about to be replaced).
    void forgetSelectedConnection();

    // ---- The list.
    // Refills the list from the connection manager; keeps the selected connection selected.
    void updateConnectionList();
    std::shared_ptr<QKTelephonyConnection> selectedConnection() const;
    void selectConnectionAtIndex(int index);
    // The add button: adds a connection of the only type at once, asks for the type when
    // there are several, alerts when there is none.
    void addConnection();
    // Adds, refreshes and selects a connection of the plug-in; it is shown active.
    std::shared_ptr<QKTelephonyConnection> addConnectionWithIdentifier(const QString& identifier);
    void removeConnection();
    // After the default checkbox: no other connection stays marked default.
    void toggleDefaultConnection();
    bool selectedConnectionSettingsAreUnlocked() const { return m_selectedConnectionSettingsAreUnlocked; }
    void updateSelectedConnectionSettingsAreUnlocked();
    bool infoTabViewIsSelected() const { return m_infoTabViewIsSelected; }
    // The identifiers ("Info", "Server", ...) of the per-connection tabs shown, in order.
    QStringList shownConnectionTabs() const;
    void selectConnectionTab(const QString& identifier);
    const RingTones& ringTones() const { return m_ringTones; }
    void ringTonePopupChanged();
    void ringToneCheckboxToggled();
    void playRingTone();
    ConnectionSettingsLock* lock() const { return m_lock; }

    // ---- Special tab.
    ConnectionSpecialSettingsModel& specialSettings() { return m_specialSettings; }
    void loadConnectionSpecialData();
    bool saveConnectionSpecialData();
    void addConnectionSpecialTableRow();
    void removeConnectionSpecialTableRow();
    // As the show-special-settings checkbox does (0 hides the tab, 1 shows it).
    void toggleShowConnectionSpecialSettings(int state);

private:
    bool load();
    std::shared_ptr<QKConnectionManager> connectionManager() const;
    void connectionSelectionWillChange();
    void connectionListTableViewSelectionDidChange();
    void tableViewSelectionDidChange();
    void connectionSpecialSettingsTableViewSelectionDidChange();
    void endSpecialSettingsEditing();
    void placeSpecialSettingsView();
    void resizeConnectionAdvancedViewContainer();
    // Puts the tab back in front of `neighbour`, at the end when that is not shown.
    void showTab(QWidget* page, QWidget* neighbour);
    void hideTab(QWidget* page);
    void fillConnectionRow(int row, const std::shared_ptr<QKTelephonyConnection>& connection);
    void updateTrunkTexts(const QKTelephonyConnection& connection);
    void populateConnectionTypePopup();
    void populateRingTonePopup();
    void selectedConnectionDisplayChanged(const QString& key);
    void tabChanged(int index);

    Environment m_environment;
    QPointer<QWidget> m_window;
    RingTones m_ringTones;
    QWidget* m_currentAdvancedView = nullptr;
    velmor::Binder* m_currentAdvancedPreferencesConfigurationController = nullptr;
    bool m_selectedConnectionSettingsAreUnlocked = false;
    bool m_infoTabViewIsSelected = true;
    double m_heightOfDefaultConnectionAdvancedViewContainer = 0;
    QList<std::shared_ptr<QKTelephonyConnection>> m_listed;      // the connections by row
    std::shared_ptr<QKTelephonyConnection> m_selectedConnection; // the one the tabs show
    int m_displayObserver = 0;
    QWidget* m_previouslySelectedTab = nullptr;
    ConnectionSpecialSettingsModel m_specialSettings;
    std::unique_ptr<velmor::Binder> m_connectionBinder;
    ConnectionSettingsLock* m_lock = nullptr;
    bool m_changingSelection = false;
    QObject m_context; // the controls' connections end with the pane

    QPointer<QWidget> m_holder;
    velmor::WindowOutlet<QWidget> m_connectionPreferencesView{this, QStringLiteral("connectionPreferencesView")};
    velmor::WindowOutlet<QTableWidget> m_connectionsTable{this, QStringLiteral("connectionsTable")};
    velmor::WindowOutlet<QAbstractButton> m_addConnectionButton{this, QStringLiteral("addConnectionButton")};
    velmor::WindowOutlet<QAbstractButton> m_removeConnectionButton{this, QStringLiteral("removeConnectionButton")};
    velmor::WindowOutlet<QCheckBox> m_showSpecialSettingsCheckbox{this, QStringLiteral("showSpecialSettingsCheckbox")};
    velmor::WindowOutlet<QTabWidget> m_tabview{this, QStringLiteral("tabview")};
    velmor::WindowOutlet<QWidget> m_infoTab{this, QStringLiteral("Info")};
    velmor::WindowOutlet<QWidget> m_serverTab{this, QStringLiteral("Server")};
    velmor::WindowOutlet<QWidget> m_phoneTab{this, QStringLiteral("Phone")};
    velmor::WindowOutlet<QWidget> m_advancedTab{this, QStringLiteral("Advanced")};
    velmor::WindowOutlet<QWidget> m_specialTab{this, QStringLiteral("Special")};
    velmor::WindowOutlet<QLabel> m_connectionTypeLabel{this, QStringLiteral("connectionTypeLabel")};
    velmor::WindowOutlet<QCheckBox> m_defaultCheckbox{this, QStringLiteral("defaultCheckbox")};
    velmor::WindowOutlet<QWidget> m_authorizationView{this, QStringLiteral("authorizationView")};
    velmor::WindowOutlet<QAbstractButton> m_authorizationLockButton{this, QStringLiteral("authorizationLockButton")};
    velmor::WindowOutlet<QLabel> m_authorizationStatusLabel{this, QStringLiteral("authorizationStatusLabel")};
    velmor::WindowOutlet<QCheckBox> m_ringToneCheckbox{this, QStringLiteral("ringToneCheckbox")};
    velmor::WindowOutlet<QComboBox> m_ringTonePopup{this, QStringLiteral("ringTonePopup")};
    velmor::WindowOutlet<QAbstractButton> m_playRingToneButton{this, QStringLiteral("playRingToneButton")};
    velmor::WindowOutlet<QLabel> m_trunkNumberTitle{this, QStringLiteral("trunkNumberTitle")};
    velmor::WindowOutlet<QLabel> m_trunkNumberDescription{this, QStringLiteral("trunkNumberDescription")};
    velmor::WindowOutlet<QWidget> m_connectionAdvancedSettingsViewContainer{this,
                                                                            QStringLiteral("connectionAdvancedSettingsViewContainer")};
    velmor::WindowOutlet<QWidget> m_connectionSpecialSettingsViewContainer{this, QStringLiteral("connectionSpecialSettingsViewContainer")};
    velmor::WindowOutlet<QWidget> m_connectionSpecialSettingsView{this, QStringLiteral("connectionSpecialSettingsView")};
    velmor::WindowOutlet<QTableView> m_connectionSpecialSettingsTable{this, QStringLiteral("connectionSpecialSettingsTable")};
    velmor::WindowOutlet<QAbstractButton> m_addSpecialRowButton{this, QStringLiteral("addSpecialRowButton")};
    velmor::WindowOutlet<QAbstractButton> m_removeSpecialRowButton{this, QStringLiteral("removeSpecialRowButton")};
    velmor::WindowOutlet<QDialog> m_addConnectionPanel{this, QStringLiteral("addConnectionPanel")};
    velmor::WindowOutlet<QComboBox> m_connectionTypePopup{this, QStringLiteral("connectionTypePopup")};
};
