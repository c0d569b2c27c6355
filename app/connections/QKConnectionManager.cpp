/*
 * Loads telephony plug-ins from the plug-in folders and turns connection descriptions into live
 * connections. init() comes first, as it creates the connection list and the observers; then the
 * plug-ins are registered, because a description finds its plug-in by bundle identifier and the
 * plug-in names the connection class to create. A new connection is numbered, listed and then told
 * to connect, or parked in m_waitingForPassword until the settings store posts that its password
 * has been read.
 */
#include "connections/QKConnectionManager.h"

#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "connections/trace_keys.h"

#include "connections/ConnectionStatusArbiter.h"
#include "connections/PreferencesManager.h"
#include "connections/connection_description_keys.h"

#include "QKTelephony/QKTelephonyApplicationDelegate.h"
#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyConnectionDelegate.h"
#include "QKTelephony/QKTelephonyNotifications.h"
#include "QKTelephony/QKTelephonyPluginLoader.h"
#include "QKTelephony/QKVelmorPlugin.h"
#include "QKTelephony/QKTelephonyConnectionKeys.h"

#include "foundation/QKLog.h"
#include "foundation/process_info.h"
#include "foundation/secret_masking.h"
#include "foundation/string_extensions.h"

#include "core/bundle.h"
#include "core/class_registry.h"
#include "core/exception.h"
#include "core/library_folders.h"
#include "core/shared_instance.h"
#include "core/trusted_folder.h"

#include <QDir>
#include <QFileInfo>

#include <cxxabi.h>

#include <algorithm>

using namespace velmor::trace;

using namespace Qt::StringLiterals;

namespace {

// "." and ".." resolved, a leading "~" expanded; symbolic links are kept.
QString standardizedPath(const QString& path)
{
    QString expanded = path;
    // Just "~" and "~/..." are expanded, by replacing that one character with the home folder; a
    // "~name/..." path stays as it is.
    if (expanded == u"~" || expanded.startsWith(u"~/"))
        expanded.replace(0, 1, velmor::LibraryFolders::homeFolder());
    return QDir::cleanPath(expanded);
}

void logRegistration(const velmor::Bundle& bundle, const QString& path)
{
    const velmor::Value info = bundle.infoDictionary();
    const velmor::Value name = info.value(u"CFBundleName"_s);
    const velmor::Value shortVersion = info.value(u"CFBundleShortVersionString"_s);
    const velmor::Value version = info.value(u"CFBundleVersion"_s);
    const QKLog::Gated log = QKLog::logAlways(true);
    // The name is tested first because the other messages print it. With short version 2.1 and
    // version 57 the line ends in "2.1 v57"; with one of them missing, the message says which.
    if (name.isNull())
        log.logWithFormat(u"Registered velmor telephony plugin (%@) -- no CFBundleName!"_s, path);
    else if (!shortVersion.isNull() && !version.isNull())
        log.logWithFormat(u"Registered %@ %@ v%@"_s, name, shortVersion, version);
    else if (!shortVersion.isNull())
        log.logWithFormat(u"Registered %@ %@ -- no CFBundleVersion!"_s, name, shortVersion);
    else if (!version.isNull())
        log.logWithFormat(u"Registered %@ v%@ -- no CFBundleShortVersionString!"_s, name, version);
    else
        log.logWithFormat(u"Registered %@ -- no CFBundleShortVersionString, no CFBundleVersion!"_s, name);
}

} // namespace

std::shared_ptr<QKConnectionManager> QKConnectionManager::sharedInstance()
{
    // The manager, its plug-ins and connections live until the process ends.
    return velmor::sharedInstanceOf<QKConnectionManager>();
}

QKConnectionManager::QKConnectionManager() = default;

QKConnectionManager::~QKConnectionManager() = default;

bool QKConnectionManager::init()
{
    // The list exists before the first observer is added, so a notification handler does not meet
    // a manager without one.
    m_connectionList = std::make_unique<ConnectionList>(this);
    m_systemIsAwake = true;

    velmor::NotificationCenter& center = velmor::NotificationCenter::defaultCenter();
    // The callbacks hold a bare `this`; the registrations are kept in m_observers, a member, so
    // that they last as long as the manager and no longer.
    m_observers.push_back(center.addObserver(QKTelephonyConnectionConnectedSuccessfullyNotification, nullptr,
                                             [this](const velmor::Notification& n) { connectSucceeded(n); }));
    m_observers.push_back(center.addObserver(QKTelephonyConnectionConnectFailedNotification, nullptr,
                                             [this](const velmor::Notification& n) { connectFailed(n); }));
    m_observers.push_back(
        center.addObserver(QKConnectionDidCloseNotification, nullptr, [this](const velmor::Notification& n) { connectionClosed(n); }));
    m_observers.push_back(center.addObserver(kConnectionPasswordReadNotification, nullptr,
                                             [this](const velmor::Notification& n) { connectionPasswordRead(n); }));
    return true;
}

