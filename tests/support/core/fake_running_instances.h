#pragma once

// Running instances for the tests of start-up: the test says which names other processes
// own, or that there is no session bus.

#include "system/running_instances.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace velmor::test {

class FakeRunningInstances final : public RunningInstances {
public:
    // Names that other processes own.
    QSet<QString> ownedElsewhere;
    // No session bus: nothing is running, nothing can be claimed.
    bool busMissing = false;

    Claim claim(const QString& busName) override
    {
        claimed.append(busName);
        if (busMissing)
            return Claim::Unavailable;
        return ownedElsewhere.contains(busName) ? Claim::OwnedElsewhere : Claim::Claimed;
    }
    bool isOwnedByAnotherProcess(const QString& busName) override
    {
        asked.append(busName);
        return !busMissing && ownedElsewhere.contains(busName);
    }

    // Every claim and question, in order.
    QStringList claimed;
    QStringList asked;
};

} // namespace velmor::test
