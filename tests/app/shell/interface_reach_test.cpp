// Every menu item, tray item, button and bound control of every interface file of the
// program reaches a receiver, seen on the live objects once the real controllers have
// loaded their files: the application delegate with MainMenu.ui (and the CTI simulation
// window it holds), the tray and Dock menus, the dial window, the preferences window with
// its four panes, the Logging window, the Local Users window, the call-points window and
// the telephony error panel.
//
// The table below has one row per named control. A control the table does not name, a row
// that names no live control, an item or button whose signal nobody hears, and a bound
// control whose key is not a declared setting each fail. A row without a signal is a
// control that code reads when it needs it, or that deliberately does nothing: its note
// says which, and for nothing, why it does nothing. Controls without a name (the
// Connections items, the favourites, the Logging window's cells) must reach a receiver as
// well; Qt's own parts of its widgets (header views, a combo box's list, a dialog button
// box's buttons, a tool bar's extension) are left to Qt.

#include "shell_fixture.h"

#include "shell/TrayIcon.h"
#include "shell/logging/LoggingController.h"
#include "shell/services/BonjourServerService.h"
#include "shell/services/DialWindowControllerService.h"
#include "shell/services/PreferencesPanelService.h"

#include "connections/ui/QKCtiSimulationWindowController.h"
#include "connections/ui/QKTelephonyErrorPanelController.h"
#include "preferences/PreferencesPanelController.h"

#include "connections/settings_keys.h"
#include "contacts/contact_settings_keys.h"
#include "dialwindow/settings_keys.h"
#include "localusers/settings_keys.h"
#include "preferences/settings_keys.h"
#include "shell/settings_keys.h"
#include "update/settings_keys.h"

#include "QKTelephony/QKTelephonySettingsKeys.h"
#include "QKTelephony/QKTelephonyConnectionKeys.h"
#include "QKTelephony/QKTelephonyDiallingPlan.h"

#include "contacts/Contact.h"
#include "contacts/PhoneNumber.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

#include <set>

using namespace velmor::settings;

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

// One row: a control of an interface file by its object name (a menu by its menu's name),
// the signal through which it reaches its receiver, the setting it is bound to, and what it
// reaches.
struct Row {
    const char* file;
    const char* object;
    // Normalised signature; "submenu" for an item that opens its menu; a prefix
    // "selectionModel:" for the view's selection; null for a control that reaches nothing
    // by a signal (the note says why).
    const char* signal;
    const char* note;
    const char* key = nullptr; // the setting of a bound control (defaultsKey or connectionKey)
    bool optional = false;     // made only in some settings (the note says when)
};

