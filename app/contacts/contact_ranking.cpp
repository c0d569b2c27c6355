#include "contacts/contact_ranking.h"

#include "contacts/CallPointsProvider.h"
#include "contacts/case_insensitive_text.h"
#include "contacts/Contact.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

class NoCallPoints final : public CallPointsProvider {
public:
    std::int64_t pointsForNumber(const QString&) const override { return 0; }
    std::uint64_t pointsVersion() const override { return m_version; }

private:
    const std::uint64_t m_version = newPointsVersion(); // the points never change
};

} // namespace

const CallPointsProvider& noCallPoints()
{
    static const NoCallPoints none;
    return none;
}

namespace {

// What a contact is sorted by, kept together and small so that sorting moves little.
struct SortKey {
    bool present;
    std::int32_t likeliness;
    std::uint32_t index; // in the list being sorted; also keeps equal contacts in their order
    NameSortPrefix prefix;
};

// The order of Contact::compareByCallLikeliness: the likelier first, then by name without
// regard to letter case (a missing name as the empty one); -1, 0 or +1. Null entries last.
int compareKeys(const SortKey& a, const SortKey& b, const std::vector<QStringView>& names)
{
    if (a.present != b.present)
        return a.present ? -1 : 1;
    if (a.likeliness != b.likeliness)
        return a.likeliness > b.likeliness ? -1 : 1;
    if (a.prefix.usable && b.prefix.usable && a.prefix.packed != b.prefix.packed)
        return a.prefix.packed < b.prefix.packed ? -1 : 1;
    return compareIgnoringCase(names[a.index], names[b.index]);
}

// The order of the sorts: by key, equal keys in list order.
bool ranksBefore(const SortKey& a, const SortKey& b, const std::vector<QStringView>& names)
{
    const int byKey = compareKeys(a, b, names);
    return byKey != 0 ? byKey < 0 : a.index < b.index;
}

// The sort keys of the list, in list order; `names` receives views of the contacts' own
// names, which the keys refer to by index.
std::vector<SortKey> sortKeysOf(const ContactList& contacts, const std::vector<std::int32_t>& likeliness, std::vector<QStringView>& names)
{
    const auto count = static_cast<std::size_t>(contacts.size());
    names.assign(count, QStringView());
    std::vector<SortKey> keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::shared_ptr<Contact>& contact = contacts.at(static_cast<qsizetype>(i));
        if (contact) {
            if (const std::optional<QString>& name = contact->name())
                names[i] = *name;
        }
        keys.push_back(
            {contact != nullptr, likeliness[i], static_cast<std::uint32_t>(i), contact ? contact->nameSortPrefix() : NameSortPrefix()});
    }
    return keys;
}

// The same text, not merely equal: a name kept with a place shares its characters with
// the contact's name until the name is set anew.
bool sameName(const std::optional<QString>& kept, const std::optional<QString>& name)
{
    if (kept.has_value() != name.has_value())
        return false;
    return !kept || (kept->constData() == name->constData() && kept->size() == name->size());
}

// Names the rankings of lists whose places the contacts keep.
std::uint64_t newListRanking()
{
    static std::uint64_t last = 0; // main thread
    return ++last;
}

constexpr std::size_t kContactsAhead = 8;

