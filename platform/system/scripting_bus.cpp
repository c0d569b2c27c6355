/*
 * Lets other programs run the program's commands over D-Bus, and lets a second start pass its
 * request to the instance already running. On the serving side, publish() registers a
 * ScriptingObject, whose handleMessage() looks a call up in kMethods, checks the caller's user,
 * the signature and the argument's length, then runs the row's function and replies. On the asking
 * side, the handOver functions share callRunningInstance(), which finds and checks the owner of a
 * bus name and sends it one blocking call. The method names they send must match rows of kMethods.
 */
#include "system/scripting_bus.h"

#include "core/exception.h"
#include "core/log_sink.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>

#include <algorithm>
#include <iterator>

#include <unistd.h>

namespace velmor {
namespace {

// What the bus introspects; resources/org.velmor.Velmor.Calls.xml declares the same.
const QString kInterfaceXml = QStringLiteral("  <interface name=\"org.velmor.Velmor.Calls\">\n"
                                             "    <method name=\"MakeCall\">\n"
                                             "      <arg name=\"ToDestination\" type=\"s\" direction=\"in\"/>\n"
                                             "    </method>\n"
                                             "    <method name=\"HangUp\">\n"
                                             "    </method>\n"
                                             "    <method name=\"GetLastCallersNumber\">\n"
                                             "      <arg name=\"number\" type=\"s\" direction=\"out\"/>\n"
                                             "    </method>\n"
                                             "    <method name=\"GetVersion\">\n"
                                             "      <arg name=\"version\" type=\"s\" direction=\"out\"/>\n"
                                             "    </method>\n"
                                             "    <method name=\"OpenURL\">\n"
                                             "      <arg name=\"url\" type=\"s\" direction=\"in\"/>\n"
                                             "    </method>\n"
                                             "    <method name=\"DialSelection\">\n"
                                             "    </method>\n"
                                             "    <method name=\"ShowDialWindow\">\n"
                                             "    </method>\n"
                                             "  </interface>\n");

// handleMessage() takes its checks and its call from these rows, so a new method needs a row here
// and a matching entry in kInterfaceXml, but no new branch.
struct Method {
    QLatin1StringView name;
    QLatin1StringView signature;
    // The longest text argument taken, in UTF-8 bytes; 0 for a method without one.
    qsizetype maxArgumentBytes;
    // Whether the reply carries a text (an empty one when the command failed).
    bool returnsText;
    // Runs the command; the reply's arguments.
    QVariantList (*run)(ScriptingCommands& commands, const QString& argument);
};

// A row with signature "s" needs a bound above 0: handleMessage() reads the argument only then,
// and would otherwise run the command with an empty string. The functions capture nothing, which
// lets them convert to the plain pointer in `run`.
const Method kMethods[] = {
    {QLatin1StringView("MakeCall"), QLatin1StringView("s"), kMaxDestinationBytes, false,
     [](ScriptingCommands& c, const QString& destination) {
         c.makeCall(destination);
         return QVariantList{};
     }},
    {QLatin1StringView("HangUp"), QLatin1StringView(""), 0, false,
     [](ScriptingCommands& c, const QString&) {
         c.hangUp();
         return QVariantList{};
     }},
    {QLatin1StringView("GetLastCallersNumber"), QLatin1StringView(""), 0, true,
     [](ScriptingCommands& c, const QString&) { return QVariantList{c.getLastCallersNumber()}; }},
    {QLatin1StringView("GetVersion"), QLatin1StringView(""), 0, true,
     [](ScriptingCommands& c, const QString&) { return QVariantList{c.getVersion()}; }},
    {QLatin1StringView("OpenURL"), QLatin1StringView("s"), kMaxURLBytes, false,
     [](ScriptingCommands& c, const QString& url) {
         c.openURL(url);
         return QVariantList{};
     }},
    {QLatin1StringView("DialSelection"), QLatin1StringView(""), 0, false,
     [](ScriptingCommands& c, const QString&) {
         c.dialSelection();
         return QVariantList{};
     }},
    {QLatin1StringView("ShowDialWindow"), QLatin1StringView(""), 0, false,
     [](ScriptingCommands& c, const QString&) {
         c.showDialWindow();
         return QVariantList{};
     }},
};

// Whether `text` takes more than `limit` bytes in UTF-8, without converting a long text:
// every UTF-16 unit takes at least one byte.
bool exceedsUtf8Bytes(const QString& text, qsizetype limit)
{
    // With a limit of 1024, a text of 1025 units is refused by the first test alone; 600 units of
    // "é" pass it and are caught by the second, at 1200 bytes.
    return text.size() > limit || text.toUtf8().size() > limit;
}

// Served as a virtual object, so that every call is checked before anything runs: a call
// whose arguments do not match the method's signature is answered with InvalidArgs (an
// exported slot would answer UnknownMethod), and a text past its bound is refused before
// the commands see it.
class ScriptingObject final : public QDBusVirtualObject {
public:
    explicit ScriptingObject(ScriptingCommands& commands)
        : m_commands(commands)
    {}