// clang-format off
const Row kRows[] = {
    // ---- MainMenu.ui: the menu bar. Receivers: AppController.
    {"MainMenu.ui", "applicationMenu", "submenu", "the application menu"},
    {"MainMenu.ui", "aboutMenuItem", "triggered(bool)", "orderFrontStandardAboutPanel"},
    {"MainMenu.ui", "preferencesMenuItem", "triggered(bool)", "showPreferencePanel (also in the tray menu)"},
    {"MainMenu.ui", "statusMenuItem", "triggered(bool)", "openStatusPanel"},
    {"MainMenu.ui", "loggingMenuItem", "triggered(bool)", "openLoggingPanel"},
    {"MainMenu.ui", "acknowledgementsMenuItem", "triggered(bool)", "showAcknowledgementsPanel"},
    {"MainMenu.ui", "hideMenuItem", "triggered(bool)", "hideApplication"},
    {"MainMenu.ui", "quitMenuItem", "triggered(bool)", "the application object's terminate (also in the tray menu)"},
    {"MainMenu.ui", "editMenu", "submenu", "holds the dial window's Copy and Delete"},
    {"MainMenu.ui", "telephoneMenu", "submenu", "the Telephone menu"},
    {"MainMenu.ui", "connectionsMenu", "submenu", "its items, one per connection, run defaultConnectionMenuAction"},
    {"MainMenu.ui", "callPointsMenuItem", "triggered(bool)", "showCallPointsWindow"},
    {"MainMenu.ui", "localUsersMenuItem", "triggered(bool)", "showBonjourWindow (also in the tray menu)"},
    // toggleShowOwnUser does nothing by design; the item is wired to that empty operation.
    {"MainMenu.ui", "showOwnMenuItem", "triggered(bool)", "toggleShowOwnUser, which does nothing"},
    {"MainMenu.ui", "reresolveMenuItem", "triggered(bool)", "reresolve"},
    {"MainMenu.ui", "debugMenu", "submenu", "the Debug menu (only with DebugMode)"},
    {"MainMenu.ui", "inboundSimulationMenuItem", "triggered(bool)", "showCtiSimulationWindow"},
    {"MainMenu.ui", "crashTestsMenu", "submenu", "the crash tests"},
    {"MainMenu.ui", "crashTest10MenuItem", "triggered(bool)", "attemptToCrash(10)"},
    {"MainMenu.ui", "crashTest11MenuItem", "triggered(bool)", "attemptToCrash(11)"},
    {"MainMenu.ui", "crashTest12MenuItem", "triggered(bool)", "attemptToCrash(12)"},
    {"MainMenu.ui", "crashTest20MenuItem", "triggered(bool)", "attemptToCrash(20)"},
    {"MainMenu.ui", "crashTest21MenuItem", "triggered(bool)", "attemptToCrash(21)"},
    {"MainMenu.ui", "crashTest30MenuItem", "triggered(bool)", "attemptToCrash(30)"},
    {"MainMenu.ui", "crashTest31MenuItem", "triggered(bool)", "attemptToCrash(31)"},
    {"MainMenu.ui", "crashTest32MenuItem", "triggered(bool)", "attemptToCrash(32)"},
    {"MainMenu.ui", "crashTest40MenuItem", "triggered(bool)", "attemptToCrash(40)"},
    {"MainMenu.ui", "crashTest41MenuItem", "triggered(bool)", "attemptToCrash(41)"},
    {"MainMenu.ui", "windowMenu", "submenu", "holds the dial window's Show/Hide Call History"},
    {"MainMenu.ui", "helpMenu", "submenu", "the Help menu"},
    {"MainMenu.ui", "helpMenuItem", "triggered(bool)", "openHelpURL"},
    {"MainMenu.ui", "feedbackMenuItem", "triggered(bool)", "sendFeedback"},
    {"MainMenu.ui", "logFolderMenuItem", "triggered(bool)", "openLogFolder"},
    {"MainMenu.ui", "extrasMenuItem", "triggered(bool)", "openExtrasFolder"},
    {"MainMenu.ui", "releaseNotesMenuItem", "triggered(bool)", "openReleaseNotesURL; made when the strings give its title and URL",
     nullptr, true},
    {"MainMenu.ui", "dataProtectionMenuItem", "triggered(bool)", "openDataProtectionInfoURL; made when the strings give its URL",
     nullptr, true},

    // ---- The tray menu and the Dock menu (the "Favourites" menu of the bar without a tray).
    {"tray", "trayDialWindowItem", "triggered(bool)", "showDialWindow"},
    {"tray", "dockStatusMenuItem", "triggered(bool)", "openStatusPanel; there while the icon is grey", nullptr, true},

    // ---- CtiSimulationWindow.ui, an object of MainMenu.ui.
    {"CtiSimulationWindow.ui", "numberTextField", nullptr, "read by simulateInboundCall when the button is pressed"},
    {"CtiSimulationWindow.ui", "simulateButton", "clicked(bool)", "simulateInboundCall"},

    // ---- DialWindow.ui. Receivers: DialWindowController.
    {"DialWindow.ui", "windowFrameSwitch", "clicked(bool)", "setDialWindowState"},
    {"DialWindow.ui", "numberInputText", "textEdited(QString)", "the completion as the user types"},
    {"DialWindow.ui", "callButton", "clicked(bool)", "makeCall"},
    {"DialWindow.ui", "phoneIconView", "dialRequested()", "dials the last called contact"},
    {"DialWindow.ui", "calledContactsTableView", "doubleAction()", "calledContactsTableViewDoubleClicked"},
    {"DialWindow.ui", "toggleCallHistoryMenuItem", "triggered(bool)", "toggleDialWindowState (Window menu)"},
    {"DialWindow.ui", "copyMenuItem", "triggered(bool)", "copy (Edit menu)"},
    {"DialWindow.ui", "deleteMenuItem", "triggered(bool)", "clear (Edit menu)"},

    // ---- Logging.ui. Receivers: LoggingController; its cells are checked unnamed.
    {"Logging.ui", "tableView", "selectionModel:selectionChanged(QItemSelection,QItemSelection)", "tableViewSelectionDidChange"},
    {"Logging.ui", "addButton", "clicked(bool)", "addSetting"},
    {"Logging.ui", "removeButton", "clicked(bool)", "removeSetting"},
    {"Logging.ui", "openLogFolderButton", "clicked(bool)", "openLogFolder"},

    // ---- BonjourWindow.ui. Receiver: BonjourWindowController.
    {"BonjourWindow.ui", "contactView", "doubleClicked(QModelIndex)", "contactTableViewDoubleClicked: calls the colleague"},

    // ---- CallPointsWindow.ui.
    {"CallPointsWindow.ui", "callListTable", nullptr, "a list to read: the window has no action"},

    // ---- TelephonyErrorPanel.ui.
    {"TelephonyErrorPanel.ui", "okButton", "clicked(bool)", "doOK"},

    // ---- Preferences.ui: the toolbar. Receiver: PreferencesPanelController.
    {"Preferences.ui", "Connections", "triggered(bool)", "toolbarIconClicked(Connections)"},
    {"Preferences.ui", "AddressSources", "triggered(bool)", "toolbarIconClicked(Contacts)"},
    {"Preferences.ui", "Call Handling", "triggered(bool)", "toolbarIconClicked(CallHandling)"},
    {"Preferences.ui", "Software Update", "triggered(bool)", "toolbarIconClicked(SoftwareUpdate)"},

    // ---- ConnectionsPane.ui. Receivers: ConnectionsPane, its binder.
    {"ConnectionsPane.ui", "connectionsTable", "selectionModel:selectionChanged(QItemSelection,QItemSelection)", "tableViewSelectionDidChange"},
    {"ConnectionsPane.ui", "addConnectionButton", "clicked(bool)", "addConnection"},
    {"ConnectionsPane.ui", "removeConnectionButton", "clicked(bool)", "removeConnection"},
    {"ConnectionsPane.ui", "showSpecialSettingsCheckbox", "clicked(bool)", "toggleShowConnectionSpecialSettings",
     "EnableSpecialConnectionSettings"},
    {"ConnectionsPane.ui", "tabview", "currentChanged(int)", "tabChanged"},
    {"ConnectionsPane.ui", "nameField", "editingFinished()", "bound", "name"},
    {"ConnectionsPane.ui", "activeCheckbox", "toggled(bool)", "bound", "isActive"},
    {"ConnectionsPane.ui", "defaultCheckbox", "clicked(bool)", "toggleDefaultConnection", "isDefault"},
    {"ConnectionsPane.ui", "serverField", "editingFinished()", "bound", "server"},
    {"ConnectionsPane.ui", "portField", "valueChanged(int)", "bound", "port"},
    {"ConnectionsPane.ui", "usernameField", "editingFinished()", "bound", "username"},
    {"ConnectionsPane.ui", "passwordField", "editingFinished()", "bound", "password"},
    {"ConnectionsPane.ui", "countryCodeField", "editingFinished()", "bound", "countryCode"},
    {"ConnectionsPane.ui", "areaCodeField", "editingFinished()", "bound", "areaCode"},
    {"ConnectionsPane.ui", "companyCodeField", "editingFinished()", "bound", "companyCode"},
    {"ConnectionsPane.ui", "deviceCodeField", "editingFinished()", "bound", "deviceCode"},
    {"ConnectionsPane.ui", "internationalCallPrefixField", "editingFinished()", "bound", "internationalCallPrefix"},
    {"ConnectionsPane.ui", "longDistanceCallPrefixField", "editingFinished()", "bound", "longDistanceCallPrefix"},
    {"ConnectionsPane.ui", "localCallPrefixField", "editingFinished()", "bound", "localCallPrefix"},
    {"ConnectionsPane.ui", "ringToneCheckbox", "clicked(bool)", "ringToneCheckboxToggled", "usesRingTone"},
    {"ConnectionsPane.ui", "ringTonePopup", "activated(int)", "ringTonePopupChanged"},
    {"ConnectionsPane.ui", "playRingToneButton", "clicked(bool)", "playRingTone"},
    {"ConnectionsPane.ui", "authorizationLockButton", "clicked(bool)", "the lock: lock or unlock"},
    {"ConnectionsPane.ui", "connectionSpecialSettingsTable", "selectionModel:selectionChanged(QItemSelection,QItemSelection)",
     "connectionSpecialSettingsTableViewSelectionDidChange; its cells edit the rows' model"},
    {"ConnectionsPane.ui", "addSpecialRowButton", "clicked(bool)", "addConnectionSpecialTableRow"},
    {"ConnectionsPane.ui", "removeSpecialRowButton", "clicked(bool)", "removeConnectionSpecialTableRow"},
    {"ConnectionsPane.ui", "connectionTypePopup", nullptr, "read by addConnection when the add-connection panel is accepted"},
    {"ConnectionsPane.ui", "addConnectionButtons", "accepted()", "the add-connection panel's accept and reject"},

    // ---- ContactSourcesPane.ui. Receivers: the window's binder, ContactSourcesPane.
    {"ContactSourcesPane.ui", "ldapEnabledCheckbox", "toggled(bool)", "bound", "LDAPEnabled"},
    {"ContactSourcesPane.ui", "ldapServerField", "editingFinished()", "bound", "LDAPServer"},
    {"ContactSourcesPane.ui", "ldapSearchBaseField", "editingFinished()", "bound", "LDAPSearchBase"},
    {"ContactSourcesPane.ui", "ldapUserDNField", "editingFinished()", "bound", "LDAPUserDN"},
    {"ContactSourcesPane.ui", "ldapPasswordField", nullptr, "read on closing: the password goes to the secret store"},
    {"ContactSourcesPane.ui", "displayFavoritesCheckbox", "toggled(bool)", "bound", "DisplayFavoriteCategoryInDock"},
    {"ContactSourcesPane.ui", "favoritesPopup", "currentIndexChanged(int)", "marks the group chosen; written on closing"},
    {"ContactSourcesPane.ui", "bringVelmorToFrontButton", "toggled(bool)", "bound", "PutAppToFrontWithIncomingCall"},

    // ---- CallHandlingPane.ui. Receivers: CallHandlingPane, the window's binder.
    {"CallHandlingPane.ui", "standardCallApplicationPopup", "activated(int)", "toggleURIHandlerSelectionMenu"},
    {"CallHandlingPane.ui", "standardCalltoApplicationPopup", "activated(int)", "toggleURIHandlerSelectionMenu"},
    {"CallHandlingPane.ui", "standardTelApplicationPopup", "activated(int)", "toggleURIHandlerSelectionMenu"},
    {"CallHandlingPane.ui", "callScriptPopup", "activated(int)", "scriptFilePopupChanged; written on closing"},
    {"CallHandlingPane.ui", "processCallsCheckbox", "toggled(bool)", "bound: whether the call script runs", "ProcessCalls"},
    {"CallHandlingPane.ui", "callScriptNumberTypePopup", nullptr, "read on closing into PhoneNumberFormatForCallScripts"},
    {"CallHandlingPane.ui", "testGhostWindowButton", "clicked(bool)", "testGhostWindowAction"},

    // ---- SoftwareUpdatePane.ui. Receivers: the window's binder, the controller.
    {"SoftwareUpdatePane.ui", "checkIntervalPopup", "currentIndexChanged(int)", "bound", "UpdateCheckInterval"},
    {"SoftwareUpdatePane.ui", "sendsSystemProfileCheckbox", "toggled(bool)", "bound", "UpdateSendsSystemProfile"},
    {"SoftwareUpdatePane.ui", "softwareUpdateMoreInfoDisclosureButton", "clicked(bool)", "toggleSoftwareUpdateMoreInfo"},
};
// clang-format on

