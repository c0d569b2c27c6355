#include "contacts/ContactSearchEnvironment.h"

#include "contacts/ContactDataSource.h"
#include "contacts/ContactDataSourceLDAP.h"

ContactDataSourceFactories ContactDataSourceFactories::standIn()
{
    ContactDataSourceFactories factories;
    // The desktop contacts source plugs in here: ContactDataSourceAB::sharedInstance.
    factories.addressBookSource = [] { return std::shared_ptr<ContactDataSource>(); };
    factories.makeLDAPSource = [](const std::shared_ptr<ContactSearchController>& controller) -> std::shared_ptr<ContactDataSource> {
        return ContactDataSourceLDAP::make(controller);
    };
    return factories;
}
