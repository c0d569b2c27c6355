/*
 * Joins a publisher and a finder of DNS-SD services into one client that reports colleagues to a
 * delegate. Own data flows from setUserInfo and setCallState into two dictionaries, which
 * updateTXT merges and hands to the server. Colleagues' data flows back through three finder
 * notifications, is split into texts and hashes, and reaches the delegate with the colleague's
 * name. The start and announcement counters are shared by all clients of the process. In
 * screenshot mode the delegate is fed from a configuration file instead, and what the finder
 * reports is not passed on.
 */
#include "localusers/BJClient.h"
#include "localusers/trace_keys.h"

#include "localusers/BJCache.h"
#include "localusers/txt_record.h"
#include "localusers/settings_keys.h"

#include "contacts/PhoneNumber.h"
#include "core/bundle.h"
#include "core/property_list.h"
#include "core/user_defaults.h"
#include "foundation/QKLog.h"
#include "foundation/QKMacOSRuntimeEnvironment.h"
#include "foundation/process_info.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QtGlobal>

#include <pwd.h>
#include <unistd.h>

using namespace velmor::settings;
using namespace velmor::trace;

using namespace Qt::Literals::StringLiterals;

namespace {

// Zero means that the stored counter has not been read yet; prepare() fills it once, and later
// clients in the same process go on from the same numbers.
std::uint64_t s_numApplicationStarts = 0;
std::uint64_t s_numState = 0;
bool s_saidUnavailable = false;

void logTrace(const BJClient* client, const char* method, const QString& format, const velmor::Value& value)
{
    QKLog::traceSelf(client, method, TraceBonjour).logUsingFormat(format, value);
}

QString nowText()
{
    return velmor::Value(velmor::Date::now()).description();
}

} // namespace

BJClient::BJClient(velmor::DnsSd& dnsSd, velmor::Scheduler& scheduler)
    : m_dnsSd(dnsSd),
      m_scheduler(scheduler)
{}

// The order matters: the server loses its delegate before it is destroyed, so it cannot call back
// into a client that is going away, and the observers go before the finder stops, so nothing
// posted while stopping reaches this object.
BJClient::~BJClient()
{
    if (m_server) {
        m_server->setDelegate(nullptr);
        m_server.reset();
    }
    m_observers.clear();
    if (m_browser)
        m_browser->stop();
}

// The last four decimal digits hold the announcements: start 3 with 12 announcements gives 30012.
// setCallState keeps s_numState below 10000, otherwise two different pairs could give the same
// number.
std::uint64_t BJClient::stateNumber()
{
    return s_numApplicationStarts * 10000 + s_numState;
}

void BJClient::resetCountersForTesting()
{
    s_numApplicationStarts = 0;
    s_numState = 0;
    s_saidUnavailable = false;
}

// The login comes from USER, and from the password entry of the effective user only when USER is
// empty. The host is cut at its first dot: "ada" and "desk.local" give "ada@desk/1". A host that
// is empty after the cut becomes "localhost".
QString BJClient::createInstanceID(const QString& announcedHostName)
{
    QString login = qEnvironmentVariable("USER");
    if (const passwd* entry = ::getpwuid(::geteuid()); login.isEmpty() && entry && entry->pw_name)
        login = QString::fromLocal8Bit(entry->pw_name);
    QString host = (announcedHostName.isEmpty() ? QSysInfo::machineHostName() : announcedHostName).section(u'.', 0, 0);
    if (host.isEmpty())
        host = u"localhost"_s;
    return u"%1@%2/1"_s.arg(login, host);
}

