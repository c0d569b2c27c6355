#pragma once

// The preferences window: one window with a toolbar of four panes (Connections, Contacts,
// Call Handling, Software Update), the window resized around the pane shown.
//
// The window is the interface file "Preferences" of the main bundle's resources; each pane
// is a class of its own with its own interface file beside it (ConnectionsPane,
// ContactSourcesPane, CallHandlingPane, SoftwareUpdatePane), and the pane operations below
// hand over to them. The settings the controls edit are declared in
// "PreferencesBindings.plist" beside the window's file: the
// `defaults` group is written to the user defaults as it is edited, the `connection` group
// edits the selected connection's editable copy of its settings (displayConfiguration).
//
// Nothing edited in the Connections pane reaches a running connection before the window
// closes. Closing applies, in this order: the Special tab's rows, the connections' edited
// settings (the connection manager's adaptToChangedConfigurations()), the LDAP password
// (to the secret store, never the settings file; a field the user emptied deletes the
// stored one, an empty field left alone keeps it), the favourites group (only when the user
// chose one), the call handling settings; then the application validates its
// settings, "PreferencesWindowClosed" (object: this controller) and "Default Connection
// Changed Notification" are posted. A window closed while the application quits applies
// nothing and posts nothing. Adding and removing a connection take effect at once.
//
// One controller lives for the whole run; closing only hides the window. Main thread only.

#include "preferences/ConnectionSettingsLock.h"
#include "preferences/ConnectionSpecialSettingsModel.h"
#include "preferences/CallHandlingPane.h"
#include "preferences/ConnectionsPane.h"
#include "preferences/ContactSourcesPane.h"
#include "preferences/SoftwareUpdatePane.h"
#include "preferences/export.h"
#include "preferences/preferences_notifications.h"
#include "preferences/SettingsBindings.h"

#include "system/authorization.h"
#include "system/url_scheme_handlers.h"
#include "ui/binder.h"
#include "ui/sounds.h"
#include "ui/window_controller.h"

#include "core/alerts.h"
#include "core/object.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

class PreferencesManager;
class QKConnectionManager;
class QKTelephonyConnection;
class QKTextField;

class VELMOR_PREFERENCES_EXPORT PreferencesPanelController final : public velmor::WindowController {
public:
    // What the window reaches outside itself. Empty members fall back as noted.
    struct Environment {
        std::shared_ptr<QKConnectionManager> connectionManager; // the shared one when null
        std::shared_ptr<PreferencesManager> preferences;        // the shared settings store when null
        std::shared_ptr<velmor::Alerts> alerts;                 // the add-connection errors; none when null
        std::shared_ptr<velmor::Sounds> sounds;                 // ring tone previews; silent when null
        std::shared_ptr<velmor::Authorization> authorization;   // the lock stays closed when null
        // The application delegate's side.
        std::function<bool()> applicationIsShuttingDown;
        std::function<void()> validateSettingsAndConnections;
        // The call-script files now; std::nullopt when the application cannot tell.
        std::function<std::optional<QStringList>()> availableScriptFiles;
        // Whether this is the edition whose trunk line has no extension; std::nullopt
        // when the application cannot tell.
        std::function<std::optional<bool>()> isYuvoApp;
        // The Contacts groups offered as favourites; the desktop contacts' groups when empty.
        std::function<QStringList()> addressBookGroupNames;
        // The Call Handling pane's.
        std::shared_ptr<velmor::URLSchemeHandlers> urlSchemeHandlers;
        QString ownDesktopFileID;
        QStringList formerDesktopFileIDs;
        std::function<void()> showTestCallerCard;
    };

    // The panes, by toolbar tag.
    enum class Pane { Connections = 0, Contacts = 1, CallHandling = 2, SoftwareUpdate = 3 };

    PreferencesPanelController();
    ~PreferencesPanelController() override;

    // Loads the window at once; false when it cannot be loaded (logged).
    bool initWithScriptFiles(const QStringList& scriptFiles, Environment environment);
    // Also the Call Handling pane's list.
    void setScriptFiles(const QStringList& scriptFiles);
    const QStringList& scriptFiles() const { return m_scriptFiles; }

