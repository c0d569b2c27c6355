/*
 * Names the trace keys of the contact code as constants and declares them in a table of the same
 * order. Eight are switches that carry the text "Contact search" as a fifth value; the last holds
 * a person's name and leaves that value out. Code passes a constant to QKLog to log under that
 * key, as ContactCell does with TraceNonStandardNumberTypes.
 */
#pragma once

// The trace keys under which the contact record and the contact search log. A key is a
// user default; see QKLog.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::trace {

// Covers every source, whereas the LDAP and address book keys below each cover one. The Verbose
// keys are separate switches for finer steps, not levels of this one.
inline constexpr QLatin1StringView TraceSearch{"TraceSearch"};
inline constexpr QLatin1StringView TraceSearchVerbose{"TraceSearchVerbose"};
inline constexpr QLatin1StringView TraceSearchCache{"TraceSearchCache"};
inline constexpr QLatin1StringView TraceSearchResultsDisplay{"TraceSearchResultsDisplay"};
inline constexpr QLatin1StringView TraceLDAP{"TraceLDAP"};
inline constexpr QLatin1StringView TraceLDAPVerbose{"TraceLDAPVerbose"};
inline constexpr QLatin1StringView TraceAddressBook{"TraceAddressBook"};
// ContactCell logs under this key while it draws, so one number can be reported again at each
// repaint of its row.
inline constexpr QLatin1StringView TraceNonStandardNumberTypes{"TraceNonStandardNumberTypes"};
inline constexpr QLatin1StringView TraceNumberTypesForName{"TraceNumberTypesForName"};

// None of these has a built-in value. A new on/off key should be a TruthValue with the fifth
// value; a key that holds other text has to leave it out, as the last row does.
inline constexpr velmor::KeyDeclaration contactsTraceKeys[] = {
    {TraceSearch, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the searches of every source: requests, results, completions",
     "Contact search"},
    {TraceSearchVerbose, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "each step of the search queue and of the delay timer",
     "Contact search"},
    {TraceSearchCache, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "results found in, added to and dropped from the result cache",
     "Contact search"},
    {TraceSearchResultsDisplay, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the merged result list the dial window shows",
     "Contact search"},
    {TraceLDAP, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the directory source: connecting, binding, searching",
     "Contact search"},
    {TraceLDAPVerbose, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the directory source's requests and entries one by one",
     "Contact search"},
    {TraceAddressBook, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the desktop address book source: its folder, its persons",
     "Contact search"},
    {TraceNonStandardNumberTypes, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "phone numbers whose type is none of the standard ones (nor has an icon of its own)", "Contact search"},
    // Holds a name, not a switch: the Logging window's checkboxes would write YES over it.
    {TraceNumberTypesForName, velmor::KeyType::Text, velmor::kNoBuiltInValue,
     "a contact's name: the number types of that contact are logged as it is read"},
};

} // namespace velmor::trace
