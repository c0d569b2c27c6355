#include "shell/services/ShellServices.h"

#include "shell/services/StandInCallerCards.h"
#include "shell/services/StandInContactSearch.h"
#include "shell/services/StandInDialWindow.h"
#include "shell/services/StandInLocalUsers.h"
#include "shell/services/StandInPreferencesWindow.h"

ShellServices ShellServices::standard()
{
    ShellServices services;
    services.contactSearch = std::make_shared<StandInContactSearch>();
    services.dialWindow = std::make_shared<StandInDialWindow>();
    auto cards = std::make_shared<StandInCallerCards>();
    services.callerCards = cards;
    services.connectionStatusArbiter = cards;
    services.localUsers = std::make_shared<StandInLocalUsers>();
    services.preferencesWindow = std::make_shared<StandInPreferencesWindow>();
    return services;
}