// QObject::receivers is protected; its address taken through a subclass is an ordinary
// pointer to a member of QObject.
struct ReceiverCount : QObject {
    using QObject::receivers;
};

int receiverCount(const QObject* object, const char* signature)
{
    const QByteArray normalized = QMetaObject::normalizedSignature(signature);
    if (object->metaObject()->indexOfSignal(normalized.constData()) < 0)
        return 0;
    const QByteArray code = QByteArray::number(QSIGNAL_CODE) + normalized;
    int (QObject::*count)(const char*) const = &ReceiverCount::receivers;
    return (object->*count)(code.constData());
}

// The connections Qt itself makes to an action's `triggered` where the action shows (a
// menu, a menu bar, a tool bar, its group): those of a new action placed alike.
int ownTriggeredConnections(QAction* action)
{
    QAction probe;
    for (QObject* place : action->associatedObjects()) {
        // A tool bar's button for the action is associated with it as well; the probe gets
        // its own from the tool bar.
        if (auto* button = qobject_cast<QToolButton*>(place); button && button->defaultAction() == action)
            continue;
        if (auto* widget = qobject_cast<QWidget*>(place))
            widget->addAction(&probe);
    }
    if (action->actionGroup())
        action->actionGroup()->addAction(&probe);
    return receiverCount(&probe, "triggered(bool)");
}

