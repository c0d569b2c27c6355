// The one way a connection reports what happens on the line: each event becomes one
// notification that the delegate sees first and the observers after it.

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyConnectionDelegate.h"
#include "QKTelephony/QKTelephonyNotifications.h"
#include "QKTelephony/QKTelephonySettingsSecrets_p.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "foundation/QKLog.h"

#include "core/notification_center.h"

#include <initializer_list>
#include <utility>

using namespace velmor::trace;
namespace userinfo = velmor::userinfo;

using namespace Qt::StringLiterals;

namespace {

using Device = std::pair<QString, const std::optional<QString>*>;

// The user info of an event: the devices in order, up to the first null one.
velmor::Dictionary devicesUpToFirstNull(std::initializer_list<Device> devices)
{
    // The order of the list decides the content: "201", null, "305" yields the first entry alone,
    // and "305" is lost although it is set. Callers therefore put the device that matters most
    // first.
    velmor::Dictionary userInfo;
    for (const auto& [key, device] : devices) {
        // The pair holds a pointer to the caller's optional, so one dereference reaches the
        // optional and this tests whether it has a value. An empty string has one and does not end
        // the list.
        if (!*device)
            break;
        // The second dereference takes the string out of the optional, which is valid only after
        // the check above.
        userInfo.insert(key, **device);
    }
    return userInfo;
}

// The user info of the delivered and queued events: every device, a null one as the
// empty string.
velmor::Dictionary allDevices(std::initializer_list<Device> devices)
{
    // Gaps do not shorten this one: "201", null, "305" yields three entries, the middle one empty.
    // A receiver can rely on the keys being there but cannot tell a null device from an empty one.
    velmor::Dictionary userInfo;
    for (const auto& [key, device] : devices)
        userInfo.insert(key, device->value_or(u""_s));
    return userInfo;
}

} // namespace

// Each handler below ends here, passing its notification and the delegate operation that matches
// it. The two are paired by hand at the call, and since all operations share one signature the
// compiler does not notice a mismatch. For a connection that no shared_ptr owns, lock() gives null
// rather than throwing, and the event is then delivered without the extra reference.
void QKTelephonyConnection::post(const velmor::Notification& notification,
                                 void (QKTelephonyConnectionDelegate::*delegateOperation)(const velmor::Notification&))
{
    // The delegate or an observer may drop the last other reference to the connection.
    const std::shared_ptr<QKTelephonyConnection> keepAlive = weak_from_this().lock();
    // The local copy keeps the delegate alive through its own call, even if that call replaces or
    // clears m_delegate. It is released at the end of the if statement, before the observers are
    // notified.
    if (const std::shared_ptr<QKTelephonyConnectionDelegate> delegate = m_delegate)
        ((*delegate).*delegateOperation)(notification);
    // Reached with or without a delegate, so observers do not depend on one being set.
    velmor::NotificationCenter::defaultCenter().post(notification);
}

// Prepares text for the log by masking the secrets found in this connection's own configuration.
// The result is meant for log lines; notifications are built from the original text.
QString QKTelephonyConnection::maskedForLog(const std::optional<QString>& text) const
{
    if (!text)
        return u"(null)"_s;
    // The snapshot returned here is a temporary that lives until the whole expression is
    // evaluated, so the raw pointer is good for this call but must not be stored.
    return qktelephony_detail::withSettingsSecretsMasked(*text, configurationSnapshot().get());
}

// m_callState must already hold the new state when this is called: the trace prints it, and the
// notification carries no user info, so a receiver has to ask the connection for it.
void QKTelephonyConnection::handleChangeOfConnectionCallState()
{
    const std::optional<QString> connectionName = name();
    const std::int32_t state = m_callState;
    QKLog::traceSelf(this, "handleChangeOfConnectionCallState", TraceCallState)
        .logUsingFormat(u"(%@), new call state=%d"_s, connectionName, state);
    post({QKConnectionCallStateChangedNotification, this, {}, {}}, &QKTelephonyConnectionDelegate::connectionCallStateChanged);
}

