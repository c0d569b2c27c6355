#pragma once

// DNS-SD (RFC 6763) service discovery and publication: browse for a service type,
// resolve a found service (host address, port, TXT record) and follow its TXT record,
// and publish a service with a TXT record under a name that is made unique on a
// collision.
//
// TXT records travel as their entries ("key=value" byte strings, each at most 255
// bytes), in the order of the record; what they mean is the caller's business.
//
// The implementation on Linux is Avahi's client API on the system bus, driven by the
// event loop of the thread that made it. When the daemon goes away, every browse
// reports its services removed, resolves and publications pause, and all of them start
// again by themselves when the daemon is back. Where there is no system bus or no Avahi
// at all, state() is Failed from the start and nothing is ever found or published.
//
// Threading: make, use and destroy everything on one thread (the main thread); the
// callbacks run there, from the event loop. Ownership: the caller owns the DnsSd object
// and every handle; a handle must go before the DnsSd object that made it. Destroying a
// handle stops its operation, withdraws a publication and never calls back afterwards.

#include "system/export.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace velmor {

// A service as a browse reports it: enough to resolve it.
struct VELMOR_SYSTEM_EXPORT DnsSdServiceName {
    QString name;
    QString type;
    QString domain;
    int interfaceIndex = -1; // -1: any
};

// A resolved service.
struct VELMOR_SYSTEM_EXPORT DnsSdResolvedService {
    DnsSdServiceName service;
    QString hostName;
    QHostAddress address;
    quint16 port = 0;
    QList<QByteArray> txt;
};

// The wire form of a TXT record: each entry's length byte, then its bytes. Entries over
// 255 bytes are left out.
VELMOR_SYSTEM_EXPORT QByteArray txtWireFromEntries(const QList<QByteArray>& entries);
// The entries of a record in wire form, at most `maxEntries`; a length that runs past the
// end ends the reading there, and empty strings (an empty record is one) are skipped.
VELMOR_SYSTEM_EXPORT QList<QByteArray> txtEntriesFromWire(const QByteArray& wire, qsizetype maxEntries = 1024);

class VELMOR_SYSTEM_EXPORT DnsSdHandle {
public:
    DnsSdHandle() = default;
    DnsSdHandle(const DnsSdHandle&) = delete;
    DnsSdHandle& operator=(const DnsSdHandle&) = delete;
    virtual ~DnsSdHandle();
};

// A running publication.
class VELMOR_SYSTEM_EXPORT DnsSdRegistration : public DnsSdHandle {
public:
    // Replaces the published TXT record. False when it was refused (an entry over 255
    // bytes, or the daemon refused it); the record published before stays.
    virtual bool setTxtRecord(const QList<QByteArray>& txt) = 0;
    // The name in use: the one asked for, or the one a collision led to.
    virtual QString name() const = 0;
};

class VELMOR_SYSTEM_EXPORT DnsSd {
public:
    enum class State {
        Running,    // the daemon answers
        Connecting, // the daemon is away; everything waits for it
        Failed,     // no DNS-SD here: no system bus, or no daemon that can be reached
    };

    struct BrowseCallbacks {
        std::function<void(const DnsSdServiceName&)> found;
        std::function<void(const DnsSdServiceName&)> removed;
        std::function<void(const QString& error)> failed; // the browse has ended
    };
    struct ResolveCallbacks {
        std::function<void(const DnsSdResolvedService&)> resolved;
        std::function<void(const QString& error)> failed; // no answer; try again with a new resolve
        // The TXT record as it is now, whenever it is seen anew (also the first time).
        std::function<void(const QList<QByteArray>& txt)> txtChanged;
    };
    struct PublishCallbacks {
        std::function<void(const QString& name)> published; // under `name`, after a collision a new one
        std::function<void(const QString& error)> failed;
    };

    DnsSd() = default;
    DnsSd(const DnsSd&) = delete;
    DnsSd& operator=(const DnsSd&) = delete;
    virtual ~DnsSd();

    virtual State state() const = 0;
    // Why the state is not Running; empty while it is.
    virtual QString lastError() const = 0;
    // The name this machine is announced under on the local network, without the domain
    // (".local"); empty while it is not known.
    virtual QString hostName() const { return {}; }

    // Services of `type` ("_x._tcp") in `domain` (empty: the default domains), IPv4.
    virtual std::unique_ptr<DnsSdHandle> browse(const QString& type, const QString& domain, BrowseCallbacks callbacks) = 0;
    // Resolves the service once, and follows its TXT record until the handle goes.
    virtual std::unique_ptr<DnsSdHandle> resolve(const DnsSdServiceName& service, ResolveCallbacks callbacks) = 0;
    // Publishes `name` of `type` on `port` with the TXT record (may be empty), IPv4, in
    // `domain` (empty: the default one). A refused TXT record publishes none.
    virtual std::unique_ptr<DnsSdRegistration> publish(const QString& name, const QString& type, const QString& domain, quint16 port,
                                                       const QList<QByteArray>& txt, PublishCallbacks callbacks) = 0;

    // Avahi on the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket).
    static std::unique_ptr<DnsSd> createAvahi();
};

} // namespace velmor
