/*
 * Starts the application's parts in a fixed order and then passes requests on to them. The
 * constructor creates the parts around empty services and an empty platform; init fills in the
 * platform, checks for other running copies, and only then builds the services, records the system
 * version, moves an old setting over, starts the status presenter and sets up the updater
 * delegate. When the check fails, init returns false with the services still empty. The remaining
 * methods are mostly short forwards to the services, the platform or a shared manager.
 */
#include "shell/AppController.h"

#include "shell/ShellPlatform.h"
#include "shell/settings_key_tables.h"
#include "shell/services/ShellServices.h"
#include "shell/settings_keys.h"
#include "connections/settings_keys.h"
#include "connections/trace_keys.h"
#include "localusers/trace_keys.h"
#include "shell/trace_keys.h"

#include "shell/StatusPresenter.h"
#include "shell/MainMenu.h"
#include "shell/TrayIcon.h"
#include "shell/calls/CallEvents.h"
#include "shell/scripting/CallScripts.h"
#include "shell/editions.h"
#include "shell/uncaught_exception.h"
#include "shell/application_icon.h"
#include "shell/modal_alert.h"
#include "shell/os_version_record.h"
#include "shell/shell_strings.h"

#include "connections/PreferencesManager.h"
#include "connections/built_in_defaults.h"

#include "update/UpdateManager.h"
#include "update/UpdaterDelegate.h"
#include "update/settings_keys.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "contacts/Contact.h"
#include "contacts/PhoneNumber.h"

#include "foundation/QKLog.h"
#include "foundation/QKLogInfo.h"
#include "foundation/process_info.h"

#include "core/bundle.h"
#include "core/user_defaults.h"

#include <QMenu>
#include <QMessageBox>
#include <QTextBrowser>
#include <QWidget>

#include <unistd.h>

using namespace velmor::settings;
using namespace velmor::trace;

using velmor::UserDefaults;

// The parts receive references to the service and platform objects created here, so init moves new
// contents into these same objects and does not replace them. Creation follows need: the call
// events take the scripts, and the status presenter takes the tray icon.
AppController::AppController()
    : m_services(std::make_unique<ShellServices>()),
      m_platform(std::make_unique<Platform>()),
      m_callScripts(std::make_unique<CallScripts>(this, *m_platform)),
      m_callEvents(std::make_unique<CallEvents>(this, *m_services, *m_platform, *m_callScripts)),
      m_trayIcon(std::make_unique<TrayIcon>(this, *m_services, *m_platform)),
      m_status(std::make_unique<StatusPresenter>(this, *m_platform, *m_trayIcon))
{}

AppController::~AppController()
{
    m_observers.clear();
    // The connection alerts are shared by the whole process, so they are cleared only while they
    // are still the ones from this controller's platform; alerts set later by someone else stay in
    // place.
    if (m_platform->alerts && QKTelephonyConnection::alerts() == m_platform->alerts)
        QKTelephonyConnection::setAlerts(nullptr);
}

// Wraps ready-made services in a factory for the other overload. Capturing by reference keeps the
// lambda copyable, as std::function demands, and the factory may run only once, since it moves the
// services out.
bool AppController::init(ShellServices services, Platform platform)
{
    return init([&services] { return std::move(services); }, std::move(platform));
}

bool AppController::init(const std::function<ShellServices()>& makeServices, Platform platform)
{
    *m_platform = std::move(platform);
    // Already done at the start of the process; a controller built without it (a test)
    // gets the same settings.
    handKeyTablesToSettingsStore();
    // The connections' own alerts (a line that cannot work with its settings) are the
    // program's alerts too; without them they would only reach the log.
    QKTelephonyConnection::setAlerts(m_platform->alerts);

    QKLog::traceSelf(this, "init", TraceStartup).logUsingFormat(u"");
    // A copy that ends at the check below must not have written anything: the running
    // copy's files would be overwritten from a stale reading. So the neighbours (the dial
    // window reads and writes its settings and history) come only after it.
    if (!checkRunningInstances())
        return false;
    m_passedStartupChecks = true;
    *m_services = makeServices();
    noteOperatingSystemVersion();
    migrateSettings();
    PreferencesManager::sharedInstance();
    // The arbiter comes from the services, so this has to follow makeServices.
    connectionManager()->setArbiter(m_services->connectionStatusArbiter);

    const QString type = applicationType();
    // An unknown type is only logged; startup goes on.
    if (type == u"unknown")
        QKLog::logSelf(this, "init")
            .logAlways(true)
            .logWithFormat(u"ERROR: Unknown application type %@", velmor::Bundle::mainBundle()->bundleIdentifier().value_or(QString()));
    // The desktop reads the program's offers from its .desktop file when it is installed;
    // there is nothing to ask it to re-read.
    QKLog::traceSelf(this, "init", TraceStartup).logUsingFormat(u"no Services offers to re-read");

    m_status->start();
    m_isShuttingDown = false;

    resetUpdateSettingsOnce();
    m_theUpdaterDelegate = std::make_shared<UpdaterDelegate>();
    m_theUpdaterDelegate->init();
    return true;
}

void AppController::noteOperatingSystemVersion()
{
    const std::optional<QString> running = QKLogInfo::osVersionString();
    if (!running)
        return;
    recordOperatingSystemVersion(UserDefaults::standard(), *running,
                                 [this](const QString& line) { QKLog::logSelf(this, "init").logAlways(true).log(line); });
}

