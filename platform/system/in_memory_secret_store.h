#pragma once

// A secret store that keeps its items in memory, for the tests of code that keeps
// passwords. It behaves as the Secret Service does for the calls of SecretStore, and it
// can be told to stand for a service that does not answer or that refuses.

#include "system/secret_store.h"

#include <QList>
#include <QPair>

#include <mutex>

namespace velmor {

class VELMOR_SYSTEM_EXPORT InMemorySecretStore final : public SecretStore {
public:
    enum class Behaviour { Working, Unavailable, Refusing };

    InMemorySecretStore() = default;

    bool store(const SecretAttributes& attributes, const QString& secret, SecretStoreError* error = nullptr) override;
    std::optional<QString> lookup(const SecretAttributes& attributes, SecretStoreError* error = nullptr) override;
    bool remove(const SecretAttributes& attributes, SecretStoreError* error = nullptr) override;

    void setBehaviour(Behaviour behaviour);
    // The items, in the order they were first stored.
    QList<QPair<SecretAttributes, QString>> items() const;
    // How many calls reached the store (including refused ones).
    int callCount() const;

private:
    bool answers(SecretStoreError* error) const;

    mutable std::mutex m_mutex;
    QList<QPair<SecretAttributes, QString>> m_items;
    Behaviour m_behaviour = Behaviour::Working;
    int m_calls = 0;
};

} // namespace velmor
