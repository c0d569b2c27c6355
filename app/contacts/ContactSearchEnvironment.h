#pragma once

#include "core/scheduler.h"

#include <functional>
#include <memory>

class CallPointsProvider;
class ContactDataSource;
class ContactSearchController;

// How the configured contact sources are made.
struct ContactDataSourceFactories {
    // The desktop contacts source: one for the whole process, made on first use; the
    // controller makes itself its controller.
    std::function<std::shared_ptr<ContactDataSource>()> addressBookSource;
    // A new LDAP source with the unique name "LDAP" and the given controller.
    std::function<std::shared_ptr<ContactDataSource>(const std::shared_ptr<ContactSearchController>&)> makeLDAPSource;

    // The desktop contacts source (vCard folders) and the LDAP source, as made in
    // ContactDataSourceFactories.cpp.
    static ContactDataSourceFactories standard();
};

// What the contact search reads from the rest of the program. Tests hand in their own.
struct ContactSearchEnvironment {
    // Ages of cached answers; null: the system clock. Must outlive the controller.
    const velmor::Clock* clock = nullptr;
    // How often numbers were dialled (the call tracker); null: never.
    std::shared_ptr<const CallPointsProvider> callPoints;
    ContactDataSourceFactories factories = ContactDataSourceFactories::standard();
};
