#pragma once

// The Local Users service: one object for the process that stands between the program
// and the DNS-SD client (BJClient).
//
// Outward it publishes the own user: the name and picture of the own card, one line per
// own connection, and the call state of each line as the call-event handlers announce
// it (setNewRemoteCallInfo). Inward it turns what each colleague publishes into a
// Contact of source type ContactSourceLocalUsers, made anew at every update, with the
// colleague's lines as RemoteTelephonyService records and their call states as
// RemoteCallInfo objects (a ringing line is marked canDivert when an own connection of
// the same plug-in can pick it up). It serves the own picture and fetches colleagues'
// pictures once per start, through the picture cache; each picture is decoded once, off
// the main thread (ColleaguePictures). At most kMaxColleagues colleagues are kept.
//
// After a colleague's contact was added, replaced or removed, and after a colleague's
// picture arrived, it posts kBonjourContactsDidChangeNotification (object: the service);
// not when it stops, so a window keeps its rows until the next post.
//
// The own lines, the own information and the observer registrations survive a stop;
// the client, the cache, the colleagues and the own identity, name and picture are made
// anew at every start.
//
// Main thread only. The environment's DNS-SD layer and scheduler must outlive the service.

#include "localusers/BJCache.h"
#include "localusers/BJClient.h"
#include "localusers/BJHash.h"
#include "localusers/BJHashedData.h"
#include "localusers/RemoteCallInfo.h"
#include "localusers/ColleaguePictures.h"

#include "contacts/Contact.h"

#include "core/alerts.h"
#include "core/notification_center.h"
#include "core/object.h"
#include "core/scheduler.h"
#include "core/value.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKTelephonyConnection;

namespace velmor {
class DnsSd;
}

inline const QString kBonjourContactsDidChangeNotification = QStringLiteral("Bonjour Contacts Did Change Notification");

// What the service reaches outside itself.
struct BonjourServerEnvironment {
    velmor::DnsSd* dnsSd = nullptr; // not owned
    velmor::Scheduler* scheduler = nullptr;
    // The own card: its name and picture are published.
    std::function<std::shared_ptr<Contact>()> ownCard;
    // The own connections, in list order.
    std::function<QList<std::shared_ptr<QKTelephonyConnection>>()> connections;
    // Where the "hostname too long" alert goes; none: the telephony framework's alerts,
    // and where none are installed it is only logged.
    std::shared_ptr<velmor::Alerts> alerts;
    QString pictureCacheFolder;

    // The program's: Avahi, the main scheduler, the desktop contacts' own card, the
    // connection manager's list, the user's cache.
    static BonjourServerEnvironment standard();
};

class BonjourServer : public velmor::Object, private BJClientDelegate, private BJHashedDataDelegate {
public:
    // The service type published and browsed.
    static inline const QString kServiceType = BJClient::kServiceType;
    // The longest identity ("login@host/1") with which the service runs, in UTF-8 bytes:
    // a DNS-SD instance name is one label of at most 63 bytes.
    static constexpr qsizetype kMaxInstanceIDLength = 63;
    // A picture of this size or smaller counts as none.
    static constexpr qsizetype kMinPictureBytes = 200;
    // The colleagues shown at most; the rest are logged and left out.
    static constexpr qsizetype kMaxColleagues = 256;
    static constexpr double kFirstFetchRetrySeconds = 15.0;
    static constexpr double kMaxFetchRetrySeconds = 960.0;

    BonjourServer();
    ~BonjourServer() override;

    // The process's service, made with the standard environment on first use.
    static std::shared_ptr<BonjourServer> sharedServer();

    // Observes "PreferencesWindowClosed" from now on.
    virtual bool initWithEnvironment(BonjourServerEnvironment environment);

