#pragma once

#include "core/value.h"

// Where the call tracker keeps its points between runs: a dictionary from dialled number
// (string) to points (integer or real number). The settings store is the application's
// one; tests hand the tracker a store of their own.
class CallTrackerPointsStore {
public:
    virtual ~CallTrackerPointsStore() = default;

    // The stored points; an empty dictionary when there are none or they cannot be read.
    virtual velmor::Dictionary loadCallTrackerPoints() = 0;
    // Replaces the stored points. A failure is the store's to report; the tracker keeps
    // its points and saves them again at its next check.
    virtual void saveCallTrackerPoints(const velmor::Dictionary& points) = 0;
    // The tracker left out some of the loaded points (logged): what is stored is kept
    // aside before the next save replaces it. A store without a file of its own need not.
    virtual void keepStoredPointsAside() {}
};
