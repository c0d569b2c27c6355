// The connection model: initialisation, state objects, settings, the default and active
// flags and the line's hooks. The connect schedule, the events and the capabilities
// have files of their own.

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyConnectionKeys.h"

#include "QKTelephony/QKTelephonyConnectionDelegate.h"
#include "QKTelephony/QKTelephonyConnectionManager.h"
#include "QKTelephony/QKTelephonyConnectionState.h"
#include "QKTelephony/QKTelephonyNumberConverter.h"
#include "QKTelephony/QKTelephonySettingKinds.h"
#include "QKTelephony/QKTelephonySettingsKeys.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "QKTelephony/QKVelmorPlugin.h"

#include "foundation/QKLog.h"
#include "foundation/secret_masking.h"

#include "core/class_registry.h"
#include "core/format.h"
#include "core/user_defaults.h"

#include <utility>

using namespace velmor::settings;
using namespace velmor::trace;

using namespace Qt::StringLiterals;

namespace {

// Names both the state that initialisation enters and the fallback for a state name that yields no
// object.
const QString kIdleState = QKTelephonyConnectionStateIdleName;

} // namespace

QKTelephonyConnection::QKTelephonyConnection() = default;
QKTelephonyConnection::~QKTelephonyConnection() = default;

// The typed getters below read through this function, so a value of the wrong kind looks to them
// like a missing key. Keys without a registered kind, such as a plug-in's own, pass through
// unchecked. Without a configuration the result is null whichever branch is taken.
velmor::Value QKTelephonyConnection::configurationValue(const QString& key) const
{
    velmor::Value value = m_configuration ? m_configuration->value(key) : velmor::Value();
    // A setting of the framework's own in another kind is absent, not read in part
    // (initWithConfiguration logged it).
    if (const std::optional<QKTelephonySettingKind> kind = QKTelephonySettingKindOf(key); kind && !QKTelephonySettingIsOfKind(value, *kind))
        return velmor::Value();
    return value;
}

// Only reports and changes nothing: the wrong value stays in the dictionary and
// configurationValue() hides it at each read. A connection without a name is identified in the log
// by its connectionID instead.
void QKTelephonyConnection::logWrongKindSettings(const velmor::Dictionary& configuration, const std::optional<QString>& name)
{
    const velmor::Value connection = name ? velmor::Value(*name) : configuration.value(QKTelephonyConnectionKey::connectionID);
    for (const QKTelephonyWrongKindSetting& wrong : QKTelephonyWrongKindSettings(configuration)) {
        // The value of a secret key must not reach the log, so the mask takes its place; other
        // values are shown as they are, to help find the bad entry.
        const velmor::Value shown = QKFoundation::isSecretKey(wrong.key) ? velmor::Value(QString::fromUtf16(QKFoundation::kMaskedSecret))
                                                                         : configuration.value(wrong.key);
        QKLog::logSelf(this, "initWithConfiguration")
            .logAlways(true)
            .logWithFormat(u"Connection %@: the setting %@ holds %@, which is not %@; it is read as absent."_s, connection, wrong.key,
                           shown, wrong.expected);
    }
}

// The order matters: settings and plug-in are stored first, because entering the idle state and
// setting the call state run virtual code that may read them. A null configuration is accepted;
// the getters then answer as if every setting were absent. The object must already be owned by a
// shared_ptr when this runs.
bool QKTelephonyConnection::initWithConfiguration(const velmor::MutableDictionary::Ptr& configuration,
                                                  const std::shared_ptr<QKVelmorPlugin>& plugin)
{
    // Read from the argument, since m_configuration is not set yet and name() would not see the
    // new settings.
    const std::optional<QString> configuredName =
        configuration ? configuration->stringForKey(QKTelephonyConnectionKey::name) : std::optional<QString>();
    QKLog::logSelf(this, "initWithConfiguration")
        .logAlways(true)
        .forAnyTraceKeyOf({TraceTelephonyConnections})
        .logUsingFormat(u"%@, %@"_s, configuredName, plugin.get());

    // Checks a snapshot, so the log shows the settings as they were handed in, before the default
    // flag is repaired below.
    if (configuration)
        logWrongKindSettings(configuration->snapshot(), configuredName);

    // A configuration that says default but not active is repaired before it is kept:
    // only an active connection can be the default one.
    if (configuration && configuration->boolForKey(QKTelephonyConnectionKey::isDefault) &&
        !configuration->boolForKey(QKTelephonyConnectionKey::isActive))
        configuration->setValue(QKTelephonyConnectionKey::isDefault, false);

    // Both go through the virtual setters, so a plug-in's override sees the initial values too.
    setConfiguration(configuration);
    setPlugin(plugin);

    // The converter reads the connection's settings through a weak back reference.
    m_numberConverter = std::make_shared<QKTelephonyNumberConverter>();
    // weak_from_this() gives an empty reference unless a shared_ptr owns the connection, which is
    // why this cannot move to the constructor. A strong reference would form a cycle, as the
    // connection owns the converter.
    m_numberConverter->setConnection(std::weak_ptr<const QKTelephonyConfigurationSource>(weak_from_this()));

    // Running the initialisation again drops the cached state objects, so that Idle below is a
    // newly created one.
    m_connectionStates.clear();
    setConnectionStateToStateWithName(kIdleState);
    // Goes through the setter rather than the member, so the change event is raised even though
    // the value is already 0.
    setCallState(0);

    // The reconnect cycle starts afresh: the next failure is again the first in a row, for which
    // the delay table gives 0.25 seconds.
    m_requiresConfigurationChange = false;
    m_unsuccessfulConnectionAttempts = 0;
    return true;
}

