#pragma once

#include <QString>

#include <cstdint>

// Where a contact's ranking finds how often a number was dialled: the call tracker's
// decaying points. Contacts only read it.
class CallPointsProvider {
public:
    virtual ~CallPointsProvider() = default;
    // The points stored for exactly this number string; 0 for a number never dialled.
    virtual std::int64_t pointsForNumber(const QString& number) const = 0;
};
