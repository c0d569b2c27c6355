/*
 * Passes the shell's contact questions to two places: number searches and source setup go to the
 * one ContactSearchController held here, group listings straight to the shared desktop contacts
 * source. Search answers do not come back through these methods.
 */
#include "shell/services/ContactSearchControllerService.h"

#include "connections/CallTracker.h"
#include "contacts/ContactDataSourceAB.h"
#include "contacts/ContactSearchController.h"
#include "contacts/ContactSearchEnvironment.h"

#include <optional>
#include <utility>

ContactSearchControllerService::ContactSearchControllerService(std::shared_ptr<ContactSearchController> controller)
    : m_controller(std::move(controller))
{}

std::shared_ptr<ContactSearchControllerService> ContactSearchControllerService::makeForRun()
{
    auto controller = std::make_shared<ContactSearchController>();
    ContactSearchEnvironment environment;
    // Set before initWithEnvironment() takes the environment; fields not named here keep their
    // defaults.
    environment.callPoints = CallTracker::sharedCallTracker();
    controller->initWithEnvironment(environment);
    return std::make_shared<ContactSearchControllerService>(std::move(controller));
}

void ContactSearchControllerService::setupDataSources()
{
    m_controller->setupDataSources();
}

void ContactSearchControllerService::searchForContactsWithPhoneNumber(const QString& number, const velmor::Value& callID,
                                                                      const std::shared_ptr<QKTelephonyConnection>& connection)
{
    // The controller tells absent from empty by the optional: "" goes on as nullopt, "123" as
    // itself.
    m_controller->searchForContactsWithPhoneNumber(number.isEmpty() ? std::nullopt : std::optional<QString>(number), callID, connection);
}

QList<std::shared_ptr<Contact>> ContactSearchControllerService::contactsFromGroupWithName(const std::optional<QString>& name)
{
    // Bypasses m_controller, so a group can be listed whatever that controller holds.
    return ContactDataSourceAB::sharedInstance()->contactsFromGroupWithName(name);
}