// Qt's own connections to a view's selection: those of a new view of its class on its model.
std::optional<int> ownSelectionConnections(QAbstractItemView* view)
{
    const QByteArray className = view->metaObject()->className();
    const char* const signal = "selectionChanged(QItemSelection,QItemSelection)";
    if (className == "QTableWidget") {
        QTableWidget probe(1, 1);
        return receiverCount(probe.selectionModel(), signal);
    }
    if (className == "QTableView") {
        QTableView probe;
        probe.setModel(view->model());
        return receiverCount(probe.selectionModel(), signal);
    }
    return std::nullopt;
}

bool isControl(QObject* object)
{
    if (auto* action = qobject_cast<QAction*>(object))
        return !action->isSeparator();
    if (auto* edit = qobject_cast<QLineEdit*>(object))
        return !edit->isReadOnly();
    if (auto* group = qobject_cast<QGroupBox*>(object))
        return group->isCheckable();
    if (qobject_cast<QHeaderView*>(object))
        return false;
    return qobject_cast<QAbstractButton*>(object) || qobject_cast<QComboBox*>(object) || qobject_cast<QAbstractSpinBox*>(object) ||
           qobject_cast<QAbstractItemView*>(object) || qobject_cast<QDialogButtonBox*>(object) || qobject_cast<QTabWidget*>(object) ||
           object->inherits("PhoneIconView");
}