// Each connection keeps its own state objects, one per name, so a state may hold data between
// visits. Only a valid state enters the cache; an unknown name is looked up and logged again at
// each call.
std::shared_ptr<QKTelephonyConnectionState> QKTelephonyConnection::connectionStateWithName(const QString& name)
{
    if (const auto found = m_connectionStates.constFind(name); found != m_connectionStates.cend())
        return found.value();

    const std::shared_ptr<velmor::Object> object = velmor::ClassRegistry::shared().create(name);
    if (!object) {
        QKLog::logSelf(this, "connectionStateWithName")
            .logAlways(true)
            .logWithFormat(u"************** Unknown connection state '%@'"_s, name);
        return nullptr;
    }
    // The registry creates any registered class, so the name of a class that is no state gets this
    // far and is turned down here.
    auto state = std::dynamic_pointer_cast<QKTelephonyConnectionState>(object);
    if (!state) {
        QKLog::logSelf(this, "connectionStateWithName")
            .logAlways(true)
            .logWithFormat(u"************** Connection state '%@' is not a valid state"_s, name);
        return nullptr;
    }
    // The state must know its connection before anyone can reach it through the cache.
    state->setTelephonyConnection(this);
    m_connectionStates.insert(name, state);
    return state;
}

// A connection that has passed through here has a state object, whatever name was given. An
// unknown name leads to Idle, first through the registry and then by direct construction.
void QKTelephonyConnection::setConnectionStateToStateWithName(const QString& name)
{
    const std::optional<QString> connectionName = this->name();
    QKLog::traceSelf(this, "setConnectionStateToStateWithName", TraceCallState)
        .logUsingFormat(u"(%@), new state=%@"_s, connectionName, name);

    std::shared_ptr<QKTelephonyConnectionState> state = connectionStateWithName(name);
    if (!state) {
        QKLog::traceSelf(this, "setConnectionStateToStateWithName", TraceCallState)
            .logUsingFormat(u"(%@), using QKTelephonyConnectionStateIdle instead of nil"_s, connectionName);
        // When the name was Idle itself this repeats the failed lookup, which is harmless and
        // leads to the direct construction below.
        state = connectionStateWithName(kIdleState);
        if (!state) {
            // The framework registers its own states when it loads; should the registry
            // still lack Idle, the connection is never left without a state.
            state = std::make_shared<QKTelephonyConnectionStateIdle>();
            state->setTelephonyConnection(this);
            m_connectionStates.insert(kIdleState, state);
        }
    }
    // The state being left stays in m_connectionStates, so a state may switch the connection from
    // within its own method without being destroyed while it runs.
    m_connectionState = state;

    // The local copy keeps the manager alive through the call, even if the update leads to
    // setManager() with another one. The new state is already in place, so the manager reads the
    // current one.
    if (const std::shared_ptr<QKTelephonyConnectionManager> manager = m_manager)
        manager->updateConnectionsState();
}

std::shared_ptr<QKTelephonyConnectionState> QKTelephonyConnection::connectionState() const
{
    return m_connectionState;
}

// False also before initialisation, when there is no state object yet.
bool QKTelephonyConnection::isConnecting() const
{
    return m_connectionState && m_connectionState->isConnecting();
}

bool QKTelephonyConnection::isConnected() const
{
    return m_connectionState && m_connectionState->isConnected();
}

QString QKTelephonyConnection::optionalConnectionStatusInformation() const
{
    return u""_s;
}

