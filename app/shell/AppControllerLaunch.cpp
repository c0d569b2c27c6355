// AppController: the completion of start-up once the main interface file is loaded, and
// the two launch stages.

#include "shell/AppController.h"
#include "contacts/contact_settings_keys.h"
#include "localusers/settings_keys.h"
#include "shell/settings_keys.h"
#include "connections/trace_keys.h"
#include "shell/trace_keys.h"

#include "shell/MainMenu.h"
#include "shell/ShellPlatform.h"
#include "shell/StatusPresenter.h"
#include "shell/TrayIcon.h"
#include "shell/connect_action.h"
#include "shell/services/ShellServices.h"
#include "shell/shell_strings.h"

#include "connections/CallTracker.h"
#include "connections/PreferencesManager.h"
#include "connections/settings_keys.h"
#include "contacts/ContactDataSourceLDAP.h"
#include "contacts/contact_search_notifications.h"
#include "update/UpdateManager.h"

#include "foundation/QKLog.h"
#include "foundation/process_info.h"

#include "core/bundle.h"
#include "core/declared_settings.h"
#include "core/exception.h"
#include "core/notification_center.h"
#include "core/user_defaults.h"

#include <QAction>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTimer>

using namespace velmor::settings;
using namespace velmor::trace;

using velmor::UserDefaults;

namespace {

// Every "velmor", in any letter case, becomes the display name.
QString withDisplayName(const QString& title)
{
    static const QRegularExpression program(QStringLiteral("velmor"), QRegularExpression::CaseInsensitiveOption);
    return QString(title).replace(program, QKFoundation::shortApplicationName());
}

void renameItem(QAction* item)
{
    if (item)
        item->setText(withDisplayName(item->text()));
}

bool isTranslated(const QString& key, const QString& text)
{
    return text != key;
}

} // namespace

void AppController::setMainMenu(std::unique_ptr<MainMenu> mainMenu)
{
    m_mainMenu = std::move(mainMenu);
    MainMenu& menu = *m_mainMenu;
    // The menu bar lives on the dial window, the program's main window.
    if (QWidget* dialWindow = m_services->dialWindow ? m_services->dialWindow->window() : nullptr) {
        if (auto* mainWindow = qobject_cast<QMainWindow*>(dialWindow))
            mainWindow->setMenuBar(menu.menuBar);
        else if (QLayout* layout = dialWindow->layout())
            layout->setMenuBar(menu.menuBar);
    }
    if (ApplicationObject* application = m_platform->application)
        connectAction(menu.quitMenuItem, [application] { application->terminate(); });
    m_status->setStatusPanel(menu.statusPanel, menu.statusTextView);
    connectMenuActions();
    // The tray is the way back once the dial window is closed: its menu reaches the
    // window, the preferences, Local Users and Quit whatever else it offers.
    m_trayDialWindowItem = std::make_unique<QAction>(shellString(u"Tray menu: Dial window"));
    m_trayDialWindowItem->setObjectName(QStringLiteral("trayDialWindowItem"));
    connectAction(m_trayDialWindowItem.get(), [this] { showDialWindow(); });
    TrayIcon::Hooks hooks;
    hooks.statusIsNormal = [this] { return isInitializedAndActive(); };
    hooks.openStatusPanel = [this] { openStatusPanel(); };
    hooks.activated = [this] { showDialWindow(); };
    m_trayIcon->attach({m_trayDialWindowItem.get(), menu.preferencesMenuItem, menu.localUsersMenuItem, menu.quitMenuItem}, std::move(hooks),
                       menu.menuBar);
    awakeFromNib();
}

