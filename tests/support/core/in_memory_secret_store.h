#pragma once

// A secret store that keeps its items in memory, for the tests of code that keeps
// passwords. It behaves as the Secret Service does for the calls of SecretStore, and it
// can be told to stand for a service that does not answer or that refuses.

#include "system/secret_store.h"

#include <QList>
#include <QPair>

#include <mutex>

namespace velmor::test {

class InMemorySecretStore final : public SecretStore {
public:
    enum class Behaviour { Working, Unavailable, Refusing };

    bool store(const SecretAttributes& attributes, const QString& secret, SecretStoreError* error = nullptr) override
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

    std::optional<QString> lookup(const SecretAttributes& attributes, SecretStoreError* error = nullptr) override
    {
        std::lock_guard lock(m_mutex);
        ++m_calls;
        if (!answers(error))
            return std::nullopt;
        for (const auto& item : m_items) {
            if (matches(item.first, attributes))
                return item.second;
        }
        if (error)
            *error = {SecretStoreError::Kind::NotFound, QStringLiteral("No item has these attributes.")};
        return std::nullopt;
    }

    bool remove(const SecretAttributes& attributes, SecretStoreError* error = nullptr) override
    {
        std::lock_guard lock(m_mutex);
        ++m_calls;
        if (!answers(error))
            return false;
        m_items.removeIf([&](const QPair<SecretAttributes, QString>& item) { return matches(item.first, attributes); });
        return true;
    }

    void setBehaviour(Behaviour behaviour)
    {
        std::lock_guard lock(m_mutex);
        m_behaviour = behaviour;
    }
    // The items, in the order they were first stored.
    QList<QPair<SecretAttributes, QString>> items() const
    {
        std::lock_guard lock(m_mutex);
        return m_items;
    }
    // How many calls reached the store (including refused ones).
    int callCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    // An item matches when it has every attribute asked for (it may have more), as the
    // Secret Service matches.
    static bool matches(const SecretAttributes& item, const SecretAttributes& query)
    {
        for (auto it = query.constBegin(); it != query.constEnd(); ++it) {
            const auto found = item.constFind(it.key());
            if (found == item.constEnd() || *found != it.value())
                return false;
        }
        return true;
    }

    bool answers(SecretStoreError* error) const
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

    mutable std::mutex m_mutex;
    QList<QPair<SecretAttributes, QString>> m_items;
    Behaviour m_behaviour = Behaviour::Working;
    int m_calls = 0;
};

} // namespace velmor::test