std::shared_ptr<QKTelephonyConnectionDelegate> QKTelephonyConnection::delegate() const
{
    return m_delegate;
}

void QKTelephonyConnection::setDelegate(const std::shared_ptr<QKTelephonyConnectionDelegate>& delegate)
{
    m_delegate = delegate;
}

std::shared_ptr<QKTelephonyConnectionManager> QKTelephonyConnection::manager() const
{
    return m_manager;
}

void QKTelephonyConnection::setManager(const std::shared_ptr<QKTelephonyConnectionManager>& manager)
{
    m_manager = manager;
}

velmor::MutableDictionary::Ptr QKTelephonyConnection::configuration() const
{
    return m_configuration;
}

// Swaps the pointer under the lock, since other threads copy it in configurationSnapshot(). The
// old dictionary is held in `previous` and let go only after the lock is released, so its
// destruction never runs under the mutex.
void QKTelephonyConnection::setConfiguration(const velmor::MutableDictionary::Ptr& configuration)
{
    velmor::MutableDictionary::Ptr previous;
    {
        std::lock_guard lock(m_configurationMutex);
        previous = std::exchange(m_configuration, configuration);
    }
}

// Holds the lock just long enough to copy the pointer. That copy keeps the dictionary alive if
// setConfiguration() replaces it meanwhile, and the longer work of taking the snapshot does not
// block the setter.
std::shared_ptr<const velmor::Dictionary> QKTelephonyConnection::configurationSnapshot() const
{
    velmor::MutableDictionary::Ptr configuration;
    {
        std::lock_guard lock(m_configurationMutex);
        configuration = m_configuration;
    }
    if (!configuration)
        return nullptr;
    return std::make_shared<const velmor::Dictionary>(configuration->snapshot());
}

velmor::MutableDictionary::Ptr QKTelephonyConnection::displayConfiguration() const
{
    return m_displayConfiguration;
}

void QKTelephonyConnection::setDisplayConfiguration(const velmor::MutableDictionary::Ptr& configuration)
{
    m_displayConfiguration = configuration;
}

std::int32_t QKTelephonyConnection::callState() const
{
    return m_callState;
}

// The value is stored before the event is raised, so whoever handles the event and asks
// callState() or hasCall() gets the new state.
void QKTelephonyConnection::setCallState(std::int32_t callState)
{
    m_callState = callState;
    handleChangeOfConnectionCallState();
}

std::shared_ptr<QKVelmorPlugin> QKTelephonyConnection::plugin() const
{
    return m_plugin;
}

void QKTelephonyConnection::setPlugin(const std::shared_ptr<QKVelmorPlugin>& plugin)
{
    m_plugin = plugin;
}

// Not const, because the fallback is written to the member on the first read and later reads
// return it from there.
QString QKTelephonyConnection::connectionNumber()
{
    if (!m_connectionNumber)
        m_connectionNumber = u"9999"_s;
    return *m_connectionNumber;
}

// Passing null forgets the number, so the next connectionNumber() falls back to "9999" again.
void QKTelephonyConnection::setConnectionNumber(const std::optional<QString>& connectionNumber)
{
    m_connectionNumber = connectionNumber;
}

bool QKTelephonyConnection::isMiniPlugin() const
{
    return false;
}

// Null without a plug-in, as well as when the plug-in has no image to offer.
std::optional<QString> QKTelephonyConnection::connectionImage() const
{
    return m_plugin ? m_plugin->connectionImage() : std::nullopt;
}

bool QKTelephonyConnection::usesRingTone() const
{
    return configurationValue(QKTelephonyConnectionKey::usesRingTone).boolValue();
}

// An absent path, or one that is not a string, gives null rather than an empty path.
std::optional<QString> QKTelephonyConnection::ringTonePath() const
{
    const velmor::Value path = configurationValue(QKTelephonyConnectionKey::ringTonePath);
    return path.isString() ? std::optional<QString>(path.string()) : std::nullopt;
}

bool QKTelephonyConnection::isNewConnection() const
{
    return m_isNewConnection;
}

void QKTelephonyConnection::setIsNewConnection(bool isNewConnection)
{
    m_isNewConnection = isNewConnection;
}

// Discards unsaved edits in the old copy. Without a configuration the display copy becomes null as
// well.
void QKTelephonyConnection::updateDisplayConfiguration()
{
    setDisplayConfiguration(m_configuration ? m_configuration->mutableCopy() : nullptr);
}

bool QKTelephonyConnection::needsReconnectForChangedConfiguration()
{
    return false;
}

