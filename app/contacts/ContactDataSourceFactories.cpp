#include "contacts/ContactSearchEnvironment.h"

#include "contacts/ContactDataSource.h"

ContactDataSourceFactories ContactDataSourceFactories::standIn()
{
    ContactDataSourceFactories factories;
    // The desktop contacts source plugs in here: ContactDataSourceAB::sharedInstance.
    factories.addressBookSource = [] { return std::shared_ptr<ContactDataSource>(); };
    // The LDAP source plugs in here: a new ContactDataSourceLDAP named "LDAP".
    factories.makeLDAPSource = [](const std::shared_ptr<ContactSearchController>&) { return std::shared_ptr<ContactDataSource>(); };
    return factories;
}
