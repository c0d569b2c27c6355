/*
 * Moves passwords between the connection descriptions in memory and a secret store that answers
 * later. On the way in, withPasswords() fills in the passwords known already and starts a read for
 * the others, whose answers update the caches and reach the arrival callback. On the way out,
 * forStorage() hands new or changed passwords to the store and returns descriptions without them.
 * The sets of stored, absent and pending identifiers decide in both directions whether the store
 * is asked. Taking an identifier out of the pending set makes a late answer void.
 */
#include "connections/ConnectionPasswords.h"
#include "connections/connection_description_keys.h"
#include "QKTelephony/QKTelephonyConnectionKeys.h"

#include "foundation/QKLog.h"

#include <QUuid>

namespace velmor {

namespace {

// The identifiers that exactly one description with a configuration dictionary carries.
QSet<QString> uniqueIdentifiers(const Array& descriptions)
{
    // Counting takes a full pass before an identifier can be accepted: A, B, A gives A=2 and B=1,
    // so only B is returned and neither A description can get the other's password.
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

// The mark is the raw bytes of a fresh UUID rather than a text, which sets it apart from
// passwords, which are texts.
ConnectionPasswords::ConnectionPasswords(std::shared_ptr<SettingsFallbackSecretStore> store, Arrival arrival)
    : m_store(std::move(store)),
      m_arrival(std::move(arrival)),
      m_pendingMark(QUuid::createUuid().toRfc4122())
{}

// Reading, storing and removing all find the secret by this same pair; if either attribute
// changed, passwords stored under the old pair would no longer be found.
SecretAttributes ConnectionPasswords::attributesFor(const QString& connectionID)
{
    return {{QStringLiteral("kind"), QStringLiteral("connection")}, {QKTelephonyConnectionKey::connectionID, connectionID}};
}

Array ConnectionPasswords::withPasswords(const Array& descriptions, bool markPending)
{
    const QSet<QString> keyed = uniqueIdentifiers(descriptions);
    Array result;
    result.reserve(descriptions.size());
    for (const Value& description : descriptions) {
        const Value configuration = description.value(ConnectionDescriptionKey::configuration);
        const QString id = configuration.value(QKTelephonyConnectionKey::connectionID).string();
        // A password key that is present wins over the cache, even when its text is empty, so a
        // value just entered is not overwritten.
        if (!configuration.isDictionary() || !keyed.contains(id) || configuration.contains(QKTelephonyConnectionKey::password)) {
            result.append(description);
            continue;
        }
        const auto known = m_stored.constFind(id);
        // Both sets are checked so that repeated calls neither start a second read while one is
        // running nor ask again after a "not found".
        if (known == m_stored.constEnd()) {
            if (!m_absent.contains(id) && !m_pending.contains(id))
                lookUp(id);
            // Tested after lookUp(), which enters the identifier in m_pending, so a read begun
            // just now is marked too.
            result.append(markPending && m_pending.contains(id)
                              ? withConfiguration(description, configuration.inserting(QKTelephonyConnectionKey::password, m_pendingMark))
                              : description);
            continue;
        }
        result.append(withConfiguration(description, configuration.inserting(QKTelephonyConnectionKey::password, Value(*known))));
    }
    return result;
}

void ConnectionPasswords::lookUp(const QString& connectionID)
{
    // Entered before the request goes out, because the callback drops any answer whose identifier
    // is not pending.
    m_pending.insert(connectionID);
    m_store->lookupLater(
        attributesFor(connectionID), [this, connectionID](const std::optional<QString>& password, const SecretStoreError& error) {
            // A password handed over meanwhile is the one that counts.
            if (!m_pending.remove(connectionID))
                return;
            // Only a definite NotFound is remembered as absence. After another error the
            // identifier is in none of the sets, so the next withPasswords() asks again. The
            // arrival callback runs in all three cases.
            if (password)
                m_stored.insert(connectionID, *password);
            else if (error.kind == SecretStoreError::Kind::NotFound)
                m_absent.insert(connectionID);
            else
                QKLog::logWithFormat(QStringLiteral("Could not read the password of connection %@: %@"), connectionID, error.message);
            if (m_arrival)
                m_arrival(connectionID, password);
        });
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
        // The mark has to be recognized before the check for texts below, which would otherwise
        // pass it on into the stored descriptions.
        if (password == m_pendingMark) {
            result.append(withConfiguration(description, configuration.removing(QKTelephonyConnectionKey::password)));
            continue;
        }
        if (password.isNull() && m_pending.contains(id)) {
            result.append(description); // not cleared: not read yet
            continue;
        }
        // Null and empty text both count as cleared. The test of m_stored limits the removal to a
        // password known in this run, and forget() takes the identifier out of m_stored, so the
        // next save does not ask again.
        if (password.isNull() || (password.isString() && password.string().isEmpty())) {
            // The password was cleared: the secret goes too.
            if (m_stored.contains(id))
                forget(id);
            result.append(description);
            continue;
        }
        // The store takes texts only, so a value of another type stays in the description.
        if (!password.isString()) {
            result.append(description);
            continue;
        }
        const auto known = m_stored.constFind(id);
        // With "a" cached, saving "a" again sends nothing, while saving "b" sends one request.
        if (known == m_stored.constEnd() || *known != password.string()) {
            // The settings file keeps what the desktop's store does not take, and says so.
            m_store->storeLater(attributesFor(id), password.string(), [](bool, const SecretStoreError&) {});
            // The caches change at once, without waiting for the store, so the next save compares
            // with the new password. Leaving m_pending makes lookUp() discard an older answer
            // still on its way.
            m_stored.insert(id, password.string());
            m_absent.remove(id);
            m_pending.remove(id);
        }
        result.append(withConfiguration(description, configuration.removing(QKTelephonyConnectionKey::password)));
    }
    return result;
}

void ConnectionPasswords::forget(const QString& connectionID)
{
    // A second call for the same identifier ends here. One that is in none of the sets still goes
    // to the store, which may hold a password that was not read in this run.
    if (m_absent.contains(connectionID))
        return;
    m_stored.remove(connectionID);
    m_absent.insert(connectionID);
    m_pending.remove(connectionID);
    m_store->removeLater(attributesFor(connectionID), [connectionID](bool removed, const SecretStoreError& error) {
        if (!removed)
            QKLog::logWithFormat(QStringLiteral("Could not remove the password of connection %@: %@"), connectionID, error.message);
    });
}

} // namespace velmor
