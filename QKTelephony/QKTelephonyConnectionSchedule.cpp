// When a connection connects and what follows each attempt: building, success, failure
// with its growing retry delay, the configuration alert, and the hand-over of changed
// settings to the application.

#include "QKTelephony/QKTelephonyApplicationDelegate.h"
#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyConnectionState.h"
#include "QKTelephony/QKTelephonyFrameworkBundle.h"
#include "QKTelephony/QKTelephonyNotifications.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "QKTelephony/QKVelmorPlugin.h"

#include "foundation/QKLog.h"

#include "core/alerts.h"

#include "core/bundle.h"
#include "core/exception.h"
#include "core/format.h"
#include "core/main_thread.h"
#include "core/notification_center.h"
#include "core/scheduler.h"

#include <algorithm>
#include <mutex>

using namespace velmor::trace;

using namespace Qt::StringLiterals;

namespace {

// The mutex is created on first use, which C++ makes thread-safe, so setAlerts() may be called
// even while other static objects are still being set up.
std::mutex& alertsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the shared slot, so the caller must hold alertsMutex() for as long as
// it uses it. setAlerts() and alerts() both do.
std::shared_ptr<velmor::Alerts>& installedAlerts()
{
    static std::shared_ptr<velmor::Alerts> alerts;
    return alerts;
}

} // namespace

void QKTelephonyConnection::setAlerts(std::shared_ptr<velmor::Alerts> alerts)
{
    std::lock_guard lock(alertsMutex());
    // After the swap the previous presenter sits in the parameter, which is destroyed after the
    // lock. Its destructor therefore runs with the mutex free and may call alerts() without a
    // deadlock.
    installedAlerts().swap(alerts);
}

std::shared_ptr<velmor::Alerts> QKTelephonyConnection::alerts()
{
    std::lock_guard lock(alertsMutex());
    // The copy is made under the lock, so a caller keeps its presenter alive even if another one
    // is installed right afterwards.
    return installedAlerts();
}

void QKTelephonyConnection::setScheduler(velmor::Scheduler* scheduler)
{
    // The pointer is not owned: the scheduler has to outlive its use here. Passing null returns
    // the connection to the main scheduler.
    m_scheduler = scheduler;
}

velmor::Scheduler& QKTelephonyConnection::scheduler() const
{
    return m_scheduler ? *m_scheduler : velmor::Scheduler::main();
}

// Failures 1 and 2 wait 0.25 each, 3 to 5 wait 0.5, 6 to 9 wait 2, 10 to 14 wait 10, 15 to 18 wait
// 60, and from the 19th on it stays at 300. The first 18 delays add up to 0.5 + 1.5 + 8 + 50 + 240
// = 300. Zero or a negative count gives the shortest delay.
double QKTelephonyConnection::reconnectDelayForFailureCount(std::int64_t failures)
{
    if (failures <= 2)
        return 0.25;
    if (failures <= 5)
        return 0.5;
    if (failures <= 9)
        return 2.0;
    if (failures <= 14)
        return 10.0;
    if (failures <= 18)
        return 60.0;
    return 300.0;
}

void QKTelephonyConnection::buildConnection()
{
    const std::optional<QString> connectionName = name();
    QKLog::traceSelf(this, "buildConnection", TraceTelephonyConnections).logUsingFormat(u"(%@) - building connection"_s, connectionName);
    // canConnect() stands last because it logs missing settings; an inactive, already connecting
    // or manually connected one thus leaves no such entry.
    if (!isActive() || isConnecting() || !shouldAutoConnect() || !canConnect())
        return;
    connectTelephonyConnection();
}

// The base version only logs. It changes no state and reports neither success nor failure, so no
// retry follows from it.
void QKTelephonyConnection::connectTelephonyConnection()
{
    const std::optional<QString> connectionName = name();
    QKLog::traceSelf(this, "connectTelephonyConnection", TraceTelephonyConnections)
        .logUsingFormat(u"(%@) - missing connection class implementation, will not connect"_s, connectionName);
}

