// Ranking of contacts and numbers by how often they were dialled.

#include "contacts/Contact.h"

#include <algorithm>
#include <limits>

namespace {

std::int64_t pointsOf(const std::shared_ptr<PhoneNumber>& number, const CallPointsProvider& points)
{
    return number && number->number() ? points.pointsForNumber(*number->number()) : 0;
}

} // namespace

std::int32_t Contact::callLikeliness(const CallPointsProvider& points) const
{
    // Summed wide and clamped, so that many heavily dialled numbers cannot wrap around.
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < numbersCount(); ++i) {
        const std::int64_t p = pointsOf(numberAtIndex(i), points);
        sum = std::clamp<std::int64_t>(sum + std::clamp<std::int64_t>(p, INT32_MIN, INT32_MAX), INT32_MIN, INT32_MAX);
    }
    return static_cast<std::int32_t>(sum);
}

std::int32_t Contact::indexOfMostLikelyNumber(const CallPointsProvider& points) const
{
    std::int64_t best = 0;
    std::int32_t bestIndex = 0;
    for (std::size_t i = 0; i < numbersCount(); ++i) {
        const std::int64_t p = pointsOf(numberAtIndex(i), points);
        if (p > best) {
            best = p;
            bestIndex = static_cast<std::int32_t>(std::min<std::size_t>(i, INT32_MAX));
        }
    }
    return bestIndex;
}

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
