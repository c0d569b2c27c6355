#pragma once

// User defaults that the application reads in more than one place: where they are read
// and in the built-in defaults.

#include <QLatin1StringView>

inline constexpr QLatin1StringView DisplayFavoriteCategoryInDock{"DisplayFavoriteCategoryInDock"};
inline constexpr QLatin1StringView LDAPServer{"LDAPServer"};
inline constexpr QLatin1StringView LDAPUserDN{"LDAPUserDN"};
