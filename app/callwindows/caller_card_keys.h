#pragma once

// The caller card dictionary: how every writer describes one card. All keys are optional.
//
//   phoneNumber            string  the caller's number, on the bottom line
//   connectionName         string  the line the call came in on; shown before the number
//                                  when two or more connections are configured
//   name                   string  the caller's display name, in bold
//   organization           string  the caller's organisation
//   image                  data    the caller's picture, encoded (PNG, JPEG, ...)
//   uid                    string  the card's identity: the line's connection number
//   searchResultsPriority  number  rank of the source that found the caller, lower is
//                                  better; absent counts as the worst rank
//   callID                 number  the call the card is for; a card of a later call
//                                  replaces the line's card whatever the ranks

#include <QLatin1StringView>

namespace CallerCardKey {
inline constexpr QLatin1StringView phoneNumber{"phoneNumber"};
inline constexpr QLatin1StringView connectionName{"connectionName"};
inline constexpr QLatin1StringView name{"name"};
inline constexpr QLatin1StringView organization{"organization"};
inline constexpr QLatin1StringView image{"image"};
inline constexpr QLatin1StringView uid{"uid"};
inline constexpr QLatin1StringView searchResultsPriority{"searchResultsPriority"};
inline constexpr QLatin1StringView callID{"callID"};
} // namespace CallerCardKey
