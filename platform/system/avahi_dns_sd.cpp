/*
 * Browses, resolves and publishes DNS-SD services over IPv4 through one shared client of the Avahi
 * daemon. Browsing, resolving and publishing each create an object that enters itself in the
 * owner's set of operations and leaves it when destroyed. The client's state drives that set: once
 * it runs, the operations are attached and make their Avahi objects; when the daemon goes, they
 * are detached and free them. Avahi's answers arrive in static functions that recover the object
 * from userdata, turn the data into Qt types and hand it to the caller's callbacks.
 */
#include "system/avahi_dns_sd.h"
#include "system/avahi_txt.h"

#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <QPointer>
#include <QTimer>

#include <arpa/inet.h>

namespace velmor {

namespace {

constexpr uint16_t kClassIn = 1;
constexpr uint16_t kTypeTxt = 16;

// Trailing dots go, so "_ipp._tcp." and "_ipp._tcp" both reach Avahi as "_ipp._tcp".
QByteArray serviceType(const QString& type)
{
    QString bare = type;
    while (bare.endsWith(u'.'))
        bare.chop(1);
    return bare.toUtf8();
}

// "local." becomes "local". An empty domain, or one of dots only, comes out empty, and orNull()
// then makes it the null pointer that asks Avahi for its default domain.
QByteArray domainOrNull(const QString& domain)
{
    QString bare = domain;
    while (bare.endsWith(u'.'))
        bare.chop(1);
    return bare.toUtf8();
}

// The pointer is borrowed from `text`. Passing a temporary works inside a call's argument list,
// because the temporary lives until the whole call has returned; storing the result would leave it
// dangling.
const char* orNull(const QByteArray& text)
{
    return text.isEmpty() ? nullptr : text.constData();
}

// Reads the client's last error number, so it has to run before another Avahi call on the same
// client replaces it. A null client gives the general failure text.
QString errorText(AvahiClient* client)
{
    return QString::fromUtf8(avahi_strerror(client ? avahi_client_errno(client) : AVAHI_ERR_FAILURE));
}

class Browse final : public DnsSdHandle, public AvahiDnsSd::Operation {
public:
    Browse(AvahiDnsSd& owner, QString type, QString domain, DnsSd::BrowseCallbacks callbacks)
        : m_owner(owner),
          m_type(std::move(type)),
          m_domain(std::move(domain)),
          m_callbacks(std::move(callbacks))
    {
        // Has to stay the last step of the constructor: when the daemon is already running, add()
        // calls attach() at once, and that uses the members set above.
        m_owner.add(this);
    }
    ~Browse() override
    {
        // Frees the browser directly instead of calling detach(), so that destroying the handle
        // does not report the found services as removed.
        m_owner.remove(this);
        freeBrowser();
    }

    void attach(AvahiClient* client) override
    {
        // The client can report running again without having lost the daemon, for example after a
        // host name change; the browser is then still good and is kept.
        if (m_browser)
            return;
        m_browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, serviceType(m_type).constData(),
                                              orNull(domainOrNull(m_domain)), static_cast<AvahiLookupFlags>(0), callback, this);
        if (!m_browser && m_callbacks.failed)
            m_callbacks.failed(errorText(client));
    }
    void detach() override
    {
        freeBrowser();
        // What was found is gone with the daemon; it is found again when it is back.
        const auto found = std::exchange(m_found, {});
        // A removed callback may destroy this object. The list is already a local copy, and this
        // guard turns null when m_lifetime dies, so the loop stops before it reads m_callbacks
        // again.
        const QPointer<QObject> alive(&m_lifetime);
        for (const DnsSdServiceName& service : found) {
            if (m_callbacks.removed)
                m_callbacks.removed(service);
            if (!alive) // the callback destroyed the handle
                return;
        }
    }

private:
    void freeBrowser()
    {
        if (m_browser)
            avahi_service_browser_free(m_browser);
        m_browser = nullptr;
    }

