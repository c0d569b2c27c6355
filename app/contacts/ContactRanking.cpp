#include "contacts/ContactRanking.h"

#include "contacts/CallPointsProvider.h"
#include "contacts/Contact.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

class NoCallPoints final : public CallPointsProvider {
public:
    std::int64_t pointsForNumber(const QString&) const override { return 0; }
};

} // namespace

const CallPointsProvider& noCallPoints()
{
    static const NoCallPoints none;
    return none;
}

namespace {

// The order of QStringView::compare(..., Qt::CaseInsensitive), with plain ASCII compared
// directly: the generic comparison folds every character through the Unicode tables, which
// made ranking long lists slow. Any other character goes to the generic comparison.
int compareIgnoringCase(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80)
            return a.compare(b, Qt::CaseInsensitive);
        if (x >= u'A' && x <= u'Z')
            x += u'a' - u'A';
        if (y >= u'A' && y <= u'Z')
            y += u'a' - u'A';
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The first twelve characters of a name, folded, packed into integers whose order is the
// names' order: most comparisons of a long list end here, without reading the names
// themselves from memory. Only for names that start with plain ASCII.
struct NamePrefix {
    std::array<std::uint64_t, 3> packed{};
    bool usable = true;

    explicit NamePrefix(QStringView name)
    {
        const qsizetype length = std::min<qsizetype>(name.size(), 12);
        for (qsizetype i = 0; i < length; ++i) {
            char16_t c = name[i].unicode();
            if (c >= 0x80 || c == 0) {
                usable = false;
                return;
            }
            if (c >= u'A' && c <= u'Z')
                c += u'a' - u'A';
            packed[static_cast<std::size_t>(i / 4)] |= std::uint64_t(c) << (48 - 16 * (i % 4));
        }
    }
};

// What a contact is sorted by, kept together and small so that sorting moves little.
struct SortKey {
    bool present;
    std::int32_t likeliness;
    std::uint32_t index; // in the list being sorted; also keeps equal contacts in their order
    NamePrefix prefix;
};

// Null entries last; else as Contact::compareByCallLikeliness orders them: the likelier
// first, then by name without regard to letter case (a missing name as the empty one).
bool ranksBefore(const SortKey& a, const SortKey& b, const std::vector<QStringView>& names)
{
    if (a.present != b.present)
        return a.present;
    if (a.likeliness != b.likeliness)
        return a.likeliness > b.likeliness;
    if (a.prefix.usable && b.prefix.usable && a.prefix.packed != b.prefix.packed)
        return a.prefix.packed < b.prefix.packed;
    const int byName = compareIgnoringCase(names[a.index], names[b.index]);
    return byName != 0 ? byName < 0 : a.index < b.index;
}

// Sorts the list in place. With `selectNumbers` each contact selects its most likely
// number on the way, while its numbers are at hand.
void sortInPlace(ContactList& contacts, const CallPointsProvider& points, bool selectNumbers)
{
    const auto count = static_cast<std::size_t>(contacts.size());
    std::vector<SortKey> keys;
    std::vector<QStringView> names(count); // views of the contacts' own names
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::shared_ptr<Contact>& contact = contacts.at(static_cast<qsizetype>(i));
        Contact::CallRanking ranking;
        if (contact) {
            ranking = contact->callRanking(points);
            // What Contact::selectMostLikelyNumber() selects, from the points just summed.
            if (selectNumbers)
                contact->setIndexOfSelectedNumber(static_cast<std::size_t>(ranking.indexOfMostLikelyNumber));
            if (const std::optional<QString>& name = contact->name())
                names[i] = *name;
        }
        keys.push_back({contact != nullptr, ranking.likeliness, static_cast<std::uint32_t>(i), NamePrefix(names[i])});
    }
    std::sort(keys.begin(), keys.end(), [&names](const SortKey& a, const SortKey& b) { return ranksBefore(a, b, names); });

    ContactList sorted;
    sorted.reserve(contacts.size());
    for (const SortKey& key : keys)
        sorted.append(std::move(contacts[key.index]));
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
    std::vector<SortKey> keys;
    std::vector<std::int32_t> likeliestNumbers(count, 0);
    std::vector<QStringView> names(count);
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::shared_ptr<Contact>& contact = contacts.at(static_cast<qsizetype>(i));
        Contact::CallRanking ranking;
        if (contact) {
            ranking = contact->callRanking(points);
            likeliestNumbers[i] = ranking.indexOfMostLikelyNumber;
            if (const std::optional<QString>& name = contact->name())
                names[i] = *name;
        }
        keys.push_back({contact != nullptr, ranking.likeliness, static_cast<std::uint32_t>(i), NamePrefix(names[i])});
    }
    std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(first), keys.end(),
                      [&names](const SortKey& a, const SortKey& b) { return ranksBefore(a, b, names); });

    ContactList ranked;
    ranked.reserve(contacts.size());
    std::vector<bool> taken(count, false);
    for (std::size_t k = 0; k < first; ++k) {
        const std::uint32_t index = keys[k].index;
        taken[index] = true;
        if (const std::shared_ptr<Contact>& contact = contacts[index])
            contact->setIndexOfSelectedNumber(static_cast<std::size_t>(likeliestNumbers[index]));
        ranked.append(std::move(contacts[index]));
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!taken[i])
            ranked.append(std::move(contacts[static_cast<qsizetype>(i)]));
    }
    contacts = std::move(ranked);
}
