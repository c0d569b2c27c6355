#pragma once

// The desktop's Secret Service (the org.freedesktop.secrets D-Bus service of the session)
// through libsecret. Items carry the schema "org.velmor.Password", whose attributes are
// "kind" (what the secret is for, such as "ldap" or "connection"), "server", "user" and
// "connectionID"; an item needs only the attributes that its kind uses, and attributes
// hold their whole text. Other attribute names are refused (Failed). New items go to the
// default collection (the login keyring).
//
// Each call talks to the service over the session bus named by DBUS_SESSION_BUS_ADDRESS;
// the first call fixes the bus for the rest of the process. Calls may come from several
// threads.

#include "system/secret_store.h"

#include <mutex>

typedef struct _GCancellable GCancellable;

namespace velmor {

class VELMOR_SYSTEM_EXPORT LibsecretStore final : public SecretStore {
public:
    LibsecretStore();
    ~LibsecretStore() override;

    bool store(const SecretAttributes& attributes, const QString& secret, SecretStoreError* error = nullptr) override;
    std::optional<QString> lookup(const SecretAttributes& attributes, SecretStoreError* error = nullptr) override;
    bool remove(const SecretAttributes& attributes, SecretStoreError* error = nullptr) override;
    void cancel() override;

    // The schema's name, which items carry as their "xdg:schema" attribute.
    static QString schemaName();

private:
    // A reference to the cancellable of the calls that start now.
    GCancellable* currentCancellable();

    std::mutex m_mutex;
    GCancellable* m_cancellable = nullptr;
};

} // namespace velmor
