#pragma once

// The program's secret store: the desktop's secret store, and where that does not take a
// secret (no Secret Service answers, or it refuses), the user's settings file, which only
// the user can read (mode 0600). That the settings file keeps passwords is logged once per
// store object. A secret kept in the settings file is dropped from it as soon as the
// desktop's store takes the secret again.
//
// The settings file keeps those secrets under the user default `FallbackSecrets`: an array
// of dictionaries of `attributes` (a dictionary of texts) and `secret` (a text).
//
// The synchronous calls of SecretStore may wait for a desktop prompt; the `...Later` calls
// never wait: the desktop's store is asked through SecretRequests, and the answer (after
// the settings file has been looked at or written) runs later on the main thread. A
// secret handed to storeLater() stays in the settings file until the desktop's store has
// taken it. Main thread only.

#include "connections/export.h"

#include "system/secret_requests.h"
#include "system/secret_store.h"

#include <QList>

#include <memory>

namespace velmor {

class VELMOR_CONNECTIONS_EXPORT SettingsFallbackSecretStore final : public SecretStore {
public:
    // The settings are those of UserDefaults::standard() at each call.
    explicit SettingsFallbackSecretStore(std::shared_ptr<SecretStore> primary);

    // True when the secret is kept, in the desktop's store or in the settings file; the
    // error then tells why the desktop's store did not take it.
    bool store(const SecretAttributes& attributes, const QString& secret, SecretStoreError* error = nullptr) override;
    // The desktop's store first, then the settings file; the desktop store's error when
    // neither has the secret.
    std::optional<QString> lookup(const SecretAttributes& attributes, SecretStoreError* error = nullptr) override;
    // Removes the secret from both; false when the desktop's store could not be asked.
    bool remove(const SecretAttributes& attributes, SecretStoreError* error = nullptr) override;

    // As lookup(), store() and remove(), answered later.
    void lookupLater(const SecretAttributes& attributes, SecretRequests::LookupAnswer answer);
    void storeLater(const SecretAttributes& attributes, const QString& secret, SecretRequests::Answer answer);
    void removeLater(const SecretAttributes& attributes, SecretRequests::Answer answer);
    // Requests whose answers have not run yet.
    int pendingCount() const;
    // At quit: the requests still open are given up, their answers never run, and a
    // secret whose store was not answered yet is kept in the settings file. A store the
    // desktop's store has answered counts, even when its answer had not run yet.
    void abandonPending();

    // The user default that keeps the secrets the desktop's store did not take.
    static QString settingsKey();

private:
    struct PendingStore {
        int id = 0;
        SecretAttributes attributes;
        QString secret;
    };

    bool keepInSettings(const SecretAttributes& attributes, const std::optional<QString>& secret);
    // The earlier stores of these attributes no longer decide what the settings file keeps.
    void dropPendingStores(const SecretAttributes& attributes);
    std::optional<QString> fromSettings(const SecretAttributes& attributes) const;
    void keepBecausePrimaryFailed(const SecretAttributes& attributes, const QString& secret, const SecretStoreError& primaryError);
    SecretRequests& requests();

    std::shared_ptr<SecretStore> m_primary;
    std::unique_ptr<SecretRequests> m_requests; // made on the first request
    QList<PendingStore> m_pendingStores;
    int m_nextStoreID = 0;
    bool m_announced = false;
};

} // namespace velmor
