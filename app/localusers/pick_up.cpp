/*
 * Finds the own connection that can take over a call ringing on a colleague's line. The line's
 * number is reduced to its dialable form by pickUpNumberOfLine, and canDivertCall is asked about
 * that form.
 */
#include "localusers/pick_up.h"

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyNumberConverter.h"
#include "QKTelephony/QKVelmorPlugin.h"

namespace localusers {

QString pickUpNumberOfLine(const RemoteTelephonyService& line)
{
    const std::shared_ptr<PhoneNumber>& number = line.telephoneNumber();
    return number ? QKTelephonyNumberConverter::extractNumberFromInputString(number->number(), true) : QString();
}

std::shared_ptr<QKTelephonyConnection> connectionThatCanPickUp(const QList<std::shared_ptr<QKTelephonyConnection>>& connections,
                                                               const RemoteTelephonyService& line)
{
    const QString number = pickUpNumberOfLine(line);
    // Both tests come before the loop, so no connection is asked about an empty number and no
    // plug-in is compared with a missing identifier.
    if (number.isEmpty() || !line.pluginID())
        return nullptr;
    for (const std::shared_ptr<QKTelephonyConnection>& connection : connections) {
        if (!connection)
            continue;
        const std::shared_ptr<QKVelmorPlugin> plugin = connection->plugin();
        if (plugin && plugin->pluginIdentifier() == line.pluginID() && connection->canDivertCall(number, line.serviceID()))
            return connection;
    }
    return nullptr;
}

} // namespace localusers