    static void callback(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event, const char* name,
                         const char* type, const char* domain, AvahiLookupResultFlags, void* userdata)
    {
        auto* self = static_cast<Browse*>(userdata);
        if (event == AVAHI_BROWSER_FAILURE) {
            // The client is fetched through the browser, so this has to come before the browser is
            // freed. The failed callback runs last, as it may destroy the object. What was found
            // stays listed until detach() reports it removed.
            AvahiClient* client = avahi_service_browser_get_client(self->m_browser);
            self->freeBrowser();
            if (self->m_callbacks.failed)
                self->m_callbacks.failed(errorText(client));
            return;
        }
        // Avahi's other events, such as the one that says the cache is exhausted, carry no
        // service.
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
            return;
        const DnsSdServiceName service{QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(domain), interface};
        // The type is not compared, since one browser looks for a single type. The same name on
        // two interfaces counts as two services.
        const auto same = [&](const DnsSdServiceName& s) {
            return s.name == service.name && s.interfaceIndex == service.interfaceIndex && s.domain == service.domain;
        };
        if (event == AVAHI_BROWSER_NEW) {
            // The list keeps one entry for each service, while the callback runs for a repeated
            // one too.
            if (std::find_if(self->m_found.cbegin(), self->m_found.cend(), same) == self->m_found.cend())
                self->m_found.append(service);
            if (self->m_callbacks.found)
                self->m_callbacks.found(service);
        } else {
            self->m_found.removeIf(same);
            if (self->m_callbacks.removed)
                self->m_callbacks.removed(service);
        }
    }

    AvahiDnsSd& m_owner;
    QString m_type;
    QString m_domain;
    DnsSd::BrowseCallbacks m_callbacks;
    AvahiServiceBrowser* m_browser = nullptr;
    // What Avahi has announced and not withdrawn; detach() needs it to report the removals that a
    // vanished daemon can no longer send.
    QList<DnsSdServiceName> m_found;
    QObject m_lifetime; // ends with the handle: a loop of callbacks sees that one of them destroyed it
};

// Looks up one service in two ways at once: a resolver that gives a single answer with host,
// address and port, and a TXT record browser that stays on to report later changes of the record.
class Resolve final : public DnsSdHandle, public AvahiDnsSd::Operation {
public:
    Resolve(AvahiDnsSd& owner, DnsSdServiceName service, DnsSd::ResolveCallbacks callbacks)
        : m_owner(owner),
          m_service(std::move(service)),
          m_callbacks(std::move(callbacks))
    {
        m_owner.add(this);
    }
    ~Resolve() override
    {
        m_owner.remove(this);
        detach();
    }

    void attach(AvahiClient* client) override
    {
        // A negative index means any interface. The browsers' own index goes through unchanged, so
        // the lookup stays on the interface where the service was seen.
        const AvahiIfIndex interface = m_service.interfaceIndex < 0 ? AVAHI_IF_UNSPEC : m_service.interfaceIndex;
        const QByteArray name = m_service.name.toUtf8();
        const QByteArray type = serviceType(m_service.type);
        const QByteArray domain = domainOrNull(m_service.domain);
        // After an answer has come, a return of the daemon restarts only the TXT browser; a lookup
        // that failed or was cut off leaves m_resolved false and is made again here.
        if (!m_resolved && !m_resolver) {
            m_resolver = avahi_service_resolver_new(client, interface, AVAHI_PROTO_INET, name.constData(), type.constData(), orNull(domain),
                                                    AVAHI_PROTO_INET, static_cast<AvahiLookupFlags>(0), resolved, this);
            // Without a resolver nothing answers: the caller's time-out tries again.
        }
        if (!m_txtBrowser) {
            char full[AVAHI_DOMAIN_NAME_MAX];
            // The join needs a real domain, so an empty one becomes "local" here instead of null:
            // "Printer", "_ipp._tcp" and no domain give "Printer._ipp._tcp.local". If the join
            // fails, m_txtBrowser stays null and the next attach() tries again.
            if (avahi_service_name_join(full, sizeof full, name.constData(), type.constData(),
                                        domain.isEmpty() ? "local" : domain.constData()) == 0)
                m_txtBrowser = avahi_record_browser_new(client, interface, AVAHI_PROTO_INET, full, kClassIn, kTypeTxt,
                                                        static_cast<AvahiLookupFlags>(0), txtRecord, this);
        }
    }
    void detach() override
    {
        if (m_resolver)
            avahi_service_resolver_free(m_resolver);
        // Cleared pointers make a second detach() harmless and let attach() see what it has to
        // make.
        m_resolver = nullptr;
        if (m_txtBrowser)
            avahi_record_browser_free(m_txtBrowser);
        m_txtBrowser = nullptr;
    }

private:
    static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
                         const char* type, const char* domain, const char* host, const AvahiAddress* address, uint16_t port,
                         AvahiStringList* txt, AvahiLookupResultFlags, void* userdata)
    {
        auto* self = static_cast<Resolve*>(userdata);
        // Taken from the resolver before that is freed, because the error text below still needs
        // the client.
        AvahiClient* client = avahi_service_resolver_get_client(resolver);
        avahi_service_resolver_free(resolver); // one answer is all a resolve gives
        self->m_resolver = nullptr;
        // A found service without an IPv4 address counts as a failure too.
        if (event != AVAHI_RESOLVER_FOUND || !address || address->proto != AVAHI_PROTO_INET) {
            if (self->m_callbacks.failed)
                self->m_callbacks.failed(errorText(client));
            return;
        }
        self->m_resolved = true;
        DnsSdResolvedService result;
        // Name, type and domain are those Avahi answers with, but the interface index is the one
        // asked for: a request with -1 gets -1 back, not the interface that answered.
        result.service = {QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(domain), self->m_service.interfaceIndex};
        result.hostName = QString::fromUtf8(host);
        result.address = QHostAddress(ntohl(address->data.ipv4.address));
        result.port = port;
        result.txt = txtOfAvahiStringList(txt);
        if (self->m_callbacks.resolved)
            self->m_callbacks.resolved(result);
    }