// prepare() has to come before setUserInfo(): it makes the server that receives the record and
// loads the start counter that goes into "statenum". m_macosVersion must be set by then too,
// because it is copied into the record.
bool BJClient::initWithClientType(const QString& clientType, bool listenOnly, const std::optional<velmor::Dictionary>& userInfo,
                                  const std::map<QString, BJHash>& hashes)
{
    m_clientType = clientType;
    m_listenOnly = listenOnly;
    prepare();
    // The number in parentheses is the running Qt's major and minor version, read as a decimal
    // fraction and printed by %f with six decimals.
    m_macosVersion = QString::asprintf("%s %s %s %s (%f)", qUtf8Printable(QKMacOSRuntimeEnvironment::userVisibleMacOSName()),
                                       qUtf8Printable(QKMacOSRuntimeEnvironment::userVisibleMacOSVersion()),
                                       qUtf8Printable(QKMacOSRuntimeEnvironment::localizedProcessorArchitecture()),
                                       qUtf8Printable(QKMacOSRuntimeEnvironment::userVisibleMacOSBuild()),
                                       QString::fromLatin1(qVersion()).section(u'.', 0, 1).toDouble());
    setUserInfo(userInfo, hashes);
    return true;
}

// Makes the identity, the server and the finder, in that order, since the server is registered
// under the identity. A failed DNS-SD is only logged: the objects are made all the same, so the
// other methods need no special case for it.
void BJClient::prepare()
{
    m_clientID = createInstanceID(m_dnsSd.hostName());
    if (m_dnsSd.state() == velmor::DnsSd::State::Failed) {
        // Said once per run: every start of Local Users would say the same.
        if (!std::exchange(s_saidUnavailable, true))
            QKLog::logSelf(this, "prepare")
                .logAlways(true)
                .logWithFormat(u"Local Users cannot start: DNS-SD is not available here (%@)"_s, m_dnsSd.lastError());
    }
    if (!m_listenOnly) {
        m_server = BJServer::serviceWithID(m_clientID, m_clientType, &m_dnsSd, m_scheduler);
        if (m_server)
            m_server->setDelegate(this);
    }
    // The observers are bound to the old finder's address, so they are dropped before that finder
    // is stopped and replaced.
    m_observers.clear();
    if (m_browser)
        m_browser->stop();
    m_browser = std::make_unique<BJBrowser>(m_dnsSd, m_scheduler);
    auto& center = velmor::NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(BJBrowser::kBJServiceDiscoveredNotification, m_browser.get(),
                                             [this](const velmor::Notification&) { clientDiscovered(); }));
    m_observers.push_back(center.addObserver(BJBrowser::kBJServiceVanishedNotification, m_browser.get(),
                                             [this](const velmor::Notification&) { clientVanished(); }));
    // Only this client's finder: two clients in one process must not hear each other's.
    m_observers.push_back(center.addObserver(BJBrowser::kBJServiceUpdatedNotification, m_browser.get(),
                                             [this](const velmor::Notification& n) { clientUpdated(n); }));
    // The search starts only after all three observers are registered; a service reported at once
    // would otherwise go unheard.
    m_browser->startServiceSearch(m_clientType);
    // Runs once per process. A stored 6 makes this start 7, and 7 is written back for the next
    // run; a missing or negative value counts as 0, giving start 1. It must happen before the
    // first stateNumber() that is published.
    if (s_numApplicationStarts == 0) {
        auto& defaults = velmor::UserDefaults::standard();
        s_numApplicationStarts =
            static_cast<std::uint64_t>(std::max<std::int64_t>(0, defaults.objectForKey(BonjourNumberOfStarts).integerValue())) + 1;
        defaults.setObject(BonjourNumberOfStarts, velmor::Value(static_cast<std::int64_t>(s_numApplicationStarts)));
    }
}

