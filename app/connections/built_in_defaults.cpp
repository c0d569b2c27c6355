/*
 * Collects the key tables of several layers and draws the built-in settings from them. Tables
 * added at run time sit in one shared list behind a mutex, and each query copies that list after
 * the fixed tables.
 */
#include "connections/built_in_defaults.h"

#include "QKTelephony/QKTelephonySettingsKeys.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "connections/settings_keys.h"
#include "connections/trace_keys.h"
#include "contacts/contact_settings_keys.h"
#include "contacts/trace_keys.h"

#include <QMutex>
#include <QMutexLocker>

namespace velmor {

namespace {

struct AddedTables {
    QMutex mutex;
    QList<std::span<const KeyDeclaration>> tables;
};

AddedTables& addedTables()
{
    static AddedTables added;
    return added;
}

} // namespace

void addSettingsKeyTables(KeyTables tables)
{
    AddedTables& added = addedTables();
    const QMutexLocker lock(&added.mutex);
    for (const std::span<const KeyDeclaration> table : tables) {
        // Tables are told apart by address, not by content. The spans own nothing, so an added
        // table must stay in memory as long as it may be read.
        const bool known = std::any_of(added.tables.cbegin(), added.tables.cend(),
                                       [&table](std::span<const KeyDeclaration> other) { return other.data() == table.data(); });
        if (!known)
            added.tables.append(table);
    }
}

QList<std::span<const KeyDeclaration>> settingsKeyTables()
{
    QList<std::span<const KeyDeclaration>> tables{
        settings::QKTelephonySettingsKeys, trace::QKTelephonyTraceKeys,       settings::contactsSettingsKeys,
        trace::contactsTraceKeys,          settings::connectionsSettingsKeys, trace::connectionsTraceKeys,
    };
    AddedTables& added = addedTables();
    const QMutexLocker lock(&added.mutex);
    tables.append(added.tables);
    return tables;
}

Dictionary builtInDefaults()
{
    // Keys without a built-in value are left out. If two tables declare one key, the later table's
    // value wins.
    Dictionary defaults;
    for (const std::span<const KeyDeclaration> table : settingsKeyTables())
        for (const KeyDeclaration& key : table)
            if (!key.builtIn.isNone())
                defaults.insert(key.name, key.builtIn.value());
    return defaults;
}

} // namespace velmor
