// Ranking of contacts and numbers by how often they were dialled.

#include "contacts/contact_call_likeliness.h"

#include "contacts/Contact.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

std::int64_t pointsOf(const std::shared_ptr<PhoneNumber>& number, const CallPointsProvider& points)
{
    return number && number->number() ? points.pointsForNumber(*number->number()) : 0;
}

} // namespace

std::uint64_t CallPointsProvider::newPointsVersion()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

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
    // Reading the points of every number of every listed contact again at each keystroke
    // was most of the time taken to list a long cached answer.
    const std::uint64_t version = points.pointsVersion();
    if (version != 0 && version == m_rankingMemo.pointsVersion)
        return {m_rankingMemo.likeliness, m_rankingMemo.indexOfMostLikelyNumber};
    // Summed wide and clamped, so that many heavily dialled numbers cannot wrap around.
    std::int64_t sum = 0;
    std::int64_t best = 0;
    CallRanking ranking;
    const PhoneNumber* likeliest = numbersCount() > 0 ? m_remoteServices.first()->telephoneNumber().get() : nullptr;
    for (std::size_t i = 0; i < numbersCount(); ++i) {
        const std::shared_ptr<PhoneNumber>& number = m_remoteServices.at(static_cast<qsizetype>(i))->telephoneNumber();
        const std::int64_t p = pointsOf(number, points);
        sum = std::clamp<std::int64_t>(sum + std::clamp<std::int64_t>(p, INT32_MIN, INT32_MAX), INT32_MIN, INT32_MAX);
        if (p > best) {
            best = p;
            ranking.indexOfMostLikelyNumber = static_cast<std::int32_t>(std::min<std::size_t>(i, INT32_MAX));
            likeliest = number.get();
        }
    }
    ranking.likeliness = static_cast<std::int32_t>(sum);
    // A place in a ranked list may rest on other points: it goes.
    m_rankingMemo = ContactRankingMemo();
    m_rankingMemo.pointsVersion = version;
    m_rankingMemo.likeliness = ranking.likeliness;
    m_rankingMemo.indexOfMostLikelyNumber = ranking.indexOfMostLikelyNumber;
    m_rankingMemo.likeliestNumber = likeliest;
    return ranking;
}

int Contact::compareByCallLikeliness(const Contact& other, const CallPointsProvider& points) const
{
    const std::int32_t mine = callLikeliness(points);
    const std::int32_t theirs = other.callLikeliness(points);
    if (mine != theirs)
        return mine > theirs ? -1 : 1;
    return compareByName(other);
}

Contact::CallRanking Contact::selectMostLikelyNumber(const CallPointsProvider& points)
{
    const CallRanking ranking = callRanking(points);
    const auto index = static_cast<std::size_t>(ranking.indexOfMostLikelyNumber);
    // Long lists select again at every keystroke; the number is read from the line only
    // when the selection changes. The lines are as they were ranked, so the number ranked
    // is the one at the index.
    if (index != m_indexOfSelectedNumber || m_selectedNumberCached.get() != m_rankingMemo.likeliestNumber)
        setIndexOfSelectedNumber(index);
    return ranking;
}
