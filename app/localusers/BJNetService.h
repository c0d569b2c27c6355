#pragma once

// One colleague's DNS-SD service as the finder knows it: its name, and once resolved,
// the address and port of its picture service and its TXT record. The finder fills it;
// pictures are fetched from it.

#include "core/object.h"

#include "system/dns_sd.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class BJNetService : public velmor::Object {
public:
    explicit BJNetService(velmor::DnsSdServiceName service)
        : m_service(std::move(service))
    {}

    const QString& name() const { return m_service.name; }
    const velmor::DnsSdServiceName& serviceName() const { return m_service; }
    // The finder moves a service seen on several interfaces to one that still sees it.
    void setInterfaceIndex(int interfaceIndex) { m_service.interfaceIndex = interfaceIndex; }

    bool isResolved() const { return m_port != 0; }
    const QHostAddress& address() const { return m_address; }
    quint16 port() const { return m_port; }
    // Resolution fills these in, and runs what waited for it.
    void setAddress(const QHostAddress& address, quint16 port)
    {
        m_address = address;
        m_port = port;
        const auto waiting = std::exchange(m_whenResolved, {});
        for (const auto& run : waiting)
            run();
    }
    // Runs `run` once the service is resolved (at once when it is).
    void whenResolved(std::function<void()> run)
    {
        if (isResolved())
            run();
        else
            m_whenResolved.push_back(std::move(run));
    }

    // The TXT record's entries as last seen.
    const QList<QByteArray>& txtRecord() const { return m_txt; }
    void setTxtRecord(const QList<QByteArray>& txt) { m_txt = txt; }

    QString description() const override { return QStringLiteral("<BJNetService: %1>").arg(m_service.name); }

private:
    velmor::DnsSdServiceName m_service;
    QHostAddress m_address;
    quint16 m_port = 0;
    QList<QByteArray> m_txt;
    std::vector<std::function<void()>> m_whenResolved;
};