void AppController::awakeFromNib()
{
    try {
        QKLog::traceSelf(this, "awakeFromNib", TraceStartup).logUsingFormat(u"");
        const QString helpKey = QStringLiteral("QKHelpURL");
        const QString helpURL = shellString(helpKey);
        // The help menu stays the file's: there is no separate help menu to replace here.

        MainMenu& menu = *m_mainMenu;
        menu.statusPanel->setWindowTitle(withDisplayName(menu.statusPanel->windowTitle()));
        try {
            menu.applicationMenu->menuAction()->setText(QKFoundation::shortApplicationName());
            for (int tag = 1; tag <= 3; ++tag)
                renameItem(menu.applicationMenuItemWithTag(tag));
            renameItem(menu.helpMenuItem);
            renameItem(menu.extrasMenuItem);
            if (isTranslated(helpKey, helpURL))
                menu.helpMenuItem->setData(helpURL);
        } catch (...) {
            QKLog::logSelf(this, "awakeFromNib")
                .logAlways(true)
                .logWithFormat(u"caught exception in setting up application name in menu: %@", velmor::currentException().reason());
        }
        QMenu* helpMenu = menu.helpMenuItem->associatedObjects().isEmpty()
                              ? nullptr
                              : qobject_cast<QMenu*>(menu.helpMenuItem->associatedObjects().constFirst());
        const qsizetype extrasIndex = helpMenu ? helpMenu->actions().indexOf(menu.extrasMenuItem) : -1;

        const QString notesTitle = shellString(u"QKReleaseNotesMenuTitle");
        const QString notesURL = shellString(u"QKReleaseNotesURL");
        if (isTranslated(QStringLiteral("QKReleaseNotesMenuTitle"), notesTitle) &&
            isTranslated(QStringLiteral("QKReleaseNotesURL"), notesURL) && !notesTitle.isEmpty() && !notesURL.isEmpty() && helpMenu) {
            try {
                auto* item = new QAction(notesTitle, helpMenu);
                item->setObjectName(QStringLiteral("releaseNotesMenuItem"));
                item->setData(notesURL);
                connectAction(item, [this] { openReleaseNotesURL(); });
                const QList<QAction*> items = helpMenu->actions();
                helpMenu->insertAction(items.value(extrasIndex + 3), item);
            } catch (...) {
                QKLog::logSelf(this, "awakeFromNib")
                    .logAlways(true)
                    .logWithFormat(u"caught exception in setting up release notes menu item: %@", velmor::currentException().reason());
            }
        }
        const QString protectionURL = shellString(u"QKDataProtectionInfoURL");
        if (isTranslated(QStringLiteral("QKDataProtectionInfoURL"), protectionURL) && !protectionURL.isEmpty() && helpMenu) {
            try {
                auto* item = new QAction(shellString(u"Datenschutz"), helpMenu);
                item->setObjectName(QStringLiteral("dataProtectionMenuItem"));
                item->setData(protectionURL);
                connectAction(item, [this] { openDataProtectionInfoURL(); });
                const QList<QAction*> items = helpMenu->actions();
                helpMenu->insertAction(items.value(extrasIndex + 1), item);
            } catch (...) {
                QKLog::logSelf(this, "awakeFromNib")
                    .logAlways(true)
                    .logWithFormat(u"caught exception in setting up data protection info menu item: %@",
                                   velmor::currentException().reason());
            }
        }
        if (!velmor::declaredBool({shellSettingsKeys}, DebugMode))
            menu.debugMenu->menuAction()->setVisible(false);

        updateDialWindowTitle();
        menu.showOwnMenuItem->setChecked(UserDefaults::standard().boolForKey(BonjourShowSelf));
        validateSettingsAndConnections();
        // The directory source reads its password from the settings store and raises its
        // alert through the application's alerts.
        ContactDataSourceLDAP::setServices({[] { return PreferencesManager::sharedInstance()->defaultLDAPPassword(); },
                                            [] { return PreferencesManager::sharedInstance()->defaultLDAPPasswordIsBeingRead(); },
                                            m_platform->alerts});
        if (UserDefaults::standard().boolForKey(LDAPEnabled)) {
            try {
                // The directory source waits for the answer, and is made anew with it.
                PreferencesManager::sharedInstance()->preloadDefaultLDAPPassword(
                    [] { velmor::NotificationCenter::defaultCenter().post(QString(kLDAPPasswordReadNotification)); });
            } catch (...) {
                QKLog::logSelf(this, "awakeFromNib")
                    .logAlways(true)
                    .logWithFormat(u"caught exception in pre-loading LDAP password: %@", velmor::currentException().reason());
            }
        }
        CallTracker::sharedCallTracker();
        m_preferencesPanelController = m_services->preferencesWindow;
        if (m_preferencesPanelController)
            m_preferencesPanelController->initWithScriptFiles(availableScriptFiles());
        m_observers.push_back(velmor::NotificationCenter::defaultCenter().addObserver(
            kPreferencesWindowClosedNotification, nullptr,
            [this](const velmor::Notification& notification) { userClosedPreferencesWindow(notification); }));
    } catch (...) {
        const velmor::Exception exception = velmor::currentException();
        QKLog::logSelf(this, "awakeFromNib")
            .logAlways(true)
            .logWithFormat(u"Caught exception: %@ / %@", exception.name(), exception.reason());
    }
}