// Returns true when startup may go on. A second copy is a question the user can overrule, while a
// running Halvesto ends the start in any case; both refusals also tell the application object, if
// there is one, to terminate.
bool AppController::checkRunningInstances()
{
    const std::optional<QString> identifier = velmor::Bundle::mainBundle()->bundleIdentifier();
    velmor::RunningInstances* instances = m_platform->runningInstances.get();
    const QString name = QKFoundation::shortApplicationName();
    bool secondInstance = false;
    bool halvestoRuns = false;
    // Without a runningInstances object both flags stay false and startup is allowed. Without a
    // bundle identifier only the check for a second copy is left out.
    if (instances) {
        if (identifier) {
            const QString busName = velmor::RunningInstances::busNameForIdentifier(*identifier);
            secondInstance = instances->claim(busName) == velmor::RunningInstances::Claim::OwnedElsewhere;
        }
        halvestoRuns = instances->isOwnedByAnotherProcess(velmor::RunningInstances::busNameForIdentifier(kHalvestoBundleIdentifier));
    }
    if (secondInstance) {
        velmor::Alert alert;
        alert.style = velmor::Alert::Style::Critical;
        alert.messageText = shellFormat(u"%@ is already running", name);
        alert.informativeText =
            shellFormat(u"It is not recommended to run a second instance of %@. Proceed only if you are sure you want to do that.", name);
        alert.buttons = {shellString(u"Panel button: Quit"), shellString(u"App started twice panel: Proceed")};
        // Only a result of 1, taken as Proceed, goes on. runAlert gives -1 when the platform has
        // no alerts, so a second copy that cannot ask ends as if the user had refused.
        if (runAlert(alert) != 1) {
            if (m_platform->application)
                m_platform->application->terminate();
            return false;
        }
        QKLog::logSelf(this, "init").logAlways(true).log(QStringLiteral("=== running second instance ==="));
    }
    // This is also reached after the user chose Proceed above. The alert's result is ignored
    // because it offers nothing but Quit.
    if (halvestoRuns) {
        velmor::Alert alert;
        alert.style = velmor::Alert::Style::Critical;
        alert.messageText = shellString(u"Halvesto is running");
        alert.informativeText =
            shellFormat(u"%@ cannot run at the same time as Halvesto. Please quit Halvesto before starting %@", name, name);
        alert.buttons = {shellString(u"Panel button: Quit")};
        runAlert(alert);
        if (m_platform->application)
            m_platform->application->terminate();
        return false;
    }
    return true;
}

void AppController::migrateSettings()
{
    UserDefaults& defaults = UserDefaults::standard();
    const QString newKey = DisplayFavoriteCategoryInDock;
    const QString oldKey = DisplayFavoriteCategoryInDockKey;
    // Only what the user set counts: the built-in defaults may be registered already.
    const velmor::Dictionary stored = defaults.persistentDomain();
    // A new key already stored wins even if the old one differs, and without an old key there is
    // nothing to move. The old key is not removed; the copy is not repeated, because the new key
    // is stored from then on.
    if (stored.contains(newKey) || !stored.contains(oldKey))
        return;
    QKLog::logSelf(this, "init").logAlways(true).logWithFormat(u"updating user defaults value for %@", newKey);
    defaults.setObject(newKey, stored.value(oldKey));
}

void AppController::resetUpdateSettingsOnce()
{
    UserDefaults& defaults = UserDefaults::standard();
    // The stored marker limits the reset to one run. Its presence alone counts, so a stored false
    // would prevent the reset as well.
    if (!defaults.persistentDomain().contains(UpdateAskedAboutSystemProfile)) {
        defaults.removeObject(UpdateCheckInterval);
        defaults.removeObject(UpdateHasLaunchedBefore);
        defaults.setObject(UpdateAskedAboutSystemProfile, velmor::Value(true));
    }
}

void AppController::installUncaughtExceptionHandler()
{
    QKLog::logSelf(this, "installUncaughtExceptionHandler").logAlways(true).log(QStringLiteral("installing uncaughtExceptionHandler"));
    installUncaughtExceptionLogging();
}

void AppController::updateDescriptionOfConnectionWithID(const std::optional<QString>& connectionID, const velmor::Dictionary& changes)
{
    if (connectionID)
        PreferencesManager::sharedInstance()->updateDescriptionOfConnectionWithID(*connectionID, changes);
}

void AppController::updateDialWindowTitle()
{
    if (!m_services->dialWindow)
        return;
    const QString name = QKFoundation::shortApplicationName();
    // With a default connection named "Office", a program called "velmor" gets the title "velmor
    // (Office)"; without one the program's name stands alone.
    const std::shared_ptr<QKTelephonyConnection> connection = connectionManager()->defaultConnection();
    if (connection)
        m_services->dialWindow->setDialWindowTitle(velmor::format(u"%@ (%@)", name, connection->name().value_or(QString())));
    else
        m_services->dialWindow->setDialWindowTitle(name);
}

void AppController::hideBonjourWindow()
{
    if (m_services->localUsers)
        m_services->localUsers->hideBonjourWindow();
}

QStringList AppController::availableScriptFiles() const
{
    return m_callScripts->availableScriptFiles();
}

std::shared_ptr<UpdateManager> AppController::updateManager() const
{
    return UpdateManager::sharedInstance();
}

std::shared_ptr<QKConnectionManager> AppController::connectionManager() const
{
    return m_platform->connections();
}

int AppController::runAlert(const velmor::Alert& alert) const
{
    // -1 means that nobody was asked, so callers have to test for the button they want, as the
    // check for a second copy does.
    return m_platform->alerts ? runModalAlert(*m_platform->alerts, alert) : -1;
}