// Carries nothing but the connection and, unlike the login and call state events, writes no trace.
void QKTelephonyConnection::handleClosingOfConnection()
{
    post({QKConnectionDidCloseNotification, this, {}, {}}, &QKTelephonyConnectionDelegate::connectionDidClose);
}

// Logs the failure, then reports it. The log line shows both texts, a null one as "(null)",
// whereas the notification may leave some out.
void QKTelephonyConnection::handleError(const std::optional<QString>& errorMessage, const std::optional<QString>& request)
{
    const std::optional<QString> connectionName = name();
    // Both texts can contain configured secrets, so they are masked before they reach the format
    // call.
    const QString maskedRequest = maskedForLog(request);
    const QString maskedMessage = maskedForLog(errorMessage);
    QKLog::logSelf(this, "handleError")
        .logAlways(true)
        .logWithFormat(u"ERROR (%@): request=%@, response=%@"_s, connectionName, maskedRequest, maskedMessage);
    // The message comes before the request, the reverse of the log line, and the order counts:
    // with a null message and the request "login", the log shows response=(null) and
    // request=login, but the user info is empty. The texts go out unmasked.
    post({QKErrorReceivedNotification,
          this,
          {},
          devicesUpToFirstNull({{userinfo::errorMessage, &errorMessage}, {userinfo::request, &request}})},
         &QKTelephonyConnectionDelegate::connectionReceivedError);
}

// No reason is passed on; receivers learn only which connection failed to log in.
void QKTelephonyConnection::handleFailedLogin()
{
    const std::optional<QString> connectionName = name();
    QKLog::traceSelf(this, "handleFailedLogin", TraceTelephonyConnections).logUsingFormat(u"(%@)"_s, connectionName);
    post({QKLoginFailedNotification, this, {}, {}}, &QKTelephonyConnectionDelegate::connectionLoginFailed);
}

void QKTelephonyConnection::handleSuccessfulLogin()
{
    const std::optional<QString> connectionName = name();
    QKLog::traceSelf(this, "handleSuccessfulLogin", TraceTelephonyConnections).logUsingFormat(u"(%@)"_s, connectionName);
    post({QKLoginSuccessfulNotification, this, {}, {}}, &QKTelephonyConnectionDelegate::connectionDidLogin);
}

// A null device still produces the notification, with empty user info.
void QKTelephonyConnection::handleConnectionClearedForMonitoredDevice(const std::optional<QString>& monitoredDevice)
{
    post({QKConnectionClearedEventNotification, this, {}, devicesUpToFirstNull({{userinfo::monitoredDevice, &monitoredDevice}})},
         &QKTelephonyConnectionDelegate::connectionReceivedConnectionClearedEvent);
}

// The three keys are present whatever is null. With alerting "201", no calling device and called
// "305", the receiver finds an empty callingDevice and still gets "305".
void QKTelephonyConnection::handleDeliveredCallWithAlertingDevice(const std::optional<QString>& alertingDevice,
                                                                  const std::optional<QString>& callingDevice,
                                                                  const std::optional<QString>& calledDevice)
{
    post({QKDeliveredEventNotification,
          this,
          {},
          allDevices({{userinfo::alertingDevice, &alertingDevice},
                      {userinfo::callingDevice, &callingDevice},
                      {userinfo::calledDevice, &calledDevice}})},
         &QKTelephonyConnectionDelegate::connectionReceivedDeliveredEvent);
}

// A null diverting device also hides the new destination: "201", null, "410" leaves just
// monitoredDevice in the user info.
void QKTelephonyConnection::handleDivertedCallWithMonitoredDevice(const std::optional<QString>& monitoredDevice,
                                                                  const std::optional<QString>& divertingDevice,
                                                                  const std::optional<QString>& newDestination)
{
    post({QKDivertedEventNotification,
          this,
          {},
          devicesUpToFirstNull({{userinfo::monitoredDevice, &monitoredDevice},
                                {userinfo::divertingDevice, &divertingDevice},
                                {userinfo::newDestination, &newDestination}})},
         &QKTelephonyConnectionDelegate::connectionReceivedDivertedEvent);
}

