// BonjourServer: starting and stopping, the own user and lines, call-state announcements.

#include "localusers/BonjourServer.h"
#include "localusers/trace_keys.h"

#include "connections/QKConnectionManager.h"
#include "connections/settings_keys.h"
#include "contacts/ContactDataSourceAB.h"
#include "contacts/PhoneNumber.h"

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyNotifications.h"
#include "QKTelephony/QKVelmorPlugin.h"

#include "foundation/QKLog.h"
#include "foundation/string_extensions.h"

#include "core/format.h"
#include "core/user_defaults.h"

#include "system/dns_sd.h"
#include "core/declared_settings.h"
#include "localusers/settings_keys.h"

using namespace velmor::settings;
using namespace velmor::trace;

using namespace Qt::Literals::StringLiterals;

namespace {

auto trace(const BonjourServer* server, const char* method)
{
    return QKLog::traceSelf(server, method, TraceBonjour);
}

} // namespace

BonjourServerEnvironment BonjourServerEnvironment::standard()
{
    // One DNS-SD layer for the run, kept to the end of the process like the service: its
    // sockets must not go in the exit handlers, after the event loop.
    static velmor::DnsSd* const dnsSd = velmor::DnsSd::createAvahi().release();
    // No alerts object is set, so startBonjourServer() falls back to the telephony framework's
    // one.
    BonjourServerEnvironment environment;
    environment.dnsSd = dnsSd;
    environment.scheduler = &velmor::Scheduler::main();
    // The card and the connections are functions, not values, so each start reads their current
    // state.
    environment.ownCard = [] { return ContactDataSourceAB::sharedInstance()->myContact(); };
    environment.connections = [] { return QKConnectionManager::sharedInstance()->connectionList().connections(); };
    environment.pictureCacheFolder = BJCache::defaultFolder();
    return environment;
}

BonjourServer::BonjourServer() = default;

BonjourServer::~BonjourServer()
{
    trace(this, "dealloc").logUsingFormat(u"Deallocating BonjourServer"_s);
    // Clears the delegate pointers in the client and in the running fetches, which would otherwise
    // still point at this object after it is gone.
    stop();
}

std::shared_ptr<BonjourServer> BonjourServer::sharedServer()
{
    // Kept to the end of the process, never destroyed: see standard().
    static auto* const server = new std::shared_ptr<BonjourServer>([] {
        auto made = std::make_shared<BonjourServer>();
        made->initWithEnvironment(BonjourServerEnvironment::standard());
        return made;
    }());
    return *server;
}

bool BonjourServer::initWithEnvironment(BonjourServerEnvironment environment)
{
    m_environment = std::move(environment);
    // Made here and not at the start, so a stop leaves the decoded pictures alone.
    m_pictures = std::make_unique<localusers::ColleaguePictures>([this](const QString& fullHash) { pictureDecoded(fullHash); });
    m_preferencesObserver = velmor::NotificationCenter::defaultCenter().addObserver(
        u"PreferencesWindowClosed"_s, nullptr, [this](const velmor::Notification& n) { userClosedPreferencesWindow(n); });
    m_addressBookObserver = velmor::NotificationCenter::defaultCenter().addObserver(
        kAddressBookStoreDidChangeNotification, nullptr, [this](const velmor::Notification&) { addressBookDidChange(); });
    // The result only reports what is lacking. startBonjourServer() tests the same two pointers
    // itself, so a caller that ignores it gets a service that does not start.
    return m_environment.dnsSd && m_environment.scheduler;
}