// Qt's own parts of its widgets, which the table leaves to Qt.
bool isQtPart(QObject* object)
{
    if (object->objectName().startsWith(u"qt_"_s))
        return true;
    QObject* parent = object->parent();
    if (auto* action = qobject_cast<QAction*>(object)) {
        if (auto* bar = qobject_cast<QToolBar*>(parent); bar && bar->toggleViewAction() == action)
            return true; // disabled by the preferences window: its tool bar cannot be hidden
        return qobject_cast<QLineEdit*>(parent) != nullptr;
    }
    if (auto* button = qobject_cast<QToolButton*>(object); button && button->defaultAction())
        return true; // shows an action, which is checked itself
    if (qobject_cast<QAbstractButton*>(object) && qobject_cast<QAbstractItemView*>(parent))
        return true; // a table's corner button
    for (QObject* up = parent; up; up = up->parent())
        if (qobject_cast<QComboBox*>(up) || qobject_cast<QAbstractSpinBox*>(up) || qobject_cast<QDialogButtonBox*>(up) ||
            qobject_cast<QTabBar*>(up) || qobject_cast<QLineEdit*>(up))
            return true;
    return false;
}

// The plug-in's advanced settings panel is the plug-in's interface file, not the program's.
bool isInPlugInPanel(QObject* object)
{
    for (QObject* up = object->parent(); up; up = up->parent())
        if (up->objectName() == u"connectionAdvancedSettingsViewContainer"_s)
            return true;
    return false;
}

