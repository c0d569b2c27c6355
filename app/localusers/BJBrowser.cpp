/*
 * Browses for one Bonjour service type and follows each service from found to resolved to
 * vanished. A found service waits in m_services while resolve() asks for its address, retrying
 * until it answers or is removed; didResolve() then moves it to m_resolvedServices. Observers
 * learn of discoveries, changed TXT data and departures through notifications. m_reportedServices
 * remembers what was announced, so that repeated answers stay silent, and m_interfaces counts
 * where a name is still seen. Call startServiceSearch() to begin and stop() before searching for
 * another type.
 */
#include "localusers/BJBrowser.h"
#include "localusers/trace_keys.h"

#include "localusers/txt_record.h"
#include "localusers/settings_keys.h"

#include "core/notification_center.h"
#include "core/user_defaults.h"
#include "foundation/QKLog.h"

using namespace velmor::settings;
using namespace velmor::trace;

using namespace Qt::Literals::StringLiterals;

namespace {

QString address(const void* pointer)
{
    return u"0x"_s + QString::number(reinterpret_cast<quintptr>(pointer), 16);
}
} // namespace

BJBrowser::BJBrowser(velmor::DnsSd& dnsSd, velmor::Scheduler& scheduler)
    : m_dnsSd(dnsSd),
      m_scheduler(scheduler)
{
    trace("init", address(this));
    // Read once: a later change of the setting does not affect this browser.
    m_doReresolve = velmor::UserDefaults::standard().boolForKey(BonjourEnableReresolve);
    m_recorder = std::make_unique<BJRecorder>();
    m_recorder->initWithBonjourLogFolder(BJRecorder::bonjourLogFolder(), u"peer state"_s);
    if (m_doReresolve)
        scheduleReresolve();
}

// The timer, browse and resolution callbacks hold a plain this, so all of them have to be ended
// here, before the members go.
BJBrowser::~BJBrowser()
{
    trace("dealloc", address(this));
    m_reresolveTimer.cancel();
    m_netServiceBrowser.reset();
    releaseBallast();
}

void BJBrowser::trace(const char* method, const QString& line) const
{
    // The line goes in as an argument, not as the format, so a percent sign in a service name is
    // printed as it stands.
    QKLog::traceSelf(this, method, TraceBonjour).logUsingFormat(u"%@"_s, line);
}

// Each run arms the next one after its work, so the interval counts from the end of a pass.
// Cancelling m_reresolveTimer ends the chain.
void BJBrowser::scheduleReresolve()
{
    m_reresolveTimer = m_scheduler.schedule(kReresolveIntervalSeconds, [this] {
        reresolve();
        scheduleReresolve();
    });
}

void BJBrowser::startServiceSearch(const QString& serviceType)
{
    // While a search runs a further call is ignored, even one for a different type.
    if (m_isRunning)
        return;
    m_isRunning = true;
    trace("startServiceSearch", u"BJBrowser will start searching for service type: %1"_s.arg(serviceType));
    m_netServiceBrowser.reset();
    velmor::DnsSd::BrowseCallbacks callbacks;
    callbacks.found = [this](const velmor::DnsSdServiceName& found) { didFindService(found); };
    callbacks.removed = [this](const velmor::DnsSdServiceName& removed) { didRemoveService(removed); };
    callbacks.failed = [this](const QString& error) { trace("netServiceBrowser:didNotSearch", error); };
    // Set before the browse begins, because the callbacks put the type into their trace lines.
    m_serviceType = serviceType;
    m_netServiceBrowser = m_dnsSd.browse(serviceType, {}, std::move(callbacks));
    trace("startServiceSearch", u"search started for %1"_s.arg(serviceType));
}

// Drops all services without posting that they vanished. The re-resolve timer is left running;
// with no resolved services its turns only trace, and it serves the next search again.
void BJBrowser::stop()
{
    m_isRunning = false;
    trace("stop", address(this));
    m_netServiceBrowser.reset();
    releaseBallast(); // the browse has ended at once: nothing reports after this
}

