/*
 * Starts a private session bus, points this process at it and, if asked, runs a keyring daemon
 * there until it offers the secret service. It then acts as a second client of that service,
 * speaking D-Bus directly, so that tests can make and inspect items without the store they are
 * testing. The connection opened while the keyring starts is kept by Qt under a name, and the item
 * methods fetch it by that name, so they need a successful start with a keyring.
 */
#include "private_secret_service.h"

#include "daemon_process.h"
#include "keyring_environment.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>

namespace velmor::test {

namespace {

const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");
// Names the connection in Qt's own list of connections; it is not a name on the bus.
const QString kConnectionName = QStringLiteral("velmor-test-private-bus");

enum class Kind { None, WithKeyring, WithoutKeyring };
// The kind of bus this process has settled on. It is set once and never reset, even when the start
// fails.
Kind& startedKind()
{
    static Kind kind = Kind::None;
    return kind;
}

} // namespace

// A failed start is kept too: later calls get the same object, with isRunning() false and the same
// reason, and nothing is tried again.
PrivateSecretService& PrivateSecretService::shared()
{
    static auto* service = new PrivateSecretService(true); // lives until the process ends, as its children do
    return *service;
}

PrivateSecretService& PrivateSecretService::busWithoutSecretService()
{
    static auto* service = new PrivateSecretService(false);
    return *service;
}

// m_running is set last, so each early return leaves it false with m_failure telling why.
PrivateSecretService::PrivateSecretService(bool withKeyring)
{
    const Kind wanted = withKeyring ? Kind::WithKeyring : Kind::WithoutKeyring;
    // After shared() the started kind is WithKeyring, so busWithoutSecretService(), which wants
    // WithoutKeyring, ends here before it touches the environment. The first caller finds None and
    // goes on.
    if (startedKind() != Kind::None && startedKind() != wanted) {
        m_failure = QStringLiteral("this process already uses another private bus (CTest runs each case in a process of its own)");
        return;
    }
    startedKind() = wanted;
    m_bus = std::make_unique<PrivateBus>(PrivateBus::Kind::Session);
    if (!m_bus->isRunning()) {
        m_failure = m_bus->failure();
        return;
    }
    m_address = m_bus->address();
    // Stays set even when the keyring then fails to start, so later calls in this process do not
    // turn to the desktop's own session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    if (withKeyring && !startKeyring())
        return;
    m_running = true;
}

// Success is judged by the service name appearing on the bus, not by the process having started,
// since the daemon needs some time in between.
bool PrivateSecretService::startKeyring()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (daemon.isEmpty()) {
        m_failure = QStringLiteral("gnome-keyring-daemon is not installed");
        return false;
    }
    QProcessEnvironment environment = keyringEnvironment(m_dir.path(), m_address);
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_keyring.setProcessEnvironment(environment);
    // Puts the daemon's error output into what readAll() returns for the failure message below.
    m_keyring.setProcessChannelMode(QProcess::MergedChannels);

    // The local object is only a handle; the connection stays open under its name after this
    // function returns, which the item methods rely on.
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, kConnectionName);
    if (!bus.isConnected()) {
        m_failure = QStringLiteral("cannot connect to the private bus: ") + bus.lastError().message();
        return false;
    }
    // Set up before the daemon starts, so that the registration cannot slip by unwatched. The loop
    // has three ways out: the name appears, the daemon ends, or the guard time runs out.
    QDBusServiceWatcher watcher(kSecretsName, bus, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QObject::connect(&m_keyring, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kDaemonStartGuardMs, &loop, &QEventLoop::quit);

    // A newline, not empty input: the login keyring is created with an empty password and unlocked.
    if (!startDaemon(m_keyring, daemon,
                     {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")}, &m_failure))
        return false;
    m_keyring.write("\n");
    // The daemon reads the password from its standard input, and the end of that input tells it
    // that the password is complete.
    m_keyring.closeWriteChannel();
    // If the name is already taken there is nothing left to wait for.
    if (!bus.interface()->isServiceRegistered(kSecretsName))
        loop.exec();
    // The loop does not say which of its three exits was taken, so the bus is asked once more.
    if (!bus.interface()->isServiceRegistered(kSecretsName)) {
        m_failure = QStringLiteral("gnome-keyring-daemon did not offer the secret service: ") + QString::fromLocal8Bit(m_keyring.readAll());
        return false;
    }
    return true;
}

// The service answers with two lists, unlocked and locked items, and both count: 1 unlocked and 1
// locked give 2. A failed call gives -1, which keeps it apart from 0, no match.
int PrivateSecretService::itemCount(const QMap<QString, QString>& attributes) const
{
    // Qt can put this map type into a D-Bus message only once it is registered; registering it
    // again does no harm.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage call = QDBusMessage::createMethodCall(kSecretsName, QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    call << QVariant::fromValue(attributes);
    const QDBusMessage reply = QDBusConnection(kConnectionName).call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return -1;
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    return static_cast<int>(unlocked.size() + locked.size());
}

// Takes two calls, because the service accepts a secret only as part of a session: one opens the
// session, the other makes the item in the default collection.
bool PrivateSecretService::createItem(const QString& label, const QMap<QString, QString>& attributes, const QByteArray& secret) const
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    const QDBusConnection bus(kConnectionName);
    QDBusMessage open = QDBusMessage::createMethodCall(kSecretsName, QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"));
    // With the "plain" algorithm no key is agreed on, so the secret's bytes go into the message as
    // they are.
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage session = bus.call(open);
    if (session.type() != QDBusMessage::ReplyMessage || session.arguments().size() != 2)
        return false;
    // The first value of the reply belongs to the key exchange; the second is the session's path.
    const QDBusObjectPath sessionPath = qdbus_cast<QDBusObjectPath>(session.arguments().at(1));

    QVariantMap properties;
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Label"), label);
    properties.insert(QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes));
    // The service expects the secret as one structure in this order: session, parameters of the
    // encryption, value, content type. The parameters are empty because a plain session has none.
    QDBusArgument value;
    value.beginStructure();
    value << sessionPath << QByteArray() << secret << QStringLiteral("text/plain");
    value.endStructure();
    QDBusMessage create = QDBusMessage::createMethodCall(kSecretsName, QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                                                         QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("CreateItem"));
    // The last argument is the service's replace flag: with false a new item is made even if one
    // with the same attributes exists.
    create << properties << QVariant::fromValue(value) << false;
    return bus.call(create).type() == QDBusMessage::ReplyMessage;
}

// Searches first, then reads the property of the first unlocked match. A failed call, no match and
// a match that is locked all give an empty map.
QMap<QString, QString> PrivateSecretService::itemAttributes(const QMap<QString, QString>& attributes) const
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    const QDBusConnection bus(kConnectionName);
    QDBusMessage search = QDBusMessage::createMethodCall(kSecretsName, QStringLiteral("/org/freedesktop/secrets"),
                                                         QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    search << QVariant::fromValue(attributes);
    const QDBusMessage found = bus.call(search);
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2)
        return {};
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0));
    if (unlocked.isEmpty())
        return {};
    QDBusMessage get = QDBusMessage::createMethodCall(kSecretsName, unlocked.first().path(),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Attributes");
    const QDBusMessage reply = bus.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Properties.Get wraps its value in a variant, so the outer cast opens the wrapper and the
    // other turns its content into the map.
    return qdbus_cast<QMap<QString, QString>>(qdbus_cast<QDBusVariant>(reply.arguments().at(0)).variant());
}

} // namespace velmor::test
