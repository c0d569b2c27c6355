#include "contacts/ContactSearchEnvironment.h"

#include "contacts/ContactDataSource.h"
#include "contacts/ContactDataSourceAB.h"

ContactDataSourceFactories ContactDataSourceFactories::standIn()
{
    ContactDataSourceFactories factories;
    factories.addressBookSource = [] { return std::static_pointer_cast<ContactDataSource>(ContactDataSourceAB::sharedInstance()); };
    // The LDAP source plugs in here: a new ContactDataSourceLDAP named "LDAP".
    factories.makeLDAPSource = [](const std::shared_ptr<ContactSearchController>&) { return std::shared_ptr<ContactDataSource>(); };
    return factories;
}
