#pragma once

// DnsSd on Avahi's client API (see dns_sd.h for the contract). The client is made with
// AVAHI_CLIENT_NO_FAIL, so it waits for a daemon that is not there yet or went away;
// every operation lets go of its Avahi objects when the daemon goes and makes them again
// when it is back. A client that fails for good is made anew once the event loop runs.

#include "system/avahi_poll.h"
#include "system/dns_sd.h"

#include <avahi-client/client.h>

#include <set>

namespace velmor {

class AvahiDnsSd final : public DnsSd {
public:
    // One operation on the daemon: it holds Avahi objects only while attached.
    class Operation {
    public:
        virtual ~Operation() = default;
        virtual void attach(AvahiClient* client) = 0;
        virtual void detach() = 0;
        // The host name changed or collided: publications withdraw until attached again.
        virtual void hostNameChanging() {}
    };

    AvahiDnsSd();
    ~AvahiDnsSd() override;

    State state() const override { return m_state; }
    QString lastError() const override { return m_error; }
    QString hostName() const override;

    std::unique_ptr<DnsSdHandle> browse(const QString& type, const QString& domain, BrowseCallbacks callbacks) override;
    std::unique_ptr<DnsSdHandle> resolve(const DnsSdServiceName& service, ResolveCallbacks callbacks) override;
    std::unique_ptr<DnsSdRegistration> publish(const QString& name, const QString& type, const QString& domain, quint16 port,
                                               const QList<QByteArray>& txt, PublishCallbacks callbacks) override;

    // For the operations.
    void add(Operation* operation);
    void remove(Operation* operation);

private:
    static void clientCallback(AvahiClient* client, AvahiClientState state, void* userdata);
    void connect();
    void setState(State state, const QString& error);

    QtAvahiPoll m_poll;
    AvahiClient* m_client = nullptr;
    AvahiClient* m_running = nullptr; // the client while it is running
    State m_state = State::Connecting;
    QString m_error;
    std::set<Operation*> m_operations;
};

} // namespace velmor
