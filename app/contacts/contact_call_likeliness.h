#pragma once

// What a contact keeps of its last ranking, so that the long lists of successive
// keystrokes are ranked without reading every contact's numbers and name again.

#include <QString>

#include <cstdint>
#include <optional>

class PhoneNumber;

struct ContactRankingMemo {
    // The call ranking as read from the points of this version; 0: nothing kept.
    std::uint64_t pointsVersion = 0;
    std::int32_t likeliness = 0;
    std::int32_t indexOfMostLikelyNumber = 0;
    const PhoneNumber* likeliestNumber = nullptr; // the number at that index; compared, never read

    // The contact's place in the last list ranked with it (contact_ranking.h), which
    // `listRanking` names (0: none); contacts that rank equal share a place. It holds while
    // the call ranking above is kept and the name is still `rankedName`, whose text it
    // shares, so that a name set anew never passes for it.
    std::uint64_t listRanking = 0;
    std::uint32_t place = 0;
    std::optional<QString> rankedName;
};
