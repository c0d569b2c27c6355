// AppController: the call-script handlers that the call events ask for, handed to its
// call scripts.

#include "shell/AppController.h"

#include "shell/scripting/CallScripts.h"

void AppController::runAppleScriptHandler(const QString& handler, const std::shared_ptr<QKTelephonyConnection>& connection,
                                          const QStringList& parameters)
{
    m_callScripts->runAppleScriptHandler(handler, connection, parameters);
}

void AppController::runAppleScriptForIncomingCallWithID(const QString& callID, const std::optional<QString>& number,
                                                        const std::shared_ptr<QKTelephonyConnection>& connection)
{
    m_callScripts->runAppleScriptForIncomingCallWithID(callID, number, connection);
}

void AppController::runAppleScriptForAcceptedIncomingCallWithID(const QString& callID, const std::optional<QString>& number,
                                                                const std::shared_ptr<QKTelephonyConnection>& connection)
{
    m_callScripts->runAppleScriptForAcceptedIncomingCallWithID(callID, number, connection);
}

void AppController::runAppleScriptForFoundContact(const std::shared_ptr<Contact>& contact, const std::optional<QString>& callID,
                                                  const std::optional<QString>& number,
                                                  const std::shared_ptr<QKTelephonyConnection>& connection)
{
    m_callScripts->runAppleScriptForFoundContact(contact, callID, number, connection);
}

void AppController::runAppleScriptForOutgoingCallToNumber(const std::optional<QString>& number,
                                                          const std::shared_ptr<QKTelephonyConnection>& connection)
{
    m_callScripts->runAppleScriptForOutgoingCallToNumber(number, connection);
}

void AppController::runAppleScriptForAcceptedOutgoingCallToNumber(const std::optional<QString>& number,
                                                                  const std::shared_ptr<QKTelephonyConnection>& connection)
{
    m_callScripts->runAppleScriptForAcceptedOutgoingCallToNumber(number, connection);
}

void AppController::runAppleScriptForClearedCallOnConnection(const std::shared_ptr<QKTelephonyConnection>& connection)
{
    m_callScripts->runAppleScriptForClearedCallOnConnection(connection);
}

QString AppController::pathToBuiltinScriptFiles() const
{
    return m_callScripts->pathToBuiltinScriptFiles();
}

std::optional<QString> AppController::pathToActiveCallScriptFile() const
{
    return m_callScripts->pathToActiveCallScriptFile();
}

QStringList AppController::availableScriptFiles() const
{
    return m_callScripts->availableScriptFiles();
}
