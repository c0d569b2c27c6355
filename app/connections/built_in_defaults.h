#pragma once

// The built-in value of every setting the application reads: registered below every
// other layer at start and never stored. Made from the key declarations of the telephony
// framework, the contacts and the connections (their key headers' settings and trace
// tables), which declare every key that has a built-in value: a layer above declares
// none (the `keys` check sees to it). The booleans are the texts "YES" and "NO" (read by
// the system's truth value); CompletionListDisplayMaxSize, LDAPPort,
// LocalNumberLengthLimit and UpdateCheckInterval are texts read as integers.

#include "connections/export.h"

#include "core/value.h"

namespace velmor {

VELMOR_CONNECTIONS_EXPORT Dictionary builtInDefaults();

} // namespace velmor
