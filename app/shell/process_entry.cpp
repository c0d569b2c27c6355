/*
 * Takes the program from the display check to the event loop and turns each way out into an exit
 * status. applicationMain() makes sure of a display before any Qt application object exists,
 * installs the fault handlers and catches whatever escapes the run. runApplication() then keeps a
 * fixed order: logging, application object, checks that may show an alert, hand-over to a running
 * copy, controller, main menu, scripting and finally a call request of its own. A step that fails
 * or hands over returns at once, so the later ones never start.
 */
#include "shell/process_entry.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "connections/number_settings.h"
#include "connections/settings_keys.h"
#include "connections/trace_keys.h"

#include "shell/AppController.h"
#include "shell/MainMenu.h"
#include "shell/QKApplication.h"
#include "shell/ShellPlatform.h"
#include "shell/QKAssertionHandler.h"
#include "shell/fault_signals.h"
#include "shell/modal_alert.h"
#include "shell/dial_url.h"
#include "shell/services/ShellServices.h"
#include "shell/shell_strings.h"
#include "shell/settings_key_tables.h"
#include "shell/settings_keys.h"

#include "foundation/QKLog.h"
#include "foundation/QKLogFile.h"
#include "foundation/QKLogInfo.h"
#include "foundation/QKMacOSRuntimeEnvironment.h"
#include "foundation/string_extensions.h"

#include "system/running_instances.h"
#include "system/scripting_bus.h"
#include "ui/qt_alerts.h"
#include "ui/qt_sounds.h"

#include "core/exception.h"
#include "core/user_defaults.h"

#include "QKTelephony/QKTelephonyApplicationDelegate.h"

#include <QScopeGuard>

#include <xcb/xcb.h>

#include <cstdio>
#include <iostream>

using namespace velmor::settings;
using namespace velmor::trace;

namespace {

// For exceptions that escaped the run: the line goes to the log and to standard output, where
// std::endl flushes it before the process ends.
void logAndPrint(const QString& line)
{
    QKLog::logFunctionName("main").logAlways(true).log(line);
    std::cout << line.toStdString() << std::endl;
}

int runApplication(int argc, char** argv)
{
    // The settings store gets its key tables before prepareLogging() first uses the defaults.
    handKeyTablesToSettingsStore();
    prepareLogging();
    // The alerts below need the application object, so it comes before the checks.
    QKApplication application(argc, argv);
    auto alerts = std::make_shared<velmor::QtAlerts>();
    // The assertion handler shares the alerts object with the checks and the controller, so it is
    // set as soon as that object exists.
    velmor::AssertionHandler::setCurrent(std::make_shared<QKAssertionHandler>(alerts));
    if (!checkBundleIdentifier(*velmor::Bundle::mainBundle(), *alerts))
        return kExitFailure;
    if (!checkSupportedSystem(*alerts))
        return kExitFailure;

    // A start beside a running copy hands its request over (a number to dial, else the
    // wish to see the program) and ends; the running copy shows its dial window.
    const std::optional<CallRequestArguments> callRequest = callRequestArguments(application.arguments());
    // With a request only the request is handed over; without one the running copy is asked to
    // show itself. False means that no copy took it, and this start goes on.
    if (callRequest ? handOverCallRequest(*callRequest) : handOverToRunningInstance())
        return kExitNormal;

    watchTerminationRequests([&application] { application.terminate(); });
    // Locals are destroyed in reverse order, so the guard below clears the framework's delegate
    // before this pointer and the application object go, on the early returns as well.
    auto controller = std::make_shared<AppController>();
    application.setDelegate(controller);
    QKTelephonyApplicationDelegate::setApplicationDelegate(controller);
    // The framework keeps its delegate in a static. Left installed, the controller and its
    // windows would outlive the application object and go in the exit handlers, when Qt no
    // longer knows the main thread.
    const auto uninstallDelegate = qScopeGuard([] { QKTelephonyApplicationDelegate::setApplicationDelegate(nullptr); });
    AppController::Platform platform;
    platform.application = &application;
    platform.alerts = alerts;
    platform.runningInstances = velmor::RunningInstances::createSessionBus();
    platform.sounds = std::make_shared<velmor::QtSounds>();
    // The preferences window asks the controller at the moment it needs an answer; the
    // controller owns the window, which must not keep it alive.
    const std::weak_ptr<AppController> weakController = controller;
    PreferencesPanelService::DelegateAnswers answers;
    // Once the controller is gone, lock() gives null and the answer is false.
    answers.applicationIsShuttingDown = [weakController] {
        const std::shared_ptr<AppController> delegate = weakController.lock();
        return delegate && delegate->applicationIsShuttingDown();
    };
    answers.validateSettingsAndConnections = [weakController] {
        if (const std::shared_ptr<AppController> delegate = weakController.lock())
            delegate->validateSettingsAndConnections();
    };
    // No value means that the controller is gone, which differs from an empty list of scripts.
    answers.availableScriptFiles = [weakController]() -> std::optional<QStringList> {
        if (const std::shared_ptr<AppController> delegate = weakController.lock())
            return delegate->availableScriptFiles();
        return std::nullopt;
    };
    // The factory moves `answers` away, so it is good for one call. A controller that declines to
    // start counts as a normal quit, not as a failure.
    if (!controller->init([&answers] { return ShellServices::standard(std::move(answers)); }, std::move(platform)))
        return kExitNormal;
    // Only now: a copy that ends at the check above must leave the log folder alone.
    cleanUpLogFolder();
    QString error;
    const std::optional<QString> path = velmor::Bundle::mainBundle()->pathForResource(QStringLiteral("MainMenu"), QStringLiteral("ui"));
    // A missing interface file and one that fails to load both leave a null menu; the log line
    // below tells them apart.
    std::unique_ptr<MainMenu> mainMenu = path ? MainMenu::load(*path, &error) : nullptr;
    if (!mainMenu) {
        QKLog::logFunctionName("main").logAlways(true).logWithFormat(u"cannot load the main interface file: %@",
                                                                     path ? error : QStringLiteral("MainMenu.ui missing"));
        return kExitFailure;
    }
    controller->setMainMenu(std::move(mainMenu));
    // Held in a local so that the published object stays alive until the event loop has returned.
    const std::unique_ptr<velmor::ScriptingBus> scripting = velmor::ScriptingBus::publish(*controller);
    // A request still here found no running copy to take it, so this copy serves it. Holding calls
    // has to come before the dialling below, or the number would go out before the line is up.
    if (callRequest) {
        // The line connects a moment after launch: the number waits for it.
        controller->holdCallsUntilConnected();
        if (callRequest->dialSelection)
            controller->dialSelection();
        else
            controller->handleGetURLEvent(callRequest->url);
    }
    return application.run();
}

} // namespace

