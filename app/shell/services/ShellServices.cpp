/*
 * Assembles the real subsystems in order of need: the contact search before the dial window that
 * completes from it, the dial window before Local Users that dials through it, the caller cards
 * before the preferences window that tests them.
 */
#include "shell/services/ShellServices.h"

#include "shell/services/BonjourServerService.h"
#include "shell/services/ContactSearchControllerService.h"
#include "shell/services/DialWindowControllerService.h"
#include "shell/services/GhostWindowCallerCards.h"
#include "shell/services/PreferencesPanelService.h"

#include "callwindows/QKGhostWindowArbiter.h"

ShellServices ShellServices::standard(PreferencesPanelService::DelegateAnswers delegateAnswers)
{
    ShellServices services;
    // The completion list searches through the program's one contact search.
    const std::shared_ptr<ContactSearchControllerService> contactSearch = ContactSearchControllerService::makeForRun();
    services.contactSearch = contactSearch;
    services.dialWindow = DialWindowControllerService::make(contactSearch ? contactSearch->controller() : nullptr);
    // One arbiter fills two roles, card requests through the adapter and connection reports
    // directly, so both act on the same cards.
    const std::shared_ptr<QKGhostWindowArbiter> arbiter = QKGhostWindowArbiter::arbiter();
    services.callerCards = std::make_shared<GhostWindowCallerCards>(arbiter);
    services.connectionStatusArbiter = arbiter;
    // The dial window may be null here when it could not be made; Local Users then dials nothing.
    services.localUsers = BonjourServerService::makeForRun(services.dialWindow);
    services.preferencesWindow = std::make_shared<PreferencesPanelService>(services.callerCards, std::move(delegateAnswers));
    return services;
}
