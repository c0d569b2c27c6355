/*
 * Builds the standard set of contact sources: one callable hands out the shared address book
 * instance, the other makes a new directory source for the given controller, which calls connect()
 * while being made.
 */
#include "contacts/ContactSearchEnvironment.h"

#include "contacts/ContactDataSource.h"
#include "contacts/ContactDataSourceAB.h"
#include "contacts/ContactDataSourceLDAP.h"

ContactDataSourceFactories ContactDataSourceFactories::standard()
{
    ContactDataSourceFactories factories;
    factories.addressBookSource = [] { return std::static_pointer_cast<ContactDataSource>(ContactDataSourceAB::sharedInstance()); };
    factories.makeLDAPSource = [](const std::shared_ptr<ContactSearchController>& controller) -> std::shared_ptr<ContactDataSource> {
        return ContactDataSourceLDAP::make(controller);
    };
    return factories;
}
