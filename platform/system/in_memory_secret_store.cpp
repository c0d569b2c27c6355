/*
 * Keeps secrets in a list guarded by one mutex. store, lookup and remove count the call first,
 * then ask answers() whether the set behaviour lets them go on; if not, they return with the error
 * it filled in and leave the items untouched. store replaces only an item with equal attributes,
 * while lookup and remove also accept items that have more attributes than were asked for.
 */
#include "system/in_memory_secret_store.h"

namespace velmor {

namespace {

// An item matches when it has every attribute asked for (it may have more), as the
// Secret Service matches.
bool matches(const SecretAttributes& item, const SecretAttributes& query)
{
    // An empty query never enters the loop and so matches every item.
    for (auto it = query.constBegin(); it != query.constEnd(); ++it) {
        const auto found = item.constFind(it.key());
        if (found == item.constEnd() || *found != it.value())
            return false;
    }
    return true;
}

} // namespace

// Call it with m_mutex held: it reads m_behaviour without locking. When Working it also resets the
// error, so the callers need not do so on success.
bool InMemorySecretStore::answers(SecretStoreError* error) const
{
    switch (m_behaviour) {
    case Behaviour::Working:
        if (error)
            *error = {};
        return true;
    case Behaviour::Unavailable:
        if (error)
            *error = {SecretStoreError::Kind::ServiceUnavailable, QStringLiteral("The name org.freedesktop.secrets was not provided")};
        return false;
    case Behaviour::Refusing:
        if (error)
            *error = {SecretStoreError::Kind::Failed, QStringLiteral("The collection is locked")};
        return false;
    }
    return false;
}

bool InMemorySecretStore::store(const SecretAttributes& attributes, const QString& secret, SecretStoreError* error)
{
    std::lock_guard lock(m_mutex);
    ++m_calls;
    if (!answers(error))
        return false;
    for (auto& item : m_items) {
        if (item.first == attributes) {
            item.second = secret;
            return true;
        }
    }
    m_items.append({attributes, secret});
    return true;
}

std::optional<QString> InMemorySecretStore::lookup(const SecretAttributes& attributes, SecretStoreError* error)
{
    std::lock_guard lock(m_mutex);
    ++m_calls;
    if (!answers(error))
        return std::nullopt;
    // With several matches, the one stored first wins.
    for (const auto& item : m_items) {
        if (matches(item.first, attributes))
            return item.second;
    }
    if (error)
        *error = {SecretStoreError::Kind::NotFound, QStringLiteral("No item has these attributes.")};
    return std::nullopt;
}

bool InMemorySecretStore::remove(const SecretAttributes& attributes, SecretStoreError* error)
{
    std::lock_guard lock(m_mutex);
    ++m_calls;
    if (!answers(error))
        return false;
    // Removes all matches, and finding none is a success too.
    m_items.removeIf([&](const QPair<SecretAttributes, QString>& item) { return matches(item.first, attributes); });
    return true;
}

void InMemorySecretStore::setBehaviour(Behaviour behaviour)
{
    std::lock_guard lock(m_mutex);
    m_behaviour = behaviour;
}

QList<QPair<SecretAttributes, QString>> InMemorySecretStore::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

int InMemorySecretStore::callCount() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

} // namespace velmor
