#include "contacts/ContactRanking.h"

#include "contacts/CallPointsProvider.h"
#include "contacts/Contact.h"

#include <algorithm>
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

void sortByCallLikeliness(ContactList& contacts, const CallPointsProvider& points)
{
    struct Ranked {
        std::int32_t likeliness;
        std::shared_ptr<Contact> contact;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(static_cast<std::size_t>(contacts.size()));
    for (auto& contact : contacts)
        ranked.push_back({contact ? contact->callLikeliness(points) : 0, std::move(contact)});
    // Null entries last; else as Contact::compareByCallLikeliness orders them.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (!a.contact || !b.contact)
            return a.contact && !b.contact;
        if (a.likeliness != b.likeliness)
            return a.likeliness > b.likeliness;
        return a.contact->compareByName(*b.contact) < 0;
    });
    for (qsizetype i = 0; i < contacts.size(); ++i)
        contacts[i] = std::move(ranked[static_cast<std::size_t>(i)].contact);
}

void sortByCallLikelinessSelectingNumbers(ContactList& contacts, const CallPointsProvider& points)
{
    sortByCallLikeliness(contacts, points);
    for (const auto& contact : contacts) {
        if (contact)
            contact->selectMostLikelyNumber(points);
    }
}