void QKTelephonyConnection::connectTelephonyConnectionInAttemptNumber(std::int64_t attemptNumber)
{
    const std::optional<QString> connectionName = name();
    // The flag is tested when the delay has run out, since it may have been set after the attempt
    // was scheduled. The attempt number serves only the log.
    if (m_requiresConfigurationChange) {
        QKLog::traceSelf(this, "connectTelephonyConnectionInAttemptNumber", TraceTelephonyConnections)
            .logUsingFormat(u"(%@) Requires configuration change - will not reconnect"_s, connectionName);
        return;
    }
    QKLog::traceSelf(this, "connectTelephonyConnectionInAttemptNumber", TraceTelephonyConnections)
        .logUsingFormat(u"(%@) - delayed attempt #%@"_s, connectionName, attemptNumber);
    connectTelephonyConnection();
}

void QKTelephonyConnection::connectionSucceeded()
{
    // Observers may drop the last other reference to the connection.
    const std::shared_ptr<QKTelephonyConnection> keepAlive = weak_from_this().lock();
    const std::optional<QString> connectionName = name();
    QKLog::traceSelf(this, "connectionSucceeded", TraceTelephonyConnections)
        .logUsingFormat(u"(%@) connection has been built"_s, connectionName);
    // State, flag and counter are all settled before the notification goes out, so observers find
    // a ready connection. The cleared counter makes the next failure start again at the shortest
    // delay.
    setConnectionStateToStateWithName(QString(QKTelephonyConnectionStateReadyName));
    m_requiresConfigurationChange = false;
    m_unsuccessfulConnectionAttempts = 0;
    velmor::NotificationCenter::defaultCenter().post(QKTelephonyConnectionConnectedSuccessfullyNotification, this);
}

void QKTelephonyConnection::connectionFailed()
{
    // Observers may drop the last other reference to the connection.
    const std::shared_ptr<QKTelephonyConnection> keepAlive = weak_from_this().lock();
    const std::optional<QString> connectionName = name();
    QKLog::traceSelf(this, "connectionFailed", TraceTelephonyConnections)
        .logUsingFormat(u"(%@) connection building failed"_s, connectionName);
    // The state becomes failed before any of the early returns, so it is right even when no retry
    // follows.
    setConnectionStateToStateWithName(QString(QKTelephonyConnectionStateFailedName));

    if (!isActive()) {
        QKLog::traceSelf(this, "connectionFailed", TraceTelephonyConnections)
            .logUsingFormat(u"(%@) connection has been deactivated in the meantime - reconnect attempts will not be made"_s,
                            connectionName);
        // A fresh activation should not inherit the old count or a demand for changed settings, so
        // both are cleared here.
        m_requiresConfigurationChange = false;
        m_unsuccessfulConnectionAttempts = 0;
        return;
    }

    // This path returns before the counter and the notification: observers of the failure
    // notification hear nothing, and the user gets the alert instead.
    if (m_requiresConfigurationChange) {
        QKLog::traceSelf(this, "connectionFailed", TraceTelephonyConnections)
            .logUsingFormat(u"(%@) connection fails with the current settings - reconnect attempts will not be "
                            u"made. Please review the configuration."_s,
                            connectionName);
        showConfigurationAlert();
        return;
    }

    // The local copy keeps this failure's number, because an observer of the notification may
    // cause the counter to change. A third failure in a row gives 3 and so a delay of 0.5.
    const std::int64_t failures = ++m_unsuccessfulConnectionAttempts;
    velmor::NotificationCenter::defaultCenter().post(QKTelephonyConnectionConnectFailedNotification, this);

    // The pending attempt holds the connection weakly: a connection that was removed and
    // released in the meantime is neither kept alive nor touched, and its attempt is
    // dropped. Connections are owned through std::shared_ptr; one that is not has no
    // safe way back and gets no attempt.
    const std::weak_ptr<QKTelephonyConnection> weakSelf = weak_from_this();
    if (weakSelf.expired())
        return;
    scheduler()
        .schedule(reconnectDelayForFailureCount(failures),
                  [weakSelf, failures] {
                      // Called from the event loop into the plug-in's connect: its faults end here.
                      velmor::catchAtBoundary([&] {
                          // The lock holds the connection for the whole attempt, so it can't be
                          // destroyed in the middle of its own connect.
                          if (const std::shared_ptr<QKTelephonyConnection> self = weakSelf.lock())
                              self->connectTelephonyConnectionInAttemptNumber(failures);
                      });
                  })
        .detach(); // holds the connection weakly
}