// Handing none clears only the static part: call states announced earlier stay in
// m_dynamicUserInfo and are still published. A listen-only client has no server and returns before
// composing anything.
void BJClient::setUserInfo(const std::optional<velmor::Dictionary>& userInfo, const std::map<QString, BJHash>& hashes)
{
    logTrace(this, "setUserInfo", u"userInfo=%@"_s, userInfo ? velmor::Value(*userInfo) : velmor::Value());
    if (m_listenOnly)
        return;
    m_staticUserInfo.reset();
    if (userInfo) {
        velmor::Dictionary info = *userInfo;
        // These entries are inserted after the caller's, so they replace any of the same name.
        // "statenum" is only read here; a change of user information does not count as an
        // announcement.
        info.insert(
            u"version"_s,
            velmor::Bundle::mainBundle()->objectForInfoDictionaryKey(u"CFBundleShortVersionString"_s).stringValue().value_or(u"n/a"_s));
        info.insert(u"time"_s, nowText());
        info.insert(u"macosversion"_s, m_macosVersion);
        info.insert(u"statenum"_s, QString::number(stateNumber()));
        info.insert(u"txtvers"_s, u"1"_s);
        for (const auto& [key, hash] : hashes) {
            // Keys without the "hash_" prefix are left out, because the receiving side recognises
            // hashes by that prefix alone.
            if (key.startsWith(u"hash_"_s))
                info.insert(key, hash.fullHash());
        }
        m_staticUserInfo = info;
    }
    updateTXT();
}

void BJClient::setCallState(const BJCallState& callState)
{
    logTrace(this, "setCallState", u"callState=%@"_s,
             velmor::Value(velmor::Dictionary{{u"serviceNumber"_s, callState.serviceNumber.value_or(QString())},
                                              {u"state"_s, callState.state.value_or(QString())},
                                              {u"name"_s, callState.name.value_or(QString())}}));
    if (m_listenOnly || !callState.serviceNumber)
        return;
    if (!m_dynamicUserInfo)
        m_dynamicUserInfo = velmor::Dictionary{};
    velmor::Dictionary& dynamic = *m_dynamicUserInfo;
    const QString line = *callState.serviceNumber;
    // A missing value removes the key, since the dictionary outlives the call and the name or
    // state of the previous call would otherwise stay published.
    const auto set = [&](const QString& key, const std::optional<QString>& value) {
        if (value)
            dynamic.insert(key, *value);
        else
            dynamic.remove(key);
    };
    set(u"conn%1_name"_s.arg(line), callState.name);
    set(u"conn%1_state"_s.arg(line), callState.state);
    if (const auto& service = callState.service) {
        if (service->telephoneNumber() && service->telephoneNumber()->number())
            dynamic.insert(u"conn%1_number"_s.arg(line), *service->telephoneNumber()->number());
        if (service->pluginID())
            dynamic.insert(u"conn%1_pluginID"_s.arg(line), *service->pluginID());
        if (service->serviceID())
            dynamic.insert(u"conn%1_serviceID"_s.arg(line), *service->serviceID());
        dynamic.insert(u"conn%1_default"_s.arg(line), service->isDefault() ? u"YES"_s : u"NO"_s);
    } else {
        QKLog::traceSelf(this, "setCallState", TraceBonjour).logUsingFormat(u"callState does not contain a remote telephony service!"_s);
    }
    // Carries into the start counter to keep the number rising by one: start 3 with 9999
    // announcements is 39999, and the next is start 4 with 0, which is 40000. The raised counter
    // is stored at once, so the next run begins at 5 and does not repeat numbers from this one.
    if (++s_numState >= 10000) {
        ++s_numApplicationStarts;
        s_numState = 0;
        velmor::UserDefaults::standard().setObject(BonjourNumberOfStarts, velmor::Value(static_cast<std::int64_t>(s_numApplicationStarts)));
    }
    dynamic.insert(u"statenum"_s, QString::number(stateNumber()));
    dynamic.insert(u"time"_s, nowText());
    updateTXT();
}

// Dynamic entries go in last and win over static ones of the same name. Once a call state was
// announced, its "statenum" and "time" are therefore the ones published. The whole record is
// handed over each time, so a key removed from either part disappears from it.
void BJClient::updateTXT()
{
    if (!m_server)
        return;
    velmor::Dictionary record = m_staticUserInfo.value_or(velmor::Dictionary{});
    if (m_dynamicUserInfo) {
        for (auto it = m_dynamicUserInfo->cbegin(); it != m_dynamicUserInfo->cend(); ++it)
            record.insert(it.key(), it.value());
    }
    m_server->setTxtInfo(record);
}

