// AppController: the system's sleep and wake, and the quit steps.

#include "shell/AppController.h"

#include "shell/ShellPlatform.h"
#include "shell/StatusPresenter.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "connections/CallTracker.h"
#include "connections/PreferencesManager.h"

#include "foundation/QKLog.h"

using namespace velmor::trace;

void AppController::systemWillSleep()
{
    QKLog::traceSelf(this, "systemWillSleep", TraceSleep).logUsingFormat(u"");
    connectionManager()->systemWillSleep();
    velmor::NotificationCenter::defaultCenter().post(kWillSleepNotification);
    m_isSleeping = true;
    QKLog::traceSelf(this, "systemWillSleep", TraceSleep).logUsingFormat(u"done");
}

void AppController::systemWokeUp()
{
    QKLog::traceSelf(this, "systemWokeUp", TraceSleep).logUsingFormat(u"");
    m_isSleeping = false;
    connectionManager()->systemWokeUp();
    velmor::NotificationCenter::defaultCenter().post(kWokeUpNotification);
    QKLog::traceSelf(this, "systemWokeUp", TraceSleep).logUsingFormat(u"done");
}

void AppController::applicationWillTerminate()
{
    if (m_quitStepsRan || !m_passedStartupChecks)
        return;
    m_quitStepsRan = true;
    m_status->keepIconNormal();
    if (const std::shared_ptr<CallTracker> tracker = CallTracker::sharedCallTracker())
        tracker->timerCheck();
    // The call history is saved off the main thread: its last save reaches the disk first.
    if (const std::shared_ptr<PreferencesManager> preferences = PreferencesManager::sharedInstance()) {
        preferences->finishPendingSaves();
        // A desktop prompt nobody answered must not hold up the quit.
        preferences->abandonSecretRequests();
    }
    setApplicationIcon(true);
    connectionManager()->disconnectAllConnections();
    m_isShuttingDown = true;
    if (m_platform->application)
        m_platform->application->deregisterSystemSleepAndWakeupNotifications();
}
