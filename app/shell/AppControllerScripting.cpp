// AppController: the call-script handlers that the call events ask for.

#include "shell/AppController.h"
#include "preferences/settings_keys.h"
#include "connections/settings_keys.h"
#include "shell/trace_keys.h"

#include "shell/scripting/QKAppleScriptLauncher.h"

#include "contacts/Contact.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "foundation/QKLog.h"
#include "foundation/string_extensions.h"

#include "core/bundle.h"
#include "core/user_defaults.h"

#include <QFileInfo>

using velmor::UserDefaults;

namespace {

// Every trace in this file starts here: the entry is set to be logged always, under the
// AppleScript key, and the caller adds the text with logUsingFormat.
auto trace(const AppController* controller, const char* method)
{
    return QKLog::logSelf(controller, method).logAlways(true).forTraceKey(TraceAppleScript);
}

} // namespace

// The last step of every handler in this file. With script calls switched off it does nothing;
// with a script file in place it calls the script; without one it resets the settings. The
// parameters come without the connection's name, which is added here.
void AppController::runAppleScriptHandler(const QString& handler, const std::shared_ptr<QKTelephonyConnection>& connection,
                                          const QStringList& parameters)
{
    const velmor::Value described = velmor::Value(velmor::Array(parameters.begin(), parameters.end()));
    trace(this, "runAppleScriptHandler").logUsingFormat(u"handler=%@, parameters=%@", handler, QKLog::Outside(described));
    UserDefaults& defaults = UserDefaults::standard();
    if (!defaults.boolForKey(ProcessCalls)) {
        trace(this, "runAppleScriptHandler").logUsingFormat(u"Call handling via AppleScript is NOT activated");
        return;
    }
    trace(this, "runAppleScriptHandler").logUsingFormat(u"Call handling via AppleScript is activated");
    const std::optional<QString> path = pathToActiveCallScriptFile();
    // Both failing branches run on to the reset at the end. An unset script is only logged, a
    // missing file is also shown to the user.
    if (!path) {
        trace(this, "runAppleScriptHandler").logUsingFormat(u"No script was set!");
    } else if (!QFileInfo::exists(*path)) {
        trace(this, "runAppleScriptHandler").logUsingFormat(u"No script was found at path '%@'!", path);
        velmor::Alert alert;
        alert.messageText = QKFoundation::localizedString(QStringLiteral("Script not found"));
        alert.informativeText =
            QKFoundation::localizedFormat(QStringLiteral("No script was found at path '%@'. AppleScript will be disabled."), *path);
        m_platform.alerts->show(alert);
    } else {
        // The name goes into a copy, as the parameters are const. A missing connection or name
        // becomes an empty string, so the arguments after it keep their places.
        QStringList arguments = parameters;
        arguments.prepend(connection ? connection->name().value_or(QString()) : QString());
        const velmor::Value describedArguments = velmor::Value(velmor::Array(arguments.begin(), arguments.end()));
        trace(this, "runAppleScriptHandler")
            .logUsingFormat(u"Calling script at %@, handler=%@, arguments=%@", path, handler, QKLog::Outside(describedArguments));
        // A launcher set in the platform comes before the shared one.
        const std::shared_ptr<CallScriptLauncher> launcher =
            m_platform.scriptLauncher ? m_platform.scriptLauncher : QKAppleScriptLauncher::sharedLauncher();
        launcher->callScriptWithURL(*path, handler, arguments);
        trace(this, "runAppleScriptHandler").logUsingFormat(u"Script call completed");
        // Leaving here keeps the settings; running on would switch off the script just called.
        return;
    }
    // Reached only without a usable script. With ProcessCalls false, later events return at the
    // check above, so the alert does not come up for each further call.
    defaults.setObject(ActiveCallScript, velmor::Value(QString()));
    defaults.setObject(ProcessCalls, velmor::Value(false));
}

// Puts the number in front of the tail; runAppleScriptHandler then puts the connection's name in
// front of that. The tail is taken by value because it is changed here.
void AppController::runScriptHandlerWithNumber(const QString& handler, const std::optional<QString>& number,
                                               const std::shared_ptr<QKTelephonyConnection>& connection, QStringList tail)
{
    // Read anew for each event, so a changed format counts from the next one.
    const auto format = static_cast<QKTelephonyNumberFormat>(UserDefaults::standard().integerForKey(PhoneNumberFormatForCallScripts));
    // The conversion needs a connection. Without one the number goes on as it came, or as an empty
    // string when there is none.
    tail.prepend(connection ? connection->numberByConvertingTo(number, format) : number.value_or(QString()));
    runAppleScriptHandler(handler, connection, tail);
}

