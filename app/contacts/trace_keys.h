#pragma once

// The trace keys under which the contact record and the contact search log. A key is a
// user default; see QKLog.

#include <QLatin1StringView>

// The searches of every source: requests, results, completions.
inline constexpr QLatin1StringView TraceSearch{"TraceSearch"};
// Each step of the search queue and of the delay timer.
inline constexpr QLatin1StringView TraceSearchVerbose{"TraceSearchVerbose"};
// Results found in, added to and dropped from the result cache.
inline constexpr QLatin1StringView TraceSearchCache{"TraceSearchCache"};
// The merged result list the dial window shows.
inline constexpr QLatin1StringView TraceSearchResultsDisplay{"TraceSearchResultsDisplay"};
// The directory source: connecting, binding, searching.
inline constexpr QLatin1StringView TraceLDAP{"TraceLDAP"};
// The directory source's requests and entries one by one.
inline constexpr QLatin1StringView TraceLDAPVerbose{"TraceLDAPVerbose"};
// The desktop address book source: its folder, its persons.
inline constexpr QLatin1StringView TraceAddressBook{"TraceAddressBook"};
// Phone numbers whose type is none of the standard ones (nor has an icon of its own).
inline constexpr QLatin1StringView TraceNonStandardNumberTypes{"TraceNonStandardNumberTypes"};
// Holds a contact's name: the number types of that contact are logged as it is read.
inline constexpr QLatin1StringView TraceNumberTypesForName{"TraceNumberTypesForName"};
