#pragma once

// The caller cards of the call windows (the ghost-window arbiter) as the shell reaches them.

#include "shell/services/CallerCardService.h"

#include <memory>

class QKGhostWindowArbiter;

class GhostWindowCallerCards final : public CallerCardService {
public:
    explicit GhostWindowCallerCards(std::shared_ptr<QKGhostWindowArbiter> arbiter);

    void showCallerIDGhostWindowForDictionary(const velmor::Dictionary& card) override;
    void showCallerIDGhostWindowForContact(const std::shared_ptr<Contact>& contact, const QString& connectionNumber,
                                           std::optional<std::int64_t> callID) override;

private:
    std::shared_ptr<QKGhostWindowArbiter> m_arbiter;
};