    QString introspect(const QString&) const override { return kInterfaceXml; }

    // True means that the message was answered here, false leaves it to Qt. Each path that returns
    // true sends one reply first, so a caller is not left waiting for its timeout.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        // Introspectable, Properties and Peer are the bus library's to answer.
        if (!message.interface().isEmpty() && message.interface() != kScriptingInterface)
            return false;
        // A call may leave the interface out and is then matched by its member name alone, case
        // included.
        const auto found =
            std::find_if(std::begin(kMethods), std::end(kMethods), [&](const Method& method) { return message.member() == method.name; });
        if (found == std::end(kMethods)) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                     QStringLiteral("no method %1 in %2").arg(message.member(), kScriptingInterface)));
            return true;
        }
        const Method& method = *found;
        // A session bus is the user's own, but a bus may be shared on purpose: ask.
        const QDBusReply<uint> uid = connection.interface()->serviceUid(message.service());
        // A user that cannot be told, as when the caller has already left the bus, is refused like
        // a different one.
        if (!uid.isValid() || uid.value() != ::getuid()) {
            connection.send(
                message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("only the user's own processes may call this")));
            return true;
        }
        // Must come before the argument is read: past this point a method with "s" has exactly one
        // string. HangUp called with a string stops here, as "s" differs from "".
        if (message.signature() != method.signature) {
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs,
                QStringLiteral("%1 takes (%2), not (%3)").arg(method.name, method.signature, message.signature())));
            return true;
        }
        const QString argument = method.maxArgumentBytes > 0 ? message.arguments().value(0).toString() : QString();
        if (method.maxArgumentBytes > 0 && exceedsUtf8Bytes(argument, method.maxArgumentBytes)) {
            const QString refusal =
                QStringLiteral("%1: the argument is longer than %2 bytes").arg(method.name).arg(method.maxArgumentBytes);
            logToSink(QStringLiteral("refused a call from %1 on the session bus: ").arg(message.service()) + refusal);
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, refusal));
            return true;
        }
        // When a command throws, a method that returns text still sends one string, to keep to its
        // declared signature. The others send an empty reply either way, so the caller cannot see
        // from it that HangUp failed.
        QVariantList results;
        if (!catchAtBoundary([&] { results = method.run(m_commands, argument); }) && method.returnsText)
            results = {QString()};
        connection.send(message.createReply(results));
        return true;
    }

private:
    ScriptingCommands& m_commands;
};

} // namespace

ScriptingBus::ScriptingBus(std::unique_ptr<QObject> object)
    : m_object(std::move(object))
{}

// The body runs before m_object is destroyed, so the bus lets go of the path while the object
// still exists.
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
    // The bus is given a plain pointer and ownership stays here: on failure the object is freed
    // with this scope, on success it moves into the ScriptingBus.
    auto object = std::make_unique<ScriptingObject>(commands);
    if (!bus.registerVirtualObject(kScriptingObjectPath, object.get())) {
        logToSink(QStringLiteral("cannot serve ") + kScriptingObjectPath + QStringLiteral(" on the session bus: ") +
                  bus.lastError().message());
        return nullptr;
    }
    return std::unique_ptr<ScriptingBus>(new ScriptingBus(std::move(object)));
}

namespace {

// True only for a normal reply; an error reply, such as InvalidArgs for a URL above 8192 bytes,
// and a timeout give false. As handleMessage() replies normally even when OpenURL throws, true
// means that the call was taken, not that the command worked.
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
    // Blocks the calling thread for at most 5000 ms. The other side replies only after its command
    // has returned, so a slow command counts against this time.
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
    // The empty list gives the empty signature that this row of kMethods asks for; an argument
    // added here alone would be answered with InvalidArgs.
    return callRunningInstance(busName, QStringLiteral("DialSelection"), {}, bus);
}

bool ScriptingBus::handOverShowDialWindow(const QString& busName, const std::optional<QDBusConnection>& bus)
{
    return callRunningInstance(busName, QStringLiteral("ShowDialWindow"), {}, bus);
}

} // namespace velmor