// Set this before reporting the failure: connectionFailed() reads it to choose between the alert
// and a retry. It stays set until a success, a failure while inactive, or a call with false.
void QKTelephonyConnection::setRequiresConfigurationChange(bool requiresConfigurationChange)
{
    m_requiresConfigurationChange = requiresConfigurationChange;
}

// Automatic connecting is off unless a connection class says otherwise; buildConnection() then
// stops here.
bool QKTelephonyConnection::shouldAutoConnect()
{
    return false;
}

// Nullopt and an empty list mean opposite things to canConnect(): nullopt refuses the connect
// without a log entry, an empty list permits it.
std::optional<QStringList> QKTelephonyConnection::missingMandatoryConnectionSettings()
{
    return std::nullopt;
}

bool QKTelephonyConnection::canConnect()
{
    std::optional<QStringList> missing = missingMandatoryConnectionSettings();
    if (!missing)
        return false;
    if (missing->isEmpty())
        return true;
    const std::optional<QString> connectionName = name();
    if (missing->size() == 1) {
        const QString setting = missing->constFirst();
        QKLog::traceSelf(this, "canConnect", TraceTelephonyConnections)
            .logUsingFormat(u"(%@) cannot connect. Missing mandatory connection setting: %@"_s, connectionName, setting);
        return false;
    }
    // Sorting without regard to case gives the log a steady order: "port" and "Host" read as
    // "Host, port".
    std::sort(missing->begin(), missing->end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    const QString settings = missing->join(u", "_s);
    QKLog::traceSelf(this, "canConnect", TraceTelephonyConnections)
        .logUsingFormat(u"(%@) cannot connect. Missing mandatory connection settings: %@"_s, connectionName, settings);
    return false;
}

void QKTelephonyConnection::showConfigurationAlert()
{
    // One alert per connection at a time: a failure reported while it is still up adds
    // no second one. The alert is shown without a nested event loop, so the connection's
    // caller goes on at once.
    if (m_configurationAlertShown && *m_configurationAlertShown)
        return;

    const std::optional<QString> connectionName = name();
    const QString messageFormat = QKTelephonyLocalizedString(u"%@: Connection failed"_s);
    velmor::Alert alert;
    alert.style = velmor::Alert::Style::Warning;
    // The name is inserted after the translation, so one translated text serves every connection.
    alert.messageText = velmor::format(messageFormat, connectionName);
    alert.informativeText = QKTelephonyLocalizedString(u"Please check the error log and review your configuration."_s);
    // The button's title comes from the bundle of the connection's own class: the
    // plug-in's bundle for a plug-in's connection.
    const std::shared_ptr<velmor::Bundle> bundle = m_plugin ? m_plugin->pluginBundle() : QKTelephonyFrameworkBundle();
    alert.buttons = {bundle ? bundle->localizedStringForKey(u"Panel button: OK"_s, u"OK"_s) : u"OK"_s};

    const std::shared_ptr<velmor::Alerts> presenter = alerts();
    if (!presenter) {
        QKLog::logSelf(this, "connectionFailed").logAlways(true).logWithFormat(u"%@ %@"_s, alert.messageText, alert.informativeText);
        return;
    }
    // Each alert gets its own flag, shared with the callback, so closing the alert works even
    // after the connection is gone. It is set before show(), so a callback that runs at once still
    // leaves it false.
    m_configurationAlertShown = std::make_shared<bool>(true);
    presenter->show(alert, [shown = m_configurationAlertShown](int) { *shown = false; });
}

void QKTelephonyConnection::updateConfigurationWith(const velmor::Dictionary& changes)
{
    if (!velmor::isMainThread()) {
        // The lambda refers to the connection and the changes without owning them, so this
        // dispatch has to finish before the call returns. A queued one would need a copy of the
        // changes.
        velmor::performOnMainThread([this, &changes] { updateConfigurationWith(changes); }, true);
        return;
    }
    // The connection doesn't alter its own settings here; the delegate gets its ID and the
    // changes. Without a delegate the changes are dropped.
    if (const std::shared_ptr<QKTelephonyApplicationDelegate> delegate = QKTelephonyApplicationDelegate::applicationDelegate())
        delegate->updateDescriptionOfConnectionWithID(connectionID(), changes);
}
