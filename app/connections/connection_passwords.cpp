/*
 * Moves passwords between connection descriptions and a secret store. withPasswords fills them in
 * for use in memory, and forStorage hands them to the store and strips them from what is saved.
 * Both give back one description per input, in the same order, and touch only those whose
 * identifier is unique in the list passed in. They share m_stored and m_absent, a cache of what
 * the store is known to hold or lack, which forget updates too, so the store is asked only when
 * neither answers.
 */
#include "connections/connection_passwords.h"
#include "connections/connection_description_keys.h"
#include "QKTelephony/QKTelephonyConnectionKeys.h"

#include "foundation/QKLog.h"

namespace velmor {

namespace {

// The identifiers that exactly one description with a configuration dictionary carries.
QSet<QString> uniqueIdentifiers(const Array& descriptions)
{
    // Counting comes first because a duplicate shows only after the whole list is read. With the
    // identifiers a, a and b the counts are a=2 and b=1, so only b is returned and neither a is
    // keyed.
    QHash<QString, int> counts;
    for (const Value& description : descriptions) {
        const Value id = description.value(ConnectionDescriptionKey::configuration).value(QKTelephonyConnectionKey::connectionID);
        if (id.isString() && !id.string().isEmpty())
            ++counts[id.string()];
    }
    QSet<QString> unique;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() == 1)
            unique.insert(it.key());
    }
    return unique;
}

Value withConfiguration(const Value& description, const Value& configuration)
{
    return description.inserting(ConnectionDescriptionKey::configuration, configuration);
}

} // namespace

ConnectionPasswords::ConnectionPasswords(std::shared_ptr<SecretStore> store)
    : m_store(std::move(store))
{}

// Lookup, store and remove all build their attributes here, so they address the same entry.
// Changing a pair would leave secrets already stored under the old attributes unfound.
SecretAttributes ConnectionPasswords::attributesFor(const QString& connectionID)
{
    return {{QStringLiteral("kind"), QStringLiteral("connection")}, {QKTelephonyConnectionKey::connectionID, connectionID}};
}

Array ConnectionPasswords::withPasswords(const Array& descriptions)
{
    const QSet<QString> keyed = uniqueIdentifiers(descriptions);
    Array result;
    result.reserve(descriptions.size());
    for (const Value& description : descriptions) {
        const Value configuration = description.value(ConnectionDescriptionKey::configuration);
        const QString id = configuration.value(QKTelephonyConnectionKey::connectionID).string();
        // A password entry that is present, even an empty one, counts as given and is not replaced
        // from the store. That keeps a cleared password cleared until forStorage sees it.
        if (!configuration.isDictionary() || !keyed.contains(id) || configuration.contains(QKTelephonyConnectionKey::password)) {
            result.append(description);
            continue;
        }
        std::optional<QString> password;
        if (const auto known = m_stored.constFind(id); known != m_stored.constEnd()) {
            password = *known;
        } else if (!m_absent.contains(id)) {
            SecretStoreError error;
            // Only a definite NotFound is remembered as absent. Another failure is logged and
            // cached nowhere, so the next call asks the store again.
            password = m_store->lookup(attributesFor(id), &error);
            if (password)
                m_stored.insert(id, *password);
            else if (error.kind == SecretStoreError::Kind::NotFound)
                m_absent.insert(id);
            else
                QKLog::logWithFormat(QStringLiteral("Could not read the password of connection %@: %@"), id, error.message);
        }
        result.append(password
                          ? withConfiguration(description, configuration.inserting(QKTelephonyConnectionKey::password, Value(*password)))
                          : description);
    }
    return result;
}

Array ConnectionPasswords::forStorage(const Array& descriptions)
{
    const QSet<QString> keyed = uniqueIdentifiers(descriptions);
    Array result;
    result.reserve(descriptions.size());
    for (const Value& description : descriptions) {
        const Value configuration = description.value(ConnectionDescriptionKey::configuration);
        const QString id = configuration.value(QKTelephonyConnectionKey::connectionID).string();
        if (!configuration.isDictionary() || !keyed.contains(id)) {
            result.append(description);
            continue;
        }
        const Value password = configuration.value(QKTelephonyConnectionKey::password);
        // Only a secret recorded in m_stored is removed here. After a failed lookup the
        // configuration has no password either, but its identifier was not recorded, so the secret
        // stays in the store.
        if (password.isNull() || (password.isString() && password.string().isEmpty())) {
            // The password was cleared: the secret goes too.
            if (m_stored.contains(id))
                forget(id);
            result.append(description);
            continue;
        }
        if (!password.isString()) {
            result.append(description);
            continue;
        }
        const auto known = m_stored.constFind(id);
        // An unchanged password causes no store access. When storing fails, the description keeps
        // its password so that it is not lost, and m_stored stays as it was, so the next call
        // tries again.
        if (known == m_stored.constEnd() || *known != password.string()) {
            SecretStoreError error;
            if (!m_store->store(attributesFor(id), password.string(), &error)) {
                QKLog::logWithFormat(QStringLiteral("Could not store the password of connection %@: %@"), id, error.message);
                result.append(description);
                continue;
            }
            m_stored.insert(id, password.string());
            m_absent.remove(id);
        }
        result.append(withConfiguration(description, configuration.removing(QKTelephonyConnectionKey::password)));
    }
    return result;
}

void ConnectionPasswords::forget(const QString& connectionID)
{
    // An identifier known to be absent needs no store access. The cache changes only after a
    // successful removal, so a failed one can be repeated.
    if (m_absent.contains(connectionID))
        return;
    SecretStoreError error;
    if (m_store->remove(attributesFor(connectionID), &error)) {
        m_stored.remove(connectionID);
        m_absent.insert(connectionID);
    } else {
        QKLog::logWithFormat(QStringLiteral("Could not remove the password of connection %@: %@"), connectionID, error.message);
    }
}

} // namespace velmor