QString nameOf(QObject* object)
{
    if (auto* action = qobject_cast<QAction*>(object); action && action->menu() && object->objectName().isEmpty())
        return action->menu()->objectName();
    return object->objectName();
}

QSet<QString> declaredKeys(std::initializer_list<std::pair<const KeyDeclaration*, std::size_t>> tables)
{
    QSet<QString> keys;
    for (const auto& [table, size] : tables)
        for (std::size_t i = 0; i < size; ++i)
            keys.insert(QString(table[i].name));
    return keys;
}

template <std::size_t N>
std::pair<const KeyDeclaration*, std::size_t> table(const KeyDeclaration (&rows)[N])
{
    return {rows, N};
}

std::shared_ptr<Contact> favourite(const QString& name, const QString& number)
{
    return Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
        name, std::nullopt, {PhoneNumber::phoneNumberWithNumber(number, kNumberTypeWork)}, std::nullopt, u"uid-"_s + name,
        ContactSourceAddressBook, nullptr);
}

class InterfaceReachTest : public ShellFixture {
protected:
    InterfaceReachTest()
    {
        // The program's interface files, strings and configuration, as the bundle has them.
        const QString program = QStringLiteral(VELMOR_PROGRAM_BUNDLE "/Resources");
        QDirIterator files(program, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString source = files.next();
            const QString target = resourcesFolder() + source.mid(program.size());
            QDir().mkpath(QFileInfo(target).path());
            if (!QFileInfo::exists(target)) {
                EXPECT_TRUE(QFile::copy(source, target)) << source.toStdString();
            }
        }
        Bundle::setMainBundle(Bundle::bundleWithPath(applicationsFolder() + u"/Velmor"_s));
        defaults().setObject(u"DebugMode"_s, Value(true));
        defaults().setObject(u"DisplayFavoriteCategoryInDock"_s, Value(true));
        defaults().setObject(u"EnableSpecialConnectionSettings"_s, Value(true));
        contactSearch->groups.insert(u"velmor"_s, {favourite(u"Alice"_s, u"+49 30 1111"_s)});
        storeTestLine(u"Office"_s);
        storeTestLine(u"Lab"_s, u"pending"_s);
    }
    ~InterfaceReachTest() override
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == u"TelephonyErrorPanel"_s)
                window->close();
        QCoreApplication::sendPostedEvents();
    }

    // The program with its real windows, each opened as the user opens it.
    void startUpAndOpenEverything()
    {
        ShellServices s = services();
        realDialWindow = DialWindowControllerService::make(nullptr);
        ASSERT_TRUE(realDialWindow);
        s.dialWindow = realDialWindow;
        s.localUsers = BonjourServerService::makeForRun(realDialWindow);
        PreferencesPanelService::DelegateAnswers answers;
        answers.applicationIsShuttingDown = [this] { return controller->applicationIsShuttingDown(); };
        answers.availableScriptFiles = [this] { return std::optional<QStringList>(controller->availableScriptFiles()); };
        preferences = std::make_shared<PreferencesPanelService>(s.callerCards, std::move(answers));
        s.preferencesWindow = preferences;
        ASSERT_TRUE(initController(std::move(s), fakePlatform()));
        controller->setMainMenu(loadMainMenu());
        controller->applicationWillFinishLaunching();
        controller->applicationDidFinishLaunching();
        const MainMenu& menu = *controller->mainMenu();

        menu.preferencesMenuItem->trigger();
        menu.loggingMenuItem->trigger();
        menu.localUsersMenuItem->trigger();
        menu.callPointsMenuItem->trigger();
        menu.inboundSimulationMenuItem->trigger();
        QKTelephonyErrorPanelController::displayErrorPanelWithError(u"ERROR busy"_s, u"DIAL 123"_s);
        controller->applicationDockMenu();
        Q_EMIT controller->trayIcon()->trayMenu()->aboutToShow();
        // The Dock menu's earlier items, gone from it, go now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        roots = {
            {u"MainMenu.ui"_s, menu.menuBar},
            {u"MainMenu.ui"_s, menu.statusPanel},
            {u"MainMenu.ui"_s, menu.acknowledgementsPanel},
            {u"tray"_s, controller->trayIcon()->trayMenu()},
            {u"CtiSimulationWindow.ui"_s, menu.ctiSimulationWindowController->window()},
            {u"DialWindow.ui"_s, realDialWindow->window()},
            {u"Preferences.ui"_s, preferences->controller()->window()},
            {u"Logging.ui"_s, controller->loggingController()->window()},
        };
        if (QMenu* dock = controller->applicationDockMenu())
            roots.append({u"tray"_s, dock});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            const QString name = window->objectName();
            if (name == u"completionWindow"_s) // hidden until the user types; the dial window's
                roots.append({u"DialWindow.ui"_s, window});
            if (!window->isVisible())
                continue;
            if (name == u"BonjourWindow"_s)
                roots.append({u"BonjourWindow.ui"_s, window});
            else if (name == u"CallPointsWindow"_s)
                roots.append({u"CallPointsWindow.ui"_s, window});
            else if (name == u"TelephonyErrorPanel"_s)
                roots.append({u"TelephonyErrorPanel.ui"_s, window});
        }
    }

    // Every control under `root`: its widgets, their actions and the menus they open.
    static void collect(QObject* root, QList<QObject*>& found, QSet<QObject*>& seen)
    {
        if (!root || seen.contains(root))
            return;
        seen.insert(root);
        found.append(root);
        if (auto* widget = qobject_cast<QWidget*>(root))
            for (QAction* action : widget->actions())
                collect(action, found, seen);
        if (auto* action = qobject_cast<QAction*>(root); action && action->menu())
            collect(action->menu(), found, seen);
        for (QObject* child : root->children())
            collect(child, found, seen);
    }

    std::shared_ptr<DialWindowControllerService> realDialWindow;
    std::shared_ptr<PreferencesPanelService> preferences;
    QList<std::pair<QString, QObject*>> roots;
};

