#pragma once

// The neighbouring subsystems as the application shell reaches them, gathered so that the
// program, the tests and the screenshots each choose theirs.

#include "shell/services/CallerCardService.h"
#include "shell/services/ContactSearchService.h"
#include "shell/services/DialWindowService.h"
#include "shell/services/LocalUsersService.h"
#include "shell/services/PreferencesPanelService.h"
#include "shell/services/PreferencesWindowService.h"

#include "connections/ConnectionStatusArbiter.h"

#include <memory>

struct ShellServices {
    std::shared_ptr<ContactSearchService> contactSearch;
    std::shared_ptr<DialWindowService> dialWindow;
    std::shared_ptr<CallerCardService> callerCards;
    // Where the connection manager reports connects, failures and closed links.
    std::shared_ptr<ConnectionStatusArbiter> connectionStatusArbiter;
    std::shared_ptr<LocalUsersService> localUsers;
    std::shared_ptr<PreferencesWindowService> preferencesWindow;

    // The services of the program: the real subsystems, each made for this run. The
    // preferences window asks the application delegate through `delegateAnswers`.
    static ShellServices standard(PreferencesPanelService::DelegateAnswers delegateAnswers);
};
