// glib before Qt: glib's headers use the word "signals", which Qt defines as a keyword.
#include <libsecret/secret.h>

#include "system/libsecret_store.h"

#include <QStringList>

#include <memory>
#include <utility>

namespace velmor {

namespace {

// The entry with the null name ends the attribute list; isKnownAttribute stops there.
// SECRET_SCHEMA_NONE makes libsecret match the schema's name as well as the attributes, so items
// of other schemas aren't found.
const SecretSchema kSchema = {
    "org.velmor.Password",
    SECRET_SCHEMA_NONE,
    {
        {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"connectionID", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTable = std::unique_ptr<GHashTable, HashTableDeleter>;

// unique_ptr doesn't call its deleter on null, so an Error made from a GError that was never set
// is simply empty and tests false.
struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorDeleter>;

struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Cancellable = std::unique_ptr<GCancellable, ObjectDeleter>;

void setError(SecretStoreError* error, SecretStoreError::Kind kind, const QString& message)
{
    if (error)
        *error = SecretStoreError{kind, message};
}

void clearError(SecretStoreError* error)
{
    if (error)
        *error = SecretStoreError{};
}

bool isKnownAttribute(const QString& name)
{
    for (const SecretSchemaAttribute& attribute : kSchema.attributes) {
        if (!attribute.name)
            break;
        if (name == QLatin1StringView(attribute.name))
            return true;
    }
    return false;
}

// The attributes as libsecret takes them; null when a name is not in the schema, which
// libsecret would only report as a critical warning.
HashTable attributeTable(const SecretAttributes& attributes, SecretStoreError* error)
{
    // All names are checked before the table is made, so one unknown name, such as "port" beside
    // "server", refuses the whole call before the service is asked.
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
        if (!isKnownAttribute(it.key())) {
            setError(error, SecretStoreError::Kind::Failed,
                     QStringLiteral("The attribute \"%1\" is not part of the schema %2.").arg(it.key(), LibsecretStore::schemaName()));
            return nullptr;
        }
    }
    // The table frees its keys and values with g_free, hence the g_strdup copies: the toUtf8()
    // buffers are gone at the end of the insert statement.
    HashTable table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
        g_hash_table_insert(table.get(), g_strdup(it.key().toUtf8().constData()), g_strdup(it.value().toUtf8().constData()));
    return table;
}

// No bus, no service on it, or a bus that went away: nobody answers. Everything else is
// an answer that refused.
SecretStoreError::Kind kindOf(const GError* error)
{
    // Error codes have a meaning only within their domain, so the domain is compared first.
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT: return SecretStoreError::Kind::ServiceUnavailable;
        default: return SecretStoreError::Kind::Failed;
        }
    }
    // A cancelled call is reported in the I/O domain too, but it says nothing about the service,
    // so it falls through to Failed.
    if (error->domain == G_IO_ERROR && error->code != G_IO_ERROR_CANCELLED)
        return SecretStoreError::Kind::ServiceUnavailable; // no session bus to connect to
    return SecretStoreError::Kind::Failed;
}

// Needs a set gerror, since it is dereferenced unchecked. The message is copied, so the GError may
// be freed afterwards.
void setGError(SecretStoreError* error, const Error& gerror)
{
    setError(error, kindOf(gerror.get()), QString::fromUtf8(gerror->message));
}

// The attributes kind=ldap and user=ann, in that order, give "Velmor password (kind=ldap,
// user=ann)". The secret itself doesn't go into the label.
QString labelFor(const SecretAttributes& attributes)
{
    QStringList parts;
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
        parts.append(it.key() + u'=' + it.value());
    return QStringLiteral("Velmor password (%1)").arg(parts.join(QStringLiteral(", ")));
}

} // namespace

LibsecretStore::LibsecretStore()
    : m_cancellable(g_cancellable_new())
{}

LibsecretStore::~LibsecretStore()
{
    g_object_unref(m_cancellable);
}

// The reference is taken under the lock; otherwise cancel() on another thread could drop the last
// one between reading the pointer and using it. The caller owns the reference and must release it,
// which the Cancellable wrapper does.
GCancellable* LibsecretStore::currentCancellable()
{
    const std::lock_guard lock(m_mutex);
    return G_CANCELLABLE(g_object_ref(m_cancellable));
}

void LibsecretStore::cancel()
{
    GCancellable* cancelled = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        // A cancellable stays cancelled once it has been triggered, so a fresh one takes its
        // place. Calls that start after the exchange are not affected; those that got the old one
        // are stopped.
        cancelled = std::exchange(m_cancellable, g_cancellable_new());
    }
    // Outside the lock: the cancelled calls' handlers run now, on this thread.
    g_cancellable_cancel(cancelled);
    // Drops only the member's reference. Calls still running hold their own from
    // currentCancellable().
    g_object_unref(cancelled);
}

