#pragma once

#include "system/export.h"
#include "system/running_instances.h"

#include <QDBusConnection>

#include <optional>

namespace velmor {

// Running instances told by name ownership on the session bus. Claims are made without
// queueing and without letting another process take the name over. The bus is the
// session bus, connected on first use, unless one is given (tests give connections of
// their own to a private bus, each standing for a process).
class VELMOR_SYSTEM_EXPORT SessionBusInstances final : public RunningInstances {
public:
    explicit SessionBusInstances(std::optional<QDBusConnection> bus = std::nullopt);
    ~SessionBusInstances() override;

    Claim claim(const QString& busName) override;
    bool isOwnedByAnotherProcess(const QString& busName) override;

private:
    // The connected session bus; std::nullopt (logged the first time) when there is none.
    std::optional<QDBusConnection> bus();

    std::optional<QDBusConnection> m_given;
    bool m_reportedMissingBus = false;
};

} // namespace velmor
