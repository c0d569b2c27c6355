#pragma once

// The application delegate: one object for the whole run. It brings the application up in
// four stages (init, awakeFromNib once the main interface file is loaded,
// applicationWillFinishLaunching, applicationDidFinishLaunching), follows the system's
// sleep and wake, runs the quit steps, and serves the connections as their delegate.
//
// It puts the program together. Each topic is an object it owns: the call events
// (calls/CallEvents), the call-script handlers (scripting/CallScripts), the Dock menu
// (TrayIcon), the status and the application icon (StatusPresenter). The forwards to them
// kept here are what the other parts and the tests reach.
//
// The neighbouring subsystems (contact search, dial window, caller cards, Local Users,
// preferences window) are reached through ShellServices; the platform through the
// ShellPlatform given to init().
//
// Main thread only.

#include "connections/ConnectionStatusDelegate.h"

#include "QKTelephony/QKTelephonyApplicationDelegate.h"
#include "QKTelephony/QKTelephonyConnectionDelegate.h" // with the notifications of the events

#include "system/scripting_bus.h"
#include "core/object.h"
#include "core/scheduler.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CallEvents;
class CallScripts;
class Contact;
class LoggingController;
class MainMenu;
class PreferencesWindowService;
class QAction;
class QKConnectionManager;
class QKTelephonyConnection;
class QMenu;
class QMessageBox;
class QUrl;
class QWidget;
class StatusPresenter;
class TrayIcon;
class UpdateManager;
class UpdaterDelegate;
struct ShellPlatform;
struct ShellServices;

namespace velmor {
struct Alert;
}

// The bundle identifier of Halvesto, which must not run beside this program.
inline const QString kHalvestoBundleIdentifier = QStringLiteral("org.halvesto.Halvesto");

inline const QString kWillSleepNotification = QStringLiteral("kWillSleepNotification");
inline const QString kWokeUpNotification = QStringLiteral("kWokeUpNotification");