    // Starts, stopping a running service first. When the identity is longer than
    // kMaxInstanceIDLength it alerts, turns BonjourEnabled off, asks for the window to be
    // hidden and does not run.
    void startBonjourServer();
    void stop();
    bool isRunning() const { return m_client != nullptr; }
    // Stops, and starts again when BonjourEnabled is on.
    void userClosedPreferencesWindow(const velmor::Notification& notification);
    // The desktop contacts were read again: a running service whose own card now gives
    // another name or picture (the first reading ended after the start, or the card was
    // edited) starts again with it.
    void addressBookDidChange();
    // Announces the call state of an own line; nothing without a service number (an empty
    // one counts as none), nothing reaches colleagues while stopped.
    void setNewRemoteCallInfo(const RemoteCallInfo& remoteCallInfo);
    // The colleagues by identity (a copy); empty while stopped.
    QMap<QString, std::shared_ptr<Contact>> contacts();
    // The own identity; none while stopped.
    std::optional<QString> uniqueClientID() const;
    // Resolves every found colleague again; nothing while stopped.
    void reresolve();
    // Why Local Users cannot run here ("Local Users cannot start: ..."): no DNS-SD on this
    // machine; none while it can.
    std::optional<QString> unavailableReason() const;

    // Asked when the identity is too long: the program hides the Local Users window.
    void setHideBonjourWindow(std::function<void()> hide) { m_hideBonjourWindow = std::move(hide); }

    // What is published now (the static part; the client adds the call states).
    const velmor::Dictionary& ownUserInfo() const { return m_ownUserInfo; }
    BJClient* client() const { return m_client.get(); }

    // The line numbers of a colleague's information: the four characters after "conn" of
    // every key that begins with "conn" and ends with "_number", once each, in ascending
    // order ignoring letter case.
    static QStringList serviceNumbersfromDict(const velmor::Dictionary& info);
    // The word published for a call state: "ringing", "ringout", "connected" (3 and 4),
    // "failed", else "idle"; and the state a colleague's word reads back as (0 to 3).
    static QString stateWordForCallState(std::int32_t callState);
    static std::int32_t callStateForStateWord(const std::optional<QString>& word);

private:
    // BJClientDelegate, BJHashedDataDelegate
    void didReceiveInfo(BJClient& client, const std::optional<BJUserInfo>& info, const QString& identity) override;
    std::optional<QByteArray> dataNeededForHash(BJClient& client, const BJHash& hash) override;
    void didObtainHashedData(BJHashedData& data) override;
    void failedObtainHashedData(BJHashedData& data, const velmor::Error& error) override;
    void pictureDecoded(const QString& fullHash);
    bool mayFetch(const QString& fullHash) const;

    std::shared_ptr<Contact> contactFromUserInfo(const BJUserInfo& info, const QString& uniqueClientID);
    void addNewConnection(const std::shared_ptr<QKTelephonyConnection>& connection);
    void updateOwnUserInfo();
    void handleNewConnection(const velmor::Notification& notification);
    void handleRemovedConnection(const velmor::Notification& notification);
    void checkContacts();
    void checkContact(const Contact& contact, const QString& key);
    void makeOwnPicture(const std::shared_ptr<Contact>& card);
    std::map<QString, BJHash> ownHashes() const;
    void forgetFetches();

    QString m_instanceID;
    std::optional<QString> m_userName;
    std::optional<QByteArray> m_photo;
    std::optional<BJHash> m_hash;
    std::unique_ptr<BJCache> m_hashCache;
    QMap<QString, std::shared_ptr<BJHashedData>> m_obtainingHashed;
    struct FailedFetch {
        double retryAfter = 0; // scheduler time
        double wait = 0;
    };
    QMap<QString, FailedFetch> m_failedFetches; // by full hash
    // Kept across restarts: a decoded picture stays what its hash names.
    std::unique_ptr<localusers::ColleaguePictures> m_pictures;
    QSet<QString> m_leftOut; // colleagues over kMaxColleagues, logged once each
    std::unique_ptr<BJClient> m_client;
    QMap<QString, BJUserInfo> m_allUserInfos;
    velmor::Dictionary m_ownUserInfo;
    QMap<QString, std::shared_ptr<Contact>> m_contacts;
    QMap<QString, std::shared_ptr<RemoteTelephonyService>> m_ownServices;
    QMap<QString, QString> m_numberForID;

    BonjourServerEnvironment m_environment;
    std::function<void()> m_hideBonjourWindow;
    velmor::ObserverToken m_preferencesObserver;
    velmor::ObserverToken m_addressBookObserver;
    std::vector<velmor::ObserverToken> m_connectionObservers;
};
