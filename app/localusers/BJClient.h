#pragma once

// The DNS-SD client of Local Users. It makes the instance's identity ("login@host/1"),
// publishes the own record through a BJServer (unless listen-only), browses for
// colleagues through a BJBrowser, and hands each colleague's record to its delegate as
// a BJUserInfo: the entries as texts and each well-formed "hash_" entry as a BJHashedData
// that can fetch its data from the colleague.
//
// The published record is the static information (replaced whole by setUserInfo) with
// the call-state announcements over it (setCallState; they only accumulate while the
// client lives), "version", "time", "macosversion", "statenum", "txtvers" and "id".
// "statenum" is S * 10000 + C: S the process's start counter (the stored
// BonjourNumberOfStarts plus one), C the announcements of this run; it rises by exactly
// one per announcement, also across a multiple of 10000.
//
// With EnableBonjourWindowScreenshotMode on, the delegate gets made-up colleagues read
// from "fakeBonjourListConfiguration.plist" in the application's data folder, and no
// real ones.
//
// Without DNS-SD (no system bus, no Avahi: the DnsSd state is Failed) the client says
// so once per run and neither publishes nor finds anything; the rest goes on.
//
// Main thread only. The delegate is not owned; the DnsSd object and the scheduler must
// outlive the client.

#include "localusers/BJBrowser.h"
#include "localusers/BJHash.h"
#include "localusers/BJHashedData.h"
#include "localusers/BJServer.h"

#include "contacts/RemoteTelephonyService.h"
#include "core/notification_center.h"
#include "core/object.h"
#include "core/value.h"

#include <map>
#include <memory>
#include <optional>

class BJClient;

// A colleague's published information.
struct BJUserInfo {
    velmor::Dictionary texts;
    std::map<QString, std::shared_ptr<BJHashedData>> hashed; // by key ("hash_pic")
};

// One call-state announcement for an own line.
struct BJCallState {
    std::optional<QString> serviceNumber; // the four-character connection number
    std::optional<QString> state;         // the state word
    std::optional<QString> name;          // the other party
    std::shared_ptr<RemoteTelephonyService> service;
};

class BJClientDelegate {
public:
    virtual ~BJClientDelegate() = default;
    // A colleague's information arrived or changed; none: the colleague went away.
    virtual void didReceiveInfo(BJClient& client, const std::optional<BJUserInfo>& info, const QString& identity) = 0;
    // The data to serve for a hash; none sends the empty reply.
    virtual std::optional<QByteArray> dataNeededForHash(BJClient& /*client*/, const BJHash& /*hash*/) { return std::nullopt; }
    // A made-up colleague's picture (screenshot mode).
    virtual void didObtainHashedData(BJHashedData& /*data*/) {}
};

class BJClient : public velmor::Object, private BJServerDelegate {
public:
    static inline const QString kServiceType = QStringLiteral("_velmor_2._tcp.");

    BJClient(velmor::DnsSd& dnsSd, velmor::Scheduler& scheduler = velmor::Scheduler::main());
    ~BJClient() override;

    // Publishes (unless listen-only) and browses at once. `hashes` are the hash entries
    // of the information ("hash_pic"), published as their full hashes.
    virtual bool initWithClientType(const QString& clientType, bool listenOnly, const std::optional<velmor::Dictionary>& userInfo,
                                    const std::map<QString, BJHash>& hashes = {});

    void setUserInfo(const std::optional<velmor::Dictionary>& userInfo, const std::map<QString, BJHash>& hashes = {});
    void setCallState(const BJCallState& callState);
    void reresolve();

    // The static information as composed; none before any or after none was handed.
    const std::optional<velmor::Dictionary>& userInfo() const { return m_staticUserInfo; }
    const QString& uniqueClientID() const { return m_clientID; }
    void setDelegate(BJClientDelegate* delegate);

    // The publisher (none in listen-only mode or when its listener could not start).
    BJServer* server() const { return m_server.get(); }

    // "login@host/1": the host part is the name the machine is announced under on the
    // local network (so that machines cloned from one image, which share the kernel's
    // host name, still differ), or the kernel's host name while that is not known.
    static QString createInstanceID(const QString& announcedHostName = {});
    // The current "statenum".
    static std::uint64_t stateNumber();
    // The counters, and whether the missing DNS-SD was logged, as at the start of a run.
    static void resetCountersForTesting();

private:
    std::optional<QByteArray> needDataForHash(BJServer& server, const QString& fullHash) override;
    void prepare();
    void updateTXT();
    BJUserInfo userInfoFromTexts(velmor::Dictionary texts, const std::shared_ptr<BJNetService>& service) const;
    void clientDiscovered();
    void clientVanished();
    void clientUpdated(const velmor::Notification& notification);
    void fakeBonjourList();
    bool screenshotMode() const;

    std::unique_ptr<BJServer> m_server;
    std::unique_ptr<BJBrowser> m_browser;
    QString m_clientID;
    QString m_clientType;
    std::optional<velmor::Dictionary> m_staticUserInfo;
    std::optional<velmor::Dictionary> m_dynamicUserInfo;
    BJClientDelegate* m_delegate = nullptr;
    QString m_macosVersion;
    bool m_listenOnly = false;

    velmor::DnsSd& m_dnsSd;
    velmor::Scheduler& m_scheduler;
    std::vector<velmor::ObserverToken> m_observers;
};
