/*
 * Hands out one shared manager and writes a log line when launch has finished.
 */
#include "shell/UpdateManager.h"
#include "connections/trace_keys.h"

#include "foundation/QKLog.h"

std::shared_ptr<UpdateManager> UpdateManager::sharedInstance()
{
    // Made on the first call and kept until the program ends.
    static const auto manager = std::make_shared<UpdateManager>();
    return manager;
}

void UpdateManager::performUpdateTasksAfterApplicationDidFinishLaunching()
{
    // The end of launch, for whoever measures start-up.
    QKLog::logSelf(this, "performUpdateTasksAfterApplicationDidFinishLaunching")
        .logAlways(true)
        .forTraceKey(TraceStartup)
        .logUsingFormat(u"launch finished");
}
