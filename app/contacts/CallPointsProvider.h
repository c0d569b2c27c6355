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
    // A stamp of the points as they are now: it changes whenever any answer of
    // pointsForNumber() may change, and no other provider ever answers it, so a contact
    // keeps its ranking while the stamp stays (newPointsVersion() makes them). 0 promises
    // nothing: every ranking reads the points afresh.
    virtual std::uint64_t pointsVersion() const { return 0; }

protected:
    // A stamp never handed out before in this process. Any thread.
    static std::uint64_t newPointsVersion();
};