    static void txtRecord(AvahiRecordBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event, const char*, uint16_t, uint16_t,
                          const void* rdata, size_t size, AvahiLookupResultFlags, void* userdata)
    {
        auto* self = static_cast<Resolve*>(userdata);
        // Changed data arrives as a new record, so the removal of the old one needs no report.
        if (event != AVAHI_BROWSER_NEW || !self->m_callbacks.txtChanged)
            return;
        // The explicit size matters: record data is binary, has no terminator and may hold zero
        // bytes.
        self->m_callbacks.txtChanged(txtEntriesFromWire(QByteArray(static_cast<const char*>(rdata), static_cast<qsizetype>(size))));
    }

    AvahiDnsSd& m_owner;
    DnsSdServiceName m_service;
    DnsSd::ResolveCallbacks m_callbacks;
    AvahiServiceResolver* m_resolver = nullptr;
    AvahiRecordBrowser* m_txtBrowser = nullptr;
    bool m_resolved = false;
};

// Keeps one service announced through an entry group. The name, port and TXT entries are stored
// here, so the service can be added again after a collision, a host name change or a restart of
// the daemon.
class Publication final : public DnsSdRegistration, public AvahiDnsSd::Operation {
public:
    Publication(AvahiDnsSd& owner, QString name, QString type, QString domain, quint16 port, QList<QByteArray> txt,
                DnsSd::PublishCallbacks callbacks)
        : m_owner(owner),
          m_name(std::move(name)),
          m_type(std::move(type)),
          m_domain(std::move(domain)),
          m_port(port),
          m_txt(std::move(txt)),
          m_callbacks(std::move(callbacks))
    {
        m_owner.add(this);
    }
    ~Publication() override
    {
        m_owner.remove(this);
        detach();
    }

    // May differ from the name asked for, since a collision renames the service; the published
    // callback hands over the name that was established.
    QString name() const override { return m_name; }

    bool setTxtRecord(const QList<QByteArray>& txt) override
    {
        for (const QByteArray& entry : txt) {
            // DNS stores the length of a TXT string in one byte, so 255 bytes fit and 256 do not.
            // The check covers the whole list before anything is changed.
            if (entry.size() > 255)
                return false;
        }
        // Only a service that is already in the group can be updated in place. Otherwise the
        // entries are just stored, and the next addService() sends them.
        if (m_group && m_added) {
            AvahiStringList* list = avahiStringListOfTxt(txt);
            const int result = avahi_entry_group_update_service_txt_strlst(
                m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, static_cast<AvahiPublishFlags>(0), m_name.toUtf8().constData(),
                serviceType(m_type).constData(), orNull(domainOrNull(m_domain)), list);
            avahi_string_list_free(list);
            if (result < 0)
                return false;
        }
        // Reached only when Avahi took the update or none was needed, so a refused update leaves
        // the old entries in place for later announcements.
        m_txt = txt;
        return true;
    }

