/*
 * Hands both kinds of card request unchanged to the call windows' arbiter. The arbiter is shared,
 * so cards shown through here and connection reports sent to the same object meet in one place.
 */
#include "shell/services/GhostWindowCallerCards.h"

#include "callwindows/QKGhostWindowArbiter.h"

GhostWindowCallerCards::GhostWindowCallerCards(std::shared_ptr<QKGhostWindowArbiter> arbiter)
    : m_arbiter(std::move(arbiter))
{}

void GhostWindowCallerCards::showCallerIDGhostWindowForDictionary(const velmor::Dictionary& card)
{
    m_arbiter->showCallerIDGhostWindowForDictionary(card);
}

void GhostWindowCallerCards::showCallerIDGhostWindowForContact(const std::shared_ptr<Contact>& contact, const QString& connectionNumber,
                                                               std::optional<std::int64_t> callID)
{
    m_arbiter->showCallerIDGhostWindowForContact(contact, connectionNumber, callID);
}
