#pragma once

// The trace keys of the directory source.

inline constexpr char16_t kTraceLDAP[] = u"TraceLDAP";
inline constexpr char16_t kTraceLDAPVerbose[] = u"TraceLDAPVerbose";
