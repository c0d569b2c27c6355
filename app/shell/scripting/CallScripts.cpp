/*
 * Turns call events into handler calls of the active call script. An event method supplies the
 * handler's name and its last parameters, runScriptHandlerWithNumber() puts the number before
 * them, and runAppleScriptHandler() puts the connection's name before that and passes the list to
 * the launcher. The settings are read again at each call, so a change takes effect with the next
 * event. The two path methods and availableScriptFiles() share one form for a script: a bare name
 * for a built-in one, an absolute path for others.
 */
#include "shell/scripting/CallScripts.h"

#include "shell/ShellPlatform.h"
#include "shell/settings_keys.h"
#include "shell/trace_keys.h"

#include "shell/scripting/QKAppleScriptLauncher.h"

#include "connections/settings_keys.h"
#include "contacts/Contact.h"
#include "preferences/settings_keys.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "foundation/QKLog.h"
#include "foundation/process_info.h"
#include "foundation/string_extensions.h"

#include "core/bundle.h"
#include "core/declared_settings.h"
#include "core/library_folders.h"
#include "core/trusted_folder.h"
#include "core/user_defaults.h"

#include <QDir>
#include <QFileInfo>

using namespace velmor::settings;
using namespace velmor::trace;

using velmor::UserDefaults;

namespace {

auto trace(const velmor::Object* controller, const char* method)
{
    return QKLog::traceSelf(controller, method, TraceAppleScript);
}

} // namespace

CallScripts::CallScripts(const velmor::Object* logAs, const ShellPlatform& platform)
    : m_logAs(logAs),
      m_platform(platform)
{}

void CallScripts::runAppleScriptHandler(const QString& handler, const std::shared_ptr<QKTelephonyConnection>& connection,
                                        const QStringList& parameters)
{
    const velmor::Value described = velmor::Value(velmor::Array(parameters.begin(), parameters.end()));
    trace(m_logAs, "runAppleScriptHandler").logUsingFormat(u"handler=%@, parameters=%@", handler, QKLog::Outside(described));
    UserDefaults& defaults = UserDefaults::standard();
    if (!velmor::declaredBool({preferencesSettingsKeys}, ProcessCalls)) {
        trace(m_logAs, "runAppleScriptHandler").logUsingFormat(u"Call handling via AppleScript is NOT activated");
        return;
    }
    trace(m_logAs, "runAppleScriptHandler").logUsingFormat(u"Call handling via AppleScript is activated");
    // An unset script is only traced, a missing file also raises an alert; both then fall through
    // to the reset at the end. Only existence is tested here. With the shared launcher, whether
    // the file may be read is decided later on the worker thread, and a refusal there is logged
    // without switching call scripts off.
    const std::optional<QString> path = pathToActiveCallScriptFile();
    if (!path) {
        trace(m_logAs, "runAppleScriptHandler").logUsingFormat(u"No script was set!");
    } else if (!QFileInfo::exists(*path)) {
        trace(m_logAs, "runAppleScriptHandler").logUsingFormat(u"No script was found at path '%@'!", path);
        velmor::Alert alert;
        alert.messageText = QKFoundation::localizedString(QStringLiteral("Script not found"));
        alert.informativeText =
            QKFoundation::localizedFormat(QStringLiteral("No script was found at path '%@'. AppleScript will be disabled."), *path);
        m_platform.alerts->show(alert);
    } else {
        QStringList arguments = parameters;
        // The name takes the first place even when there is no connection or it has no name: an
        // empty string then keeps the later parameters in their positions.
        arguments.prepend(connection ? connection->name().value_or(QString()) : QString());
        const velmor::Value describedArguments = velmor::Value(velmor::Array(arguments.begin(), arguments.end()));
        trace(m_logAs, "runAppleScriptHandler")
            .logUsingFormat(u"Calling script at %@, handler=%@, arguments=%@", path, handler, QKLog::Outside(describedArguments));
        // A launcher set on the platform takes precedence, and sharedLauncher() is then not
        // called, so this call does not create the shared launcher and its worker thread.
        const std::shared_ptr<CallScriptLauncher> launcher =
            m_platform.scriptLauncher ? m_platform.scriptLauncher : QKAppleScriptLauncher::sharedLauncher();
        launcher->callScriptWithURL(*path, handler, arguments);
        // With the shared launcher this line means that the call was queued or dropped, not that
        // the script has run.
        trace(m_logAs, "runAppleScriptHandler").logUsingFormat(u"Script call completed");
        return;
    }
    // Reached only when no script could be called. With the name emptied as well, turning
    // ProcessCalls on again does not bring the missing script back: pathToActiveCallScriptFile()
    // answers nullopt until a new one is chosen.
    defaults.setObject(ActiveCallScript, velmor::Value(QString()));
    defaults.setObject(ProcessCalls, velmor::Value(false));
}

