#pragma once

// A slapd of the test's own on 127.0.0.1: an mdb database under a temporary folder,
// loaded from an LDIF file with slapadd, suffix dc=example,dc=com, the core, cosine and
// inetOrgPerson schemas, telephoneNumber indexed. The daemon is a child of the test
// process, stopped when the object goes. Anonymous users may read everything; the
// administrator is kRootDN with kRootPassword.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace velmor::test {

class PrivateSlapd {
public:
    static constexpr const char* kSuffix = "dc=example,dc=com";
    static constexpr const char* kRootDN = "cn=admin,dc=example,dc=com";
    static constexpr const char* kRootPassword = "admin-secret";

    // `sizeLimit` 0: slapd's own (500 entries).
    explicit PrivateSlapd(const QString& ldifPath, int sizeLimit = 0);
    PrivateSlapd(const PrivateSlapd&) = delete;
    PrivateSlapd& operator=(const PrivateSlapd&) = delete;
    ~PrivateSlapd();

    bool isRunning() const { return m_running; }
    // Why it is not running, for the skip message.
    QString failure() const { return m_failure; }
    int port() const { return m_port; }
    // "127.0.0.1:port", as the LDAPServer setting writes it.
    QString hostAndPort() const;
    QString uri() const;

    // Stops the daemon; start() brings it back on the same port with the same data.
    void stop();
    bool start();
    // Freezes the daemon (it keeps its socket and answers nothing; returns once it is
    // stopped) and thaws it.
    void pause();
    void resume();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    int m_port = 0;
    bool m_running = false;
    QString m_failure;
};

} // namespace velmor::test
