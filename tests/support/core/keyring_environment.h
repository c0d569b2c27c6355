#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace velmor::test {

// The environment of a gnome-keyring-daemon of a test's own: its home and its private
// runtime folder below `folder` (made here), so it finds no login keyring of the user's,
// and the private session bus at `busAddress`. The caller adds or removes the display.
inline QProcessEnvironment keyringEnvironment(const QString& folder, const QString& busAddress)
{
    const QString home = folder + QStringLiteral("/home");
    const QString runtime = folder + QStringLiteral("/run");
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    return environment;
}

} // namespace velmor::test