void BJClient::reresolve()
{
    if (m_browser)
        m_browser->reresolve();
}

// In screenshot mode the made-up colleagues are delivered during this call, so the delegate must
// be ready to receive them before it is set.
void BJClient::setDelegate(BJClientDelegate* delegate)
{
    m_delegate = delegate;
    if (m_delegate && screenshotMode())
        fakeBonjourList();
}

// Looked up at each use and not kept, so the reporting methods go by the setting as it is when an
// event arrives.
bool BJClient::screenshotMode() const
{
    return velmor::UserDefaults::standard().boolForKey(EnableBonjourWindowScreenshotMode);
}

// The server asks here when a colleague requests data. The hash text is wrapped for the delegate,
// which holds the pictures; the client keeps none itself.
std::optional<QByteArray> BJClient::needDataForHash(BJServer&, const QString& fullHash)
{
    if (!m_delegate)
        return std::nullopt;
    BJHash hash;
    hash.initWithFullHash(fullHash);
    return m_delegate->dataNeededForHash(*this, hash);
}

// Works on its own copy of the texts, because every "hash_" entry is taken out of it, the
// malformed ones included: those appear neither as text nor as hash. The service is the one the
// data can later be fetched from, and may be null when the finder does not know the name.
BJUserInfo BJClient::userInfoFromTexts(velmor::Dictionary texts, const std::shared_ptr<BJNetService>& service) const
{
    BJUserInfo info;
    for (auto it = texts.begin(); it != texts.end();) {
        if (!it.key().startsWith(u"hash_"_s)) {
            ++it;
            continue;
        }
        // A peer's hash names a cache file and a request: only a well-formed one is taken.
        if (it.value().isString() && BJHash::isWellFormedFullHash(it.value().string())) {
            auto hashed = std::make_shared<BJHashedData>();
            hashed->initWithFullHash(it.value().string(), service);
            info.hashed.emplace(it.key(), std::move(hashed));
        }
        // erase() gives the iterator to the following entry, so the loop moves on by itself here
        // and needs the explicit step only for entries it keeps.
        it = texts.erase(it);
    }
    info.texts = std::move(texts);
    return info;
}

// The notification does not carry the service, so it is taken from the finder, which must still
// hold it as its last discovered one. An empty record or name is logged but still passed on.
void BJClient::clientDiscovered()
{
    logTrace(this, "clientDiscovered", u" --- begin"_s, {});
    const std::shared_ptr<BJNetService> service = m_browser->lastDiscoveredService();
    if (!service)
        return;
    const QString name = service->name();
    if (service->txtRecord().isEmpty())
        QKLog::logSelf(this, "clientDiscovered").logAlways(true).logWithFormat(u"empty txt record with %@!"_s, name);
    // The entries are packed into the TXT wire form and parsed again, so that splitting them into
    // keys and values is left to the one parser.
    const velmor::Dictionary texts = localusers::textsFromTxtData(
        localusers::TXTRecordHelpers::dictionaryFromTxtRecord(velmor::txtWireFromEntries(service->txtRecord())));
    if (name.isEmpty())
        QKLog::logSelf(this, "clientDiscovered").logAlways(true).log(u"no last discovered name!"_s);
    if (!screenshotMode() && m_delegate)
        m_delegate->didReceiveInfo(*this, userInfoFromTexts(texts, service), name);
}

void BJClient::clientVanished()
{
    const std::shared_ptr<BJNetService> service = m_browser->lastVanishedService();
    if (service && !screenshotMode() && m_delegate)
        m_delegate->didReceiveInfo(*this, std::nullopt, service->name());
}

// Here the record comes with the notification and the service is looked up by the name inside it.
// A value that is not a dictionary gives empty texts and an empty identity. The finder's added
// entries, such as "servicename", stay among the texts the delegate gets.
void BJClient::clientUpdated(const velmor::Notification& notification)
{
    const velmor::Dictionary texts = notification.objectValue.isDictionary() ? notification.objectValue.dictionary() : velmor::Dictionary{};
    const QString identity = texts.value(u"servicename"_s).stringValue().value_or(QString());
    const std::shared_ptr<BJNetService> service = m_browser->serviceNamed(identity);
    if (!screenshotMode() && m_delegate)
        m_delegate->didReceiveInfo(*this, userInfoFromTexts(texts, service), identity);
}

