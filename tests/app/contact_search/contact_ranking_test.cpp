// The ranking of long result lists keeps the order of Contact::compareByCallLikeliness.

#include "contact_search_fixture.h"

#include "contacts/ContactRanking.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmor::test {
namespace {

// Builds a contact with two numbers, the given one for work and the same with a 9 appended for
// mobile: "20" also gets "209". The number serves as the uid too.
std::shared_ptr<Contact> person(const std::optional<QString>& name, const QString& number)
{
    auto contact = Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
        name, std::nullopt, {PhoneNumber::phoneNumberWithNumber(number, kNumberTypeWork)}, std::nullopt, number, ContactSourceLDAP,
        nullptr);
    contact->addNumber(PhoneNumber::phoneNumberWithNumber(number + u'9', kNumberTypeMobile));
    return contact;
}

// Sorts one list in two ways, by a plain stable sort over the contacts' own comparison and by the
// ranking function, and expects the same sequence.
TEST(ContactRankingTest, LongListsAreRankedAsContactsCompareThemselves)
{
    FakeCallPoints points;
    // Points go to the second number of contact 20 and the first of contact 21. Both have 30, so
    // points alone cannot order these two.
    points.points.insert(QStringLiteral("209"), 30);
    points.points.insert(QStringLiteral("21"), 30);
    points.points.insert(QStringLiteral("22"), 5);
    // Names that are easy to misplace: pairs differing only in case or accent, two long names that
    // part at the 22nd letter, a trailing blank, an empty and an absent name, and a combining
    // accent with no single-character form. In ASCII "[" and "_" lie between the capitals and the
    // small letters, so case folding affects their place.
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
    // The running index is the contact's number, so numbers are unique and match positions in the
    // list.
    int n = 0;
    for (const auto& name : names)
        contacts.append(person(name, QString::number(n++)));
    contacts.append(nullptr);

    ContactList expected = contacts;
    std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
        // Null entries go last. Two nulls give false both ways, as a strict weak ordering
        // requires.
        if (!a || !b)
            return a && !b;
        return a->compareByCallLikeliness(*b, points) < 0;
    });
    ContactList ranked = contacts;
    sortByCallLikelinessSelectingNumbers(ranked, points);
    // The entries are shared pointers, so this compares identity: contacts that rank equal must
    // also keep their original order.
    EXPECT_EQ(ranked, expected);
    // Each contact selects its most dialled number.
    EXPECT_EQ(contacts.at(20)->selectedNumberString(), QStringLiteral("209"));
    // The lists share their contacts, so selections made while ranking the copy are visible
    // through the unsorted list, where the indexes still hold.
    EXPECT_EQ(contacts.at(21)->selectedNumberString(), QStringLiteral("21"));
}

} // namespace
} // namespace velmor::test