class AppController : public velmor::Object,
                      public QKTelephonyApplicationDelegate,
                      public QKTelephonyConnectionDelegate,
                      public ConnectionStatusDelegate,
                      public velmor::ScriptingCommands,
                      public std::enable_shared_from_this<AppController> {
public:
    using Platform = ShellPlatform;

    // How long a number handed over at start-up waits for the default line.
    static constexpr double kStartupCallPatienceSeconds = 30.0;

    AppController();
    ~AppController() override;

    // ---- Start-up, in this order.
    // False when the start ends here (a second instance the user quits, Halvesto running):
    // nothing has been written then, and the application object has been asked to
    // terminate.
    bool init(ShellServices services, Platform platform);
    // The same, with the neighbours made by `makeServices` once the start-up checks have
    // let this copy run.
    virtual bool init(const std::function<ShellServices()>& makeServices, Platform platform);
    // Takes the outlets of the loaded main interface file (kept for the run), then
    // completes start-up.
    void setMainMenu(std::unique_ptr<MainMenu> mainMenu);
    virtual void awakeFromNib();
    virtual void applicationWillFinishLaunching();
    virtual void applicationDidFinishLaunching();
    void installUncaughtExceptionHandler();

    // ---- Services for the other parts.
    void updateDescriptionOfConnectionWithID(const std::optional<QString>& connectionID, const velmor::Dictionary& changes) override;
    void updateDialWindowTitle();
    std::shared_ptr<UpdateManager> updateManager() const;
    const std::optional<QString>& lastCallersNumber() const;
    std::int64_t currentCallID() const;
    // The colleague with a line of exactly this number; null when there is none or the
    // look-up is switched off.
    std::shared_ptr<Contact> bonjourContactWithExtension(const std::optional<QString>& number);
    bool applicationIsShuttingDown() const { return m_isShuttingDown; }
    // The call-script files offered to the preferences window.
    QStringList availableScriptFiles() const;

    // ---- Menus. The menus' items are wired to these operations when the main interface
    // file is taken (setMainMenu).
    // Rebuilds the Connections menu: an item per connection with a name, in list order;
    // the first nine active ones get Ctrl+1 to Ctrl+9.
    void updateConnectionsMenu();
    // Refreshes an item before its menu shows and before its key runs it: a Connections
    // item is marked when its connection is the default one, titled "<name>
    // (Connecting...)" while it connects, and enabled only while it is connected. Every
    // other item is enabled. Whether the item is enabled.
    bool validateMenuItem(QAction* item);
    // validateMenuItem() for every Connections item, so that the keys of the lines that
    // are connected now work (a disabled item's key does nothing).
    void revalidateConnectionsMenu();
    // Makes the chosen item's connection the default one and stores the connections.
    void defaultConnectionMenuAction(QAction* sender);
    // The tray (Dock) menu, filled anew: the status item while the icon is grey, then the
    // members of the contacts group FavoritesCategory. Null when
    // DisplayFavoriteCategoryInDock is off.
    QMenu* applicationDockMenu();

    // ---- Menu actions.
    // The Extras folder of the program's bundle, in the desktop's file browser.
    void openExtrasFolder();
    void openLogFolder();
    // Loads the acknowledgements (the resource "Acknowledgements.html") on first use, then
    // brings their panel to the front; a resource that cannot be read is logged and
    // nothing is shown (the next call tries again).
    void showAcknowledgementsPanel();
    // The web pages named by the localized strings QKHelpURL, QKDataProtectionInfoURL and
    // QKReleaseNotesURL (a built-in address when the last is missing); only http and
    // https addresses are opened.
    void openHelpURL();
    void openDataProtectionInfoURL();
    void openReleaseNotesURL();
    void showCallPointsWindow();
    // A feedback mail for the user's mail program (a mailto: URL) to the bundle's
    // QKFeedbackAddress, else the built-in address.
    void sendFeedback();
    void showPreferencePanel();
    void showBonjourWindow();
    // Orders the Local Users window out.
    void hideBonjourWindow();
    // Does nothing by design: the "Show Own Line" item only shows the BonjourShowSelf setting (checked at launch); the defaults change it.
    void toggleShowOwnUser() {}
    // "About <name>": the program's name, version and copyright in a panel of its own.
    void orderFrontStandardAboutPanel();
    // "Hide <name>": every window of the program leaves the screen (closing none).
    void hideApplication();
    void reresolve();
    // The Debug menu's "Simulate Inbound Call…": the CTI simulation window of the main
    // interface file, whose calls ring on the default connection of this program's
    // connection manager.
    void showCtiSimulationWindow();

    // ---- The Debug menu's crash tests: provoke the fault of that index so that the fault
    // handlers can be seen at work (10 divides by zero and goes on; 11, 12, 20 and 21 run
    // 10, 30, 31 and 32 on a new thread; 30 an unknown operation, 31 a range error and 32 an
    // internal inconsistency raise the platform's exceptions; 40 fails an assertion and
    // aborts; 41 ends the process by SIGSEGV; any other index does nothing).
    void attemptToCrash(int index);

    // ---- Sleep, wake and quit.
    void systemWillSleep();
    void systemWokeUp();
    std::optional<bool> isSleeping() override { return m_isSleeping; }
    // The quit steps; they run once, whoever asks, and only in a copy that got past its
    // start-up checks (one that ends at them writes nothing).
    void applicationWillTerminate();

    // ---- Status.
    void validateSettingsAndConnections();
    void setSettingsAreValidated(bool validated, const QString& description);
    void setActiveConnectionsAreConnected(bool connected, const QString& description) override;
    bool isInitializedAndActive() const;
    void openStatusPanel();
    // The Logging window, made on first use and kept for the run, brought to the front.
    void openLoggingPanel();
    LoggingController* loggingController() const { return m_loggingController.get(); }
    // The name of the application icon's image now: "<display name>" or "<display name> grey".
    const QString& applicationIconName() const;

    // ---- Call events (the connections' delegate). Each event is decided by itself, from
    // its devices, its connection and the settings; the card of a search result for an
    // earlier call never replaces the card of a later call on the same line.
    void connectionReceivedError(const velmor::Notification& notification) override;
    void connectionLoginFailed(const velmor::Notification& notification) override;
    // A line logged in: a number held for it can go now.
    void connectionDidLogin(const velmor::Notification&) override { dialHeldNumberSoon(); }
    void handleStartOfCallOnConnection(const std::shared_ptr<QKTelephonyConnection>& connection,
                                       const std::optional<QString>& alertingOrQueuedDevice, const std::optional<QString>& callingDevice,
                                       const std::optional<QString>& calledDevice, bool isQueued);
    void connectionReceivedConnectionClearedEvent(const velmor::Notification& notification) override;
    void connectionReceivedDeliveredEvent(const velmor::Notification& notification) override;
    void connectionReceivedDivertedEvent(const velmor::Notification& notification) override;
    void connectionReceivedEstablishedEvent(const velmor::Notification& notification) override;
    void connectionReceivedInitiatedEvent(const velmor::Notification& notification) override;
    void connectionReceivedOriginatedEvent(const velmor::Notification& notification) override;
    void connectionReceivedQueuedEvent(const velmor::Notification& notification) override;
    void connectionReceivedTransferredEvent(const velmor::Notification& notification) override;
    const std::shared_ptr<Contact>& lastCallingContact() const;
    const std::shared_ptr<Contact>& lastCalledContact() const;

    // ---- Calls placed and ended from outside. Every number goes to the dial window.
    // A URL handed over by the desktop or a second start; nothing for another scheme.
    void handleGetURLEvent(const std::optional<QString>& url);
    // Dials a text another program offers (the selection); false with `error` set when
    // there is no text.
    bool callNumberService(const std::optional<QString>& text, QString* error);
    // Ends the call on the default connection (the hang-up key and HangUp).
    void clearConnection();
    void handleMakeCallCommand(const QString& destination);
    void handleHangUpCommand();
    QString handleGetLastCallersNumberCommand() const;
    QString handleGetVersionCommand() const;
    // The session bus's commands.
    void makeCall(const QString& destination) override { handleMakeCallCommand(destination); }
    void hangUp() override { handleHangUpCommand(); }
    QString getLastCallersNumber() override { return handleGetLastCallersNumberCommand(); }
    QString getVersion() override { return handleGetVersionCommand(); }
    void openURL(const QString& url) override { handleGetURLEvent(url); }
    // Dials the PRIMARY selection, else the clipboard's text.
    void dialSelection() override;
    // The way back to a program whose windows are closed (a click on the tray icon, a
    // second start): shows the dial window and brings it to the front.
    void showDialWindow() override;
    // The numbers that arrive from now on (the start's own URL or selection) wait for the
    // default line: each is dialled once that line is connected (and, for a line that logs
    // in over its link, logged in). When no such line is there after
    // kStartupCallPatienceSeconds, the number is dropped with a log line and an alert.
    // Only the latest number waits.
    void holdCallsUntilConnected();
    // The dial window, the program's main window; null before it exists.
    QWidget* mainWindow() const;

    // ---- Notification handlers.
    void defaultConnectionChanged(const velmor::Notification& notification);
    void userClosedPreferencesWindow(const velmor::Notification& notification);
    void newPhoneNumberSearchResultsAreAvailable(const velmor::Notification& notification);

    const MainMenu* mainMenu() const { return m_mainMenu.get(); }
    const TrayIcon* trayIcon() const { return m_trayIcon.get(); }

private:
    void noteOperatingSystemVersion();
    // Every number from outside goes this way: to the dial window, or held for the line.
    void dialFromOutside(const QString& number);
    // Dials the held number once the default line is up; drops it when `patienceEnded` and
    // the line is not up.
    void dialHeldNumber(bool patienceEnded);
    void dialHeldNumberSoon();
    velmor::Scheduler& scheduler() const;
    // False when the start must end.
    bool checkRunningInstances();
    void migrateSettings();
    void resetUpdateSettingsOnce();
    void setApplicationIcon(bool normal);
    void connectMenuActions();
    // The dial window's items in the Edit and Window menus.
    void attachDialWindowMenuItems();
    // Opens `url` with the desktop's handler; logs when none took it.
    bool openWithDesktop(const QUrl& url, const char* method);
    // Opens the page named by the localized string `key`; `fallback` stands in when the
    // strings do not have it.
    void openLocalizedURL(const QString& key, const QString& fallback, const char16_t* notSetMessage, const char* method);
    void renameMenuItems();
    void installContactsPlugin();
    void startLocalUsers();
    std::shared_ptr<QKConnectionManager> connectionManager() const;
    int runAlert(const velmor::Alert& alert) const;
    // The Connections sub-menu of the main interface file; null before it is taken.
    QMenu* connectionsMenu() const;

    // Owned. The outlets of the main interface file are m_mainMenu's.
    std::shared_ptr<PreferencesWindowService> m_preferencesPanelController;
    std::shared_ptr<LoggingController> m_loggingController;
    bool m_isShuttingDown = false;
    // Goes from false to true once, when the acknowledgements are read into their panel.
    bool m_acknowledgementsLoaded = false;
    std::shared_ptr<UpdaterDelegate> m_theUpdaterDelegate;
    bool m_isSleeping = false;

    // Made with the controller and filled by init(): the objects below keep references.
    std::unique_ptr<ShellServices> m_services;
    std::unique_ptr<Platform> m_platform;
    std::unique_ptr<CallScripts> m_callScripts; // reaches the platform
    std::unique_ptr<CallEvents> m_callEvents;   // reaches the three above
    std::unique_ptr<TrayIcon> m_trayIcon;       // reaches the services and the platform
    std::unique_ptr<StatusPresenter> m_status;  // sets the tray icon's icon
    std::unique_ptr<MainMenu> m_mainMenu;
    QPointer<QMessageBox> m_aboutPanel; // deletes itself when closed
    bool m_quitStepsRan = false;
    // Set once the start-up checks let this copy run: a copy that ends at them (another
    // copy runs) has nothing of its own to save and writes nothing.
    bool m_passedStartupChecks = false;
    bool m_holdingCalls = false;
    std::optional<QString> m_heldNumber;
    velmor::TimerHandle m_holdDeadline;
    std::unique_ptr<QAction> m_trayDialWindowItem;
    std::vector<velmor::ObserverToken> m_observers; // last: removed before anything they reach
};