void BJBrowser::releaseBallast()
{
    m_resolutions.clear(); // cancels every pending time-out with its handle
    m_interfaces.clear();
    m_services.clear();
    m_resolvedServices.clear();
    m_reportedServices.clear();
    m_lastDiscoveredService.reset();
    m_lastVanishedService.reset();
    m_serviceType.clear();
}

// Resolved services come first, then those still waiting. The list is a copy, but its services are
// the browser's own objects.
std::vector<std::shared_ptr<BJNetService>> BJBrowser::services() const
{
    std::vector<std::shared_ptr<BJNetService>> all = m_resolvedServices;
    all.insert(all.end(), m_services.cbegin(), m_services.cend());
    return all;
}

std::shared_ptr<BJNetService> BJBrowser::serviceNamed(const QString& name) const
{
    // Resolved services are searched first, so a resolved one wins over a waiting one of the same
    // name. The match is exact.
    for (const auto& list : {&m_resolvedServices, &m_services}) {
        for (const auto& service : *list) {
            if (service->name() == name)
                return service;
        }
    }
    return nullptr;
}

// Compares objects, not names: a late answer for a service that was removed and then found again
// under the same name belongs to the old object and is dropped.
bool BJBrowser::isFollowed(const std::shared_ptr<BJNetService>& service) const
{
    return std::find(m_services.cbegin(), m_services.cend(), service) != m_services.cend() ||
           std::find(m_resolvedServices.cbegin(), m_resolvedServices.cend(), service) != m_resolvedServices.cend();
}

// Starts or restarts the one resolution a service may have. An earlier time-out and handle are
// ended first, so two requests for the same service don't run side by side.
void BJBrowser::resolve(const std::shared_ptr<BJNetService>& service, double timeoutSeconds)
{
    Resolution& resolution = m_resolutions[service.get()];
    resolution.timeout.cancel();
    resolution.handle.reset();
    // The callbacks hold the service weakly, so a pending request doesn't keep a removed service
    // alive; once it is gone they do nothing.
    const std::weak_ptr<BJNetService> weak = service;
    velmor::DnsSd::ResolveCallbacks callbacks;
    callbacks.resolved = [this, weak](const velmor::DnsSdResolvedService& result) {
        if (const auto s = weak.lock())
            didResolve(s, result);
    };
    callbacks.failed = [this, weak](const QString&) {
        if (const auto s = weak.lock())
            didNotResolve(s);
    };
    callbacks.txtChanged = [this, weak](const QList<QByteArray>& txt) {
        if (const auto s = weak.lock())
            didUpdateTXTRecordData(s, txt);
    };
    // Armed before the request goes out, so that even an immediate answer finds a time-out to
    // cancel.
    resolution.timeout = m_scheduler.schedule(timeoutSeconds, [this, weak] {
        if (const auto s = weak.lock())
            didNotResolve(s);
    });
    resolution.handle = m_dnsSd.resolve(service->serviceName(), std::move(callbacks));
}

void BJBrowser::didFindService(const velmor::DnsSdServiceName& found)
{
    const QString& name = found.name;
    trace("netServiceBrowser:didFindService:", u"%1 did find service: %2"_s.arg(m_serviceType, name));
    // The interface is noted before the check for known names. A service seen on 4 and then on 7
    // gives the list 4, 7 but stays one service, and didRemoveService() relies on that list.
    std::vector<int>& interfaces = m_interfaces[name];
    if (std::find(interfaces.cbegin(), interfaces.cend(), found.interfaceIndex) == interfaces.cend())
        interfaces.push_back(found.interfaceIndex);
    const auto named = [&](const std::shared_ptr<BJNetService>& s) { return s->name() == name; };
    // The three checks don't stop at the first hit, so the trace shows every list that holds the
    // name.
    bool known = false;
    if (std::any_of(m_services.cbegin(), m_services.cend(), named)) {
        trace("netServiceBrowser:didFindService:", u"%1 * already known as found service: %2"_s.arg(m_serviceType, name));
        known = true;
    }
    if (std::any_of(m_resolvedServices.cbegin(), m_resolvedServices.cend(), named)) {
        trace("netServiceBrowser:didFindService:", u"%1 * already known as resolved service: %2"_s.arg(m_serviceType, name));
        known = true;
    }
    if (std::any_of(m_reportedServices.cbegin(), m_reportedServices.cend(), [&](const auto& r) { return r.first == name; })) {
        trace("netServiceBrowser:didFindService:", u"%1 * already known as reported service: %2"_s.arg(m_serviceType, name));
        known = true;
    }
    if (known) {
        trace("netServiceBrowser:didFindService:", u"%1 * NOT added as found service: %2"_s.arg(m_serviceType, name));
        return;
    }
    auto service = std::make_shared<BJNetService>(found);
    // Has to be listed before resolve() is called, because didResolve() ignores services that
    // isFollowed() doesn't find.
    m_services.push_back(service);
    resolve(service, kResolveTimeoutSeconds);
    trace("netServiceBrowser:didFindService:", u"%1 added as found service: %2"_s.arg(m_serviceType, name));
}

