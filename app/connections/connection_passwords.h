#pragma once

// Connection passwords (`password` in a connection configuration) live in the secret
// store, keyed by the connection's `connectionID`, never in the stored connection
// descriptions. The configurations in memory hold them, so plug-ins find them where they
// always have.
//
// Only a description whose `connectionID` is a text that no other description shares is
// keyed; another keeps its password as it is until its identifier is repaired.

#include "connections/export.h"

#include "system/secret_store.h"

#include "core/value.h"

#include <QHash>
#include <QSet>

#include <memory>

namespace velmor {

class VELMOR_CONNECTIONS_EXPORT ConnectionPasswords {
public:
    explicit ConnectionPasswords(std::shared_ptr<SecretStore> store);

    // The secret store's attributes of a connection's password.
    static SecretAttributes attributesFor(const QString& connectionID);

    // `descriptions` with the password of every keyed configuration that has none filled
    // in from the secret store.
    Array withPasswords(const Array& descriptions);

    // `descriptions` as they are stored: every keyed password handed to the secret store
    // (when it is not known to be there already) and left out; a password the store did
    // not keep stays. A keyed configuration without a password has its secret removed.
    Array forStorage(const Array& descriptions);

    // Removes the password of a connection that is gone.
    void forget(const QString& connectionID);

private:
    std::shared_ptr<SecretStore> m_store;
    QHash<QString, QString> m_stored; // connectionID -> the password the store holds
    QSet<QString> m_absent;           // connectionIDs the store has no password for
};

} // namespace velmor