void QKConnectionManager::connectionPasswordRead(const velmor::Notification& notification)
{
    const std::shared_ptr<PreferencesManager> store = preferences();
    // The sender must be the store this manager uses: another PreferencesManager can post the same
    // notification, and the password is looked up in this store's descriptions below.
    if (!m_connectionList || !notification.objectValue.isString() || notification.object != store.get())
        return;
    const QString connectionID = notification.objectValue.string();
    for (const std::shared_ptr<QKTelephonyConnection>& connection : m_connectionList->connections()) {
        // remove() both tests and clears the waiting mark, so a second answer for the same ID does
        // not connect the line again. Connections that were never parked are passed over, as they
        // were built when they were added.
        if (connection->connectionID() != connectionID || !m_waitingForPassword.remove(connectionID))
            continue;
        const velmor::MutableDictionary::Ptr configuration = connection->configuration();
        // Because one branch is a temporary, the conditional yields a copy of the array that lives
        // for the whole loop; the stored descriptions are read, not changed.
        for (const velmor::Value& description : store ? store->connectionDescriptions() : velmor::Array()) {
            const velmor::Value stored = description.value(ConnectionDescriptionKey::configuration);
            const velmor::Value password = stored.value(QKTelephonyConnectionKey::password);
            // The password is copied only into a configuration that has none, so one that was set
            // while the store was being asked is kept.
            if (configuration && stored.value(QKTelephonyConnectionKey::connectionID) == velmor::Value(connectionID) &&
                !password.isNull() && configuration->value(QKTelephonyConnectionKey::password).isNull())
                configuration->setValue(QKTelephonyConnectionKey::password, password);
        }
        QKLog::traceSelf(this, "connectionPasswordRead", TraceTelephonyConnections)
            .logUsingFormat(u"connection %@ has its password read and may connect"_s, connection);
        // Runs even when no password was found: the answer ends the wait, and the connection then
        // starts with the configuration it has.
        connection->buildConnection();
    }
}

// ---- Plug-ins

void QKConnectionManager::registerPluginsAtPath(const QString& path)
{
    QKLog::traceSelf(this, "registerPluginsAtPath", TraceTelephonyPlugins).logUsingFormat(u"Looking for telephony plugins in '%@'"_s, path);

    const QString folder = standardizedPath(path);
    // The folder is checked before any entry in it is opened, because a loaded plug-in runs its
    // code inside this process. A folder that does not exist is ordinary and passes silently; a
    // refused one is logged with the reason.
    const velmor::TrustedFolderCheck trust = velmor::checkTrustedFolder(folder);
    if (trust.status == velmor::TrustedFolderCheck::Status::Missing)
        return;
    if (trust.status == velmor::TrustedFolderCheck::Status::Untrusted) {
        QKLog::logSelf(this, "registerPluginsAtPath")
            .logAlways(true)
            .logWithFormat(u"Telephony plugins in '%@' are not loaded: the folder %@"_s, folder, trust.reason);
        return;
    }

    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    // Plain code unit order, whatever the file system or locale: of two bundles with the same
    // identifier in one folder, the same one is met first on each run.
    std::sort(entries.begin(), entries.end());

    for (const QString& entry : std::as_const(entries)) {
        const QString bundlePath = standardizedPath(folder + u'/' + entry);
        // suffix() is the part after the last dot, so dots earlier in the name do no harm; the
        // comparison is case-sensitive.
        if (QFileInfo(bundlePath).suffix() != QKTelephonyPluginLoader::bundleExtension)
            continue;

        const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::bundleWithPath(bundlePath);
        if (!bundle)
            continue;
        const std::optional<QString> identifier = bundle->bundleIdentifier();
        // The first plug-in registered under an identifier stays; later bundles with it are
        // skipped before their code is loaded. This also makes a second pass over the same folder
        // harmless for plug-ins already registered.
        if (identifier && m_pluginIds.contains(*identifier))
            continue;

        QKLog::traceSelf(this, "registerPluginsAtPath", TraceTelephonyPlugins)
            .logUsingFormat(u"Loading telephony plugin from '%@'"_s, bundlePath);
        QKTelephonyPluginLoader::Refusal refusal = QKTelephonyPluginLoader::Refusal::Other;
        const std::optional<QKTelephonyPluginLoader::LoadedBundle> loaded = QKTelephonyPluginLoader::loadBundle(bundlePath, &refusal);
        // A bundle that cannot be loaded is logged and passed over, so the remaining entries still
        // get their turn. The refusal only selects the message.
        if (!loaded) {
            if (refusal == QKTelephonyPluginLoader::Refusal::PrincipalClassMissing) {
                QKLog::logSelf(this, "registerPluginsAtPath")
                    .logAlways(true)
                    .forAnyTraceKey()
                    .logUsingFormat(u"Could not get principal class for telephony plugin at '%@'"_s, bundlePath);
            } else {
                QKLog::logSelf(this, "registerPluginsAtPath")
                    .logAlways(true)
                    .logWithFormat(u"Loading telephony plugin from '%@' failed"_s, bundlePath);
            }
            continue;
        }

        // Logs "Plugin class %@ does not support the initWithBundle: API. Caught
        // exception: %@ / %@" when the plug-in's initialiser raises.
        const std::shared_ptr<QKVelmorPlugin> plugin = QKTelephonyPluginLoader::instantiatePlugin(*loaded);
        // The identifier is required because it is the key in m_pluginIds and what descriptions
        // refer to; a plug-in without one could not be found again.
        if (!identifier || !plugin) {
            QKLog::logSelf(this, "registerPluginsAtPath")
                .logAlways(true)
                .forAnyTraceKey()
                .logUsingFormat(u"Could not allocate telephony plugin from bundle at '%@'"_s, bundlePath);
            continue;
        }

        // Both are updated together: m_pluginIds answers the duplicate test above, while lookups
        // walk m_plugins in registration order.
        m_plugins.append(plugin);
        m_pluginIds.insert(*identifier);

        if (QKLog::aTraceDefaultValueHasBeenActivated())
            logRegistration(*bundle, bundlePath);
    }
}

