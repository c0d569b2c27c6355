#pragma once

// Ownership of one libldap session handle: whoever holds the LDAPHandle unbinds it.

#include <ldap.h>

#include <memory>

struct LDAPUnbind {
    void operator()(LDAP* handle) const noexcept { ldap_unbind_ext_s(handle, nullptr, nullptr); }
};
using LDAPHandle = std::unique_ptr<LDAP, LDAPUnbind>;
