/*
 * Turns logind's PrepareForSleep signal into power messages and holds a delay inhibitor that makes
 * logind wait before a sleep. Registering starts the listening and takes the inhibitor. When a
 * sleep is near, the callback gets WillSleep, and allowPowerChange() then closes the inhibitor's
 * descriptor so that the sleep can go on. After the wake a new inhibitor is taken before the two
 * power-on messages are delivered.
 */
#include "system/logind_power_notifications.h"

#include "core/exception.h"
#include "core/log_sink.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>

namespace velmor {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
// logind answers at once; a bus that does not answer must not hold the event loop long.
constexpr int kCallTimeoutMs = 5000;

} // namespace

LogindPowerNotifications::LogindPowerNotifications(std::optional<QDBusConnection> bus)
    : m_bus(std::move(bus))
{}

QDBusConnection LogindPowerNotifications::bus() const
{
    return m_bus ? *m_bus : QDBusConnection::systemBus();
}

LogindPowerNotifications::~LogindPowerNotifications()
{
    deregister();
}

bool LogindPowerNotifications::registerForSystemPower(Callback callback)
{
    if (m_registered) {
        m_lastError = QStringLiteral("already registered");
        return false;
    }
    QDBusConnection bus = this->bus();
    if (!bus.isConnected()) {
        m_lastError = QStringLiteral("no system bus: ") + bus.lastError().message();
        return false;
    }
    // Listening first: a sleep that starts between the two steps is not missed.
    if (!bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)))) {
        m_lastError = QStringLiteral("cannot listen to PrepareForSleep: ") + bus.lastError().message();
        return false;
    }
    if (!takeInhibitor()) {
        // Undoes the connection, so a failed registration leaves no listener behind and a later
        // attempt doesn't connect the slot twice.
        bus.disconnect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
        return false;
    }
    m_lastError.clear();
    m_callback = std::move(callback);
    m_registered = true;
    m_sleepPending = false;
    return true;
}

bool LogindPowerNotifications::takeInhibitor()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    const QString who = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Velmor") : QCoreApplication::applicationName();
    call << QStringLiteral("sleep") << who << QStringLiteral("Disconnecting the telephone connections") << QStringLiteral("delay");
    const QDBusMessage reply = bus().call(call, QDBus::Block, kCallTimeoutMs);
    // An error reply and a timeout both arrive as another message type.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        m_lastError = QStringLiteral("logind gave no sleep inhibitor: ") + reply.errorMessage();
        return false;
    }
    const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
    // Our own copy: the reply's goes with the message.
    const int fd = descriptor.isValid() ? ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) {
        m_lastError = QStringLiteral("logind's sleep inhibitor is not a descriptor");
        return false;
    }
    // The delay lasts until every copy of the descriptor is closed. Close-on-exec keeps programs
    // started from here from inheriting one and prolonging it.
    m_inhibitor.reset(fd);
    return true;
}

void LogindPowerNotifications::allowPowerChange()
{
    // Without a pending WillSleep the inhibitor must stay, or the next sleep would not wait. A
    // second call for the same sleep does nothing.
    if (!m_sleepPending)
        return;
    m_sleepPending = false;
    m_inhibitor.reset();
}

bool LogindPowerNotifications::deregister()
{
    if (!m_registered)
        return false;
    bus().disconnect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    // From here on prepareForSleep() ignores a signal that still arrives.
    m_registered = false;
    m_sleepPending = false;
    m_callback = {};
    m_inhibitor.reset();
    return true;
}

void LogindPowerNotifications::prepareForSleep(bool start)
{
    if (!m_registered)
        return;
    if (start) {
        // Set before delivering, because the callback may call allowPowerChange() straight away.
        m_sleepPending = true;
        deliver(PowerMessage::WillSleep);
        return;
    }
    // If the sleep was never allowed, the old inhibitor is still held and no second one is taken.
    m_sleepPending = false;
    if (!m_inhibitor.isValid() && !takeInhibitor())
        logToSink(QStringLiteral("The next sleep will not wait for the telephone connections: ") + m_lastError);
    deliver(PowerMessage::WillPowerOn);
    // deliver() reads m_callback anew, so if the callback deregisters on WillPowerOn, this message
    // goes to nobody.
    deliver(PowerMessage::HasPoweredOn);
}

void LogindPowerNotifications::deliver(PowerMessage message)
{
    // The callback may deregister: it runs on a copy.
    const Callback callback = m_callback;
    if (callback)
        catchAtBoundary([&] { callback(message); });
}

} // namespace velmor