// The first argument that fits decides and later ones are not looked at. A URL counts as soon as
// parseDialURL() gives it a kind other than Ignore; it is passed on as text and not in its parsed
// form.
std::optional<CallRequestArguments> callRequestArguments(const QStringList& arguments)
{
    for (const QString& argument : arguments.mid(1)) {
        if (argument == u"--dial-selection")
            return CallRequestArguments{true, {}};
        if (parseDialURL(argument, QKFoundation::localizedString(QStringLiteral("RARirodeURLScheme"))).kind != DialURLRequest::Kind::Ignore)
            return CallRequestArguments{false, argument};
    }
    return std::nullopt;
}

// The bus name derives from the bundle identifier; without one there is nobody to ask, and the
// result is the same false as when no copy answers.
bool handOverCallRequest(const CallRequestArguments& request)
{
    const std::optional<QString> identifier = velmor::Bundle::mainBundle()->bundleIdentifier();
    if (!identifier)
        return false;
    const QString busName = velmor::RunningInstances::busNameForIdentifier(*identifier);
    const bool handedOver = request.dialSelection ? velmor::ScriptingBus::handOverDialSelection(busName)
                                                  : velmor::ScriptingBus::handOverURL(busName, request.url);
    if (handedOver)
        QKLog::logFunctionName("main").logAlways(true).log(QStringLiteral("handed over to the running instance"));
    return handedOver;
}

// The counterpart for a start without a request; it finds the running copy by the same bus name.
bool handOverToRunningInstance()
{
    const std::optional<QString> identifier = velmor::Bundle::mainBundle()->bundleIdentifier();
    if (!identifier)
        return false;
    const bool handedOver = velmor::ScriptingBus::handOverShowDialWindow(velmor::RunningInstances::busNameForIdentifier(*identifier));
    if (handedOver)
        QKLog::logFunctionName("main").logAlways(true).log(QStringLiteral("the running instance shows its dial window"));
    return handedOver;
}

int applicationMain(int argc, char** argv)
{
    QString reason;
    // Neither the log nor the alerts are set up at this point, so the reason goes to standard
    // error.
    if (!displayIsAvailable(&reason)) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        return kExitFailure;
    }
    // Installed ahead of the run, so that they cover the start-up steps too.
    installFaultSignalHandlers();
    try {
        return runApplication(argc, argv);
    } catch (...) {
        return reportExceptionEscapingMain();
    }
}

int reportExceptionEscapingMain()
{
    try {
        // Rethrows the exception being handled, so that the clauses below can sort it by type.
        // With none in flight this would end the program through std::terminate().
        throw;
    } catch (const velmor::Exception& exception) {
        logAndPrint(velmor::format(u"An uncaught exception was raised (%@, %@, %@)", exception.name(), exception.reason(),
                                   velmor::Value(exception.userInfo()).description()));
        // The call stack goes to the log alone; only the summary line is printed as well.
        const QStringList symbols = exception.callStackSymbols();
        const velmor::Value stack(velmor::Array(symbols.cbegin(), symbols.cend()));
        QKLog::logWithFormat(u"%@", stack);
    } catch (...) {
        logAndPrint(QStringLiteral("An uncaught exception that was not an NSException was raised (description follows)"));
        logAndPrint(velmor::format(u"An uncaught exception that was not an NSException was raised (description: %@)",
                                   velmor::currentException().reason()));
    }
    return kExitFailure;
}

