/*
 * Puts a settings-file fallback around another secret store. The blocking calls ask the primary
 * store directly, the later ones through a request object made on first use, and both read the
 * fallback with fromSettings() and change it with keepInSettings(). Stores still waiting for an
 * answer are listed in m_pendingStores, and an answer may change the settings only while its entry
 * is on that list. Newer stores and removals made through the later calls therefore take older
 * entries off before they do anything else.
 */
#include "connections/SettingsFallbackSecretStore.h"
#include "connections/settings_keys.h"

#include "foundation/QKLog.h"

#include "core/user_defaults.h"

#include <utility>

using namespace velmor::settings;

namespace velmor {

namespace {

// These two texts are part of the saved format: entries already in a settings file are no longer
// found if they change.
const QString kAttributes = QStringLiteral("attributes");
const QString kSecret = QStringLiteral("secret");

// The same form is used for saving and for comparing, so an entry matches only when all its
// attributes are equal; one attribute more or less makes it a different secret.
Dictionary toDictionary(const SecretAttributes& attributes)
{
    Dictionary dictionary;
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
        dictionary.insert(it.key(), Value(it.value()));
    return dictionary;
}

} // namespace

QString SettingsFallbackSecretStore::settingsKey()
{
    return FallbackSecrets;
}

SettingsFallbackSecretStore::SettingsFallbackSecretStore(std::shared_ptr<SecretStore> primary)
    : m_primary(std::move(primary))
{}

std::optional<QString> SettingsFallbackSecretStore::fromSettings(const SecretAttributes& attributes) const
{
    const Value wanted(toDictionary(attributes));
    for (const Value& entry : UserDefaults::standard().arrayForKey(FallbackSecrets)) {
        // A matching entry whose secret is not a text is passed over and the search goes on.
        if (entry.value(kAttributes) == wanted && entry.value(kSecret).isString())
            return entry.value(kSecret).string();
    }
    return std::nullopt;
}

// Puts the secret into the settings file (replacing an entry of the same attributes), or
// takes the entry out when `secret` is std::nullopt. False when nothing changed.
bool SettingsFallbackSecretStore::keepInSettings(const SecretAttributes& attributes, const std::optional<QString>& secret)
{
    const Value wanted(toDictionary(attributes));
    // The array is rebuilt without the matching entries, which also clears duplicates. From [A, B,
    // A], storing a new A gives [B, A] and removing A gives [B]; removing an absent C changes
    // nothing and writes nothing.
    Array entries;
    bool changed = false;
    for (const Value& entry : UserDefaults::standard().arrayForKey(FallbackSecrets)) {
        if (entry.value(kAttributes) == wanted) {
            changed = true;
            continue;
        }
        entries.append(entry);
    }
    if (secret) {
        Dictionary entry;
        entry.insert(kAttributes, wanted);
        entry.insert(kSecret, Value(*secret));
        entries.append(Value(entry));
        changed = true;
    }
    if (changed)
        UserDefaults::standard().setObject(FallbackSecrets, entries.isEmpty() ? Value() : Value(entries));
    return changed;
}

bool SettingsFallbackSecretStore::store(const SecretAttributes& attributes, const QString& secret, SecretStoreError* error)
{
    SecretStoreError primaryError;
    if (m_primary->store(attributes, secret, &primaryError)) {
        // An old copy left here would answer lookups whenever the primary store has no secret to
        // give.
        keepInSettings(attributes, std::nullopt);
        if (error)
            *error = {};
        return true;
    }
    keepBecausePrimaryFailed(attributes, secret, primaryError);
    if (error)
        *error = primaryError;
    return true;
}

void SettingsFallbackSecretStore::keepBecausePrimaryFailed(const SecretAttributes& attributes, const QString& secret,
                                                           const SecretStoreError& primaryError)
{
    // The flag silences just the notice; the secret is written at each failure.
    if (!m_announced) {
        m_announced = true;
        QKLog::logWithFormat(QStringLiteral("No secret service keeps passwords (%@); they are kept in the settings file %@, "
                                            "which only you can read."),
                             primaryError.message, UserDefaults::standard().persistentDomainPath());
    }
    keepInSettings(attributes, secret);
}

SecretRequests& SettingsFallbackSecretStore::requests()
{
    // Also makes a fresh object after abandonPending() has dropped the old one.
    if (!m_requests)
        m_requests = std::make_unique<SecretRequests>(m_primary);
    return *m_requests;
}

void SettingsFallbackSecretStore::lookupLater(const SecretAttributes& attributes, SecretRequests::LookupAnswer answer)
{
    requests().lookup(attributes, [this, attributes, answer = std::move(answer)](const std::optional<QString>& secret,
                                                                                 const SecretStoreError& primaryError) {
        if (secret) {
            answer(secret, {});
            return;
        }
        // The settings are read when the answer arrives, not when the question is put, so a secret
        // kept in the meantime is found.
        if (std::optional<QString> kept = fromSettings(attributes)) {
            answer(kept, {});
            return;
        }
        answer(std::nullopt, primaryError);
    });
}

void SettingsFallbackSecretStore::storeLater(const SecretAttributes& attributes, const QString& secret, SecretRequests::Answer answer)
{
    // Until the desktop's store has taken it, the secret may exist nowhere else: a crash
    // while its prompt is open must not lose it. The copy is dropped once it has.
    dropPendingStores(attributes);
    keepInSettings(attributes, secret);
    // The number tells apart stores of equal attributes. If "a" is stored as 1 and then "b" as 2,
    // entry 1 is already off the list when its answer comes, so that answer leaves the copy of "b"
    // alone; the answer to 2 decides whether the copy stays.
    const int id = ++m_nextStoreID;
    m_pendingStores.append({id, attributes, secret});
    requests().store(attributes, secret,
                     [this, id, attributes, secret, answer = std::move(answer)](bool stored, const SecretStoreError& primaryError) {
                         // A later store or removal of the same secret decides what the settings file keeps.
                         const bool latest = m_pendingStores.removeIf([id](const PendingStore& pending) { return pending.id == id; }) > 0;
                         if (latest && stored)
                             keepInSettings(attributes, std::nullopt);
                         else if (latest)
                             keepBecausePrimaryFailed(attributes, secret, primaryError);
                         // The caller hears true even when the primary store refused; the refusal
                         // shows in the error alone.
                         answer(true, stored ? SecretStoreError{} : primaryError);
                     });
}

void SettingsFallbackSecretStore::dropPendingStores(const SecretAttributes& attributes)
{
    // The requests themselves go on and their answers still reach the callers; they just no longer
    // touch the settings.
    m_pendingStores.removeIf([&attributes](const PendingStore& pending) { return pending.attributes == attributes; });
}

void SettingsFallbackSecretStore::removeLater(const SecretAttributes& attributes, SecretRequests::Answer answer)
{
    // Done first so that an earlier store which fails after this removal cannot write the secret
    // back.
    dropPendingStores(attributes);
    keepInSettings(attributes, std::nullopt);
    requests().remove(attributes, std::move(answer));
}

int SettingsFallbackSecretStore::pendingCount() const
{
    // Asks the member directly, so that counting does not create the request object.
    return m_requests ? m_requests->pendingCount() : 0;
}

void SettingsFallbackSecretStore::abandonPending()
{
    if (!m_requests)
        return;
    // The stores the desktop's store made meanwhile drop their copies from the settings
    // file here, although their answers had not reached us yet.
    m_requests->abandon();
    m_requests.reset();
    // Read after abandon(), when the stores already answered have left the list. storeLater()
    // wrote these copies before, so this writes the same secrets again and gives the notice if it
    // has not been logged yet. The list is emptied before the loop starts.
    for (const PendingStore& pending : std::exchange(m_pendingStores, {}))
        keepBecausePrimaryFailed(pending.attributes, pending.secret,
                                 {SecretStoreError::Kind::Failed, QStringLiteral("the program quit before the secret service answered")});
}

std::optional<QString> SettingsFallbackSecretStore::lookup(const SecretAttributes& attributes, SecretStoreError* error)
{
    // Kept apart from the caller's error, because a hit in the settings turns a failure of the
    // primary store into a success without error.
    SecretStoreError primaryError;
    if (auto secret = m_primary->lookup(attributes, &primaryError)) {
        if (error)
            *error = {};
        return secret;
    }
    if (auto secret = fromSettings(attributes)) {
        if (error)
            *error = {};
        return secret;
    }
    if (error)
        *error = primaryError;
    return std::nullopt;
}

bool SettingsFallbackSecretStore::remove(const SecretAttributes& attributes, SecretStoreError* error)
{
    // Comes first and whatever the primary store answers, so a failure there leaves no copy in the
    // settings.
    keepInSettings(attributes, std::nullopt);
    return m_primary->remove(attributes, error);
}

} // namespace velmor
