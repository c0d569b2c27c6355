#pragma once

// The main thread's way to the secret store, which may wait for the user as long as a
// desktop prompt stays open: each request is made on a thread of its own, one at a time
// in the order they were asked (a store then a look-up of the same item finds what was
// stored), and its answer runs later on the main thread. The caller never waits.
//
// Destroying the object (at quit) cancels the request under way (SecretStore::cancel)
// and drops the ones that wait and every answer not yet run; it waits for the thread a
// short while only, and leaves it to end on its own when the store does not let go.
// abandon() does the same, but first runs the answers of the stores and removals the
// store has made: what the store took by then must not be taken for lost.
//
// Main thread only.

#include "system/export.h"
#include "system/secret_store.h"

#include <functional>
#include <memory>
#include <optional>

namespace velmor {

class VELMOR_SYSTEM_EXPORT SecretRequests {
public:
    using LookupAnswer = std::function<void(const std::optional<QString>& secret, const SecretStoreError& error)>;
    // `done`: what SecretStore::store or SecretStore::remove answered.
    using Answer = std::function<void(bool done, const SecretStoreError& error)>;

    explicit SecretRequests(std::shared_ptr<SecretStore> store);
    ~SecretRequests();
    SecretRequests(const SecretRequests&) = delete;
    SecretRequests& operator=(const SecretRequests&) = delete;

    void lookup(const SecretAttributes& attributes, LookupAnswer answer);
    void store(const SecretAttributes& attributes, const QString& secret, Answer answer);
    void remove(const SecretAttributes& attributes, Answer answer);

    // Requests whose answers have not run yet.
    int pendingCount() const;

    // At quit: as the destructor, but the stores and removals that the store has answered
    // by the time it lets go have their answers run here (look-ups' answers are dropped).
    // No answer runs after it.
    void abandon();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace velmor