void AppController::runAppleScriptForIncomingCallWithID(const QString& callID, const std::optional<QString>& number,
                                                        const std::shared_ptr<QKTelephonyConnection>& connection)
{
    trace(this, "runAppleScriptForIncomingCallWithID")
        .logUsingFormat(u"aCallID=%@, aNumber=%@, aConnection=%@", QKLog::Outside(callID), QKLog::Outside(number), connection);
    // With call ID 17 the tail {17} grows to {number, 17} and reaches the script as {name, number,
    // 17}.
    runScriptHandlerWithNumber(QStringLiteral("incoming"), number, connection, {callID});
}

void AppController::runAppleScriptForAcceptedIncomingCallWithID(const QString& callID, const std::optional<QString>& number,
                                                                const std::shared_ptr<QKTelephonyConnection>& connection)
{
    trace(this, "runAppleScriptForAcceptedIncomingCallWithID")
        .logUsingFormat(u"aCallID=%@, aNumber=%@, aConnection=%@", QKLog::Outside(callID), QKLog::Outside(number), connection);
    runScriptHandlerWithNumber(QStringLiteral("acceptedIncoming"), number, connection, {callID});
}

void AppController::runAppleScriptForFoundContact(const std::shared_ptr<Contact>& contact, const std::optional<QString>& callID,
                                                  const std::optional<QString>& number,
                                                  const std::shared_ptr<QKTelephonyConnection>& connection)
{
    trace(this, "runAppleScriptForFoundContact")
        .logUsingFormat(u"aCallID=%@, aNumber=%@, aConnection=%@", QKLog::Outside(callID), QKLog::Outside(number), connection);
    // Six arguments reach the script: connection name, number, call ID, then these three about the
    // contact. Without a contact they are empty strings, so the count stays the same.
    runScriptHandlerWithNumber(QStringLiteral("contactFound"), number, connection,
                               {callID.value_or(QString()), contact ? contact->name().value_or(QString()) : QString(),
                                contact ? contact->organisation().value_or(QString()) : QString(),
                                contact ? contact->dataSourceIdentifier() : QString()});
}

void AppController::runAppleScriptForOutgoingCallToNumber(const std::optional<QString>& number,
                                                          const std::shared_ptr<QKTelephonyConnection>& connection)
{
    trace(this, "runAppleScriptForOutgoingCallToNumber").logUsingFormat(u"aNumber=%@, aConnection=%@", QKLog::Outside(number), connection);
    // The tail is empty as no call ID comes in here: the script gets the connection's name and the
    // number.
    runScriptHandlerWithNumber(QStringLiteral("outgoing"), number, connection, {});
}

void AppController::runAppleScriptForAcceptedOutgoingCallToNumber(const std::optional<QString>& number,
                                                                  const std::shared_ptr<QKTelephonyConnection>& connection)
{
    trace(this, "runAppleScriptForAcceptedOutgoingCallToNumber")
        .logUsingFormat(u"aNumber=%@, aConnection=%@", QKLog::Outside(number), connection);
    runScriptHandlerWithNumber(QStringLiteral("acceptedOutgoing"), number, connection, {});
}

void AppController::runAppleScriptForClearedCallOnConnection(const std::shared_ptr<QKTelephonyConnection>& connection)
{
    trace(this, "runAppleScriptForClearedCallOnConnection").logUsingFormat(u"aConnection=%@", connection);
    // Goes past runScriptHandlerWithNumber, as there is no number to pass: the connection's name
    // is the single argument.
    runAppleScriptHandler(QStringLiteral("cleared"), connection, {});
}

QString AppController::pathToBuiltinScriptFiles() const
{
    // The folder is not looked up here; runAppleScriptHandler tests the whole script path before
    // it calls.
    const QString path = velmor::Bundle::mainBundle()->resourcePath() + QStringLiteral("/Scripts");
    trace(this, "pathToBuiltinScriptFiles").logUsingFormat(u"Path of built in scripts: '%@'", path);
    return path;
}

std::optional<QString> AppController::pathToActiveCallScriptFile() const
{
    // The empty case counts as no script too: runAppleScriptHandler stores an empty string when it
    // gives a script up.
    const std::optional<QString> active = UserDefaults::standard().stringForKey(ActiveCallScript);
    if (!active || active->isEmpty())
        return std::nullopt;
    // A leading slash marks a full path, used as it stands. Otherwise Log.scpt, say, becomes the
    // resource path followed by /Scripts/Log.scpt.
    if (active->startsWith(u'/'))
        return active;
    return pathToBuiltinScriptFiles() + u'/' + *active;
}