QString LibsecretStore::schemaName()
{
    return QString::fromUtf8(kSchema.name);
}

bool LibsecretStore::store(const SecretAttributes& attributes, const QString& secret, SecretStoreError* error)
{
    const HashTable table = attributeTable(attributes, error);
    if (!table)
        return false;
    // One cancellable serves the search and the write that follows, so a cancel() between the two
    // stops the write as well.
    const Cancellable cancellable(currentCancellable());
    GError* raw = nullptr;
    // An item that is there already (another program may have made it, with attributes
    // of its own besides ours) only gets the new secret: its label and attributes stay.
    GList* found = secret_service_search_sync(nullptr, &kSchema, table.get(), SECRET_SEARCH_UNLOCK, cancellable.get(), &raw);
    // Takes ownership of whatever the search put into raw. Past this block raw is still null,
    // which GLib requires of an error location before it is handed to the next call.
    if (const Error searchError(raw); searchError) {
        g_list_free_full(found, g_object_unref);
        setGError(error, searchError);
        return false;
    }
    if (found) {
        SecretValue* value = secret_value_new(secret.toUtf8().constData(), -1, "text/plain");
        // The search runs without SECRET_SEARCH_ALL, so the list holds one item at most and its
        // head is the one to update. SECRET_SEARCH_UNLOCK had the service unlock it, as a locked
        // item can't be written.
        secret_item_set_secret_sync(SECRET_ITEM(found->data), value, cancellable.get(), &raw);
        secret_value_unref(value);
        g_list_free_full(found, g_object_unref);
        // The value and the list are released before this check, so both outcomes below can return
        // without cleaning up.
        const Error setFailure(raw);
        if (setFailure) {
            setGError(error, setFailure);
            return false;
        }
        clearError(error);
        return true;
    }
    // Replaces the item with the same attributes in one step: no window without a password.
    const gboolean stored =
        secret_password_storev_sync(&kSchema, table.get(), SECRET_COLLECTION_DEFAULT, labelFor(attributes).toUtf8().constData(),
                                    secret.toUtf8().constData(), cancellable.get(), &raw);
    const Error gerror(raw);
    if (gerror) {
        setGError(error, gerror);
        return false;
    }
    // A false result without a GError must still count as a failure, or the caller would believe
    // the password was kept.
    if (!stored) {
        setError(error, SecretStoreError::Kind::Failed, QStringLiteral("The secret service did not store the item."));
        return false;
    }
    clearError(error);
    return true;
}

std::optional<QString> LibsecretStore::lookup(const SecretAttributes& attributes, SecretStoreError* error)
{
    const HashTable table = attributeTable(attributes, error);
    if (!table)
        return std::nullopt;
    const Cancellable cancellable(currentCancellable());
    GError* raw = nullptr;
    gchar* password = secret_password_lookupv_sync(&kSchema, table.get(), cancellable.get(), &raw);
    const Error gerror(raw);
    if (gerror) {
        if (password)
            secret_password_free(password);
        setGError(error, gerror);
        return std::nullopt;
    }
    // Null without an error is how libsecret says that nothing matched. It becomes NotFound, so
    // callers can tell a missing password from a service that failed.
    if (!password) {
        setError(error, SecretStoreError::Kind::NotFound, QStringLiteral("No item has these attributes."));
        return std::nullopt;
    }
    // Copied first, because the buffer is gone after the next line.
    QString result = QString::fromUtf8(password);
    secret_password_free(password); // wipes the memory before freeing it
    clearError(error);
    return result;
}

bool LibsecretStore::remove(const SecretAttributes& attributes, SecretStoreError* error)
{
    const HashTable table = attributeTable(attributes, error);
    if (!table)
        return false;
    const Cancellable cancellable(currentCancellable());
    GError* raw = nullptr;
    // The returned flag only tells whether something was removed, so it is ignored: removing what
    // isn't there succeeds, and only a GError makes the call fail.
    secret_password_clearv_sync(&kSchema, table.get(), cancellable.get(), &raw);
    const Error gerror(raw);
    if (gerror) {
        setGError(error, gerror);
        return false;
    }
    clearError(error);
    return true;
}

} // namespace velmor
