#pragma once

// A secret store that keeps its items in memory, for the tests of code that keeps
// passwords. It behaves as the Secret Service does for the calls of SecretStore, and it
// can be told to stand for a service that does not answer or that refuses, or for one
// that keeps its callers waiting (a desktop prompt nobody has answered yet) until the test
// lets them go on or they are cancelled.

#include "system/secret_store.h"

#include <QList>
#include <QPair>

#include <condition_variable>
#include <mutex>

namespace velmor::test {

class InMemorySecretStore final : public SecretStore {
public:
    enum class Behaviour { Working, Unavailable, Refusing };

    bool store(const SecretAttributes& attributes, const QString& secret, SecretStoreError* error = nullptr) override
    {
        std::unique_lock lock(m_mutex);
        ++m_calls;
        if (!answers(error, lock))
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
        std::unique_lock lock(m_mutex);
        ++m_calls;
        if (!answers(error, lock))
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
        std::unique_lock lock(m_mutex);
        ++m_calls;
        if (!answers(error, lock))
            return false;
        m_items.removeIf([&](const QPair<SecretAttributes, QString>& item) { return matches(item.first, attributes); });
        return true;
    }

    // Calls from now on wait (the caller's thread blocks) until release() or cancel().
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    // The waiting calls, and later ones, go on.
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    // The waiting calls end with Failed; later calls still wait while held.
    void cancel() override
    {
        std::lock_guard lock(m_mutex);
        ++m_cancellations;
        m_changed.notify_all();
    }
    // How many calls wait now.
    int waitingCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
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

    bool answers(SecretStoreError* error, std::unique_lock<std::mutex>& lock)
    {
        if (m_held) {
            const int cancellations = m_cancellations;
            ++m_waiting;
            m_changed.wait(lock, [&] { return !m_held || m_cancellations != cancellations; });
            --m_waiting;
            if (m_held) {
                if (error)
                    *error = {SecretStoreError::Kind::Failed, QStringLiteral("The operation was cancelled")};
                return false;
            }
        }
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
    std::condition_variable m_changed;
    bool m_held = false;
    int m_waiting = 0;
    int m_cancellations = 0;
    QList<QPair<SecretAttributes, QString>> m_items;
    Behaviour m_behaviour = Behaviour::Working;
    int m_calls = 0;
};

} // namespace velmor::test
