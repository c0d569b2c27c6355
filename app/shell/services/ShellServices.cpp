#include "shell/services/ShellServices.h"

#include "shell/services/DialWindowControllerService.h"
#include "shell/services/GhostWindowCallerCards.h"
#include "shell/services/StandInContactSearch.h"

#include "callwindows/QKGhostWindowArbiter.h"
#include "contacts/ContactSearchController.h"
#include "shell/services/StandInLocalUsers.h"
#include "shell/services/StandInPreferencesWindow.h"

ShellServices ShellServices::standard()
{
    ShellServices services;
    services.contactSearch = std::make_shared<StandInContactSearch>();
    // The completion list's search; the shell's own look-ups still go through the
    // contact-search service above until that is hooked up.
    auto contactSearch = std::make_shared<ContactSearchController>();
    if (contactSearch->init())
        services.dialWindow = DialWindowControllerService::make(contactSearch);
    const std::shared_ptr<QKGhostWindowArbiter> arbiter = QKGhostWindowArbiter::arbiter();
    services.callerCards = std::make_shared<GhostWindowCallerCards>(arbiter);
    services.connectionStatusArbiter = arbiter;
    services.localUsers = std::make_shared<StandInLocalUsers>();
    services.preferencesWindow = std::make_shared<StandInPreferencesWindow>();
    return services;
}