    // Fresh editable copies of every connection's settings, the panes refreshed, the
    // window shown.
    void showWindow();
    // Refreshes every pane from the settings.
    void updateUserInterface();
    // The application became active: trace keys are read again; a visible window refreshes
    // what other programs may change (connections, URL handlers, bound settings) and keeps
    // the choices it writes on closing as the user left them.
    void applicationWillBecomeActive();

    // ---- Panes and toolbar.
    QToolBar* toolbar() const { return m_toolbar; }
    QAction* toolbarItem(Pane pane) const;
    Pane selectedPane() const { return m_selectedPane; }
    // As the toolbar item of the pane does.
    void toolbarIconClicked(Pane pane);
    bool connectionsTabViewIsSelected() const { return m_selectedPane == Pane::Connections; }
    bool callHandlingTabViewIsSelected() const { return m_selectedPane == Pane::CallHandling; }
    QWidget* paneView(Pane pane) const;
    ::CallHandlingPane* callHandlingPane() const { return m_callHandlingPane.get(); }
    // The disclosure of the Software Update pane.
    void toggleSoftwareUpdateMoreInfo();
    bool isShowingMoreSoftwareUpdateInfo() const { return m_softwareUpdatePane.isShowingMoreSoftwareUpdateInfo(); }

    // ---- Connections pane.
    void updateConnectionList();
    std::shared_ptr<QKTelephonyConnection> selectedConnection() const { return m_connectionsPane->selectedConnection(); }
    void selectConnectionAtIndex(int index) { m_connectionsPane->selectConnectionAtIndex(index); }
    void addConnection() { m_connectionsPane->addConnection(); }
    std::shared_ptr<QKTelephonyConnection> addConnectionWithIdentifier(const QString& identifier)
    {
        return m_connectionsPane->addConnectionWithIdentifier(identifier);
    }
    void removeConnection() { m_connectionsPane->removeConnection(); }
    bool selectedConnectionSettingsAreUnlocked() const { return m_connectionsPane->selectedConnectionSettingsAreUnlocked(); }
    bool infoTabViewIsSelected() const { return m_connectionsPane->infoTabViewIsSelected(); }
    QStringList shownConnectionTabs() const { return m_connectionsPane->shownConnectionTabs(); }
    void selectConnectionTab(const QString& identifier) { m_connectionsPane->selectConnectionTab(identifier); }
    ConnectionSettingsLock* lock() const { return m_connectionsPane->lock(); }

    // ---- Special tab.
    ConnectionSpecialSettingsModel& specialSettings() { return m_connectionsPane->specialSettings(); }

    // ---- Window hooks.
    void windowWillClose() override;

protected:
    void awakeFromNib() override;

private:
    class WindowEvents;

    // Creation and panes.
    void setupToolbar();
    // The window took a new size (the user's or the program's); `previousSize` is the one it had.
    void windowDidResize(QSize previousSize);
    void changeToView(Pane pane);
    // A text field still being edited, and the binders' pending edits, reach their settings.
    void commitFieldBeingEdited();
    void rereadScriptFiles();
    // The panes with interface files of their own, in the hidden holder.
    void attachPaneViews();
    void applyOnClose();
    std::shared_ptr<QKConnectionManager> connectionManager() const;
    std::shared_ptr<PreferencesManager> preferences() const;

    QStringList m_scriptFiles;
    Environment m_environment;
    std::optional<SettingsBindings> m_bindings;
    bool m_hasBeenOpenedPreviously = false;
    Pane m_selectedPane = Pane::Connections;
    QToolBar* m_toolbar = nullptr;
    QList<QAction*> m_toolbarItems;
    QList<QWidget*> m_views;
    std::unique_ptr<ConnectionsPane> m_connectionsPane;
    std::unique_ptr<::CallHandlingPane> m_callHandlingPane;
    std::unique_ptr<ContactSourcesPane> m_contactSourcesPane;
    SoftwareUpdatePane m_softwareUpdatePane;
    std::unique_ptr<WindowEvents> m_windowEvents;

    std::unique_ptr<DefaultsDictionary> m_defaults;
    std::unique_ptr<velmor::Binder> m_defaultsBinder;
    QObject m_observerContext; // application-state connections end with the controller

    // Outlets.
    velmor::WindowOutlet<QMainWindow> m_preferencesWindow{this, QStringLiteral("Preferences")};
    velmor::WindowOutlet<QWidget> m_paneHolder{this, QStringLiteral("paneHolder")};
};