void CallScripts::runScriptHandlerWithNumber(const QString& handler, const std::optional<QString>& number,
                                             const std::shared_ptr<QKTelephonyConnection>& connection, QStringList tail)
{
    // The setting's integer is cast as it stands, so renumbering the enum would change the meaning
    // of values already stored.
    const auto format =
        static_cast<QKTelephonyNumberFormat>(velmor::declaredInteger({preferencesSettingsKeys}, PhoneNumberFormatForCallScripts));
    // Converting needs a connection; without one the number goes out as given, and an absent one
    // as an empty string. For the call ID "42", the number "110" and a connection named "Office",
    // `tail` grows from ["42"] to ["110", "42"] if the conversion leaves the number alone, and the
    // script gets ["Office", "110", "42"].
    tail.prepend(connection ? connection->numberByConvertingTo(number, format) : number.value_or(QString()));
    runAppleScriptHandler(handler, connection, tail);
}

void CallScripts::runAppleScriptForIncomingCallWithID(const QString& callID, const std::optional<QString>& number,
                                                      const std::shared_ptr<QKTelephonyConnection>& connection)
{
    trace(m_logAs, "runAppleScriptForIncomingCallWithID")
        .logUsingFormat(u"aCallID=%@, aNumber=%@, aConnection=%@", QKLog::Outside(callID), QKLog::Outside(number), connection);
    runScriptHandlerWithNumber(QStringLiteral("incoming"), number, connection, {callID});
}

void CallScripts::runAppleScriptForAcceptedIncomingCallWithID(const QString& callID, const std::optional<QString>& number,
                                                              const std::shared_ptr<QKTelephonyConnection>& connection)
{
    trace(m_logAs, "runAppleScriptForAcceptedIncomingCallWithID")
        .logUsingFormat(u"aCallID=%@, aNumber=%@, aConnection=%@", QKLog::Outside(callID), QKLog::Outside(number), connection);
    runScriptHandlerWithNumber(QStringLiteral("acceptedIncoming"), number, connection, {callID});
}

void CallScripts::runAppleScriptForFoundContact(const std::shared_ptr<Contact>& contact, const std::optional<QString>& callID,
                                                const std::optional<QString>& number,
                                                const std::shared_ptr<QKTelephonyConnection>& connection)
{
    trace(m_logAs, "runAppleScriptForFoundContact")
        .logUsingFormat(u"aCallID=%@, aNumber=%@, aConnection=%@", QKLog::Outside(callID), QKLog::Outside(number), connection);
    // The script gets six arguments whatever is known: connection name, number, call ID, contact
    // name, organisation and data source identifier. Without a contact the last three are empty
    // strings, so a script can rely on the positions.
    runScriptHandlerWithNumber(QStringLiteral("contactFound"), number, connection,
                               {callID.value_or(QString()), contact ? contact->name().value_or(QString()) : QString(),
                                contact ? contact->organisation().value_or(QString()) : QString(),
                                contact ? contact->dataSourceIdentifier() : QString()});
}

void CallScripts::runAppleScriptForOutgoingCallToNumber(const std::optional<QString>& number,
                                                        const std::shared_ptr<QKTelephonyConnection>& connection)
{
    trace(m_logAs, "runAppleScriptForOutgoingCallToNumber")
        .logUsingFormat(u"aNumber=%@, aConnection=%@", QKLog::Outside(number), connection);
    // No call ID is at hand for outgoing calls, so the script gets two arguments, the connection's
    // name and the number.
    runScriptHandlerWithNumber(QStringLiteral("outgoing"), number, connection, {});
}

void CallScripts::runAppleScriptForAcceptedOutgoingCallToNumber(const std::optional<QString>& number,
                                                                const std::shared_ptr<QKTelephonyConnection>& connection)
{
    trace(m_logAs, "runAppleScriptForAcceptedOutgoingCallToNumber")
        .logUsingFormat(u"aNumber=%@, aConnection=%@", QKLog::Outside(number), connection);
    runScriptHandlerWithNumber(QStringLiteral("acceptedOutgoing"), number, connection, {});
}

