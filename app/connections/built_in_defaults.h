#pragma once

// The key tables that the settings store applies, and the built-in value of every setting
// they declare: registered below every other layer at start and never stored.
//
// The store knows the tables of the telephony framework, the contacts and the connections;
// the program hands over those of the layers above at start (addSettingsKeyTables), before
// the store first starts, so each layer declares its keys in its own headers. The booleans
// are the texts "YES" and "NO" (read by the system's truth value); a number may be
// declared as a text read as an integer (CompletionListDisplayMaxSize, LDAPPort, ...).

#include "connections/export.h"

#include "core/key_declaration.h"
#include "core/value.h"

#include <QList>

#include <span>

namespace velmor {

// Adds the key tables of layers above the connections; a table added twice counts once.
// Safe from any thread.
VELMOR_CONNECTIONS_EXPORT void addSettingsKeyTables(KeyTables tables);

// Every table the store applies: its own layers' first, lowest first, then those added.
VELMOR_CONNECTIONS_EXPORT QList<std::span<const KeyDeclaration>> settingsKeyTables();

// The built-in values that the tables declare.
VELMOR_CONNECTIONS_EXPORT Dictionary builtInDefaults();

} // namespace velmor