// Entries are delivered one by one in file order. The first entry without a mandatory key ends the
// reading, and colleagues delivered before it remain with the delegate. Problems with the file
// itself are only traced, and then no colleague appears.
void BJClient::fakeBonjourList()
{
    const auto trace = [this](const QString& line) {
        QKLog::traceSelf(this, "fakeBonjourList", EnableBonjourWindowScreenshotMode).logUsingFormat(u"%@"_s, line);
    };
    const QString path = QKFoundation::pathOfLibraryApplicationSupportSubfolder() + u"/fakeBonjourListConfiguration.plist"_s;
    const QFileInfo file(path);
    if (!file.exists()) {
        trace(u"User defaults key %1 is set, but expected configuration file %2 does not exist."_s.arg(EnableBonjourWindowScreenshotMode,
                                                                                                       path));
        return;
    }
    if (file.isDir()) {
        trace(u"There is a folder at %1 (should be a configuration file)."_s.arg(path));
        return;
    }
    if (!file.isReadable()) {
        trace(u"Configuration file at %1 cannot be read."_s.arg(path));
        return;
    }
    QString error;
    const auto root = velmor::PropertyList::readFile(path, &error);
    if (!root || !root->isArray()) {
        trace(u"Configuration file at %1 cannot be parsed: %2"_s.arg(path, error));
        return;
    }
    trace(u"Using entries from configuration file at %1"_s.arg(path));
    int n = 0;
    for (const velmor::Value& entry : root->array()) {
        ++n;
        const auto remoteUser = entry.value(u"remoteUser"_s).stringValue();
        const auto connectionState = entry.value(u"connectionState"_s).stringValue();
        if (!remoteUser) {
            trace(u"Mandatory key \"remoteUser\" missing in %1"_s.arg(entry.description()));
            return;
        }
        if (!connectionState) {
            QKLog::logSelf(this, "fakeBonjourList")
                .logAlways(true)
                .logWithFormat(u"Mandatory key \"connectionState\" missing in %@"_s, entry);
            return;
        }
        // The counter starts at 1 and supplies both names: the second entry becomes "Testclient 2"
        // with line "0002". The four digits match the connection numbers used in the keys of real
        // records.
        const QString identity = u"Testclient %1"_s.arg(n);
        const QString line = QString::asprintf("%04d", n);
        BJUserInfo info;
        info.texts.insert(u"name"_s, *remoteUser);
        // The picture is optional: one that cannot be opened or is over the cache's limit is left
        // out, and the colleague is still delivered.
        if (const auto imagePath = entry.value(u"remoteUserImagePath"_s).stringValue()) {
            QFile image(*imagePath);
            if (image.open(QIODevice::ReadOnly) && image.size() <= BJCache::kMaxPictureBytes) {
                const QByteArray bytes = image.readAll();
                BJHash hash;
                hash.initWithData(bytes, std::nullopt);
                auto hashed = std::make_shared<BJHashedData>();
                // There is no service to fetch from, so the bytes are set directly. The delegate
                // gets them before the record that mentions their hash.
                hashed->initWithFullHash(hash.fullHash(), nullptr);
                hashed->setData(bytes);
                if (m_delegate)
                    m_delegate->didObtainHashedData(*hashed);
                info.hashed.emplace(u"hash_pic"_s, std::move(hashed));
            }
        }
        info.texts.insert(u"conn%1_number"_s.arg(line), line);
        if (const auto party = entry.value(u"contactName"_s).stringValue())
            info.texts.insert(u"conn%1_name"_s.arg(line), *party);
        info.texts.insert(u"conn%1_state"_s.arg(line), *connectionState);
        if (m_delegate)
            m_delegate->didReceiveInfo(*this, info, identity);
    }
}
