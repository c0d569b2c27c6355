#pragma once

// The finder of Local Users: browses for a service type, resolves every service it finds
// (kResolveTimeoutSeconds, tried again until it succeeds), follows each one's TXT record,
// and posts what it learns on the default notification centre:
//   - kBJServiceDiscoveredNotification (object: the finder): a service resolved with a
//     record not reported before; it is lastDiscoveredService();
//   - kBJServiceUpdatedNotification (object: the finder; objectValue: the record as texts
//     with "servicename", "debug_browser" and "debug_service"): a TXT record was seen;
//   - kBJServiceVanishedNotification (object: the finder): a service went away; it is
//     lastVanishedService().
// With the setting BonjourEnableReresolve on (read when the finder is made), every
// kReresolveIntervalSeconds it resolves its resolved services again.
//
// DNS-SD reports a service once per interface that sees it: the finder keeps one service
// per name, and reports it gone only when the last interface has lost it. A service that
// went away (or was never found) is not resolved again and never reported as discovered.
// Every pending resolution and its time-out end with the service, a stop or the finder.
//
// Main thread only. The finder does not own the DnsSd object or the scheduler; both must
// outlive it.

#include "localusers/BJNetService.h"
#include "localusers/BJRecorder.h"

#include "core/object.h"
#include "core/scheduler.h"

#include "system/dns_sd.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

class BJBrowser : public velmor::Object {
public:
    static inline const QString kBJServiceDiscoveredNotification = QStringLiteral("Service Discovered Notification");
    static inline const QString kBJServiceUpdatedNotification = QStringLiteral("Service Updated Notification");
    static inline const QString kBJServiceVanishedNotification = QStringLiteral("Service Vanished Notification");
    static constexpr double kResolveTimeoutSeconds = 15.0;
    static constexpr double kReresolveTimeoutSeconds = 5.0;
    static constexpr double kReresolveIntervalSeconds = 300.0;

    BJBrowser(velmor::DnsSd& dnsSd, velmor::Scheduler& scheduler);
    ~BJBrowser() override;

    void startServiceSearch(const QString& serviceType);
    void stop();
    void reresolve();

    // The resolved services followed by the unresolved ones.
    std::vector<std::shared_ptr<BJNetService>> services() const;
    const std::vector<std::shared_ptr<BJNetService>>& resolvedServices() const { return m_resolvedServices; }
    const std::vector<std::shared_ptr<BJNetService>>& unresolvedServices() const { return m_services; }
    const std::shared_ptr<BJNetService>& lastDiscoveredService() const { return m_lastDiscoveredService; }
    const std::shared_ptr<BJNetService>& lastVanishedService() const { return m_lastVanishedService; }
    // A found or resolved service by name; none when unknown.
    std::shared_ptr<BJNetService> serviceNamed(const QString& name) const;

private:
    struct Resolution {
        std::unique_ptr<velmor::DnsSdHandle> handle;
        velmor::TimerHandle timeout;
    };

    void didFindService(const velmor::DnsSdServiceName& found);
    void didRemoveService(const velmor::DnsSdServiceName& removed);
    void didResolve(const std::shared_ptr<BJNetService>& service, const velmor::DnsSdResolvedService& result);
    void didNotResolve(const std::shared_ptr<BJNetService>& service);
    void didUpdateTXTRecordData(const std::shared_ptr<BJNetService>& service, const QList<QByteArray>& txt);
    void resolve(const std::shared_ptr<BJNetService>& service, double timeoutSeconds);
    void scheduleReresolve();
    void releaseBallast();
    bool isFollowed(const std::shared_ptr<BJNetService>& service) const;
    void trace(const char* method, const QString& line) const;

    std::vector<std::shared_ptr<BJNetService>> m_services;
    std::vector<std::shared_ptr<BJNetService>> m_resolvedServices;
    std::vector<std::pair<QString, QList<QByteArray>>> m_reportedServices;
    std::unique_ptr<velmor::DnsSdHandle> m_netServiceBrowser;
    std::shared_ptr<BJNetService> m_lastDiscoveredService;
    std::shared_ptr<BJNetService> m_lastVanishedService;
    bool m_doReresolve = false;
    QString m_serviceType;
    bool m_isRunning = false;
    std::unique_ptr<BJRecorder> m_recorder;

    velmor::DnsSd& m_dnsSd;
    velmor::Scheduler& m_scheduler;
    std::map<const BJNetService*, Resolution> m_resolutions;
    std::map<QString, std::vector<int>> m_interfaces; // by service name: the interfaces that see it
    velmor::TimerHandle m_reresolveTimer;
};
