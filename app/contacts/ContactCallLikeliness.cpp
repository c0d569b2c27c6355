// Ranking of contacts and numbers by how often they were dialled.

#include "contacts/Contact.h"

#include <algorithm>
#include <limits>

namespace {

// A missing number object or one without a number text counts as 0 points, so it adds nothing to
// the sum and cannot become the most likely number.
std::int64_t pointsOf(const std::shared_ptr<PhoneNumber>& number, const CallPointsProvider& points)
{
    return number && number->number() ? points.pointsForNumber(*number->number()) : 0;
}

} // namespace

std::int32_t Contact::callLikeliness(const CallPointsProvider& points) const
{
    return callRanking(points).likeliness;
}

std::int32_t Contact::indexOfMostLikelyNumber(const CallPointsProvider& points) const
{
    return callRanking(points).indexOfMostLikelyNumber;
}

Contact::CallRanking Contact::callRanking(const CallPointsProvider& points) const
{
    // Summed wide and clamped, so that many heavily dialled numbers cannot wrap around.
    std::int64_t sum = 0;
    // Starting at 0 with a strict comparison below means that a number without points is not
    // chosen, and that the earlier of two equal numbers wins. Points of 3, 7 and 7 give a
    // likeliness of 17 and index 1; if no number has points, the index keeps the default of
    // CallRanking.
    std::int64_t best = 0;
    CallRanking ranking;
    for (std::size_t i = 0; i < numbersCount(); ++i) {
        const std::int64_t p = pointsOf(_remoteServices.at(static_cast<qsizetype>(i))->telephoneNumber(), points);
        sum = std::clamp<std::int64_t>(sum + std::clamp<std::int64_t>(p, INT32_MIN, INT32_MAX), INT32_MIN, INT32_MAX);
        if (p > best) {
            best = p;
            ranking.indexOfMostLikelyNumber = static_cast<std::int32_t>(std::min<std::size_t>(i, INT32_MAX));
        }
    }
    ranking.likeliness = static_cast<std::int32_t>(sum);
    return ranking;
}

// Negative means that this contact sorts first, which is the case when it has more points; equal
// points fall back to the order by name.
int Contact::compareByCallLikeliness(const Contact& other, const CallPointsProvider& points) const
{
    const std::int32_t mine = callLikeliness(points);
    const std::int32_t theirs = other.callLikeliness(points);
    if (mine != theirs)
        return mine > theirs ? -1 : 1;
    return compareByName(other);
}

void Contact::selectMostLikelyNumber(const CallPointsProvider& points)
{
    setIndexOfSelectedNumber(static_cast<std::size_t>(indexOfMostLikelyNumber(points)));
}