// Stores a copy rather than the display dictionary itself, so that further edits in the
// preferences window do not reach the live settings until this runs again. Without a display copy
// the live settings stay as they are.
void QKTelephonyConnection::updateConfigurationFromDisplayConfiguration()
{
    if (m_displayConfiguration)
        setConfiguration(m_displayConfiguration->mutableCopy());
}

bool QKTelephonyConnection::disconnect()
{
    return false;
}

bool QKTelephonyConnection::shouldAutoStartSession()
{
    return false;
}

bool QKTelephonyConnection::startSession()
{
    return false;
}

bool QKTelephonyConnection::endSession()
{
    return false;
}

bool QKTelephonyConnection::shouldAutoMonitorStart()
{
    return false;
}

bool QKTelephonyConnection::monitorStart()
{
    return true;
}

bool QKTelephonyConnection::monitorStop()
{
    return true;
}

// Not const, because it repairs a stale flag. For example, with the flag set, the name "Home" and
// ActiveConnections listing only "Office", the call answers NO and removes the flag, so a later
// return to active does not make the connection default again.
bool QKTelephonyConnection::isDefault()
{
    if (!configurationValue(QKTelephonyConnectionKey::isDefault).boolValue())
        return false;
    if (isActive())
        return true;
    const QString self = description();
    QKLog::traceSelf(this, "isDefault", TraceTelephonyConnections)
        .logUsingFormat(u"Connection %@ is not active and will cease to be the default connection"_s, self);
    // Cannot recurse: setIsDefault() does not call isDefault(), and clearing skips its check for
    // an active connection.
    setIsDefault(false);
    return false;
}

// Affects this connection alone; it does not clear the flag of another connection that was the
// default before.
void QKTelephonyConnection::setIsDefault(bool isDefault)
{
    const QString self = description();
    const QString negation = isDefault ? u""_s : u"not "_s;
    QKLog::traceSelf(this, "setIsDefault", TraceTelephonyConnections)
        .logUsingFormat(u"Connection %@ shall be set %@to be the default connection"_s, self, negation);
    // Refused before either dictionary is touched, so both keep the flag they had. Clearing is
    // never refused.
    if (isDefault && !isActive()) {
        QKLog::traceSelf(this, "setIsDefault", TraceTelephonyConnections)
            .logUsingFormat(u"Connection %@ is inactive and cannot become the default connection"_s, self);
        return;
    }
    if (m_configuration)
        m_configuration->setValue(QKTelephonyConnectionKey::isDefault, isDefault);
    // The editable copy follows, otherwise updateConfigurationFromDisplayConfiguration() would
    // bring the old flag back.
    if (m_displayConfiguration)
        m_displayConfiguration->setValue(QKTelephonyConnectionKey::isDefault, isDefault);
}

// The list in the user defaults takes precedence over the connection's own flag. With the list
// ["Office"], a connection named "Home" is inactive even if its isActive is set, and an empty list
// makes every connection inactive.
bool QKTelephonyConnection::isActive() const
{
    const velmor::Value activeConnections = velmor::UserDefaults::standard().objectForKey(QString(ActiveConnections));
    if (activeConnections.isArray()) {
        // A connection without a name cannot be listed, so it counts as inactive while the list
        // exists.
        const std::optional<QString> connectionName = name();
        return connectionName && activeConnections.array().contains(velmor::Value(*connectionName));
    }
    // A missing default is the normal case and is not reported; only a value of another kind is.
    if (!activeConnections.isNull())
        reportActiveConnectionsOfWrongKind(activeConnections);
    return configurationValue(QKTelephonyConnectionKey::isActive).boolValue();
}

void QKTelephonyConnection::reportActiveConnectionsOfWrongKind(const velmor::Value& activeConnections)
{
    // Asked on every state report: each wrong value is said once per run, not per call.
    static std::mutex mutex;
    // Shared by all connections, so several lines that meet the same bad value produce one log
    // entry. It starts as null, which the caller never passes, so the first bad value is always
    // reported.
    static velmor::Value reported;
    {
        std::lock_guard lock(mutex);
        if (reported == activeConnections)
            return;
        reported = activeConnections;
    }
    // Logged after the mutex is released, so logging never runs while the lock is held.
    QKLog::logWithFormat(u"The setting ActiveConnections is not a list of connection names and is ignored: %@"_s, activeConnections);
}

