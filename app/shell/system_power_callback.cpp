/*
 * Answers the system's power messages for the application: it logs each one, runs the matching
 * step of the AppController and permits the sleep where one is announced or asked for. A null
 * delegate skips the steps but not the log or the permission.
 */
#include "shell/system_power_callback.h"

#include "shell/AppController.h"

#include "foundation/QKLog.h"

#include "core/exception.h"

void systemPowerCallback(velmor::PowerNotifications& power, velmor::PowerMessage message, AppController* delegate)
{
    switch (message) {
    case velmor::PowerMessage::CanSleep:
        QKLog::logAlways(true).log(QStringLiteral("system is about to go to sleep"));
        power.allowPowerChange();
        break;
    case velmor::PowerMessage::WillSleep:
        QKLog::logAlways(true).log(QStringLiteral("system will sleep"));
        // The sleep is allowed even when the steps fail: holding it would only delay it.
        if (delegate)
            velmor::catchAtBoundary([delegate] { delegate->systemWillSleep(); });
        // Placed outside the guarded call, so it is reached both without a delegate and after a
        // failed step.
        power.allowPowerChange();
        break;
    case velmor::PowerMessage::WillPowerOn: QKLog::logAlways(true).log(QStringLiteral("system will wake up")); break;
    case velmor::PowerMessage::HasPoweredOn:
        QKLog::logAlways(true).log(QStringLiteral("system woke up"));
        if (delegate)
            velmor::catchAtBoundary([delegate] { delegate->systemWokeUp(); });
        break;
    }
}