// The order of the folders decides between duplicates: an identifier found in the application's
// own folder wins over the same one in the user's, and that over the local and network ones.
void QKConnectionManager::registerPlugins()
{
    for (const QString& folder : plugInFolders())
        registerPluginsAtPath(folder);
}

namespace {

// The "PlugIns" folder inside the application's own Application Support folder of that domain;
// nothing when the domain has no such folder, and plugInFolders() then leaves the domain out.
std::optional<QString> plugInFolderOfDomain(velmor::LibraryDomain domain)
{
    const std::optional<QString> folder =
        velmor::LibraryFolders::path(velmor::LibraryFolder::ApplicationSupport, domain, QKFoundation::appSpecificLibrarySubpath());
    if (!folder)
        return std::nullopt;
    return QDir(*folder).filePath(u"PlugIns"_s);
}

} // namespace

QStringList QKConnectionManager::plugInFolders()
{
    QStringList folders{velmor::Bundle::mainBundle()->builtInPlugInsPath()};
    for (const velmor::LibraryDomain domain : {velmor::LibraryDomain::User, velmor::LibraryDomain::Local, velmor::LibraryDomain::Network})
        if (const std::optional<QString> folder = plugInFolderOfDomain(domain))
            folders.append(*folder);
    return folders;
}

// Gives the same path that plugInFolders() lists for the user, so a plug-in put there is found by
// the next registerPlugins().
std::optional<QString> QKConnectionManager::userPlugInFolder()
{
    return plugInFolderOfDomain(velmor::LibraryDomain::User);
}

// When two plug-ins have the same name, the one registered first answers.
std::optional<QString> QKConnectionManager::connectionIdentifierForName(const QString& name) const
{
    for (const std::shared_ptr<QKVelmorPlugin>& plugin : m_plugins) {
        if (plugin->pluginName() == name)
            return plugin->pluginIdentifier();
    }
    return std::nullopt;
}

QStringList QKConnectionManager::availableConnectionTypeNames() const
{
    QStringList names;
    names.reserve(m_plugins.size());
    for (const std::shared_ptr<QKVelmorPlugin>& plugin : m_plugins) {
        const QString name = plugin->pluginName();
        // The placeholder keeps the names aligned with m_plugins, one for each plug-in; it is for
        // display and is not translated back by connectionIdentifierForName().
        names.append(name.isNull() ? u"<?>"_s : name);
    }
    return names;
}

