// The ranking of long result lists keeps the order of Contact::compareByCallLikeliness,
// also when it is kept between keystrokes and what it rests on changes.

#include "contact_search_fixture.h"

#include "contacts/contact_ranking.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmor::test {
namespace {

// Makes a contact with two numbers, the given one and the same text with a 9 appended, and uses
// the given number as the uid too. Contact 20 thus holds "20" at index 0 and "209" at index 1. The
// tests set points on such derived numbers, so changing the suffix or the order of the numbers
// upsets their expectations.
std::shared_ptr<Contact> person(const std::optional<QString>& name, const QString& number)
{
    auto contact = Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
        name, std::nullopt, {PhoneNumber::phoneNumberWithNumber(number, kNumberTypeWork)}, std::nullopt, number, ContactSourceLDAP,
        nullptr);
    contact->addNumber(PhoneNumber::phoneNumberWithNumber(number + u'9', kNumberTypeMobile));
    return contact;
}

TEST(ContactRankingTest, LongListsAreRankedAsContactsCompareThemselves)
{
    FakeCallPoints points;
    // Contacts 20 and 21 tie at 30 points, the one through its second number and the other through
    // its first, and contact 22 follows with 5. All others have no points, so their names alone
    // decide.
    points.set(QStringLiteral("209"), 30);
    points.set(QStringLiteral("21"), 30);
    points.set(QStringLiteral("22"), 5);
    // The position in this array becomes the contact's number and uid, so inserting a name in the
    // middle shifts which contacts own 209, 21 and 22. The names differ in case, in an accent, in
    // a trailing space or in the last letter of a long word, and a null string stands beside an
    // absent name.
    const std::optional<QString> names[] = {QStringLiteral("anna berg"),
                                            QStringLiteral("Anna Berg"),
                                            QStringLiteral("ANNA BERGMANN-LANGNAME"),
                                            QStringLiteral("Anna Bergmann-Langnamf"),
                                            QStringLiteral("Äda"),
                                            QStringLiteral("Ada"),
                                            QStringLiteral("Zoë"),
                                            QStringLiteral("zoe"),
                                            QStringLiteral("Éva"),
                                            QStringLiteral("eva"),
                                            QStringLiteral("Anna"),
                                            QString(),
                                            std::nullopt,
                                            QStringLiteral("[bracket]"),
                                            QStringLiteral("_under"),
                                            QStringLiteral("Anna Berg "),
                                            QStringLiteral("Ñandú"),
                                            QStringLiteral("nandu"),
                                            QStringLiteral("Ïda"),
                                            QStringLiteral("ida"),
                                            QStringLiteral("Anna Berg Ä"),
                                            QStringLiteral("Anna Berg B"),
                                            QStringLiteral("x\u0301"),
                                            QStringLiteral("X")};
    ContactList contacts;
    int n = 0;
    for (const auto& name : names)
        contacts.append(person(name, QString::number(n++)));
    // A list may hold null entries; the ranking has to keep this one and put it last.
    contacts.append(nullptr);

    ContactList expected = contacts;
    // A null entry goes behind any contact and two nulls count as equal, which keeps this a strict
    // weak ordering as std::stable_sort requires. Being stable, the sort leaves equal contacts in
    // the order of the input, and the ranking is held to the same.
    std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
        if (!a || !b)
            return a && !b;
        return a->compareByCallLikeliness(*b, points) < 0;
    });
    ContactList ranked = contacts;
    sortByCallLikelinessSelectingNumbers(ranked, points);
    // The entries are shared pointers, so this compares objects and not names: two contacts that
    // compare as equal but change places make it fail.
    EXPECT_EQ(ranked, expected);
    // Each contact selects its most dialled number.
    EXPECT_EQ(contacts.at(20)->selectedNumberString(), QStringLiteral("209"));
    EXPECT_EQ(contacts.at(21)->selectedNumberString(), QStringLiteral("21"));
}

