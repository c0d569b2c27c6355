/*
 * Turns each request into one line of text appended to m_reports, in order of arrival. Parts that
 * are missing become empty strings while the separating blanks stay, so a line's shape does not
 * depend on its data.
 */
#include "shell/services/StandInCallerCards.h"

#include "contacts/Contact.h"

#include "QKTelephony/QKTelephonyConnection.h"

void StandInCallerCards::showCallerIDGhostWindowForDictionary(const velmor::Dictionary& card)
{
    // The uid stands where the other card report has the connection number: uid "7" and name "Ann"
    // give "card 7 Ann".
    m_reports.append(QStringLiteral("card ") + card.value(QStringLiteral("uid")).stringValue().value_or(QString()) + u' '
                     + card.value(QStringLiteral("name")).stringValue().value_or(QString()));
}

void StandInCallerCards::showCallerIDGhostWindowForContact(const std::shared_ptr<Contact>& contact,
                                                           const QString& connectionNumber)
{
    m_reports.append(QStringLiteral("card ") + connectionNumber + u' '
                     + (contact ? contact->name().value_or(QString()) : QString()));
}

void StandInCallerCards::connectionSucceeded(const std::shared_ptr<QKTelephonyConnection>& connection)
{
    record(QStringLiteral("succeeded"), connection);
}

void StandInCallerCards::connectionFailed(const std::shared_ptr<QKTelephonyConnection>& connection)
{
    record(QStringLiteral("failed"), connection);
}

void StandInCallerCards::connectionClosed(const std::shared_ptr<QKTelephonyConnection>& connection)
{
    record(QStringLiteral("closed"), connection);
}

void StandInCallerCards::record(const QString& what, const std::shared_ptr<QKTelephonyConnection>& connection)
{
    // A null connection and an unnamed one read alike: "failed" followed by a single blank.
    m_reports.append(what + u' ' + (connection ? connection->name().value_or(QString()) : QString()));
}