std::shared_ptr<QKVelmorPlugin> QKConnectionManager::pluginWithBundleIdentifier(const QString& identifier) const
{
    for (const std::shared_ptr<QKVelmorPlugin>& plugin : m_plugins) {
        const std::shared_ptr<velmor::Bundle> bundle = plugin->pluginBundle();
        // The identifier is optional: a bundle without one compares unequal to any text, even an
        // empty one.
        if (bundle && bundle->bundleIdentifier() == identifier)
            return plugin;
    }
    return nullptr;
}

// ---- Building connections

velmor::Dictionary QKConnectionManager::newConnectionDescriptionForPluginIdentifier(const QString& identifier) const
{
    const std::shared_ptr<QKVelmorPlugin> plugin = pluginWithBundleIdentifier(identifier);
    velmor::Dictionary settings;
    if (plugin) {
        if (const velmor::MutableDictionary::Ptr defaults = plugin->defaultConfiguration())
            settings = defaults->snapshot();
        // The plug-in's own name stands in only when its defaults bring none.
        if (!settings.contains(QKTelephonyConnectionKey::name))
            settings.insert(QKTelephonyConnectionKey::name, plugin->pluginName());
    }
    // Set after the defaults, so that the new connection gets an ID of its own even if the
    // defaults carry one. The ID is also what ties the connection to its stored password.
    settings.insert(QKTelephonyConnectionKey::connectionID, QKFoundation::stringWithNewUUID());
    return velmor::Dictionary{{ConnectionDescriptionKey::configuration, settings},
                              {ConnectionDescriptionKey::pluginIdentifier, identifier}};
}

// The description is stored before the connection is built, and the same one is used for both, so
// their IDs agree. It stays stored even when building fails and null is returned.
std::shared_ptr<QKTelephonyConnection> QKConnectionManager::addConnectionWithIdentifier(const QString& identifier)
{
    QKLog::traceSelf(this, "addConnectionWithIdentifier", TraceTelephonyConnections).logUsingFormat(QString());
    const velmor::Dictionary description = newConnectionDescriptionForPluginIdentifier(identifier);
    if (const std::shared_ptr<PreferencesManager> store = preferences())
        store->addConnectionDescription(description);
    return addConnectionForDescription(description);
}

