#pragma once

#include "contacts/ldap_handle.h"

#include "core/object.h"

#include <QString>

#include <optional>

// The result of one successful connect and bind, carried from the connect thread to the
// main thread.
//
// The holder owns the bound handle until the source takes it (takeLdapConnection()); a
// holder that is dropped before that, because the source went away or was reconfigured
// meanwhile, unbinds the handle, so no connection is left open behind anyone's back.
class QKLDAPConnection2 : public velmor::Object {
public:
    QKLDAPConnection2() = default;

    bool initWithConnection(LDAPHandle connection, const QString& server, int port, unsigned stringEncoding,
                            const QString& originalServerNameOrAddressAndPort, const QString& originalLogon,
                            const std::optional<QString>& originalPassword);

    LDAP* ldapConnection() const { return m_ldapConnection.get(); }
    // Hands the handle over; the holder has none afterwards.
    LDAPHandle takeLdapConnection() { return std::move(m_ldapConnection); }
    const QString& serverNameOrAddress() const { return m_serverNameOrAddress; }
    void setServerNameOrAddress(const QString& value) { m_serverNameOrAddress = value; }
    int serverPort() const { return m_serverPort; }
    unsigned ldapStringEncoding() const { return m_ldapStringEncoding; }
    const QString& originalServerNameOrAddressAndPort() const { return m_originalServerNameOrAddressAndPort; }
    void setOriginalServerNameOrAddressAndPort(const QString& value) { m_originalServerNameOrAddressAndPort = value; }
    const QString& originalLogonString() const { return m_originalLogonString; }
    void setOriginalLogonString(const QString& value) { m_originalLogonString = value; }
    const std::optional<QString>& originalPassword() const { return m_originalPassword; }
    void setOriginalPassword(const std::optional<QString>& value) { m_originalPassword = value; }

private:
    LDAPHandle m_ldapConnection;
    QString m_serverNameOrAddress;
    int m_serverPort = 0;
    unsigned m_ldapStringEncoding = 4;
    QString m_originalServerNameOrAddressAndPort;
    QString m_originalLogonString;
    std::optional<QString> m_originalPassword;
};
