#include "system/scripting_bus.h"

#include "core/exception.h"
#include "core/log_sink.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QObject>

#include <unistd.h>

namespace velmor {
namespace {

class ScriptingObject final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velmor.Velmor.Calls")
public:
    explicit ScriptingObject(ScriptingCommands& commands)
        : m_commands(commands)
    {}

public Q_SLOTS:
    Q_SCRIPTABLE void MakeCall(const QString& ToDestination)
    {
        serve([&] { m_commands.makeCall(ToDestination); });
    }
    Q_SCRIPTABLE void HangUp()
    {
        serve([&] { m_commands.hangUp(); });
    }
    // Results as named output arguments, so the introspection names them too.
    Q_SCRIPTABLE void GetLastCallersNumber(QString& number)
    {
        serve([&] { number = m_commands.getLastCallersNumber(); });
    }
    Q_SCRIPTABLE void GetVersion(QString& version)
    {
        serve([&] { version = m_commands.getVersion(); });
    }
    Q_SCRIPTABLE void OpenURL(const QString& url)
    {
        serve([&] { m_commands.openURL(url); });
    }
    Q_SCRIPTABLE void DialSelection()
    {
        serve([&] { m_commands.dialSelection(); });
    }
    Q_SCRIPTABLE void ShowDialWindow()
    {
        serve([&] { m_commands.showDialWindow(); });
    }

private:
    template <class F>
    void serve(F&& command)
    {
        // A session bus is the user's own, but a bus may be shared on purpose: ask.
        const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
        if (!uid.isValid() || uid.value() != ::getuid()) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("only the user's own processes may call this"));
            return;
        }
        catchAtBoundary(std::forward<F>(command));
    }

    ScriptingCommands& m_commands;
};

} // namespace

ScriptingBus::ScriptingBus(std::unique_ptr<QObject> object)
    : m_object(std::move(object))
{}

ScriptingBus::~ScriptingBus()
{
    QDBusConnection::sessionBus().unregisterObject(kScriptingObjectPath);
}

std::unique_ptr<ScriptingBus> ScriptingBus::publish(ScriptingCommands& commands)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        logToSink(QStringLiteral("no session bus: calls cannot be placed from other programs"));
        return nullptr;
    }
    std::unique_ptr<QObject> object = std::make_unique<ScriptingObject>(commands);
    if (!bus.registerObject(kScriptingObjectPath, object.get(), QDBusConnection::ExportScriptableSlots)) {
        logToSink(QStringLiteral("cannot serve ") + kScriptingObjectPath + QStringLiteral(" on the session bus: ") +
                  bus.lastError().message());
        return nullptr;
    }
    return std::unique_ptr<ScriptingBus>(new ScriptingBus(std::move(object)));
}

namespace {

bool callRunningInstance(const QString& busName, const QString& method, const QVariantList& arguments,
                         const std::optional<QDBusConnection>& given)
{
    QDBusConnection bus = given ? *given : QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // The call goes to the owner found now, by its unique name: the owner checked is the
    // one asked, and a name without an owner starts nothing.
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(busName);
    if (!owner.isValid() || owner.value().isEmpty())
        return false;
    const QDBusReply<uint> uid = bus.interface()->serviceUid(owner.value());
    if (!uid.isValid() || uid.value() != ::getuid()) {
        logToSink(QStringLiteral("%1 is owned by another user's process: nothing handed over").arg(busName));
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(owner.value(), kScriptingObjectPath, kScriptingInterface, method);
    call.setArguments(arguments);
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

bool ScriptingBus::handOverURL(const QString& busName, const QString& url, const std::optional<QDBusConnection>& bus)
{
    return callRunningInstance(busName, QStringLiteral("OpenURL"), {url}, bus);
}

bool ScriptingBus::handOverDialSelection(const QString& busName, const std::optional<QDBusConnection>& bus)
{
    return callRunningInstance(busName, QStringLiteral("DialSelection"), {}, bus);
}

bool ScriptingBus::handOverShowDialWindow(const QString& busName, const std::optional<QDBusConnection>& bus)
{
    return callRunningInstance(busName, QStringLiteral("ShowDialWindow"), {}, bus);
}

} // namespace velmor

#include "scripting_bus.moc"
