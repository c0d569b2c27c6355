/*
 * Declares each shell setting in two steps: a constant holding the name under which it is stored,
 * and a row in shellSettingsKeys giving its type, built-in value and meaning. The constants give
 * code one spelling of each name, while the table goes to the settings store as a whole, so the
 * two must be kept in step.
 */
#pragma once

// The user defaults that the application shell reads, beside those of the modules it
// drives.

#include "core/key_declaration.h"

#include <QLatin1StringView>

namespace velmor::settings {

// The text in quotes is the stored name: changing it would leave values already saved under the
// old one unread.
inline constexpr QLatin1StringView BroadcastEnabled{"BroadcastEnabled"};
// Built in as NO while BroadcastEnabled is YES, so by default colleagues get call states without
// the caller; the outgoing key does the same for the called party.
inline constexpr QLatin1StringView kBroadcastIncomingCallerID{"kBroadcastIncomingCallerID"};
inline constexpr QLatin1StringView kBroadcastOutgoingCallerID{"kBroadcastOutgoingCallerID"};
inline constexpr QLatin1StringView DebugMode{"DebugMode"};
// An empty text is a value of its own, meaning no key; it differs from an unset one, for which the
// built-in Alt+Esc stands.
inline constexpr QLatin1StringView HangUpKey{"HangUpKey"};
inline constexpr QLatin1StringView InstallContactsPlugin{"InstallContactsPlugin"};
inline constexpr QLatin1StringView LogFilesMaxDaysToKeep{"LogFilesMaxDaysToKeep"};
inline constexpr QLatin1StringView DisableInboundCallBonjourContactLookup{"DisableInboundCallBonjourContactLookup"};
inline constexpr QLatin1StringView DisableScreenPopupForTransferredCalls{"DisableScreenPopupForTransferredCalls"};
inline constexpr QLatin1StringView SuppressedErrorMessages{"SuppressedErrorMessages"};
inline constexpr QLatin1StringView StatusWindowState{"StatusWindowState"};
inline constexpr QLatin1StringView ShowAssertionDialog{"ShowAssertionDialog"};
// Declared as a plain Integer, so unlike LogFilesMaxDaysToKeep it gets no bounds from this table.
inline constexpr QLatin1StringView LogFilesMaxCountToKeep{"LogFilesMaxCountToKeep"};
// As text it can tell 10.10 from 10.1, which a number could not.
inline constexpr QLatin1StringView HighestOsVersion{"HighestOsVersion"};
inline constexpr QLatin1StringView DisplayFavoriteCategoryInDockKey{"DisplayFavoriteCategoryInDockKey"};
inline constexpr QLatin1StringView LoggingCategoryActivation{"LoggingCategoryActivation"};

// Each row reads key, type, built-in value, meaning. Built-in values are written as text whatever
// the type, such as "YES" for a truth value; kNoBuiltInValue marks a key for which a reader has to
// expect that nothing is set.
inline constexpr velmor::KeyDeclaration shellSettingsKeys[] = {
    {BroadcastEnabled, velmor::KeyType::TruthValue, "YES", "the own call states are published to colleagues"},
    {kBroadcastIncomingCallerID, velmor::KeyType::TruthValue, "NO", "published inbound call states carry the caller"},
    {kBroadcastOutgoingCallerID, velmor::KeyType::TruthValue, "NO", "published outbound call states carry the called party"},
    {DebugMode, velmor::KeyType::TruthValue, "NO", "the Debug menu stays in the menu bar"},
    {HangUpKey, velmor::KeyType::Text, "Alt+Esc", "the key that hangs up the default connection, in Qt's portable text; empty: none"},
    {InstallContactsPlugin, velmor::KeyType::TruthValue, "YES", "the Contacts dialer plug-in is installed at launch"},
    // 0 stands for seven days; below it the cut-off would lie ahead and take every log. A
    // century keeps every log there is.
    {LogFilesMaxDaysToKeep, velmor::integerWithin(0, 36500), velmor::kNoBuiltInValue, "days a log file is kept; 0: seven"},
    {DisableInboundCallBonjourContactLookup, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "inbound callers are not looked up among the colleagues"},
    {DisableScreenPopupForTransferredCalls, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "a call transferred to the user shows no caller card"},
    {SuppressedErrorMessages, velmor::KeyType::Array, velmor::kNoBuiltInValue, "telephony error texts that show no panel"},
    {StatusWindowState, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "the status panel is shown; written back by the panel"},
    {ShowAssertionDialog, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue, "a failed assertion shows a panel besides its log line"},
    {LogFilesMaxCountToKeep, velmor::KeyType::Integer, velmor::kNoBuiltInValue, "most log files kept"},
    {HighestOsVersion, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the highest system version the program has run on"},
    {DisplayFavoriteCategoryInDockKey, velmor::KeyType::TruthValue, velmor::kNoBuiltInValue,
     "older name of DisplayFavoriteCategoryInDock, moved to it at start"},
    {LoggingCategoryActivation, velmor::KeyType::Array, velmor::kNoBuiltInValue,
     "the Logging window's groups that are on, one truth value each"},
};

} // namespace velmor::settings
