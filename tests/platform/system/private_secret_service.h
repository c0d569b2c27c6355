#pragma once

// A Secret Service of the test's own: a private session bus (dbus-daemon with a
// configuration of its own, no service activation) and gnome-keyring-daemon on it with
// an unlocked login keyring, both below a temporary HOME and XDG_RUNTIME_DIR and without
// a display, so nothing can prompt. Both are children that die with the test process.
//
// libsecret binds the session bus of its first call for the whole process, so each
// process starts at most one bus: a bus with a keyring (shared()) or a bus without one
// (busWithoutSecretService()), whichever is asked for first.

#include "private_bus.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace velmor::test {

class PrivateSecretService {
public:
    // Started on first use; afterwards DBUS_SESSION_BUS_ADDRESS names its bus.
    static PrivateSecretService& shared();
    static PrivateSecretService& busWithoutSecretService();

    bool isRunning() const { return m_running; }
    // Why it is not running, for the skip message.
    QString failure() const { return m_failure; }
    QString busAddress() const { return m_address; }
    // How many items of the secret service have these attributes.
    int itemCount(const QMap<QString, QString>& attributes) const;
    // Makes an item as another program would, with exactly these attributes; false when
    // the service refused.
    bool createItem(const QString& label, const QMap<QString, QString>& attributes, const QByteArray& secret) const;
    // The attributes of the first item that has these; empty when there is none.
    QMap<QString, QString> itemAttributes(const QMap<QString, QString>& attributes) const;

private:
    explicit PrivateSecretService(bool withKeyring);
    bool startKeyring();

    QTemporaryDir m_dir;
    std::unique_ptr<PrivateBus> m_bus;
    QProcess m_keyring;
    QString m_address;
    QString m_failure;
    bool m_running = false;
};

} // namespace velmor::test