// The order worked out here from the points and the names as they are now, so that a
// ranking kept too long cannot hide in the expectation too.
ContactList rankedAfresh(ContactList contacts, const CallPointsProvider& points)
{
    // Likeliness is the sum over all numbers of a contact, not the best one: with 50 points on one
    // number and 70 on another it is 120. It is read from the provider on each comparison, which
    // is slow but leaves nothing that could go stale.
    const auto likeliness = [&](const Contact& contact) {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < contact.numbersCount(); ++i)
            sum += points.pointsForNumber(*contact.numberAtIndex(i)->number());
        return sum;
    };
    std::stable_sort(contacts.begin(), contacts.end(), [&](const auto& a, const auto& b) {
        if (!a || !b)
            return a && !b;
        // More points come first; names are compared between equal sums only, and full ties keep
        // the order of the incoming list.
        if (likeliness(*a) != likeliness(*b))
            return likeliness(*a) > likeliness(*b);
        return a->compareByName(*b) < 0;
    });
    return contacts;
}

QStringList namesOf(const ContactList& contacts)
{
    // Absent names and null entries get different placeholders, so a failure message shows which
    // of the two is in the wrong place.
    QStringList names;
    for (const auto& contact : contacts)
        names.append(contact ? contact->name().value_or(QStringLiteral("<no name>")) : QStringLiteral("<null>"));
    return names;
}

TEST(ContactRankingTest, RankingAgainFollowsWhatChangedSinceTheLastRanking)
{
    FakeCallPoints points;
    // No contact owns 900 yet; its points begin to count when a later case adds that number to a
    // contact. The fax points belong to Emil from the start and go when his fax number does.
    points.set(QStringLiteral("900"), 70);
    points.set(QStringLiteral("fax"), 40);
    const std::optional<QString> names[] = {QStringLiteral("anna berg"),
                                            QStringLiteral("Anna Berg"),
                                            QStringLiteral("ANNA BERG"),
                                            QStringLiteral("Zoë"),
                                            QStringLiteral("zoe"),
                                            QStringLiteral("Bert"),
                                            std::nullopt,
                                            QStringLiteral("Carla"),
                                            QStringLiteral("Dora"),
                                            QStringLiteral("Emil")};
    ContactList contacts;
    int n = 0;
    for (const auto& name : names)
        contacts.append(person(name, QString::number(n++)));
    // Emil's third number, at index 2, is the one with points and therefore the selected one. Once
    // it is removed, a selection kept from the earlier ranking would point at a number that is
    // gone.
    contacts.at(9)->addNumber(PhoneNumber::phoneNumberWithNumber(QStringLiteral("fax"), kNumberTypeWorkFax));

    // Takes contacts 0, 2, 4, 6 and 8. Reversed, "ANNA BERG" comes before "anna berg", so an order
    // of equal names remembered from the full list would put them the wrong way round.
    const auto everyOther = [&](bool reversed) {
        ContactList part;
        for (qsizetype i = 0; i < contacts.size(); i += 2)
            part.append(contacts.at(i));
        if (reversed)
            std::reverse(part.begin(), part.end());
        return part;
    };
    // The cases run in sequence on the same contacts and their changes are not undone, so each
    // builds on those before it. Dora has 50 points after "89" was dialled and 120 once she also
    // gets 900. Reordering the cases changes what they test.
    const struct {
        const char* what;
        std::function<void()> change;
        std::function<ContactList()> list;
    } cases[] = {
        {"the same list again", [] {}, [&] { return contacts; }},
        {"a part of it, in reverse: equal names in the new list's order", [] {}, [&] { return everyOther(true); }},
        {"the list in reverse", [] {},
         [&] {
             ContactList all = contacts;
             std::reverse(all.begin(), all.end());
             return all;
         }},
        {"a number was dialled", [&] { points.set(QStringLiteral("89"), 50); }, [&] { return contacts; }},
        {"a name was set anew", [&] { contacts.at(5)->setName(QStringLiteral("Aaron")); }, [&] { return contacts; }},
        {"a name was set to the same text", [&] { contacts.at(0)->setName(QStringLiteral("anna berg")); },
         [&] { return everyOther(false); }},
        {"a name went", [&] { contacts.at(7)->setName(std::nullopt); }, [&] { return contacts; }},
        {"a number was added",
         [&] { contacts.at(8)->addNumber(PhoneNumber::phoneNumberWithNumber(QStringLiteral("900"), kNumberTypeHome)); },
         [&] { return contacts; }},
        {"a fax number was removed", [&] { contacts.at(9)->removeFaxNumbers(); }, [&] { return contacts; }},
        {"the lines were set anew", [&] { contacts.at(3)->setRemoteServices(contacts.at(8)->remoteServices()); }, [&] { return contacts; }},
        {"a contact never ranked and a null entry join", [] {},
         [&] {
             return ContactList{contacts.at(2), nullptr, person(QStringLiteral("Aaron"), QStringLiteral("900")), contacts.at(1)};
         }},
    };
    // This first ranking gives later ones something to reuse; without it the first case would not
    // be ranking again. It works on a copy, so contacts keeps its original order and the indexes
    // used in the cases stay valid.
    ContactList ranked = contacts;
    sortByCallLikelinessSelectingNumbers(ranked, points);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // The list is made after the change and kept unsorted, because rankedAfresh needs the same
        // input order to place equal names alike.
        const ContactList list = c.list();
        ContactList again = list;
        sortByCallLikelinessSelectingNumbers(again, points);
        // The names are compared first for a readable message; the comparison of the objects below
        // is the stricter one, as it also tells contacts of the same name apart.
        EXPECT_EQ(namesOf(again), namesOf(rankedAfresh(list, points)));
        EXPECT_EQ(again, rankedAfresh(list, points));
        // Each selects its most dialled number as it is now.
        for (const auto& contact : again) {
            if (!contact)
                continue;
            // Starting from index 0 with a best of 0 and taking strictly larger values means that
            // a contact without points selects its first number, and that the earlier of two
            // equally dialled numbers wins. Dora, with 0, 50 and 70 points, ends at index 2.
            std::size_t likeliest = 0;
            std::int64_t best = 0;
            for (std::size_t i = 0; i < contact->numbersCount(); ++i) {
                const std::int64_t p = points.pointsForNumber(*contact->numberAtIndex(i)->number());
                if (p > best) {
                    best = p;
                    likeliest = i;
                }
            }
            EXPECT_EQ(contact->selectedNumber(), contact->numberAtIndex(likeliest)) << namesOf({contact}).first().toStdString();
        }
    }
}

