/*
 * Fills the environment with the program's shared services, leaving the alerts and scheduler null
 * so that their defaults apply.
 */
#include "dialwindow/DialWindowEnvironment.h"

#include "connections/CallTracker.h"
#include "connections/PreferencesManager.h"
#include "connections/QKConnectionManager.h"

#include <QApplication>

std::shared_ptr<DialWindowEnvironment> DialWindowEnvironment::standard()
{
    auto environment = std::make_shared<DialWindowEnvironment>();
    environment->preferencesManager = PreferencesManager::sharedInstance();
    if (!environment->preferencesManager)
        return nullptr;
    // Looked up again at each call, so a connection chosen later is used without building a new
    // environment.
    environment->defaultConnection = [] { return QKConnectionManager::sharedInstance()->defaultConnection(); };
    environment->noteCallForNumber = [](const QString& number) {
        if (const std::shared_ptr<CallTracker> tracker = CallTracker::sharedCallTracker())
            tracker->noteCallForNumber(number);
    };
    environment->beep = [] { QApplication::beep(); };
    return environment;
}
