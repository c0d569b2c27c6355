#pragma once

#include "QKTelephony/QKTelephonyConfigurationSource.h"
#include "QKTelephony/QKTelephonyNumberFormat.h"
#include "QKTelephony/export.h"

#include "core/mutable_dictionary.h"
#include "core/object.h"
#include "core/value.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class QKTelephonyConnectionDelegate;
class QKTelephonyConnectionManager;
class QKTelephonyConnectionState;
class QKTelephonyNumberConverter;
class QKVelmorPlugin;

namespace velmor {
class Alerts;
class Scheduler;
struct Notification;
} // namespace velmor

// One telephone line: the base class of every plug-in's connection class.
//
// A connection holds its settings (`configuration`) and an editable copy of them
// (`displayConfiguration`), its connection state as a state object, its call state, its
// plug-in, its four-digit connection number, and the two objects it reports to: the
// delegate (the application delegate) and the manager (the connection manager). Every
// hook that a plug-in overrides has a harmless default.
//
// Connections are always owned through std::shared_ptr (the class registry and
// std::make_shared make them so): delayed reconnect attempts and alert replies refer to
// the connection weakly, and a connection that is gone by then is left alone.
//
// Threads: a connection is used on the main thread; plug-ins call the event operations
// there. Two things may run elsewhere: updateConfigurationWith(), which hands its work to
// the main thread and waits, and configurationSnapshot(), which number conversion on the
// contact-search threads reads.
//
// Two-phase initialisation: the constructor only zeroes the members; the application
// runs initWithConfiguration() after construction, so that overrides take part.
//
// Every operation is virtual, so that a plug-in may override any of them; their order is
// part of the plug-in contract. The instance variables are protected and keep
// their documented names, order and types: plug-ins read and write them.
class QKTELEPHONY_EXPORT QKTelephonyConnection : public velmor::Object,
                                                 public QKTelephonyConfigurationSource,
                                                 public std::enable_shared_from_this<QKTelephonyConnection> {
public:
    QKTelephonyConnection();
    ~QKTelephonyConnection() override;

    // ---- Event handling. Each operation builds one notification (object: this
    // connection), hands it to the delegate when there is one, and then posts it on the
    // default notification centre, on the calling thread. Device arguments are taken in
    // order into the user info; the first null one ends it (that key and every later
    // one are absent), except in the delivered and queued events, which carry the empty
    // string for a null device.
    virtual void handleChangeOfConnectionCallState();
    virtual void handleClosingOfConnection();
    virtual void handleError(const std::optional<QString>& errorMessage, const std::optional<QString>& request);
    virtual void handleFailedLogin();
    virtual void handleSuccessfulLogin();
    virtual void handleConnectionClearedForMonitoredDevice(const std::optional<QString>& monitoredDevice);
    virtual void handleDeliveredCallWithAlertingDevice(const std::optional<QString>& alertingDevice,
                                                       const std::optional<QString>& callingDevice,
                                                       const std::optional<QString>& calledDevice);
    virtual void handleDivertedCallWithMonitoredDevice(const std::optional<QString>& monitoredDevice,
                                                       const std::optional<QString>& divertingDevice,
                                                       const std::optional<QString>& newDestination);
    virtual void handleEstablishedCallWithAnsweringDevice(const std::optional<QString>& answeringDevice,
                                                          const std::optional<QString>& callingDevice,
                                                          const std::optional<QString>& calledDevice);
    virtual void handleInitiatedCallForMonitoredDevice(const std::optional<QString>& monitoredDevice);
    virtual void handleOriginatedCallForCallingDevice(const std::optional<QString>& callingDevice,
                                                      const std::optional<QString>& calledDevice);
    virtual void handleQueuedCallForQueue(const std::optional<QString>& queueDevice, const std::optional<QString>& callingDevice,
                                          const std::optional<QString>& calledDevice);
    virtual void handleTransferredCallForMonitoredDevice(const std::optional<QString>& monitoredDevice,
                                                         const std::optional<QString>& transferringDevice,
                                                         const std::optional<QString>& transferredDevice,
                                                         const std::optional<QStringList>& devicesAfterTransfer);

    // ---- Capabilities: the plug-in's QKPluginCapabilities flag of the operation's name,
    // read on every call; an absent flag (or dictionary) is NO.
    virtual bool usesServer() const;
    virtual bool usesPort() const;
    virtual bool usesUsername() const;
    virtual bool usesPassword() const;
    virtual bool usesCountryCode() const;
    virtual bool usesAreaCode() const;
    virtual bool usesPhoneLineNumber() const;
    virtual bool usesExtensionNumber() const;
    virtual bool usesInternationalDialPrefix() const;
    virtual bool usesLongDistanceDialPrefix() const;
    virtual bool usesLocalDialPrefix() const;
    bool longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix() const override;
    virtual bool hasAdvancedPanel() const;
    virtual bool canMonitorLine() const;

    // ---- The connection.

    // Designated initialiser. Keeps `configuration` itself (no copy) after clearing an
    // `isDefault` flag that an inactive configuration carries, keeps the plug-in, enters
    // QKTelephonyConnectionStateIdle and sets the call state 0 (which posts
    // "QKConnectionCallStateChangedNotification" once). False stands for a failure.
    virtual bool initWithConfiguration(const velmor::MutableDictionary::Ptr& configuration, const std::shared_ptr<QKVelmorPlugin>& plugin);

    // The state object of the class registered as `name`, created on first use and kept;
    // null (logged) when no class has that name or it is no state class.
    virtual std::shared_ptr<QKTelephonyConnectionState> connectionStateWithName(const QString& name);
    // Makes that state current (Idle when the name yields none) and tells the manager,
    // also when the state did not change.
    virtual void setConnectionStateToStateWithName(const QString& name);
    virtual std::shared_ptr<QKTelephonyConnectionState> connectionState() const;
    virtual bool isConnecting() const;
    virtual bool isConnected() const;
    // Hook: extra text for the connection's line in the status summary; base: empty.
    virtual QString optionalConnectionStatusInformation() const;

    virtual std::shared_ptr<QKTelephonyConnectionDelegate> delegate() const;
    virtual void setDelegate(const std::shared_ptr<QKTelephonyConnectionDelegate>& delegate);
    virtual std::shared_ptr<QKTelephonyConnectionManager> manager() const;
    virtual void setManager(const std::shared_ptr<QKTelephonyConnectionManager>& manager);
    // The live settings. The setter keeps the given dictionary itself.
    virtual velmor::MutableDictionary::Ptr configuration() const;
    virtual void setConfiguration(const velmor::MutableDictionary::Ptr& configuration);
    // The editable copy that the preferences window edits; null until
    // updateDisplayConfiguration().
    virtual velmor::MutableDictionary::Ptr displayConfiguration() const;
    virtual void setDisplayConfiguration(const velmor::MutableDictionary::Ptr& configuration);
    virtual std::int32_t callState() const;
    // Stores the value and runs handleChangeOfConnectionCallState(), also when the value
    // did not change.
    virtual void setCallState(std::int32_t callState);
    virtual std::shared_ptr<QKVelmorPlugin> plugin() const;
    virtual void setPlugin(const std::shared_ptr<QKVelmorPlugin>& plugin);
    // The assigned number; "9999", which is then kept, when none was assigned.
    virtual QString connectionNumber();
    virtual void setConnectionNumber(const std::optional<QString>& connectionNumber);
    // Hook; base: NO.
    virtual bool isMiniPlugin() const;
    // The plug-in's connectionImage(): the path of the application's icon.
    virtual std::optional<QString> connectionImage() const;
    virtual bool usesRingTone() const;
    virtual std::optional<QString> ringTonePath() const;
    virtual bool isNewConnection() const;
    virtual void setIsNewConnection(bool isNewConnection);
    // displayConfiguration becomes a new one-level copy of configuration.
    virtual void updateDisplayConfiguration();
    // Hook: whether the edited settings need a reconnect; base: NO.
    virtual bool needsReconnectForChangedConfiguration();
    // configuration becomes a new one-level copy of displayConfiguration, when there is one.
    virtual void updateConfigurationFromDisplayConfiguration();
    // Hands changed settings to the application delegate for storing, on the main
    // thread; from another thread it waits until that is done. Changes neither
    // configuration nor displayConfiguration.
    virtual void updateConfigurationWith(const velmor::Dictionary& changes);

    // ---- Connect and reconnect.

    // Connects when the connection is active, not connecting, wants to connect on its own
    // and has its mandatory settings.
    virtual void buildConnection();
    // Hook that opens the link: enter QKTelephonyConnectionStateConnecting, then report
    // the outcome with exactly one of connectionSucceeded() and connectionFailed(), on
    // the main thread. Base: logs that there is no connection class and does nothing.
    virtual void connectTelephonyConnection();
    // A delayed reconnect attempt (the number of failures in a row when it was scheduled).
    virtual void connectTelephonyConnectionInAttemptNumber(std::int64_t attemptNumber);
    virtual void connectionSucceeded();
    // Enters Failed; then either ends the cycle (inactive connection), shows the
    // configuration alert (requiresConfigurationChange), or schedules the next attempt
    // after the delay for the failures in a row.
    virtual void connectionFailed();
    virtual void setRequiresConfigurationChange(bool requiresConfigurationChange);
    // Hook; base: NO.
    virtual bool shouldAutoConnect();
    // Hook: the names of the mandatory settings that are missing; base: null.
    virtual std::optional<QStringList> missingMandatoryConnectionSettings();
    // YES exactly when missingMandatoryConnectionSettings() is an empty list.
    virtual bool canConnect();

    // ---- Hooks of the line.
    virtual bool disconnect();             // base: NO
    virtual bool shouldAutoStartSession(); // base: NO
    virtual bool startSession();           // base: NO
    virtual bool endSession();             // base: NO
    virtual bool shouldAutoMonitorStart(); // base: NO
    virtual bool monitorStart();           // base: YES
    virtual bool monitorStop();            // base: YES

    // ---- Default and active.

    // Whether this is the default connection for dialling. Reading the flag of an
    // inactive connection clears it.
    virtual bool isDefault();
    // Sets or clears the flag in configuration and displayConfiguration; YES is refused
    // (logged) for an inactive connection.
    virtual void setIsDefault(bool isDefault);
    // When the user default ActiveConnections is an array, whether it lists the
    // connection's name; otherwise the configuration's isActive. A value of another kind
    // (a dictionary given on the command line) is logged and read as absent.
    virtual bool isActive() const;
    // Stores the flag in configuration; NO also clears the default flag.
    virtual void setIsActive(bool isActive);

    // ---- Calls.
    virtual std::optional<QString> serviceID() const; // hook; base: null
    // Hook: places a call to a dialable number; base: logs and answers YES.
    virtual bool makeCallTo(const QString& number);
    virtual bool canDivertCall(const QString& number, const std::optional<QString>& serviceID); // base: NO
    virtual bool divertCallFrom(const QString& number);                                         // base: NO
    // YES for the call states 1, 2 and 4.
    virtual bool hasCall() const;
    virtual bool answerCall(); // base: YES
    virtual bool clearCall();  // base: YES

    // ---- Settings.
    virtual std::optional<QString> name() const;
    // Stores the name in configuration (not in displayConfiguration).
    virtual void setName(const QString& name);
    virtual std::optional<QString> extendedPluginType() const;
    virtual velmor::Value server() const;
    virtual velmor::Value port() const;
    virtual velmor::Value username() const;
    virtual velmor::Value password() const;

    // ---- The dialling plan: the configuration's keys of QKTelephonyDiallingPlanKey, read
    // through one snapshot, so these may run on any thread. The plain readers give the
    // configured value unchanged (null when absent); the prefix forms apply the plug-in's
    // capability longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix.
    virtual std::optional<QString> countryCode() const;
    virtual std::optional<QString> areaCode() const;
    virtual std::optional<QString> phoneLineNumber() const; // companyCode
    virtual std::optional<QString> extensionNumber() const; // deviceCode
    virtual std::optional<QString> internationalDialPrefix() const;
    virtual std::optional<QString> internationalDialPrefixWithLocalDialPrefix() const;
    virtual std::optional<QString> internationalDialPrefixWithoutLocalDialPrefix() const;
    virtual std::optional<QString> longDistanceDialPrefix() const;
    virtual std::optional<QString> longDistanceDialPrefixWithLocalDialPrefix() const;
    virtual std::optional<QString> longDistanceDialPrefixWithoutLocalDialPrefix() const;
    virtual std::optional<QString> localDialPrefix() const;
    virtual bool useInternationalDialingForAllExternalCalls() const;
    virtual bool useLongDistanceDialingForAllExternalCalls() const; // alwaysDialAreaCode
    virtual bool expandInternalNumbersForLookup() const;
    // How the telephone system signals ambiguous numbers; Unspecified when not configured.
    virtual QKTelephonyNumberFormat expectedFormatInAmbiguousCases() const;
    virtual std::uint32_t internalNumberLengthLimit() const;
    static std::uint32_t internalNumberLengthLimitForConnectionDescription(const velmor::Dictionary* configuration);

    virtual std::optional<QString> connectionID() const;
    virtual QString connectionErrorString() const;
    // "<ClassName: 0x..., name>"; used in log lines.
    QString description() const override;

    // ---- The own number and number conversion, by this line's dialling plan. Each
    // forwards to the connection's number converter (see QKTelephonyNumberConverter for
    // what they do) and gives the empty string (a format: Unknown) before the connection
    // was initialised. Safe from any thread.

    // The line's own number: "+", the country code, area code, company code and
    // extensionNumber(); empty when no country code is configured.
    virtual QString internationalNumber() const;
    virtual QString internationalNumberForInternalExtensionNumber(const std::optional<QString>& extension) const;
    virtual QString internationalNumberForDialableNumber(const std::optional<QString>& number) const;
    virtual QString internationalNumberForPhoneBookNumber(const std::optional<QString>& number) const;
    virtual QString internationalNumberForNumber(const std::optional<QString>& number) const;
    virtual QString internationalNumberForNumberExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                               QKTelephonyNumberFormat expected) const;
    // The own number as a phone book writes it, from extensionNumber().
    virtual QString phoneBookNumber() const;
    virtual QString phoneBookNumberForInternalExtensionNumber(const std::optional<QString>& extension) const;
    virtual QString phoneBookNumberForDialableNumber(const std::optional<QString>& number) const;
    virtual QString phoneBookNumberForInternationalNumber(const std::optional<QString>& number) const;
    virtual QString phoneBookNumberForNumber(const std::optional<QString>& number) const;
    virtual QString phoneBookNumberForNumberExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                           QKTelephonyNumberFormat expected) const;
    virtual QString dialableNumberForPhoneBookNumber(const std::optional<QString>& number) const;
    virtual QString dialableNumberForInternationalNumber(const std::optional<QString>& number) const;
    virtual QString dialableNumberForNumber(const std::optional<QString>& number) const;
    virtual QString dialableNumberForNumberExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                          QKTelephonyNumberFormat expected) const;
    virtual QString noPrefixesNumberForNumber(const std::optional<QString>& number) const;
    virtual QString noPrefixesNumberForNumberExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                            QKTelephonyNumberFormat expected) const;
    virtual QString numberByConvertingTo(const std::optional<QString>& number, QKTelephonyNumberFormat destination) const;
    virtual QString numberByConvertingToExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                       QKTelephonyNumberFormat destination,
                                                                       QKTelephonyNumberFormat expected) const;
    virtual QKTelephonyNumberFormat probableNumberFormatOf(const std::optional<QString>& number) const;
    virtual QKTelephonyNumberFormat probableNumberFormatOfExpectedFormatInAmbiguousCases(const std::optional<QString>& number,
                                                                                         QKTelephonyNumberFormat expected) const;

    // ---- Sleep and wake hooks; base: nothing.
    virtual void systemWillSleep();
    virtual void systemWokeUp();

    // ---- Plumbing of this platform: not part of the plug-in contract.

    // The settings as they stand now, as an immutable copy; safe from any thread. Number
    // conversion on other threads reads these. Null without a configuration.
    std::shared_ptr<const velmor::Dictionary> configurationSnapshot() const override;

    // The failures in a row after which the next attempt waits that many seconds:
    // 1-2: 0.25, 3-5: 0.5, 6-9: 2, 10-14: 10, 15-18: 60, from 19 on: 300.
    static double reconnectDelayForFailureCount(std::int64_t failures);

    // The scheduler of this connection's delayed attempts, and the clock of everything the
    // connection and its subclasses date; null (the default) is the main thread's, on the
    // system clock. The scheduler must outlive the attempts it holds.
    void setScheduler(velmor::Scheduler* scheduler);
    velmor::Scheduler& scheduler() const;

    // Where the framework shows its alert; installed by the application. Without one the
    // alert's texts are logged. Safe from any thread.
    static void setAlerts(std::shared_ptr<velmor::Alerts> alerts);
    static std::shared_ptr<velmor::Alerts> alerts();

