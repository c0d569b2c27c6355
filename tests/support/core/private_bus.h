#pragma once

// A D-Bus bus of the test's own (dbus-daemon with a configuration that lets everybody own
// and call everything, no service activation), and python3-dbusmock's logind on a private
// system bus. Both are children that die with the test process. Neither sets an
// environment variable: the test points DBUS_SESSION_BUS_ADDRESS or DBUS_SYSTEM_BUS_ADDRESS
// at the bus (ScopedEnv) before the code under test first connects.

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace velmor::test {

class PrivateBus {
public:
    enum class Kind { Session, System };
    // Who may connect: the test's own user, or every user (a bus shared on purpose, for
    // tests that run a peer as another user).
    enum class Users { Own, Any };

    explicit PrivateBus(Kind kind = Kind::Session, Users users = Users::Own);
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus();

    bool isRunning() const { return !m_address.isEmpty(); }
    // Why it is not running, for the skip message.
    QString failure() const { return m_failure; }
    QString address() const { return m_address; }
    // A folder that lives as long as the bus, for what its services keep.
    QString directory() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_failure;
};

// logind as python3-dbusmock's template stands for it, on a private system bus.
class LogindMock {
public:
    struct Inhibitor {
        QString what, who, why, mode;
    };

    LogindMock();
    LogindMock(const LogindMock&) = delete;
    LogindMock& operator=(const LogindMock&) = delete;
    ~LogindMock();

    bool isRunning() const { return m_running; }
    QString failure() const { return m_failure; }
    QString busAddress() const { return m_bus.address(); }

    // logind announces a sleep (true) or the wake after it (false).
    bool emitPrepareForSleep(bool start);
    // The inhibitors logind holds: one goes when its last descriptor is closed.
    QList<Inhibitor> inhibitors();

private:
    PrivateBus m_bus{PrivateBus::Kind::System};
    QProcess m_mock;
    QString m_connectionName;
    QString m_failure;
    bool m_running = false;
};

} // namespace velmor::test