void BJBrowser::didResolve(const std::shared_ptr<BJNetService>& service, const velmor::DnsSdResolvedService& result)
{
    if (!isFollowed(service))
        return;
    const QString name = service->name();
    trace("netServiceDidResolveAddress:", u"%1 did resolve service: %2"_s.arg(m_serviceType, name));
    // Only the time-out ends here. The handle stays, so that TXT changes keep coming in after the
    // address is known.
    if (auto it = m_resolutions.find(service.get()); it != m_resolutions.end())
        it->second.timeout.cancel();
    service->setAddress(result.address, result.port);
    service->setTxtRecord(result.txt);
    // On a re-resolve the service is already in m_resolvedServices and nothing moves.
    if (const auto it = std::find(m_services.begin(), m_services.end(), service); it != m_services.end()) {
        trace("netServiceDidResolveAddress:", u"%1 moved %2 from _services to _resolvedServices"_s.arg(m_serviceType, name));
        m_resolvedServices.push_back(service);
        m_services.erase(it);
    }
    m_lastDiscoveredService = service;
    const std::pair<QString, QList<QByteArray>> report{name, result.txt};
    const auto reported =
        std::find_if(m_reportedServices.begin(), m_reportedServices.end(), [&](const auto& r) { return r.first == name; });
    if (reported != m_reportedServices.end()) {
        // Name and TXT data are what is compared. The first answer and any answer with different
        // TXT data are announced; a new address with the same data is stored without a
        // notification.
        if (*reported == report) {
            trace("netServiceDidResolveAddress:", u"%1 did resolve service: %2 already reported"_s.arg(m_serviceType, name));
            return;
        }
        trace("netServiceDidResolveAddress:", u"%1 did resolve service: %2 report changed"_s.arg(m_serviceType, name));
        *reported = report;
    } else {
        m_reportedServices.push_back(report);
    }
    // Posted after the lists and m_lastDiscoveredService are up to date, so observers can read
    // them.
    velmor::NotificationCenter::defaultCenter().post(kBJServiceDiscoveredNotification, this);
    trace("netServiceDidResolveAddress:", u"%1 did resolve service: %2 reported new service"_s.arg(m_serviceType, name));
}

// Reached by a failure as well as by a time-out. The retry has no limit and ends when the service
// is removed or the search stops. A service that resolved earlier keeps its place and its last
// address meanwhile.
void BJBrowser::didNotResolve(const std::shared_ptr<BJNetService>& service)
{
    if (!isFollowed(service))
        return;
    trace("netService:didNotResolve:", u"%1 *** did not resolve service (will try again): %2"_s.arg(m_serviceType, service->name()));
    resolve(service, kResolveTimeoutSeconds);
}

