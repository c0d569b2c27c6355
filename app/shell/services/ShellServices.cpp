#include "shell/services/ShellServices.h"

#include "shell/services/GhostWindowCallerCards.h"
#include "shell/services/ContactSearchControllerService.h"

#include "callwindows/QKGhostWindowArbiter.h"
#include "shell/services/StandInDialWindow.h"
#include "shell/services/StandInLocalUsers.h"
#include "shell/services/StandInPreferencesWindow.h"

ShellServices ShellServices::standard()
{
    ShellServices services;
    services.contactSearch = ContactSearchControllerService::makeForRun();
    services.dialWindow = std::make_shared<StandInDialWindow>();
    const std::shared_ptr<QKGhostWindowArbiter> arbiter = QKGhostWindowArbiter::arbiter();
    services.callerCards = std::make_shared<GhostWindowCallerCards>(arbiter);
    services.connectionStatusArbiter = arbiter;
    services.localUsers = std::make_shared<StandInLocalUsers>();
    services.preferencesWindow = std::make_shared<StandInPreferencesWindow>();
    return services;
}