// Writes only the live configuration. While an ActiveConnections list exists, isActive() keeps
// answering from that list, whatever is stored here.
void QKTelephonyConnection::setIsActive(bool isActive)
{
    if (m_configuration)
        m_configuration->setValue(QKTelephonyConnectionKey::isActive, isActive);
    // Becoming active does not make the connection the default; that takes a separate
    // setIsDefault().
    if (isActive)
        return;
    if (isDefault()) {
        const QString self = description();
        QKLog::traceSelf(this, "setIsActive", TraceTelephonyConnections)
            .logUsingFormat(u"Connection %@ is not active and will cease to be the default connection"_s, self);
    }
    // Runs even when isDefault() said NO, because the editable copy may still carry the flag and
    // this clears it in both dictionaries.
    setIsDefault(false);
}

std::optional<QString> QKTelephonyConnection::serviceID() const
{
    return std::nullopt;
}

// The base class dials nothing, so its YES does not mean that a call was placed.
bool QKTelephonyConnection::makeCallTo(const QString& number)
{
    QKLog::traceSelf(this, "makeCallTo", TraceOutboundCalls).logUsingFormat(u"target device: '%@'"_s, number);
    return true;
}

bool QKTelephonyConnection::canDivertCall(const QString&, const std::optional<QString>&)
{
    return false;
}

bool QKTelephonyConnection::divertCallFrom(const QString&)
{
    return false;
}

// Reads the state once, so the log line and the answer agree. State 2 gives YES, for example,
// while 0 and 3 give NO.
bool QKTelephonyConnection::hasCall() const
{
    const std::int32_t state = callState();
    const bool result = state == 1 || state == 2 || state == 4;
    QKLog::traceSelf(this, "hasCall", TraceCallState)
        .logUsingFormat(result ? u"theCallState=%d, returning YES"_s : u"theCallState=%d, returning NO"_s, state);
    return result;
}

bool QKTelephonyConnection::answerCall()
{
    return true;
}

bool QKTelephonyConnection::clearCall()
{
    return true;
}

std::optional<QString> QKTelephonyConnection::name() const
{
    const velmor::Value value = configurationValue(QKTelephonyConnectionKey::name);
    return value.isString() ? std::optional<QString>(value.string()) : std::nullopt;
}

// An unchanged name is not written again. The comparison uses the raw stored value, so a name of
// the wrong kind, which name() reports as null, is replaced here. Without a configuration the name
// is dropped.
void QKTelephonyConnection::setName(const QString& name)
{
    if (!m_configuration || m_configuration->value(QKTelephonyConnectionKey::name) == velmor::Value(name))
        return;
    m_configuration->setValue(QKTelephonyConnectionKey::name, name);
}

// Takes the plug-in's name as the type; null without a plug-in.
std::optional<QString> QKTelephonyConnection::extendedPluginType() const
{
    return m_plugin ? std::optional<QString>(m_plugin->pluginName()) : std::nullopt;
}

// Returned as the stored value, not converted to text; null when it is absent or of the wrong
// kind. The same holds for the three getters that follow.
velmor::Value QKTelephonyConnection::server() const
{
    return configurationValue(QKTelephonyConnectionKey::server);
}

velmor::Value QKTelephonyConnection::port() const
{
    return configurationValue(QKTelephonyConnectionKey::port);
}

velmor::Value QKTelephonyConnection::username() const
{
    return configurationValue(QKTelephonyConnectionKey::username);
}

velmor::Value QKTelephonyConnection::password() const
{
    return configurationValue(QKTelephonyConnectionKey::password);
}

// A value that is not a string is treated as no identifier rather than converted.
std::optional<QString> QKTelephonyConnection::connectionID() const
{
    const velmor::Value value = configurationValue(QKTelephonyConnectionKey::connectionID);
    return value.isString() ? std::optional<QString>(value.string()) : std::nullopt;
}

// The plug-in words the message, as it knows its service; the name it is given may be null.
// Without a plug-in the text is empty.
QString QKTelephonyConnection::connectionErrorString() const
{
    return m_plugin ? m_plugin->pluginConnectionErrorStringWithConnectionName(name()) : QString();
}

// The address tells apart two connections that share a name or have none. It calls the virtual
// name(), so an override shows up in the log lines as well.
QString QKTelephonyConnection::description() const
{
    const QString cls = className();
    const std::optional<QString> connectionName = name();
    return velmor::format(u"<%@: %p, %@>", cls, static_cast<const void*>(this), connectionName);
}

void QKTelephonyConnection::systemWillSleep() {}

void QKTelephonyConnection::systemWokeUp() {}

// Makes the base class available to the class registry by name, so it can be created without a
// plug-in's subclass.
VELMOR_REGISTER_CLASS(QKTelephonyConnection);