void BJBrowser::didRemoveService(const velmor::DnsSdServiceName& removed)
{
    const QString& name = removed.name;
    trace("netServiceBrowser:didRemoveService:", u"%1 will remove service: %2"_s.arg(m_serviceType, name));
    // A name vanishes only with its last interface. With 4 and 7 noted, losing 4 leaves 7: a
    // service that was asking on 4 is switched to 7 and resolved again, while one already asking
    // on 7 is left alone.
    if (const auto seen = m_interfaces.find(name); seen != m_interfaces.end()) {
        std::erase(seen->second, removed.interfaceIndex);
        if (!seen->second.empty()) {
            trace("netServiceBrowser:didRemoveService:", u"%1 still seen on another interface: %2"_s.arg(m_serviceType, name));
            // A resolution that asked on the interface that lost it asks on one that sees it.
            if (const std::shared_ptr<BJNetService> service = serviceNamed(name);
                service && service->serviceName().interfaceIndex == removed.interfaceIndex) {
                service->setInterfaceIndex(seen->second.front());
                resolve(service, service->isResolved() ? kReresolveTimeoutSeconds : kResolveTimeoutSeconds);
            }
            return;
        }
        m_interfaces.erase(seen);
    }
    std::shared_ptr<BJNetService> vanished;
    for (auto* list : {&m_services, &m_resolvedServices}) {
        const char* which = list == &m_services ? "_services" : "_resolvedServices";
        for (auto it = list->begin(); it != list->end();) {
            if ((*it)->name() != name) {
                ++it;
                continue;
            }
            trace("netServiceBrowser:didRemoveService:", u"%1 removed %2 from %3"_s.arg(m_serviceType, name, QLatin1String(which)));
            vanished = *it;
            // Goes before the list entry, whose pointer is the key. Erasing it also ends the
            // service's pending request and time-out.
            m_resolutions.erase(it->get());
            it = list->erase(it);
        }
    }
    const auto reported =
        std::find_if(m_reportedServices.begin(), m_reportedServices.end(), [&](const auto& r) { return r.first == name; });
    if (reported != m_reportedServices.end()) {
        trace("netServiceBrowser:didRemoveService:", u"%1 removed %2 from _reportedServices"_s.arg(m_serviceType, name));
        // didFindService() treats a reported name as known, so the report must go too, or the
        // service could not be added when it comes back.
        m_reportedServices.erase(reported);
    }
    // If neither list held the name, an object is made from the removal itself, so observers have
    // a vanished service to look at in this case too.
    m_lastVanishedService = vanished ? vanished : std::make_shared<BJNetService>(removed);
    velmor::NotificationCenter::defaultCenter().post(kBJServiceVanishedNotification, this);
}

void BJBrowser::didUpdateTXTRecordData(const std::shared_ptr<BJNetService>& service, const QList<QByteArray>& txt)
{
    if (!isFollowed(service))
        return;
    // The raw entries are stored as received; the texts for observers are derived from them
    // separately, and entries with an invalid key are logged.
    service->setTxtRecord(txt);
    QStringList skipped;
    velmor::Dictionary info = localusers::textsFromTxtData(localusers::txtDataFromEntries(txt, &skipped));
    if (!skipped.isEmpty())
        QKLog::logSelf(this, "netService:didUpdateTXTRecordData:")
            .logAlways(true)
            .logWithFormat(u"txt record from %@ contains invalid key"_s, service->name());
    trace("netService:didUpdateTXTRecordData:",
          u"[txtRecordDictContainingStrings objectForKey:@\"name\"]: %1"_s.arg(info.value(u"name"_s).description()));
    // These entries join the TXT texts in one dictionary, which goes both to the recorder and to
    // the observers. The two addresses are text for diagnosis, not pointers to use.
    info.insert(u"debug_browser"_s, u"(BJBrowser *)%1"_s.arg(address(this)));
    info.insert(u"debug_service"_s, u"(NSNetService *)%1"_s.arg(address(service.get())));
    info.insert(u"servicename"_s, service->name());
    // Recording depends on the trace key; the notification below goes out either way.
    if (QKLog::traceKeyIsEnabled(TraceBonjour))
        m_recorder->addUserInfo(info);
    velmor::Notification updated;
    updated.name = kBJServiceUpdatedNotification;
    updated.object = this;
    updated.objectValue = velmor::Value(info);
    velmor::NotificationCenter::defaultCenter().post(updated);
}

void BJBrowser::reresolve()
{
    trace("reresolve", u"%1 reresolve"_s.arg(m_serviceType));
    // Works on a copy, so the loop stays valid if a callback changes m_resolvedServices meanwhile.
    // The copy also keeps the services alive until the pass ends.
    const auto resolved = m_resolvedServices;
    for (const auto& service : resolved)
        resolve(service, kReresolveTimeoutSeconds);
}
