#pragma once

// What the application shell asks of the caller cards (the ghost-window arbiter) beyond
// the connection reports that the connection manager sends it (ConnectionStatusArbiter).
// GhostWindowCallerCards adapts the call windows' arbiter to it. Main thread only.

#include "core/value.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class Contact;

class CallerCardService {
public:
    CallerCardService() = default;
    CallerCardService(const CallerCardService&) = delete;
    CallerCardService& operator=(const CallerCardService&) = delete;
    virtual ~CallerCardService() = default;

    // Shows or updates the card of a caller-card dictionary (`phoneNumber`,
    // `connectionName`, `name`, `organization`, `image`, `uid`, `searchResultsPriority`).
    virtual void showCallerIDGhostWindowForDictionary(const velmor::Dictionary& card) = 0;
    // Shows the card of `contact`, found for the call `callID` when known, on the line with
    // that connection number. A card of an earlier call never replaces the line's card.
    virtual void showCallerIDGhostWindowForContact(const std::shared_ptr<Contact>& contact, const QString& connectionNumber,
                                                   std::optional<std::int64_t> callID) = 0;
};
