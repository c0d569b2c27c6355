#pragma once

// The user defaults that the contacts read.

#include <QLatin1StringView>

// Truth value: a contact's description names its organisation too.
inline constexpr QLatin1StringView ContactDescriptionIncludesOrganisation{"ContactDescriptionIncludesOrganisation"};