// The order matters. The cache must exist before makeOwnPicture() stores into it, and the name and
// lines must be known before updateOwnUserInfo() builds what the client is given. The client must
// exist before its identity can be measured, and it gets its delegate last, when the service is
// certain to run.
void BonjourServer::startBonjourServer()
{
    trace(this, "startBonjourServer").logUsingFormat(u"BonjourServer will start"_s);
    if (isRunning()) {
        trace(this, "startBonjourServer").logUsingFormat(u"BonjourServer already running. Will stop before starting"_s);
        stop();
    }
    if (!m_environment.dnsSd || !m_environment.scheduler)
        return;
    m_hashCache = std::make_unique<BJCache>();
    m_hashCache->initWithPath(m_environment.pictureCacheFolder);
    m_obtainingHashed.clear();
    // stop() leaves the failed fetches and the left-out colleagues as they are, so their records
    // from the previous run end here.
    m_failedFetches.clear();
    m_leftOut.clear();
    m_allUserInfos.clear();
    m_contacts.clear();

    const std::shared_ptr<Contact> card = m_environment.ownCard ? m_environment.ownCard() : nullptr;
    // Without a card there is no name, and updateOwnUserInfo() then leaves the own information
    // empty, lines included.
    m_userName = card ? card->name() : std::nullopt;
    makeOwnPicture(card);

    // Lines are stored by connection ID, so reading the list again at a restart replaces entries
    // and does not double them.
    if (m_environment.connections) {
        for (const std::shared_ptr<QKTelephonyConnection>& connection : m_environment.connections())
            addNewConnection(connection);
    }
    // stop() keeps these observers, so they are registered at the first start only; a second set
    // would handle each notification twice. They also keep the own lines current while the service
    // is stopped.
    if (m_connectionObservers.empty()) {
        auto& center = velmor::NotificationCenter::defaultCenter();
        m_connectionObservers.push_back(center.addObserver(QKTelephonyConnectionConnectedSuccessfullyNotification, nullptr,
                                                           [this](const velmor::Notification& n) { handleNewConnection(n); }));
        m_connectionObservers.push_back(center.addObserver(kQKDidRemoveConnectionNotification, nullptr,
                                                           [this](const velmor::Notification& n) { handleRemovedConnection(n); }));
    }
    updateOwnUserInfo();

    m_client = std::make_unique<BJClient>(*m_environment.dnsSd, *m_environment.scheduler);
    m_client->initWithClientType(kServiceType, false, m_ownUserInfo, ownHashes());
    m_instanceID = m_client->uniqueClientID();
    // The limit counts bytes, not characters: an identity of 62 ASCII letters and one "é" has 63
    // characters but 64 UTF-8 bytes and is refused.
    if (m_instanceID.toUtf8().size() > kMaxInstanceIDLength) {
        QKLog::logSelf(this, "startBonjourServer").logAlways(true).log(u"hostname too long, Bonjour not started!"_s);
        // The telephony framework's presenter is asked now: the program installs it after making this service.
        if (const std::shared_ptr<velmor::Alerts> alerts = m_environment.alerts ? m_environment.alerts : QKTelephonyConnection::alerts()) {
            velmor::Alert alert;
            alert.messageText = QKFoundation::localizedString(u"Your hostname is too long!"_s);
            alert.informativeText = QKFoundation::localizedString(
                u"The hostname of your computer is too long for Local Users to work. It will be switched off. If you want to use "
                "Local User please choose a shorter hostname. You can choose the hostname in System Preferences / Sharing."_s);
            alerts->show(alert);
        }
        // The setting is turned off so that closing the preferences window does not start the
        // service again with the same identity.
        velmor::UserDefaults::standard().setObject(BonjourEnabled, velmor::Value(false));
        if (m_hideBonjourWindow)
            m_hideBonjourWindow();
        // The client already exists at this point, so isRunning() would stay true without this
        // call.
        stop();
        return;
    }
    // Colleagues are reported from here on; screenshot mode reports its made-up ones at once.
    m_client->setDelegate(this);
    if (unavailableReason()) // an open window says why it stays empty
        velmor::NotificationCenter::defaultCenter().post(kBonjourContactsDidChangeNotification, this);
    trace(this, "startBonjourServer").logUsingFormat(u"BonjourServer started"_s);
}