    void attach(AvahiClient* client) override
    {
        if (!m_group)
            m_group = avahi_entry_group_new(client, groupCallback, this);
        if (!m_group) {
            if (m_callbacks.failed)
                m_callbacks.failed(errorText(client));
            return;
        }
        // A group emptied by hostNameChanging() gets its service back here, while one that still
        // holds it is left alone when the client reports running again.
        if (avahi_entry_group_is_empty(m_group))
            addService();
    }
    void detach() override
    {
        if (m_group)
            avahi_entry_group_free(m_group);
        m_group = nullptr;
        m_added = false;
    }
    // Empties the group but keeps it, so that attach() finds it empty and adds the service again
    // under the new host name.
    void hostNameChanging() override
    {
        if (m_group)
            avahi_entry_group_reset(m_group);
        m_added = false;
    }

private:
    void addService()
    {
        // Repeats only while the name collides with a service on this machine; each round tries
        // the next name. Success and every other error leave the loop.
        for (;;) {
            AvahiStringList* list = avahiStringListOfTxt(m_txt);
            const int result = avahi_entry_group_add_service_strlst(
                m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, static_cast<AvahiPublishFlags>(0), m_name.toUtf8().constData(),
                serviceType(m_type).constData(), orNull(domainOrNull(m_domain)), nullptr, m_port, list);
            avahi_string_list_free(list);
            if (result == AVAHI_ERR_COLLISION) { // the name is taken locally: the next one, as Avahi names them
                rename();
                continue;
            }
            // Adding alone announces nothing, the commit does. An add that fails returns its own
            // error code, while for the commit the code is read from the client.
            if (result < 0 || avahi_entry_group_commit(m_group) < 0) {
                if (m_callbacks.failed)
                    m_callbacks.failed(
                        QString::fromUtf8(avahi_strerror(result < 0 ? result : avahi_client_errno(avahi_entry_group_get_client(m_group)))));
                return;
            }
            m_added = true;
            return;
        }
    }

    void rename()
    {
        // Avahi counts up: "Files" becomes "Files #2", and that becomes "Files #3". The string
        // comes from Avahi's allocator and has to go back through avahi_free().
        char* alternative = avahi_alternative_service_name(m_name.toUtf8().constData());
        m_name = QString::fromUtf8(alternative);
        avahi_free(alternative);
    }

    static void groupCallback(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata)
    {
        auto* self = static_cast<Publication*>(userdata);
        if (!self->m_group)
            self->m_group = group; // the first call comes from inside avahi_entry_group_new
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            if (self->m_callbacks.published)
                self->m_callbacks.published(self->m_name);
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            // Here another host on the network holds the name, which shows only after the commit.
            // The group must be emptied before the service is added under its new name.
            self->rename();
            avahi_entry_group_reset(group);
            self->m_added = false;
            self->addService();
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            if (self->m_callbacks.failed)
                self->m_callbacks.failed(errorText(avahi_entry_group_get_client(group)));
            break;
        default: break;
        }
    }

    AvahiDnsSd& m_owner;
    QString m_name;
    QString m_type;
    QString m_domain;
    quint16 m_port;
    QList<QByteArray> m_txt;
    DnsSd::PublishCallbacks m_callbacks;
    AvahiEntryGroup* m_group = nullptr;
    // True from a successful commit until the group is reset or freed; setTxtRecord() relies on
    // it.
    bool m_added = false;
};

} // namespace

AvahiDnsSd::AvahiDnsSd()
{
    connect();
}

AvahiDnsSd::~AvahiDnsSd()
{
    for (Operation* operation : m_operations)
        operation->detach();
    // Comes after the operations have let go, because freeing the client also frees the browsers,
    // resolvers and groups made on it. The members, m_poll among them, are still alive at this
    // point.
    if (m_client)
        avahi_client_free(m_client);
}

