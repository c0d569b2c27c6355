#pragma once

// The handlers of the user's call script that the call events ask for. Each hands one
// handler with its text parameters (the connection's name first, numbers in the format
// of PhoneNumberFormatForCallScripts) to the launcher, when ProcessCalls is on and the
// active call script exists; a script that is gone switches call scripts off.
//
// It reaches the alerts and the launcher of the delegate's platform, which outlives it,
// and logs its lines in the delegate's name. Main thread only.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Contact;
class QKTelephonyConnection;
struct ShellPlatform;

namespace velmor {
class Object;
}

class CallScripts {
public:
    CallScripts(const velmor::Object* logAs, const ShellPlatform& platform);
    CallScripts(const CallScripts&) = delete;
    CallScripts& operator=(const CallScripts&) = delete;

    void runAppleScriptHandler(const QString& handler, const std::shared_ptr<QKTelephonyConnection>& connection,
                               const QStringList& parameters);
    void runAppleScriptForIncomingCallWithID(const QString& callID, const std::optional<QString>& number,
                                             const std::shared_ptr<QKTelephonyConnection>& connection);
    void runAppleScriptForAcceptedIncomingCallWithID(const QString& callID, const std::optional<QString>& number,
                                                     const std::shared_ptr<QKTelephonyConnection>& connection);
    void runAppleScriptForFoundContact(const std::shared_ptr<Contact>& contact, const std::optional<QString>& callID,
                                       const std::optional<QString>& number, const std::shared_ptr<QKTelephonyConnection>& connection);
    void runAppleScriptForOutgoingCallToNumber(const std::optional<QString>& number,
                                               const std::shared_ptr<QKTelephonyConnection>& connection);
    void runAppleScriptForAcceptedOutgoingCallToNumber(const std::optional<QString>& number,
                                                       const std::shared_ptr<QKTelephonyConnection>& connection);
    void runAppleScriptForClearedCallOnConnection(const std::shared_ptr<QKTelephonyConnection>& connection);
    QString pathToBuiltinScriptFiles() const;
    // The active call script: an absolute path as set, a bare name in the built-in folder.
    std::optional<QString> pathToActiveCallScriptFile() const;
    // The call-script files offered to the preferences window: the built-in ones by name,
    // those of the user's, the local and the network Library folders by path; folders that
    // others may write are passed over.
    QStringList availableScriptFiles() const;

private:
    void runScriptHandlerWithNumber(const QString& handler, const std::optional<QString>& number,
                                    const std::shared_ptr<QKTelephonyConnection>& connection, QStringList tail);

    const velmor::Object* m_logAs;
    const ShellPlatform& m_platform;
};