// Sorts the list in place. With `selectNumbers` each contact selects its most likely
// number on the way, while its numbers are at hand.
//
// Successive keystrokes list ever smaller parts of one long list. When every contact of
// the list still holds its place from one earlier ranking, the places give the order and
// the list is ordered by them, equal places in list order, without comparing anything.
// Otherwise the list is sorted, and its contacts keep their new places.
void sortInPlace(ContactList& contacts, const CallPointsProvider& points, bool selectNumbers)
{
    const auto count = static_cast<std::size_t>(contacts.size());
    std::vector<std::int32_t> likeliness(count);
    std::vector<std::uint32_t> places(count);
    std::uint64_t listRanking = 0;
    bool placed = true;
    std::uint32_t lastPlace = 0;
    std::size_t present = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The contacts lie all over the heap: what this pass reads of them is fetched a
        // few contacts ahead. (Written out here: in a helper of its own the compiler drops
        // the fetches, as they change nothing it can see.)
        if (i + kContactsAhead < count) {
            if (const Contact* ahead = contacts.at(static_cast<qsizetype>(i + kContactsAhead)).get()) {
                __builtin_prefetch(&ahead->name());
                __builtin_prefetch(&ahead->rankingMemo());
            }
        }
        const std::shared_ptr<Contact>& contact = contacts.at(static_cast<qsizetype>(i));
        if (!contact)
            continue;
        ++present;
        // Read before the memo: a ranking read afresh drops the place.
        likeliness[i] = (selectNumbers ? contact->selectMostLikelyNumber(points) : contact->callRanking(points)).likeliness;
        if (!placed)
            continue;
        const ContactRankingMemo& memo = contact->rankingMemo();
        placed =
            memo.listRanking != 0 && (listRanking == 0 || memo.listRanking == listRanking) && sameName(memo.rankedName, contact->name());
        listRanking = memo.listRanking;
        places[i] = memo.place;
        lastPlace = std::max(lastPlace, memo.place);
    }

    std::vector<std::uint32_t> order; // indexes into the list, in ranked order
    order.reserve(count);
    if (placed && present > 0) {
        // Counted by place, then laid out by place, each place in list order.
        std::vector<std::uint32_t> start(static_cast<std::size_t>(lastPlace) + 2, 0);
        for (std::size_t i = 0; i < count; ++i) {
            if (contacts.at(static_cast<qsizetype>(i)))
                ++start[places[i] + 1];
        }
        for (std::size_t p = 1; p < start.size(); ++p)
            start[p] += start[p - 1];
        order.resize(present);
        for (std::size_t i = 0; i < count; ++i) {
            if (contacts.at(static_cast<qsizetype>(i)))
                order[start[places[i]]++] = static_cast<std::uint32_t>(i);
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!contacts.at(static_cast<qsizetype>(i)))
                order.push_back(static_cast<std::uint32_t>(i));
        }
    } else {
        std::vector<QStringView> names;
        std::vector<SortKey> keys = sortKeysOf(contacts, likeliness, names);
        std::sort(keys.begin(), keys.end(), [&names](const SortKey& a, const SortKey& b) { return ranksBefore(a, b, names); });
        // The places, while the points tell when they change.
        const bool keepPlaces = points.pointsVersion() != 0;
        const std::uint64_t ranking = keepPlaces ? newListRanking() : 0;
        std::uint32_t place = 0;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            order.push_back(keys[k].index);
            const std::shared_ptr<Contact>& contact = contacts.at(static_cast<qsizetype>(keys[k].index));
            if (!keepPlaces || !contact)
                continue;
            if (k > 0 && compareKeys(keys[k - 1], keys[k], names) != 0)
                ++place;
            ContactRankingMemo& memo = contact->rankingMemo();
            memo.listRanking = ranking;
            memo.place = place;
            memo.rankedName = contact->name();
        }
    }

    ContactList sorted;
    sorted.reserve(contacts.size());
    for (const std::uint32_t index : order)
        sorted.append(std::move(contacts[index]));
    contacts = std::move(sorted);
}

} // namespace

void sortByCallLikeliness(ContactList& contacts, const CallPointsProvider& points)
{
    sortInPlace(contacts, points, false);
}

void sortByCallLikelinessSelectingNumbers(ContactList& contacts, const CallPointsProvider& points)
{
    sortInPlace(contacts, points, true);
}

void sortLeadingByCallLikelinessSelectingNumbers(ContactList& contacts, const CallPointsProvider& points, qsizetype leading)
{
    const auto count = static_cast<std::size_t>(contacts.size());
    const auto first = static_cast<std::size_t>(std::clamp<qsizetype>(leading, 0, contacts.size()));
    if (first == count) {
        sortInPlace(contacts, points, true);
        return;
    }
    std::vector<std::int32_t> likeliness(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        if (const std::shared_ptr<Contact>& contact = contacts.at(static_cast<qsizetype>(i)))
            likeliness[i] = contact->callRanking(points).likeliness;
    }
    std::vector<QStringView> names;
    std::vector<SortKey> keys = sortKeysOf(contacts, likeliness, names);
    std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(first), keys.end(),
                      [&names](const SortKey& a, const SortKey& b) { return ranksBefore(a, b, names); });

    ContactList ranked;
    ranked.reserve(contacts.size());
    std::vector<bool> taken(count, false);
    for (std::size_t k = 0; k < first; ++k) {
        const std::uint32_t index = keys[k].index;
        taken[index] = true;
        if (const std::shared_ptr<Contact>& contact = contacts[index])
            contact->selectMostLikelyNumber(points);
        ranked.append(std::move(contacts[index]));
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!taken[i])
            ranked.append(std::move(contacts[static_cast<qsizetype>(i)]));
    }
    contacts = std::move(ranked);
}