void CallScripts::runAppleScriptForClearedCallOnConnection(const std::shared_ptr<QKTelephonyConnection>& connection)
{
    trace(m_logAs, "runAppleScriptForClearedCallOnConnection").logUsingFormat(u"aConnection=%@", connection);
    // This bypasses runScriptHandlerWithNumber(): the script gets the connection's name alone,
    // without even an empty place for a number.
    runAppleScriptHandler(QStringLiteral("cleared"), connection, {});
}

QString CallScripts::pathToBuiltinScriptFiles() const
{
    const QString path = velmor::Bundle::mainBundle()->resourcePath() + QStringLiteral("/Scripts");
    trace(m_logAs, "pathToBuiltinScriptFiles").logUsingFormat(u"Path of built in scripts: '%@'", path);
    return path;
}

std::optional<QString> CallScripts::pathToActiveCallScriptFile() const
{
    const std::optional<QString> active = UserDefaults::standard().stringForKey(ActiveCallScript);
    // An empty name counts as unset; otherwise the path below would be that of the scripts folder
    // itself, which can exist and would pass for a script.
    if (!active || active->isEmpty())
        return std::nullopt;
    // The leading slash alone decides. "/Library/a.js" is used as it is, while "a.js" and also
    // "sub/a.js" are looked up below the built-in folder.
    if (active->startsWith(u'/'))
        return active;
    return pathToBuiltinScriptFiles() + u'/' + *active;
}

QStringList CallScripts::availableScriptFiles() const
{
    const QString builtIn = pathToBuiltinScriptFiles();
    QStringList folders{builtIn};
    const QString sub = QKFoundation::appSpecificLibrarySubpath();
    // A domain for which no folder is known is left out. The built-in folder stays first, but this
    // order shows only in the log, since the result is sorted at the end.
    for (velmor::LibraryDomain domain : {velmor::LibraryDomain::User, velmor::LibraryDomain::Local, velmor::LibraryDomain::Network})
        if (const std::optional<QString> folder = velmor::LibraryFolders::path(velmor::LibraryFolder::ApplicationSupport, domain, sub))
            folders.append(*folder + QStringLiteral("/Scripts"));
    const auto trace = [this] { return QKLog::traceSelf(m_logAs, "availableScriptFiles", TraceAppleScript); };
    const QString searched = folders.join(QStringLiteral(", "));
    trace().logUsingFormat(u"Searching for scripts in: %@", searched);

    QStringList files;
    for (const QString& folder : folders) {
        // A missing folder is passed over silently, as not every domain needs to have one. An
        // existing folder that fails the check is logged even without tracing, so that the absence
        // of its scripts can be explained.
        const velmor::TrustedFolderCheck check = velmor::checkTrustedFolder(folder);
        if (check.status == velmor::TrustedFolderCheck::Status::Missing)
            continue;
        if (check.status != velmor::TrustedFolderCheck::Status::Trusted) {
            // Its scripts would be refused when they run: they are not offered either.
            QKLog::logSelf(m_logAs, "availableScriptFiles")
                .logAlways(true)
                .logWithFormat(u"scripts in '%@' are not offered: %@", folder, check.reason);
            continue;
        }
        trace().logUsingFormat(u"Reviewing: '%@'", folder);
        // Entries are not filtered by extension or kind, so subfolders are listed too. Names with
        // a leading dot are skipped in the loop.
        for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (name.startsWith(u'.'))
                continue;
            // The item is what pathToActiveCallScriptFile() can resolve again. A built-in script
            // keeps its bare name, so the choice stays valid when the program is moved; the full
            // path keeps scripts of the same name in different folders apart.
            const QString item = folder == builtIn ? name : folder + u'/' + name;
            trace().logUsingFormat(u"   Adding        '%@ (%@)'", name, item);
            files.append(item);
        }
    }
    // Bare names and full paths are sorted together. As "/" comes before digits and letters,
    // "Zoom.js", "apple.js" and "/Library/b.js" become "/Library/b.js", "apple.js", "Zoom.js".
    files.sort(Qt::CaseInsensitive);
    return files;
}