TEST_F(InterfaceReachTest, EveryItemButtonAndBoundControlReachesAReceiver)
{
    startUpAndOpenEverything();
    ASSERT_FALSE(HasFatalFailure());

    const QSet<QString> settings = declaredKeys({table(connectionsSettingsKeys), table(preferencesSettingsKeys), table(updateSettingsKeys),
                                                 table(contactsSettingsKeys), table(shellSettingsKeys), table(dialWindowSettingsKeys),
                                                 table(localUsersSettingsKeys), table(QKTelephonySettingsKeys)});
    // A connection's settings: its own keys and those of its dialling plan.
    QSet<QString> connectionSettings = declaredKeys({table(QKTelephonyConnectionKeys)});
    using namespace QKTelephonyDiallingPlanKey;
    for (const QLatin1StringView key :
         {countryCode, areaCode, companyCode, deviceCode, localCallPrefix, longDistanceCallPrefix, internationalCallPrefix})
        connectionSettings.insert(key);

    QMap<QString, const Row*> rows;
    for (const Row& row : kRows) {
        EXPECT_FALSE(rows.contains(QString::fromUtf8(row.object))) << "two rows for " << row.object;
        EXPECT_TRUE(row.note && *row.note) << row.object << ": every row says what it reaches, or why nothing";
        rows.insert(QString::fromUtf8(row.object), &row);
    }

    QSet<QString> met;
    int checked = 0;
    QSet<QObject*> seen;
    for (const auto& [file, root] : std::as_const(roots)) {
        ASSERT_TRUE(root) << file.toStdString();
        QList<QObject*> objects;
        collect(root, objects, seen);
        for (QObject* object : std::as_const(objects)) {
            if (!isControl(object) || isQtPart(object) || isInPlugInPanel(object))
                continue;
            ++checked;
            const QString name = nameOf(object);
            // VELMOR_REACH_DEBUG=1 lists every control walked.
            if (qEnvironmentVariableIsSet("VELMOR_REACH_DEBUG"))
                qInfo("%s %s %s [%s] in %s", qPrintable(file), object->metaObject()->className(), qPrintable(name),
                      qPrintable(qobject_cast<QAction*>(object) ? qobject_cast<QAction*>(object)->text() : QString()),
                      object->parent() ? object->parent()->metaObject()->className() : "-");
            auto* action = qobject_cast<QAction*>(object);
            auto* widget = qobject_cast<QWidget*>(object);
            const QString shownName =
                name.isEmpty() ? QString(u"<unnamed "_s + QString::fromUtf8(object->metaObject()->className()) + u'>') : name;
            const QString shownText = action ? QString(u" \""_s + action->text() + u'"') : QString();
            const std::string where = QString(file + u": "_s + shownName + shownText).toStdString();
            SCOPED_TRACE(where);

            // A bound control names a declared setting, and its binder hears it.
            for (const char* property : {"defaultsKey", "connectionKey"}) {
                const QString key = widget ? widget->property(property).toString() : QString();
                if (key.isEmpty())
                    continue;
                const bool ofConnection = qstrcmp(property, "connectionKey") == 0;
                EXPECT_TRUE((ofConnection ? connectionSettings : settings).contains(key)) << property << " " << key.toStdString();
                const Row* row = rows.value(name);
                EXPECT_TRUE(row && row->key && key == QString::fromUtf8(row->key)) << "bound to " << key.toStdString();
            }

            if (name.isEmpty()) {
                // No row: it must be heard all the same.
                int heard = 0;
                if (action)
                    heard = action->menu() ? 1 : receiverCount(action, "triggered(bool)") - ownTriggeredConnections(action);
                else
                    for (const char* signal :
                         {"clicked(bool)", "toggled(bool)", "textEdited(QString)", "editingFinished()", "activated(int)",
                          "currentIndexChanged(int)", "doubleClicked(QModelIndex)", "doubleAction()"})
                        heard += receiverCount(object, signal);
                EXPECT_GT(heard, 0) << "an unnamed control that reaches nothing";
                continue;
            }

            const Row* row = rows.value(name);
            if (!row) {
                ADD_FAILURE() << "a control that the table does not name";
                continue;
            }
            if (row->key) {
                const QString bound =
                    widget ? widget->property("defaultsKey").toString() + widget->property("connectionKey").toString() : QString();
                EXPECT_EQ(bound, QString::fromUtf8(row->key)) << "not bound as the table says";
            }
            met.insert(name);
            const QString expectedFile = QString::fromUtf8(row->file);
            // Where a control shows beside its own file's: the tray menu shares the main
            // menu's items and, without a tray, is the menu bar's Favourites menu; the dial
            // window's items are in the Edit and Window menus; the panes are in the window.
            const bool sharedPlace = (file == u"tray"_s && expectedFile == u"MainMenu.ui"_s) ||
                                     (file == u"MainMenu.ui"_s && expectedFile == u"tray"_s) ||
                                     (file == u"MainMenu.ui"_s && expectedFile == u"DialWindow.ui"_s) ||
                                     (file == u"Preferences.ui"_s && expectedFile.endsWith(u"Pane.ui"_s));
            if (!sharedPlace) {
                EXPECT_EQ(file, expectedFile);
            }
            if (!row->signal)
                continue; // read when needed, or nothing by design: the note says which
            const QByteArray signal(row->signal);
            if (signal == "submenu") {
                ASSERT_TRUE(action && action->menu());
                continue;
            }
            if (signal.startsWith("selectionModel:")) {
                auto* view = qobject_cast<QAbstractItemView*>(object);
                ASSERT_TRUE(view && view->selectionModel());
                const std::optional<int> own = ownSelectionConnections(view);
                ASSERT_TRUE(own) << "no way to tell Qt's own connections of a " << view->metaObject()->className();
                EXPECT_GT(receiverCount(view->selectionModel(), signal.mid(int(qstrlen("selectionModel:"))).constData()), *own);
                continue;
            }
            ASSERT_GE(object->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal.constData()).constData()), 0)
                << row->signal;
            const int own = action && signal == "triggered(bool)" ? ownTriggeredConnections(action) : 0;
            EXPECT_GT(receiverCount(object, signal.constData()), own) << row->signal << " reaches nothing";
        }
    }
    EXPECT_GT(checked, 100);

    for (const Row& row : kRows) {
        if (!row.optional) {
            EXPECT_TRUE(met.contains(QString::fromUtf8(row.object))) << row.file << ": " << row.object << " names no live control";
        }
    }
}

} // namespace
} // namespace velmor::test
