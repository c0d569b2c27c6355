/*
 * Creates the logind implementation for callers that know only the PowerNotifications interface.
 */
#include "system/power_notifications.h"

#include "system/logind_power_notifications.h"

namespace velmor {

PowerNotifications::~PowerNotifications() = default;

std::unique_ptr<PowerNotifications> PowerNotifications::createLogind()
{
    return std::make_unique<LogindPowerNotifications>();
}

} // namespace velmor
