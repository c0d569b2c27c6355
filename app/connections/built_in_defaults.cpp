#include "connections/built_in_defaults.h"

#include "QKTelephony/QKTelephonySettingsKeys.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "connections/settings_keys.h"
#include "connections/trace_keys.h"
#include "contacts/contact_settings_keys.h"
#include "contacts/trace_keys.h"
#include "core/key_declaration.h"

#include <QList>

#include <span>

namespace velmor {

namespace {

// The tables whose built-in values are registered, lowest layer first.
const QList<std::span<const KeyDeclaration>>& builtInDefaultsKeyTables()
{
    static const QList<std::span<const KeyDeclaration>> tables{
        QKTelephonySettingsKeys, QKTelephonyTraceKeys,    contactsSettingsKeys,
        contactsTraceKeys,       connectionsSettingsKeys, connectionsTraceKeys,
    };
    return tables;
}

} // namespace

Dictionary builtInDefaults()
{
    Dictionary defaults;
    for (const std::span<const KeyDeclaration> table : builtInDefaultsKeyTables())
        for (const KeyDeclaration& key : table)
            if (!key.builtIn.isNone())
                defaults.insert(key.name, key.builtIn.value());
    return defaults;
}

} // namespace velmor