bool displayIsAvailable(QString* reason)
{
    // An explicit platform choice is taken as it is, without trying a display. An empty variable
    // counts as unset, here and for the two display variables.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.isEmpty()) {
        // Qt aborts when it cannot reach the display: try the connection first.
        xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
        // xcb_connect() returns an object even when the connection failed, so the error state has
        // to be asked for, and the object released in both cases.
        const bool reached = connection && xcb_connection_has_error(connection) == 0;
        if (connection)
            xcb_disconnect(connection);
        // Qt reads the variable when the application object is built, which happens later, in
        // runApplication().
        if (reached) {
            // Floating windows place themselves only under X11, so X11 it is, on Wayland too.
            qputenv("QT_QPA_PLATFORM", "xcb");
            return true;
        }
        // An X display that cannot be reached is final only without a Wayland session; with one,
        // control falls through to the test below.
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            if (reason)
                *reason = QStringLiteral("Velmor cannot connect to the display \"%1\".").arg(QString::fromLocal8Bit(display));
            return false;
        }
    }
    // Reached when DISPLAY is empty or did not answer. The platform variable stays unset here, so
    // the choice of plug-in is left to Qt.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    // A caller that only wants the result may pass null for the reason.
    if (reason)
        *reason = QStringLiteral("Velmor needs a graphical desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set.");
    return false;
}

LogCleanupLimits logCleanupLimits(velmor::Date now, std::int64_t maxDaysToKeep, std::int64_t maxCountToKeep)
{
    constexpr double kSecondsPerDay = 86400.0;
    LogCleanupLimits limits;
    // Zero stands for an unset limit and gives 7 days, 604800 seconds; 3 gives 259200. Negative
    // days are not caught here, so the caller has to sort them out first.
    const double keepSeconds = maxDaysToKeep == 0 ? 7 * kSecondsPerDay : static_cast<double>(maxDaysToKeep) * kSecondsPerDay;
    limits.cutoff = velmor::Date{now.secondsSinceReferenceDate - keepSeconds};
    // Zero and negative counts fall back to 5, which also keeps a negative number out of the
    // unsigned conversion.
    limits.keepCount = maxCountToKeep < 1 ? 5 : static_cast<std::uint64_t>(maxCountToKeep);
    return limits;
}

void prepareLogging()
{
    // The path comes first, so that the start-up report at the end goes to this run's file.
    QKLogFile::setLogFilePath(QKLogFile::standardLogFilePath(), true);
    velmor::UserDefaults& defaults = velmor::UserDefaults::standard();
    defaults.registerDefaults(velmor::Dictionary{
        {TraceCallState, velmor::Value(QStringLiteral("YES"))},
        {TraceConfiguration, velmor::Value(QStringLiteral("YES"))},
    });
    QKLog::initializeTraceDefaultsDict();
    QKLogInfo::standardStartupLog();
}

void cleanUpLogFolder()
{
    velmor::UserDefaults& defaults = velmor::UserDefaults::standard();
    const QString folder = QKLogFile::standardLogFolder();
    // Days out of range (below 0 would set the cut-off in the future) count as unset.
    const LogCleanupLimits limits = logCleanupLimits(velmor::Date::now(), velmor::usableNumberSetting(LogFilesMaxDaysToKeep).integerValue(),
                                                     defaults.integerForKey(LogFilesMaxCountToKeep));
    // The age limit is applied first and the count limit to what is left: with 7 days and 5 files,
    // a sixth file goes even if it is from today.
    QKLogFile::removeLogfilesOlderThan(limits.cutoff, folder);
    QKLogFile::removeOldLogfilesFromFolder(folder, limits.keepCount);
}

bool checkBundleIdentifier(const velmor::Bundle& bundle, velmor::Alerts& alerts)
{
    // Tests only that an identifier is there, not what it says; the hand-over later builds its bus
    // name from it.
    if (bundle.bundleIdentifier())
        return true;
    QKLog::logFunctionName("main").logAlways(true).logWithFormat(u"Error: bundleIdentifier not found in %@, exiting\n",
                                                                 bundle.bundlePath());
    velmor::Alert alert;
    alert.style = velmor::Alert::Style::Critical;
    alert.messageText = shellString(u"bundleIdentifier not found panel: title");
    alert.informativeText = shellString(u"bundleIdentifier not found panel: msg");
    alert.buttons = {shellString(u"Panel button: Quit")};
    // The answer is not used: the alert has a single button, and closing it any other way ends the
    // start as well.
    runModalAlert(alerts, alert);
    return false;
}

bool checkSupportedSystem(velmor::Alerts& alerts)
{
    if (QKMacOSRuntimeEnvironment::isSierraOrLater())
        return true;
    QKLog::logFunctionName("main").logAlways(true).log(QStringLiteral("OS version not supported"));
    velmor::Alert alert;
    alert.messageText = shellString(u"OS version not supported title");
    alert.informativeText = shellString(u"OS version not supported msg");
    // Once endModalAlerts() has been called, runModalAlert() returns at once, so neither of the
    // two calls can hold up a quit.
    runModalAlert(alerts, alert);
    runModalAlert(alerts, alert);
    return false;
}
