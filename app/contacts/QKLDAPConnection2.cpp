/*
 * Fills the holder with a bound handle, the server settings, and the original server, logon and
 * password texts that came with them.
 */
#include "contacts/QKLDAPConnection2.h"

bool QKLDAPConnection2::initWithConnection(LDAPHandle connection, const QString& server, int port, unsigned stringEncoding,
                                           const QString& originalServerNameOrAddressAndPort, const QString& originalLogon,
                                           const std::optional<QString>& originalPassword)
{
    // Moving makes this holder the owner; any handle it held before is replaced.
    m_ldapConnection = std::move(connection);
    m_serverNameOrAddress = server;
    m_serverPort = port;
    m_ldapStringEncoding = stringEncoding;
    m_originalServerNameOrAddressAndPort = originalServerNameOrAddressAndPort;
    m_originalLogonString = originalLogon;
    m_originalPassword = originalPassword;
    return true;
}