protected:
    std::shared_ptr<QKTelephonyConnectionDelegate> m_delegate;
    std::shared_ptr<QKTelephonyConnectionManager> m_manager;
    velmor::MutableDictionary::Ptr m_configuration;
    velmor::MutableDictionary::Ptr m_displayConfiguration;
    std::shared_ptr<QKTelephonyConnectionState> m_connectionState;
    QMap<QString, std::shared_ptr<QKTelephonyConnectionState>> m_connectionStates;
    bool m_requiresConfigurationChange = false;
    std::int64_t m_unsuccessfulConnectionAttempts = 0;
    std::int32_t m_callState = 0;
    std::shared_ptr<QKVelmorPlugin> m_plugin;
    std::optional<QString> m_connectionNumber;
    std::shared_ptr<QKTelephonyNumberConverter> m_numberConverter;
    bool m_isNewConnection = false;

private:
    // The configuration's value; null for a setting of the framework's own that holds a
    // value of another kind (QKTelephonySettingKinds.h).
    velmor::Value configurationValue(const QString& key) const;
    void logWrongKindSettings(const velmor::Dictionary& configuration, const std::optional<QString>& name);
    static void reportActiveConnectionsOfWrongKind(const velmor::Value& activeConnections);
    bool capability(const QString& flag) const;
    void post(const velmor::Notification& notification,
              void (QKTelephonyConnectionDelegate::*delegateOperation)(const velmor::Notification&));
    void showConfigurationAlert();
    QString maskedForLog(const std::optional<QString>& text) const;

    mutable std::mutex m_configurationMutex; // guards the m_configuration pointer against other threads' reads
    velmor::Scheduler* m_scheduler = nullptr;
    std::shared_ptr<bool> m_configurationAlertShown; // set while the configuration alert is up
};
