#pragma once

// Where the program keeps passwords: an item is a secret text found by a set of
// attributes (name -> text). Storing with the same attributes replaces the item in one
// step. The implementation is the desktop's Secret Service (LibsecretStore); the tests of
// the code that keeps passwords use an in-memory store of the test support.
//
// The calls are synchronous and may wait for the user for as long as a desktop prompt
// stays open (a keyring to create or to unlock): the main thread asks through
// SecretRequests, which makes the calls on a thread of its own.

#include "system/export.h"

#include <QMap>
#include <QString>

#include <optional>

namespace velmor {

using SecretAttributes = QMap<QString, QString>;

struct SecretStoreError {
    enum class Kind {
        None = 0,
        NotFound = 1,           // no item has those attributes
        ServiceUnavailable = 2, // no secret service answers (no session bus, none running)
        Failed = 3,             // the service refused or failed (locked, dismissed, bad attributes)
    };
    Kind kind = Kind::None;
    QString message;
};

class VELMOR_SYSTEM_EXPORT SecretStore {
public:
    SecretStore() = default;
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;
    virtual ~SecretStore();

    // Stores `secret` under `attributes`. An item that has those attributes (it may have
    // more, made by another program) gets the new secret and keeps its label and its
    // other attributes; otherwise a new item is made. True only when the service has
    // taken it.
    virtual bool store(const SecretAttributes& attributes, const QString& secret, SecretStoreError* error = nullptr) = 0;
    // The secret of an item with those attributes; std::nullopt with NotFound when there
    // is none, or with the failure.
    virtual std::optional<QString> lookup(const SecretAttributes& attributes, SecretStoreError* error = nullptr) = 0;
    // Removes the items with those attributes. True when none is left (also when there was none).
    virtual bool remove(const SecretAttributes& attributes, SecretStoreError* error = nullptr) = 0;

    // From any thread: the calls under way end soon, with Failed (a prompt they wait for
    // is dismissed). Later calls are not affected.
    virtual void cancel() {}
};

} // namespace velmor
