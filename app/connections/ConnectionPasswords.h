#pragma once

// Connection passwords (`password` in a connection configuration) live in the secret
// store, keyed by the connection's `connectionID`, never in the stored connection
// descriptions. The configurations in memory hold them, so plug-ins find them where they
// always have.
//
// Only a description whose `connectionID` is a text that no other description shares is
// keyed; another keeps its password as it is until its identifier is repaired.
//
// The secret store is never waited for: a password is asked for and handed over, and the
// answers come later (the store may wait for the user to answer a desktop prompt).
// Main thread only.

#include "connections/export.h"

#include "connections/SettingsFallbackSecretStore.h"

#include "core/value.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class VELMOR_CONNECTIONS_EXPORT ConnectionPasswords {
public:
    // Runs on the main thread when the store has answered for a connection whose
    // password was asked for: the password, or std::nullopt when there is none or the
    // store failed (logged).
    using Arrival = std::function<void(const QString& connectionID, const std::optional<QString>& password)>;

    ConnectionPasswords(std::shared_ptr<SettingsFallbackSecretStore> store, Arrival arrival);
    ConnectionPasswords(const ConnectionPasswords&) = delete;
    ConnectionPasswords& operator=(const ConnectionPasswords&) = delete;

    // The secret store's attributes of a connection's password.
    static SecretAttributes attributesFor(const QString& connectionID);

    // `descriptions` with the password of every keyed configuration that has none filled
    // in where it is known already; the others are asked for (see isPending()). With
    // `markPending`, a password being read is stood for by a mark that forStorage() takes
    // out again: settings layered over the descriptions see that the user has a password.
    Array withPasswords(const Array& descriptions, bool markPending = false);
    // The store has not answered yet for that connection's password.
    bool isPending(const QString& connectionID) const { return m_pending.contains(connectionID); }

    // `descriptions` as they are stored: every keyed password handed to the secret store
    // (when it is not known to be there already) and left out. A keyed configuration
    // without a password has its secret removed, unless the password is still being read.
    // A password handed over supersedes the one being read.
    Array forStorage(const Array& descriptions);

    // Removes the password of a connection that is gone.
    void forget(const QString& connectionID);

private:
    void lookUp(const QString& connectionID);

    std::shared_ptr<SettingsFallbackSecretStore> m_store;
    Arrival m_arrival;
    QHash<QString, QString> m_stored; // connectionID -> the password the store holds or was handed
    QSet<QString> m_absent;           // connectionIDs the store has no password for
    QSet<QString> m_pending;          // connectionIDs whose password is being read
    const Value m_pendingMark;        // no settings file holds it: data made for this run
};

} // namespace velmor