void AvahiDnsSd::connect()
{
    int error = 0;
    // Avahi calls clientCallback() for the first time from inside this function, before m_client
    // is set. That is why the callback works with the client it is given.
    m_client = avahi_client_new(m_poll.api(), AVAHI_CLIENT_NO_FAIL, clientCallback, this, &error);
    if (!m_client) // no system bus: nothing to wait for
        setState(State::Failed, QString::fromUtf8(avahi_strerror(error)));
}

void AvahiDnsSd::setState(State state, const QString& error)
{
    // An error text never outlives the return to Running.
    m_error = state == State::Running ? QString() : error;
    m_state = state;
}

void AvahiDnsSd::clientCallback(AvahiClient* client, AvahiClientState state, void* userdata)
{
    auto* self = static_cast<AvahiDnsSd*>(userdata);
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING: {
        // Set before the loop, so that an operation created by a callback during it is attached by
        // add().
        self->m_running = client;
        // Attaching can run callbacks that create or destroy operations. The loop therefore walks
        // a copy and skips those that have left the real set meanwhile.
        const std::set<Operation*> operations = self->m_operations;
        for (Operation* operation : operations) {
            if (self->m_operations.contains(operation))
                operation->attach(client);
        }
        self->setState(State::Running, {});
        break;
    }
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        for (Operation* operation : self->m_operations)
            operation->hostNameChanging();
        break;
    case AVAHI_CLIENT_CONNECTING:
    case AVAHI_CLIENT_FAILURE: {
        // Cleared first, so that an operation created by a removed callback waits in the set
        // instead of attaching to a client that has lost its daemon.
        self->m_running = nullptr;
        const std::set<Operation*> operations = self->m_operations;
        for (Operation* operation : operations) {
            if (self->m_operations.contains(operation))
                operation->detach();
        }
        if (state == AVAHI_CLIENT_FAILURE) {
            // Not inside its own callback: the client is made anew from the event loop, a
            // moment later, so a daemon that keeps refusing does not keep the loop busy.
            self->setState(State::Connecting, errorText(client));
            // The poll object's owner is the timer's context: when this object is destroyed within
            // that second, the timer no longer fires and `self` is not touched.
            QTimer::singleShot(1000, self->m_poll.owner(), [self] {
                if (self->m_client)
                    avahi_client_free(self->m_client);
                self->m_client = nullptr;
                self->connect();
            });
        } else {
            self->setState(State::Connecting, QStringLiteral("the Avahi daemon is not running"));
        }
        break;
    }
    }
}

QString AvahiDnsSd::hostName() const
{
    // Empty when there is no client or Avahi has no name to give.
    const char* name = m_client ? avahi_client_get_host_name(m_client) : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

// Called from the operations' constructors. Their classes are final, so the virtual attach()
// already reaches the right one. Without a running client the operation waits in the set for
// clientCallback().
void AvahiDnsSd::add(Operation* operation)
{
    m_operations.insert(operation);
    if (m_running)
        operation->attach(m_running);
}

void AvahiDnsSd::remove(Operation* operation)
{
    // Only forgets the pointer; the operation's destructor frees its Avahi objects itself.
    m_operations.erase(operation);
}

// The caller owns the handle, and destroying it ends the browsing.
std::unique_ptr<DnsSdHandle> AvahiDnsSd::browse(const QString& type, const QString& domain, BrowseCallbacks callbacks)
{
    return std::make_unique<Browse>(*this, type, domain, std::move(callbacks));
}

std::unique_ptr<DnsSdHandle> AvahiDnsSd::resolve(const DnsSdServiceName& service, ResolveCallbacks callbacks)
{
    return std::make_unique<Resolve>(*this, service, std::move(callbacks));
}

std::unique_ptr<DnsSdRegistration> AvahiDnsSd::publish(const QString& name, const QString& type, const QString& domain, quint16 port,
                                                       const QList<QByteArray>& txt, PublishCallbacks callbacks)
{
    return std::make_unique<Publication>(*this, name, type, domain, port, txt, std::move(callbacks));
}

} // namespace velmor
