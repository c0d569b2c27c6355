#pragma once

// The user defaults that the application shell reads, beside those of the modules it
// drives.

#include "core/key_declaration.h"

#include <QLatin1StringView>

inline constexpr QLatin1StringView DisableInboundCallBonjourContactLookup{"DisableInboundCallBonjourContactLookup"};
inline constexpr QLatin1StringView DisableScreenPopupForTransferredCalls{"DisableScreenPopupForTransferredCalls"};
inline constexpr QLatin1StringView SuppressedErrorMessages{"SuppressedErrorMessages"};
inline constexpr QLatin1StringView StatusWindowState{"StatusWindowState"};
inline constexpr QLatin1StringView ShowAssertionDialog{"ShowAssertionDialog"};
inline constexpr QLatin1StringView LogFilesMaxCountToKeep{"LogFilesMaxCountToKeep"};
inline constexpr QLatin1StringView HighestOsVersion{"HighestOsVersion"};
inline constexpr QLatin1StringView DisplayFavoriteCategoryInDockKey{"DisplayFavoriteCategoryInDockKey"};
inline constexpr QLatin1StringView LoggingCategoryActivation{"LoggingCategoryActivation"};

inline constexpr velmor::KeyDeclaration shellSettingsKeys[] = {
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