namespace {

// The own card's picture as published: PNG file data, which every receiver reads as an
// image first; none when it is too small to be a picture or too large to send.
std::optional<QByteArray> publishedPicture(const std::shared_ptr<Contact>& card)
{
    // Both makeOwnPicture() and addressBookDidChange() use this function, so the stored picture
    // and the newly read one are filtered alike before they are compared. The limits are
    // inclusive: 200 bytes are still published, 199 are not.
    if (!card || !card->hasPhoto())
        return std::nullopt;
    const QByteArray data = card->photoPNGData();
    if (data.size() < BonjourServer::kMinPictureBytes || data.size() > BJCache::kMaxPictureBytes)
        return std::nullopt;
    return data;
}

} // namespace

void BonjourServer::addressBookDidChange()
{
    if (!isRunning())
        return;
    const std::shared_ptr<Contact> card = m_environment.ownCard ? m_environment.ownCard() : nullptr;
    // Compares what would be published, not the card itself. A change to another field, or from no
    // picture to one outside the size limits, therefore causes no restart.
    if ((card ? card->name() : std::nullopt) == m_userName && publishedPicture(card) == m_photo)
        return;
    trace(this, "addressBookDidChange").logUsingFormat(u"the own card changed: BonjourServer restarts"_s);
    stop();
    startBonjourServer();
}

// Needs m_hashCache, so it runs after the cache was made. m_photo and m_hash are cleared first,
// and a card without a usable picture leaves both empty.
void BonjourServer::makeOwnPicture(const std::shared_ptr<Contact>& card)
{
    m_photo.reset();
    m_hash.reset();
    const std::optional<QByteArray> data = publishedPicture(card);
    if (!data)
        return;
    m_photo = *data;
    BJHash hash;
    hash.initWithData(*data, std::nullopt);
    m_hash = hash;
    // A picture without a full hash has no key to be stored under, so it stays out of the cache;
    // m_photo and m_hash remain set.
    if (hash.fullHash().isEmpty())
        trace(this, "startBonjourServer").logUsingFormat(u"no full hash for photo"_s);
    else
        m_hashCache->setData(*data, hash.fullHash());
}

// An empty map tells the client that there is no own picture to announce.
std::map<QString, BJHash> BonjourServer::ownHashes() const
{
    std::map<QString, BJHash> hashes;
    if (m_hash && m_photo)
        hashes.emplace(u"hash_pic"_s, *m_hash);
    return hashes;
}

void BonjourServer::forgetFetches()
{
    // A fetch is shared and may outlive this map, so it loses its delegate first; a late result
    // then does not reach a service that has forgotten it. std::as_const keeps the loop from
    // detaching the Qt container.
    for (const std::shared_ptr<BJHashedData>& fetch : std::as_const(m_obtainingHashed))
        fetch->setDelegate(nullptr);
    m_obtainingHashed.clear();
}

// May be called when nothing runs: it then clears members that are already empty and logs. The own
// lines and their numbers are kept, because the next start only adds to them.
void BonjourServer::stop()
{
    m_userName.reset();
    m_photo.reset();
    m_hash.reset();
    m_hashCache.reset();
    forgetFetches();
    if (m_client) {
        // The client loses its delegate before it is destroyed, so nothing it does while ending
        // calls back into the half-cleared service.
        m_client->setDelegate(nullptr);
        m_client.reset();
    }
    m_allUserInfos.clear();
    m_instanceID.clear();
    m_contacts.clear();
    trace(this, "stop").logUsingFormat(u"BonjourServer stopped"_s);
}

void BonjourServer::userClosedPreferencesWindow(const velmor::Notification&)
{
    trace(this, "userClosedPreferencesWindow").logUsingFormat(u"BonjourServer will stop and (if necessary) restart"_s);
    // Stops even when the setting is still on, so that the restart reads the card and the
    // connections afresh.
    stop();
    if (velmor::declaredBool({localUsersSettingsKeys}, BonjourEnabled))
        startBonjourServer();
}