class ContactRankingSearchTest : public ContactSearchFixture {};

// What the completion list shows for each keystroke answered from the cache follows the
// call points, the names and the numbers as they are at that keystroke, and a source whose
// contacts changed is searched again.
TEST_F(ContactRankingSearchTest, EachKeystrokeFromTheCacheIsRankedAsThingsAreThen)
{
    const auto source = addSource(QStringLiteral("Table"));
    source->addContact(QStringLiteral("Anna Berg"), QStringLiteral("Nordwerk"), {QStringLiteral("work:101")});
    source->addContact(QStringLiteral("Anni Holm"), QStringLiteral("Nordwerk"), {QStringLiteral("work:102")});
    source->addContact(QStringLiteral("Annabel Kurz"), QStringLiteral("Nordwerk"), {QStringLiteral("work:103")});
    source->addContact(QStringLiteral("anna berg"), QStringLiteral("Nordwerk"), {QStringLiteral("work:104")});
    source->addContact(QStringLiteral("Bob Ott"), QStringLiteral("Nordwerk"), {QStringLiteral("work:105")});
    // Nobody in the source has the number 106. Its points take effect when the last keystroke's
    // change gives it to a listed contact.
    m_callPoints->set(QStringLiteral("106"), 200);

    controller().searchForContactsWithUserInput(QStringLiteral("ann"));
    ASSERT_TRUE(waitUntilIdle(*source));
    // No listed contact has points yet, so names decide. "Anna Berg" and "anna berg" are equal in
    // that order and stay as the source holds them.
    EXPECT_EQ(listedNames(), (QStringList{QStringLiteral("Anna Berg"), QStringLiteral("anna berg"), QStringLiteral("Annabel Kurz"),
                                          QStringLiteral("Anni Holm")}));
    // Finds a listed contact by its exact name, in which "Anna Berg" and "anna berg" differ. Row 0
    // holds the typed text, so the search starts at 1. If nobody matches it returns null, which
    // the callers here dereference unchecked, so the names they pass must be listed at that
    // moment.
    const auto listed = [&](const QString& name) {
        for (std::size_t i = 1; i < controller().currentUserInputSearchResultsCount(); ++i) {
            if (controller().currentUserInputSearchResultAtIndex(i)->name() == name)
                return controller().currentUserInputSearchResultAtIndex(i);
        }
        return std::shared_ptr<Contact>();
    };

    // Each input extends the one before, and its second word matches the organisation Nordwerk, so
    // the same four contacts remain and just their order moves. The changes add up: Anni's 500
    // points still put her first in the last step, where the 200 points of 106 lift "anna berg" to
    // second place.
    const struct {
        const char* what;
        std::function<void()> change;
        QString typed;
        QStringList expected;
    } keystrokes[] = {
        {"nothing changed",
         [] {},
         QStringLiteral("ann n"),
         {QStringLiteral("Anna Berg"), QStringLiteral("anna berg"), QStringLiteral("Annabel Kurz"), QStringLiteral("Anni Holm")}},
        {"Anni's number was dialled",
         [&] { m_callPoints->set(QStringLiteral("102"), 500); },
         QStringLiteral("ann no"),
         {QStringLiteral("Anni Holm"), QStringLiteral("Anna Berg"), QStringLiteral("anna berg"), QStringLiteral("Annabel Kurz")}},
        {"Annabel was renamed",
         [&] { listed(QStringLiteral("Annabel Kurz"))->setName(QStringLiteral("Abel Annabel")); },
         QStringLiteral("ann nor"),
         {QStringLiteral("Anni Holm"), QStringLiteral("Abel Annabel"), QStringLiteral("Anna Berg"), QStringLiteral("anna berg")}},
        {"the second anna berg got a number dialled before",
         [&] {
             listed(QStringLiteral("anna berg"))->addNumber(PhoneNumber::phoneNumberWithNumber(QStringLiteral("106"), kNumberTypeHome));
         },
         QStringLiteral("ann nord"),
         {QStringLiteral("Anni Holm"), QStringLiteral("anna berg"), QStringLiteral("Abel Annabel"), QStringLiteral("Anna Berg")}},
    };
    for (const auto& k : keystrokes) {
        SCOPED_TRACE(k.what);
        k.change();
        controller().searchForContactsWithUserInput(k.typed);
        EXPECT_EQ(source->searches().size(), 1) << "answered from the cache";
        EXPECT_EQ(listedNames(), k.expected);
    }
    EXPECT_EQ(listed(QStringLiteral("Anni Holm"))->selectedNumberString(), QStringLiteral("102"));
    EXPECT_EQ(listed(QStringLiteral("anna berg"))->selectedNumberString(), QStringLiteral("106"));

    // The source's contacts changed: its answers go, and the next keystroke searches and
    // lists the contacts as they are now.
    source->addContact(QStringLiteral("Anne Adler"), QStringLiteral("Nordwerk"), {QStringLiteral("work:107")});
    // Dropping the source's entries is what forces the new search; otherwise the longer input
    // could be answered from the cache as before, without Anne.
    controller().contactCache().removeEntriesOfDataSource(source.get());
    controller().searchForContactsWithUserInput(QStringLiteral("ann nordwerk"));
    ASSERT_TRUE(waitUntilIdle(*source));
    EXPECT_EQ(source->searches().size(), 2);
    // The rename and the added number are absent here: the new search lists the source's own
    // records and not the objects changed above. Anni still leads, because her 500 points belong
    // to the number 102 and are kept by the provider.
    EXPECT_EQ(listedNames(), (QStringList{QStringLiteral("Anni Holm"), QStringLiteral("Anna Berg"), QStringLiteral("anna berg"),
                                          QStringLiteral("Annabel Kurz"), QStringLiteral("Anne Adler")}));
}

} // namespace
} // namespace velmor::test
