// BonjourServer: colleagues' information made contacts, and the pictures in both directions.

#include "localusers/BonjourServer.h"
#include "localusers/colleague_picture.h"
#include "localusers/pick_up.h"
#include "localusers/trace_keys.h"
#include "localusers/settings_keys.h"

#include "contacts/PhoneNumber.h"

#include "QKTelephony/QKTelephonyNumberConverter.h"

#include "foundation/QKLog.h"
#include "foundation/string_extensions.h"

#include "core/user_defaults.h"

#include <algorithm>

using namespace velmor::settings;
using namespace velmor::trace;

using namespace Qt::Literals::StringLiterals;

namespace {

// Ties this server and the method name to the TraceBonjour setting, so the trace lines below share
// one switch.
auto trace(const BonjourServer* server, const char* method)
{
    return QKLog::traceSelf(server, method, TraceBonjour);
}

// The optional keeps an absent text apart from an empty one; didReceiveInfo, for one, checks the
// name for both.
std::optional<QString> text(const velmor::Dictionary& info, const QString& key)
{
    return info.value(key).stringValue();
}

} // namespace

// Finds a colleague's lines from the key names alone. "conn0007_number" yields "0007", the four
// characters after "conn", and contactFromUserInfo puts that back into keys such as
// "conn0007_state" to read the rest of the line.
QStringList BonjourServer::serviceNumbersfromDict(const velmor::Dictionary& info)
{
    QStringList numbers;
    for (auto it = info.cbegin(); it != info.cend(); ++it) {
        const QString& key = it.key();
        if (key.startsWith(u"conn"_s) && key.endsWith(u"_number"_s)) {
            const QString number = key.mid(4, 4);
            if (!numbers.contains(number))
                numbers.append(number);
        }
    }
    // Sorting makes the order of a colleague's lines independent of the order in which the
    // dictionary hands out its keys.
    std::sort(numbers.begin(), numbers.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return numbers;
}

// Handles arrival, update and withdrawal alike. Info with a non-empty name builds a new contact
// that replaces the one held under the identity; missing info, or a missing or empty name, removes
// the colleague.
void BonjourServer::didReceiveInfo(BJClient& client, const std::optional<BJUserInfo>& info, const QString& identity)
{
    trace(this, "client:didReceiveInfo:from:")
        .logUsingFormat(u"uniqueClientID: %@, info: %@"_s, identity, info ? velmor::Value(info->texts) : velmor::Value());
    // The own announcement comes back from the network too and is dropped unless the
    // BonjourShowSelf default is set.
    if (identity == client.uniqueClientID() && !velmor::UserDefaults::standard().boolForKey(BonjourShowSelf))
        return;
    const std::optional<QString> name = info ? text(info->texts, u"name"_s) : std::nullopt;
    // The limit holds for new identities only, so a colleague already listed keeps being updated
    // when the list is full.
    if (name && !name->isEmpty() && !m_contacts.contains(identity) && m_contacts.size() >= kMaxColleagues) {
        // A network can announce any number of services: what the window lists is bounded.
        if (m_leftOut.size() < kMaxColleagues && !m_leftOut.contains(identity)) {
            // Remembered so that repeated updates of one left-out colleague are logged once. The
            // set has the same bound as the list; once it is full, further identities are left out
            // without a log line.
            m_leftOut.insert(identity);
            QKLog::logSelf(this, "client:didReceiveInfo:from:")
                .logAlways(true)
                .logWithFormat(u"%d colleagues are shown already: %@ left out"_s, static_cast<int>(kMaxColleagues), identity);
        }
        return;
    }
    if (name && !name->isEmpty()) {
        if (identity.isEmpty())
            trace(this, "client:didReceiveInfo:from:").logUsingFormat(u"no unique client id for %@"_s, *name);
        else
            m_allUserInfos.insert(identity, *info);
        const std::shared_ptr<Contact> contact = contactFromUserInfo(*info, identity);
        contact->setUniqueClientID(identity);
        checkContacts();
        checkContact(*contact, identity);
        if (!identity.isEmpty())
            m_contacts.insert(identity, contact);
        velmor::NotificationCenter::defaultCenter().post(kBonjourContactsDidChangeNotification, this);
        return;
    }
    m_allUserInfos.remove(identity);
    // Withdrawing an identity that has no contact, such as a left-out colleague, posts nothing.
    if (m_contacts.remove(identity) > 0)
        velmor::NotificationCenter::defaultCenter().post(kBonjourContactsDidChangeNotification, this);
}

// Builds a complete contact from the published texts. The picture may be missing at first: it
// comes from the cache, or is fetched and decoded later, and pictureDecoded then sets it on the
// contact stored in m_contacts.
std::shared_ptr<Contact> BonjourServer::contactFromUserInfo(const BJUserInfo& info, const QString& uniqueClientID)
{
    const std::optional<QString> name = text(info.texts, u"name"_s);
    trace(this, "contactFromUserInfo:uniqueClientID:").logUsingFormat(u"name: %@"_s, name);
    auto contact = std::make_shared<Contact>();
    // The UUID is new on every call, so it can't serve to recognise a colleague across updates;
    // the unique client ID does that.
    contact->initWithName(name, std::nullopt, std::nullopt, QKFoundation::stringWithNewUUID(), ContactSourceLocalUsers, nullptr);

    if (const auto found = info.hashed.find(u"hash_pic"_s); found != info.hashed.end() && found->second) {
        BJHashedData& picture = *found->second;
        const QString fullHash = picture.fullHash();
        // An empty cache entry counts as a miss and leads to a fetch.
        if (const std::optional<QByteArray> cached = m_hashCache ? m_hashCache->dataForKey(fullHash) : std::nullopt;
            cached && !cached->isEmpty()) {
            picture.setData(*cached);
        } else if (!m_obtainingHashed.contains(fullHash) && mayFetch(fullHash)) {
            if (fullHash.isEmpty()) {
                trace(this, "contactFromUserInfo:uniqueClientID:").logUsingFormat(u"no full hash for picture"_s);
            } else {
                // Registered by hash before the fetch starts, so a second colleague with the same
                // picture starts no fetch of its own and gets the data through
                // didObtainHashedData.
                m_obtainingHashed.insert(fullHash, found->second);
                picture.setDelegate(this);
                picture.obtainData(*m_environment.scheduler);
            }
        }
        if (picture.isObtained() && m_pictures) {
            if (const std::optional<QImage> image = m_pictures->image(fullHash, picture.data()))
                contact->setPhoto(image->isNull() ? localusers::noUserPicture() : *image);
        }
    }

    // Asked once per contact, so all its lines are checked against the same list of own
    // connections.
    const QList<std::shared_ptr<QKTelephonyConnection>> connections =
        m_environment.connections ? m_environment.connections() : QList<std::shared_ptr<QKTelephonyConnection>>();
    Contact::RemoteCallInfos callInfos;
    QList<std::shared_ptr<RemoteTelephonyService>> lines;
    for (const QString& number : serviceNumbersfromDict(info.texts)) {
        // Reads one property of the current line: with number "0007", entry("_state") looks up
        // "conn0007_state".
        const auto entry = [&](const char* suffix) -> std::optional<QString> {
            return text(info.texts, u"conn"_s + number + QLatin1StringView(suffix));
        };
        // A colleague's number is dialled and handed to plug-ins: only its dialable characters are kept.
        const QString dialable = QKTelephonyNumberConverter::extractNumberFromInputString(entry("_number"), true);
        auto line = std::make_shared<RemoteTelephonyService>();
        // The service number is passed as published, while the phone number uses only the dialable
        // form and is none when nothing dialable remains. A missing "_default" compares unequal to
        // "YES", so the line is not the default.
        line->initWithServiceID(
            entry("_serviceID"), entry("_pluginID"), number,
            PhoneNumber::phoneNumberWithNumber(dialable.isEmpty() ? std::nullopt : std::optional(dialable), kNumberTypeWork),
            entry("_default") == u"YES"_s);
        auto callInfo = RemoteCallInfo::remoteCallInfoWithUniqueClientIDRemoteServiceCallStatePartyNameServiceNumber(
            uniqueClientID, line, callStateForStateWord(entry("_state")), entry("_name"), number);
        // Worked out when the contact is built. Without a service ID the flag keeps its initial
        // false.
        if (line->serviceID())
            callInfo->setCanDivert(localusers::connectionThatCanPickUp(connections, *line) != nullptr);
        if (number.isEmpty()) {
            trace(this, "contactFromUserInfo:uniqueClientID:").logUsingFormat(u"no service number"_s);
        } else {
            callInfos.insert(number, callInfo);
        }
        lines.append(line);
    }
    contact->setRemoteCallInfos(callInfos);
    contact->setRemoteServices(lines);
    for (const std::shared_ptr<RemoteTelephonyService>& line : std::as_const(lines))
        contact->addNumber(line->telephoneNumber());
    return contact;
}

// Serves the own picture, and only while the requested full hash matches the current one; a
// request for an earlier picture gets nothing.
std::optional<QByteArray> BonjourServer::dataNeededForHash(BJClient&, const BJHash& hash)
{
    if (m_hash && m_photo && hash.fullHash() == m_hash->fullHash())
        return m_photo;
    return std::nullopt;
}

void BonjourServer::didObtainHashedData(BJHashedData& data)
{
    checkContacts();
    const QString fullHash = data.fullHash();
    if (fullHash.isEmpty()) {
        trace(this, "didObtainHashedData:").logUsingFormat(u"no full hash!"_s);
    } else {
        if (m_hashCache)
            m_hashCache->setData(data.data(), fullHash);
        // Taking the fetch out lets a later update start a new one for this hash if the cache no
        // longer has the data.
        if (const std::shared_ptr<BJHashedData> fetch = m_obtainingHashed.take(fullHash))
            fetch->setDelegate(nullptr);
        // Success clears the back-off, so a later failure starts again from the shortest wait.
        m_failedFetches.remove(fullHash);
    }
    // Only one object per hash was fetched; the other colleagues with the same picture receive its
    // bytes here.
    for (auto it = m_allUserInfos.begin(); it != m_allUserInfos.end(); ++it) {
        const auto found = it->hashed.find(u"hash_pic"_s);
        if (found != it->hashed.end() && found->second && found->second->fullHash() == fullHash && found->second.get() != &data)
            found->second->setData(data.data());
    }
    // The colleagues get the picture once it is decoded (pictureDecoded).
    if (m_pictures && !fullHash.isEmpty()) {
        // An image is returned at once only if this hash was decoded before. Otherwise the call
        // starts the decoding.
        if (m_pictures->image(fullHash, data.data()))
            pictureDecoded(fullHash);
    }
}

void BonjourServer::pictureDecoded(const QString& fullHash)
{
    if (!m_pictures)
        return;
    bool changed = false;
    for (auto it = m_allUserInfos.cbegin(); it != m_allUserInfos.cend(); ++it) {
        const auto found = it->hashed.find(u"hash_pic"_s);
        // Passes over colleagues with another picture or none, and those whose bytes have not
        // arrived.
        if (found == it->hashed.end() || !found->second || found->second->fullHash() != fullHash || !found->second->isObtained())
            continue;
        const std::optional<QImage> image = m_pictures->image(fullHash, found->second->data());
        const std::shared_ptr<Contact> contact = m_contacts.value(it.key());
        if (!image || !contact)
            continue;
        if (!image->isNull()) // data that is no image sets no picture: the next update shows the stand-in
            contact->setPhoto(*image);
        changed = true;
    }
    checkContacts();
    // One notification covers all colleagues who share the picture.
    if (changed)
        velmor::NotificationCenter::defaultCenter().post(kBonjourContactsDidChangeNotification, this);
}

// A hash without a recorded failure may be fetched at once, a failed one from its retryAfter time
// on. No timer retries it: contactFromUserInfo asks again when the colleague's next info arrives.
bool BonjourServer::mayFetch(const QString& fullHash) const
{
    const auto failed = m_failedFetches.constFind(fullHash);
    return failed == m_failedFetches.cend() || m_environment.scheduler->now().secondsSinceReferenceDate >= failed->retryAfter;
}

void BonjourServer::failedObtainHashedData(BJHashedData& data, const velmor::Error& error)
{
    BJHashedData::traceError(&data, error);
    const QString fullHash = data.fullHash();
    // Ends the registered fetch only if it is this very object; another fetch running for the same
    // hash stays registered.
    if (const std::shared_ptr<BJHashedData> fetch = m_obtainingHashed.value(fullHash); fetch.get() == &data) {
        fetch->setDelegate(nullptr);
        m_obtainingHashed.remove(fullHash);
    }
    FailedFetch& failed = m_failedFetches[fullHash];
    // The wait doubles with each failure in a row: kFirstFetchRetrySeconds, then twice and four
    // times that, up to kMaxFetchRetrySeconds.
    failed.wait = failed.wait > 0 ? std::min(failed.wait * 2, kMaxFetchRetrySeconds) : kFirstFetchRetrySeconds;
    failed.retryAfter = m_environment.scheduler->now().secondsSinceReferenceDate + failed.wait;
}