// Differs from the delivered event for the same call: when the calling device is null,
// calledDevice is missing here too, so a receiver must check for each key before using it.
void QKTelephonyConnection::handleEstablishedCallWithAnsweringDevice(const std::optional<QString>& answeringDevice,
                                                                     const std::optional<QString>& callingDevice,
                                                                     const std::optional<QString>& calledDevice)
{
    post({QKEstablishedEventNotification,
          this,
          {},
          devicesUpToFirstNull({{userinfo::answeringDevice, &answeringDevice},
                                {userinfo::callingDevice, &callingDevice},
                                {userinfo::calledDevice, &calledDevice}})},
         &QKTelephonyConnectionDelegate::connectionReceivedEstablishedEvent);
}

void QKTelephonyConnection::handleInitiatedCallForMonitoredDevice(const std::optional<QString>& monitoredDevice)
{
    post({kQKInitiatedEventNotification, this, {}, devicesUpToFirstNull({{userinfo::monitoredDevice, &monitoredDevice}})},
         &QKTelephonyConnectionDelegate::connectionReceivedInitiatedEvent);
}

// Without a calling device the user info is empty, even if the called device is known.
void QKTelephonyConnection::handleOriginatedCallForCallingDevice(const std::optional<QString>& callingDevice,
                                                                 const std::optional<QString>& calledDevice)
{
    post({kQKOriginatedEventNotification,
          this,
          {},
          devicesUpToFirstNull({{userinfo::callingDevice, &callingDevice}, {userinfo::calledDevice, &calledDevice}})},
         &QKTelephonyConnectionDelegate::connectionReceivedOriginatedEvent);
}

// Follows the delivered event, not the other call events: a null queue or calling device becomes
// an empty string and the entries after it are kept.
void QKTelephonyConnection::handleQueuedCallForQueue(const std::optional<QString>& queueDevice, const std::optional<QString>& callingDevice,
                                                     const std::optional<QString>& calledDevice)
{
    post({QKQueuedEventNotification,
          this,
          {},
          allDevices(
              {{userinfo::queueDevice, &queueDevice}, {userinfo::callingDevice, &callingDevice}, {userinfo::calledDevice, &calledDevice}})},
         &QKTelephonyConnectionDelegate::connectionReceivedQueuedEvent);
}

// Extends the stop-at-first-null rule to a fourth value, the list of devices, which the helper
// cannot take because it handles single strings only.
void QKTelephonyConnection::handleTransferredCallForMonitoredDevice(const std::optional<QString>& monitoredDevice,
                                                                    const std::optional<QString>& transferringDevice,
                                                                    const std::optional<QString>& transferredDevice,
                                                                    const std::optional<QStringList>& devicesAfterTransfer)
{
    velmor::Dictionary userInfo = devicesUpToFirstNull({{userinfo::monitoredDevice, &monitoredDevice},
                                                        {userinfo::transferringDevice, &transferringDevice},
                                                        {userinfo::transferredDevice, &transferredDevice}});
    // A size of 3 means that no device was null, so the list goes in only behind a complete set.
    // If transferredDevice is null, the size is 2 and the list is left out even when given. An
    // empty list is not null and is inserted as an empty array.
    if (userInfo.size() == 3 && devicesAfterTransfer) {
        velmor::Array devices;
        for (const QString& device : *devicesAfterTransfer)
            devices.append(device);
        userInfo.insert(userinfo::devicesAfterTransfer, devices);
    }
    post({QKTransferredEventNotification, this, {}, userInfo}, &QKTelephonyConnectionDelegate::connectionReceivedTransferredEvent);
}
