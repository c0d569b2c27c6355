#pragma once

// Picking up a call that rings on a colleague's line through an own connection of the
// same telephony plug-in. The colleague's number is outside input: only its dialable
// characters (and a leading "+") ever reach a plug-in.

#include "contacts/RemoteTelephonyService.h"

#include <QList>
#include <QString>

#include <memory>

class QKTelephonyConnection;

namespace localusers {

// The line's number as a plug-in is given it; empty when it holds nothing dialable.
QString pickUpNumberOfLine(const RemoteTelephonyService& line);

// The first connection, in list order, whose plug-in's identifier is exactly the line's
// and that answers yes to canDivertCall for the line's number and service identifier;
// null when none does or the line has no dialable number.
std::shared_ptr<QKTelephonyConnection> connectionThatCanPickUp(const QList<std::shared_ptr<QKTelephonyConnection>>& connections,
                                                               const RemoteTelephonyService& line);

} // namespace localusers