// Builds a connection from a description without storing it. Returns null when the description is
// malformed, its plug-in is not registered, the connection class cannot be created or initialised,
// or an exception is raised on the way. A connection that still waits for its password is returned
// like any other.
std::shared_ptr<QKTelephonyConnection> QKConnectionManager::addConnectionForDescription(const velmor::Dictionary& description)
{
    try {
        // A description whose parts are of another kind builds nothing rather than a
        // connection without settings; the store keeps it as it is.
        const velmor::Value identifierValue = description.value(ConnectionDescriptionKey::pluginIdentifier);
        const velmor::Value configuration = description.value(ConnectionDescriptionKey::configuration);
        // A missing identifier passes this test, but a missing configuration does not, since null
        // is no dictionary.
        if ((!identifierValue.isNull() && !identifierValue.isString()) || !configuration.isDictionary()) {
            // Descriptions in memory can hold passwords, so a masked form goes to the log.
            const velmor::Value shown(QKFoundation::maskedSecrets(description));
            QKLog::logSelf(this, "addConnectionForDescription")
                .logAlways(true)
                .logWithFormat(u"Connection description whose %@ is not text or whose %@ is not a dictionary builds no connection: %@"_s,
                               ConnectionDescriptionKey::pluginIdentifier, ConnectionDescriptionKey::configuration, shown);
            return nullptr;
        }
        const QString identifier = identifierValue.isString() ? identifierValue.string() : QString();
        const velmor::MutableDictionary::Ptr settings = velmor::MutableDictionary::create(configuration.dictionary());

        // Set to the text "1" whatever the description says. This and the prefixes below go into
        // the connection's settings; nothing here writes them to the store.
        settings->setValue(u"longDistanceAndInternationalDialPrefixesIncludeLocalDialPrefix"_s, u"1"_s);

        auto prefix = [&settings](const QString& key) { return settings->value(key).stringValue().value_or(QString()); };
        const QString localPrefix = prefix(u"localCallPrefix"_s);
        // The local prefix fills in for the others where they are empty. With local "0", no long
        // distance prefix and international "00", long distance becomes "0" and international
        // stays "00".
        if (!localPrefix.isEmpty()) {
            if (prefix(u"longDistanceCallPrefix"_s).isEmpty())
                settings->setValue(u"longDistanceCallPrefix"_s, localPrefix);
            if (prefix(u"internationalCallPrefix"_s).isEmpty())
                settings->setValue(u"internationalCallPrefix"_s, localPrefix);
        }

        const std::shared_ptr<QKVelmorPlugin> plugin = pluginWithBundleIdentifier(identifier);
        if (!plugin)
            return nullptr;

        const auto connection =
            std::dynamic_pointer_cast<QKTelephonyConnection>(velmor::ClassRegistry::shared().create(plugin->connectionClassName()));
        // The cast gives null when the named class is unknown or is no telephony connection. Both
        // failures return before a number is taken, so they leave no gap in the numbering.
        if (!connection || !connection->initWithConfiguration(settings, plugin))
            return nullptr;

        clearConnectionErrorReported(*connection);

        // The connection gets its number, delegate and manager and is listed before it
        // may connect: a connect that completes at once then reports a numbered, listed
        // connection that has its manager.
        const int number = static_cast<int>(m_connectionNumber);
        // Padded to four digits: 7 becomes "0007". After 9999 the counter returns to 0, so the
        // text stays four digits long, and a number can come round again in a very long run.
        connection->setConnectionNumber(velmor::format(u"%04i", number));
        m_connectionNumber = m_connectionNumber >= 9999 ? 0 : m_connectionNumber + 1;

        connection->setDelegate(connectionDelegate());
        // Needs a manager that is owned by a shared pointer, as sharedInstance() provides.
        connection->setManager(shared_from_this());

        m_connectionList->addConnection(connection);

        // A line whose password the secret store has not answered for yet connects once
        // it has (the store may wait for the user to answer a desktop prompt).
        const std::optional<QString> connectionID = connection->connectionID();
        const std::shared_ptr<PreferencesManager> store = preferences();
        if (connectionID && store && store->isConnectionPasswordPending(*connectionID)) {
            // connectionPasswordRead() needs both this mark and the entry in the list made above
            // to find the connection and start it.
            m_waitingForPassword.insert(*connectionID);
            QKLog::traceSelf(this, "addConnectionForDescription", TraceTelephonyConnections)
                .logUsingFormat(u"connection %@ waits for its password"_s, connection);
        } else {
            connection->buildConnection();
        }

        const QString connectionNumber = connection->connectionNumber();
        const std::optional<QString> name = connection->name();
        const QString pluginType = plugin->pluginTypeAndVersionString();
        QKLog::logSelf(this, "addConnectionForDescription")
            .logAlways(true)
            .forAnyTraceKey()
            .logUsingFormat(u"Initialized connection #%@ (%@): %@"_s, connectionNumber, name, pluginType);
        return connection;
    } catch (abi::__forced_unwind&) {
        // The C++ runtime unwinds a cancelled thread with this exception, and swallowing it would
        // abort the process; it must therefore be caught before the catch-all and passed on.
        throw;
    } catch (...) {
        const velmor::Exception exception = velmor::currentException();
        // Masked for the log here as well, because the whole description is printed with the
        // reason.
        const velmor::Dictionary masked = QKFoundation::maskedSecrets(description);
        const velmor::Value shown(masked);
        QKLog::logSelf(this, "addConnectionForDescription")
            .logAlways(true)
            .logWithFormat(u"Caught exception in initiating the configured connection %@: %@"_s, shown, exception.reason());
        return nullptr;
    }
}

// ---- Collaborators

void QKConnectionManager::setArbiter(std::shared_ptr<ConnectionStatusArbiter> arbiter)
{
    m_arbiter = std::move(arbiter);
}

// Call this before connections are added: answers are accepted from the current store alone, so a
// connection waiting for a password from the previous one would not be started.
void QKConnectionManager::setPreferencesManager(std::shared_ptr<PreferencesManager> preferences)
{
    m_preferences = std::move(preferences);
}

// Falls back to the shared store at the first use and keeps it, so a store set beforehand prevents
// the shared one from being created here.
std::shared_ptr<PreferencesManager> QKConnectionManager::preferences()
{
    if (!m_preferences)
        m_preferences = PreferencesManager::sharedInstance();
    return m_preferences;
}

std::shared_ptr<QKTelephonyConnectionDelegate> QKConnectionManager::connectionDelegate() const
{
    // Null when there is no application delegate or it does not implement the connection delegate
    // interface; new connections are then given a null delegate.
    return std::dynamic_pointer_cast<QKTelephonyConnectionDelegate>(QKTelephonyApplicationDelegate::applicationDelegate());
}