void AppController::applicationWillFinishLaunching()
{
    QKLog::traceSelf(this, "applicationWillFinishLaunching", TraceStartup).logUsingFormat(u"");
    // Links reach the program through its desktop entry's URL types and its session-bus
    // interface; there is no event handler to install in the process.
    QKLog::traceSelf(this, "applicationWillFinishLaunching", TraceURLHandling)
        .logUsingFormat(u"event handler for URL handling has been set");
}

void AppController::applicationDidFinishLaunching()
{
    const char* const method = "applicationDidFinishLaunching";
    QKLog::logSelf(this, method).logAlways(true).forAnyTraceKeyOf({TraceStartup, TraceAppleScript}).logUsingFormat(u"");
    std::weak_ptr<AppController> weakSelf = weak_from_this();
    QTimer::singleShot(0, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->installUncaughtExceptionHandler();
    });
    m_isSleeping = false;
    if (m_services->contactSearch)
        m_services->contactSearch->setupDataSources();
    // The Services entry is the session-bus interface, which comes with the outside
    // entry points.
    auto guarded = [this, method](const char16_t* message, const std::function<void()>& step) {
        try {
            step();
        } catch (...) {
            QKLog::logSelf(this, method).logAlways(true).logWithFormat(message, velmor::currentException().reason());
        }
    };
    guarded(u"caught exception in setting up connection changed notifications: %@", [this] {
        velmor::NotificationCenter& center = velmor::NotificationCenter::defaultCenter();
        m_observers.push_back(center.addObserver(kQKDefaultConnectionChangedNotification, connectionManager().get(),
                                                 [this](const velmor::Notification& n) { defaultConnectionChanged(n); }));
        m_observers.push_back(center.addObserver(kPhoneNumberSearchResultsAvailableNotification, nullptr,
                                                 [this](const velmor::Notification& n) { newPhoneNumberSearchResultsAreAvailable(n); }));
    });
    guarded(u"caught exception in registering plugins: %@", [this] { connectionManager()->registerPlugins(); });
    guarded(u"caught exception in Bonjour setup: %@", [this] { startLocalUsers(); });
    guarded(u"caught exception in initiating the configured connections: %@", [this] {
        connectionManager()->initiateConfiguredConnections();
        if (m_preferencesPanelController)
            m_preferencesPanelController->updateConnectionList();
        updateConnectionsMenu();
    });
    if (ApplicationObject* application = m_platform->application)
        application->activateIgnoringOtherApps(application->isActive());
    if (velmor::declaredBool({shellSettingsKeys}, InstallContactsPlugin))
        installContactsPlugin();
    if (m_services->dialWindow)
        m_services->dialWindow->showDialWindow();
    if (UserDefaults::standard().boolForKey(StatusWindowState))
        openStatusPanel();
    updateManager()->performUpdateTasksAfterApplicationDidFinishLaunching();
}

void AppController::startLocalUsers()
{
    if (!m_services->localUsers || !velmor::declaredBool({localUsersSettingsKeys}, BonjourEnabled))
        return;
    if (UserDefaults::standard().boolForKey(BonjourWindowState))
        m_services->localUsers->showBonjourWindow();
    try {
        m_services->localUsers->startBonjourServer();
    } catch (...) {
        QKLog::logSelf(this, "applicationDidFinishLaunching")
            .logAlways(true)
            .logWithFormat(u"caught exception in starting BonjourServer: %@", velmor::currentException().reason());
        m_services->localUsers->stop();
    }
}

void AppController::installContactsPlugin()
{
    // The desktop's address book has no dialer plug-ins to install or to clean up.
    QKLog::traceSelf(this, "installContactsPlugin", TraceStartup)
        .logUsingFormat(u"no Contacts dialer plug-in on this system; nothing installed or removed");
}
