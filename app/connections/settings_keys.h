#pragma once

// The user defaults that the connections and the settings store read. The settings store
// registers the built-in values and checks the number settings' ranges for every reader,
// so every setting with a built-in value that the layers above read is declared here too
// (a layer reaches only the headers of the layers it links).

#include "core/key_declaration.h"

#include <QLatin1StringView>

inline constexpr QLatin1StringView ConnectionDescription{"ConnectionDescription"};
inline constexpr QLatin1StringView DefaultConnection{"DefaultConnection"};
inline constexpr QLatin1StringView CallTrackerPoints{"CallTrackerPoints"};
inline constexpr QLatin1StringView CallTrackerLastRun{"CallTrackerLastRun"};
inline constexpr QLatin1StringView CentralConfigurationPaths{"CentralConfigurationPaths"};
inline constexpr QLatin1StringView FallbackSecrets{"FallbackSecrets"};
inline constexpr QLatin1StringView LastSimulatedCallerID{"LastSimulatedCallerID"};
inline constexpr QLatin1StringView DisplayFavoriteCategoryInDock{"DisplayFavoriteCategoryInDock"};
inline constexpr QLatin1StringView FavoritesCategory{"FavoritesCategory"};
inline constexpr QLatin1StringView CompletionListDisplayMaxSize{"CompletionListDisplayMaxSize"};
inline constexpr QLatin1StringView DialWindowState{"DialWindowState"};
inline constexpr QLatin1StringView DisplayCallerID{"DisplayCallerID"};
inline constexpr QLatin1StringView CallerIDDuration{"CallerIDDuration"};
inline constexpr QLatin1StringView ProcessCalls{"ProcessCalls"};
inline constexpr QLatin1StringView PhoneNumberFormatForCallScripts{"PhoneNumberFormatForCallScripts"};
inline constexpr QLatin1StringView PutAppToFrontWithIncomingCall{"PutAppToFrontWithIncomingCall"};
inline constexpr QLatin1StringView CalledContactListLimit{"CalledContactListLimit"};
inline constexpr QLatin1StringView CalledContactListDisplayLineCount{"CalledContactListDisplayLineCount"};
inline constexpr QLatin1StringView BonjourEnabled{"BonjourEnabled"};
inline constexpr QLatin1StringView BroadcastEnabled{"BroadcastEnabled"};
inline constexpr QLatin1StringView kBroadcastIncomingCallerID{"kBroadcastIncomingCallerID"};
inline constexpr QLatin1StringView kBroadcastOutgoingCallerID{"kBroadcastOutgoingCallerID"};
inline constexpr QLatin1StringView DebugMode{"DebugMode"};
inline constexpr QLatin1StringView HangUpKey{"HangUpKey"};
inline constexpr QLatin1StringView InstallContactsPlugin{"InstallContactsPlugin"};
inline constexpr QLatin1StringView UpdateCheckInterval{"UpdateCheckInterval"};
inline constexpr QLatin1StringView UpdateSendsSystemProfile{"UpdateSendsSystemProfile"};
inline constexpr QLatin1StringView LogFilesMaxDaysToKeep{"LogFilesMaxDaysToKeep"};

inline constexpr velmor::KeyDeclaration connectionsSettingsKeys[] = {
    {ConnectionDescription, velmor::KeyType::Array, velmor::kNoBuiltInValue,
     "the stored telephone lines: one connection description (connection_description_keys.h) each"},
    {DefaultConnection, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the name of the line to use as default (a command-line argument)"},
    {CallTrackerPoints, velmor::KeyType::Dictionary, velmor::kNoBuiltInValue,
     "the call tracker's points as older versions stored them: dialled number to points"},
    {CallTrackerLastRun, velmor::KeyType::Any, velmor::kNoBuiltInValue, "when the call tracker last decayed its points"},
    {CentralConfigurationPaths, velmor::KeyType::Array, velmor::kNoBuiltInValue, "folders searched for central configuration files"},
    {FallbackSecrets, velmor::KeyType::Array, velmor::kNoBuiltInValue,
     "passwords kept in the settings file where no secret store runs: attributes and secret each"},
    {LastSimulatedCallerID, velmor::KeyType::Text, velmor::kNoBuiltInValue, "the number last given to the CTI simulation window"},
    {DisplayFavoriteCategoryInDock, velmor::KeyType::TruthValue, "NO", "the Dock menu lists the contacts of the favourites group"},
    {FavoritesCategory, velmor::KeyType::Text, "velmor", "name of the Contacts group whose members the Dock menu lists"},
    {CompletionListDisplayMaxSize, velmor::KeyType::Integer, "8", "most rows of the dial window's completion list"},
    {DialWindowState, velmor::KeyType::TruthValue, "YES", "the dial window is collapsed; written back by the dial window"},
    {DisplayCallerID, velmor::KeyType::TruthValue, "YES", "the caller card is shown for inbound calls"},
    {CallerIDDuration, velmor::KeyType::Real, 5.0, "seconds that a caller card stays visible"},
    {ProcessCalls, velmor::KeyType::TruthValue, "NO", "the handlers of the user's call script are run"},
    {PhoneNumberFormatForCallScripts, velmor::KeyType::Integer, 10,
     "the number format (QKTelephonyNumberFormat; 10 is International) of the numbers handed to call scripts"},
    {PutAppToFrontWithIncomingCall, velmor::KeyType::TruthValue, "NO", "an inbound call brings the application to the front"},
    {CalledContactListLimit, velmor::KeyType::Integer, 15, "most entries kept in the call history"},
    {CalledContactListDisplayLineCount, velmor::KeyType::Integer, 15, "history lines shown in the expanded dial window"},
    {BonjourEnabled, velmor::KeyType::TruthValue, "YES", "the Local Users service runs"},
    {BroadcastEnabled, velmor::KeyType::TruthValue, "YES", "the own call states are published to colleagues"},
    {kBroadcastIncomingCallerID, velmor::KeyType::TruthValue, "NO", "published inbound call states carry the caller"},
    {kBroadcastOutgoingCallerID, velmor::KeyType::TruthValue, "NO", "published outbound call states carry the called party"},
    {DebugMode, velmor::KeyType::TruthValue, "NO", "the Debug menu stays in the menu bar"},
    {HangUpKey, velmor::KeyType::Text, "Alt+Esc", "the key that hangs up the default connection, in Qt's portable text; empty: none"},
    {InstallContactsPlugin, velmor::KeyType::TruthValue, "YES", "the Contacts dialer plug-in is installed at launch"},
    {UpdateCheckInterval, velmor::KeyType::Integer, "604800", "seconds between automatic update checks (seven days)"},
    {UpdateSendsSystemProfile, velmor::KeyType::TruthValue, "YES", "an update check sends the system profile"},
    {LogFilesMaxDaysToKeep, velmor::KeyType::Integer, velmor::kNoBuiltInValue, "days a log file is kept; 0: seven"},
};