std::optional<QString> BonjourServer::unavailableReason() const
{
    const velmor::DnsSd* dnsSd = m_environment.dnsSd;
    // Only the Failed state gives a reason. A missing DNS-SD layer gives none, just like one that
    // works.
    if (!dnsSd || dnsSd->state() != velmor::DnsSd::State::Failed)
        return std::nullopt;
    return velmor::format(u"Local Users cannot start: DNS-SD is not available here (%@)"_s, dnsSd->lastError());
}

std::optional<QString> BonjourServer::uniqueClientID() const
{
    return m_client ? std::optional<QString>(m_client->uniqueClientID()) : std::nullopt;
}

void BonjourServer::reresolve()
{
    if (m_client)
        m_client->reresolve();
}

QMap<QString, std::shared_ptr<Contact>> BonjourServer::contacts()
{
    // The check only logs entries with an empty key and removes nothing. The returned map is a
    // copy, but its Contact objects are shared with the service.
    checkContacts();
    return m_contacts;
}

void BonjourServer::checkContacts()
{
    for (auto it = m_contacts.cbegin(); it != m_contacts.cend(); ++it)
        checkContact(*it.value(), it.key());
}

void BonjourServer::checkContact(const Contact&, const QString& key)
{
    if (key.isEmpty())
        trace(this, "checkContact").logUsingFormat(u"no key"_s);
}

// ---- Own lines

void BonjourServer::addNewConnection(const std::shared_ptr<QKTelephonyConnection>& connection)
{
    if (!connection)
        return;
    const std::shared_ptr<QKVelmorPlugin> plugin = connection->plugin();
    auto line = std::make_shared<RemoteTelephonyService>();
    line->initWithServiceID(connection->serviceID(), plugin ? plugin->pluginIdentifier() : std::nullopt, connection->connectionNumber(),
                            PhoneNumber::phoneNumberWithNumber(connection->internationalNumber(), kNumberTypeUnknown),
                            connection->isDefault());
    const std::optional<QString> connectionID = connection->connectionID();
    // The connection ID is the key of both maps, and handleRemovedConnection() finds the line by
    // it, so a connection without one is not kept.
    if (!connectionID || connectionID->isEmpty()) {
        trace(this, "addNewConnection").logUsingFormat(u"no connection id"_s);
        return;
    }
    // The two maps are filled and emptied together: one holds the line, the other the number that
    // names its published keys. A connection that comes back under the same ID replaces its old
    // entry.
    m_ownServices.insert(*connectionID, line);
    m_numberForID.insert(*connectionID, connection->connectionNumber());
}

void BonjourServer::handleNewConnection(const velmor::Notification& notification)
{
    trace(this, "handleNewConnection").logUsingFormat(u"(%@)"_s, notification.object);
    const auto* connection = dynamic_cast<const QKTelephonyConnection*>(notification.object);
    if (!connection)
        return;
    // The notification carries a plain pointer, so shared ownership is regained through
    // weak_from_this(). If the connection is no longer shared, lock() gives null and
    // addNewConnection() ignores it.
    addNewConnection(std::const_pointer_cast<QKTelephonyConnection>(connection->weak_from_this().lock()));
    updateOwnUserInfo();
    // A running client is given the new information at once, with no restart. While stopped only
    // m_ownUserInfo changes, and the next start builds it again.
    if (m_client)
        m_client->setUserInfo(m_ownUserInfo, ownHashes());
}

void BonjourServer::handleRemovedConnection(const velmor::Notification& notification)
{
    trace(this, "handleRemovedConnection").logUsingFormat(u"(%@)"_s, notification.objectValue);
    // Here the notification carries the connection's ID as a string, not the connection itself; a
    // value that is not a string is ignored.
    if (const std::optional<QString> connectionID = notification.objectValue.stringValue()) {
        m_ownServices.remove(*connectionID);
        m_numberForID.remove(*connectionID);
    }
}

