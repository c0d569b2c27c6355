/*
 * Runs one function of a JavaScript source in an engine that lives for a single call, and turns
 * the result into a status and a message. A script's host call passes through a closure to the
 * bridge object and on to the caller's host, and the script waits for the boolean answer. Both
 * closures are installed before the source is evaluated, so top-level code can call them too.
 */
#include "script_interpreter.h"

#include "script_protocol.h"

#include <QJSEngine>
#include <QJSValue>
#include <QObject>

namespace velmor {
namespace {

// The host as the engine calls it. Reached by the script only through the two wrapper
// functions, never as an object of its own.
class HostBridge final : public QObject {
    Q_OBJECT
public:
    explicit HostBridge(InterpreterHost& host)
        : m_host(host)
    {}

    Q_INVOKABLE bool run(const QString& program, const QStringList& arguments) { return m_host.run(program, arguments); }
    Q_INVOKABLE bool openUrl(const QString& url) { return m_host.openUrl(url); }

private:
    InterpreterHost& m_host;
};

// The two host functions, bound to the host; the script never sees the host object.
const char* const kRunFunction = R"JS(
(function (host) {
    return function run(program, args) {
        return host.run(String(program), args === undefined ? [] : Array.prototype.map.call(args, String));
    };
})
)JS";
// String() turns whatever the script passes into text, so openUrl() without an argument asks for
// "undefined".
const char* const kOpenUrlFunction = R"JS(
(function (host) {
    return function openUrl(url) { return host.openUrl(String(url)); };
})
)JS";

QString errorText(const QJSValue& error)
{
    QString text = error.toString();
    if (text.size() > script_protocol::kMaxMessageLength)
        text = text.left(script_protocol::kMaxMessageLength) + QStringLiteral("...");
    // The line number is added after the cut, so a 2500-character error keeps 2000 characters,
    // "..." and its line.
    const QJSValue line = error.property(QStringLiteral("lineNumber"));
    return line.isUndefined() ? text : text + QStringLiteral(" (line ") + line.toString() + u')';
}

} // namespace

InterpreterOutcome interpretScriptFunction(const QString& source, const QString& fileName, const QString& function,
                                           const QStringList& arguments, InterpreterHost& host)
{
    QJSEngine engine;
    HostBridge bridge(host);
    // The bridge lives on the stack and has no parent; without this the engine's garbage collector
    // would own it and could delete it.
    QJSEngine::setObjectOwnership(&bridge, QJSEngine::CppOwnership);
    const QJSValue hostValue = engine.newQObject(&bridge);
    QJSValue global = engine.globalObject();
    // Evaluating the text yields the outer function; calling that with the host returns the
    // closure the script sees.
    global.setProperty(QStringLiteral("run"), engine.evaluate(QString::fromLatin1(kRunFunction)).call({hostValue}));
    global.setProperty(QStringLiteral("openUrl"), engine.evaluate(QString::fromLatin1(kOpenUrlFunction)).call({hostValue}));

    const QJSValue loaded = engine.evaluate(source, fileName);
    if (loaded.isError())
        return {script_protocol::kNotLoaded, errorText(loaded)};
    // Looked up only after evaluation has defined it. A top-level let or const is no property of
    // the global object, so such a handler counts as missing.
    QJSValue handler = engine.globalObject().property(function);
    if (!handler.isCallable())
        return {script_protocol::kNoSuchFunction, QStringLiteral("no function '%1'").arg(function)};
    QJSValueList values;
    for (const QString& argument : arguments)
        values.append(QJSValue(argument));
    const QJSValue result = handler.call(values);
    if (result.isError())
        return {script_protocol::kFailed, errorText(result)};
    return {script_protocol::kCompleted, {}};
}

} // namespace velmor

#include "script_interpreter.moc"