void BonjourServer::updateOwnUserInfo()
{
    // Built from nothing each time, so keys of lines that are gone do not linger. Without a name
    // it stays empty and the lines are not published either.
    m_ownUserInfo = velmor::Dictionary{};
    if (!m_userName)
        return;
    m_ownUserInfo.insert(u"name"_s, *m_userName);
    for (auto it = m_ownServices.cbegin(); it != m_ownServices.cend(); ++it) {
        const QString number = m_numberForID.value(it.key());
        const RemoteTelephonyService& line = *it.value();
        // The line's number goes into each key: for the number "0001" the suffix "_number" gives
        // "conn0001_number". Values the line does not have are left out, so their keys are missing
        // rather than empty.
        const auto key = [&](const char* suffix) -> QString { return u"conn"_s + number + QLatin1StringView(suffix); };
        if (line.telephoneNumber() && line.telephoneNumber()->number())
            m_ownUserInfo.insert(key("_number"), *line.telephoneNumber()->number());
        if (line.pluginID())
            m_ownUserInfo.insert(key("_pluginID"), *line.pluginID());
        if (line.serviceID())
            m_ownUserInfo.insert(key("_serviceID"), *line.serviceID());
        m_ownUserInfo.insert(key("_default"), line.isDefault() ? u"YES"_s : u"NO"_s);
        // Every line starts as idle with an empty party name. Real call states do not pass through
        // here; setNewRemoteCallInfo() hands them to the client.
        m_ownUserInfo.insert(key("_state"), u"idle"_s);
        m_ownUserInfo.insert(key("_name"), QString());
    }
}

// ---- Call states

QString BonjourServer::stateWordForCallState(std::int32_t callState)
{
    // Two states share "connected", so the way back is not exact: RemoteCallStateConnected is
    // published as "connected" and read back as RemoteCallStateBusy. Values without a case of
    // their own become "idle".
    switch (callState) {
    case RemoteCallStateRingin: return u"ringing"_s;
    case RemoteCallStateRingout: return u"ringout"_s;
    case RemoteCallStateBusy:
    case RemoteCallStateConnected: return u"connected"_s;
    case RemoteCallStateFailed: return u"failed"_s;
    default: return u"idle"_s;
    }
}

std::int32_t BonjourServer::callStateForStateWord(const std::optional<QString>& word)
{
    // A missing word equals none of these strings and ends as idle. So does "failed", which
    // stateWordForCallState() publishes but which has no case here.
    if (word == u"ringing"_s)
        return RemoteCallStateRingin;
    if (word == u"connected"_s)
        return RemoteCallStateBusy;
    if (word == u"ringout"_s)
        return RemoteCallStateRingout;
    return RemoteCallStateIdle;
}

void BonjourServer::setNewRemoteCallInfo(const RemoteCallInfo& remoteCallInfo)
{
    trace(this, "setNewRemoteCallInfo").logUsingFormat(u"remoteCallInfo=%@"_s, remoteCallInfo.description());
    // The line named by the call info comes first; otherwise it is looked up by connection ID. An
    // unknown ID gives null, and the state is still announced, without a service.
    std::shared_ptr<RemoteTelephonyService> line = remoteCallInfo.remoteService();
    if (!line && remoteCallInfo.connectionID())
        line = m_ownServices.value(*remoteCallInfo.connectionID());
    // An empty line number would publish keys of no line ("conn_state").
    if (!remoteCallInfo.serviceNumber() || remoteCallInfo.serviceNumber()->isEmpty())
        return;
    BJCallState callState;
    callState.serviceNumber = remoteCallInfo.serviceNumber();
    callState.state = stateWordForCallState(remoteCallInfo.callState());
    // A call without a party name is announced with an empty string, not with a missing value.
    callState.name = remoteCallInfo.partyName().value_or(QString());
    callState.service = line;
    // While stopped the state is dropped, not kept for the next start, whose lines begin as idle.
    if (m_client)
        m_client->setCallState(callState);
}
