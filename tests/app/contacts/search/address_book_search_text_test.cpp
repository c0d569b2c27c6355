// The folded text of a store's persons: it must find exactly what the field-by-field
// test finds for the persons it holds, and hold no person it could answer wrongly for.

#include "contacts/AddressBookSearchText.h"

#include "system/vcard/vcard_person.h"

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

VCardPerson person(const QString& first, const QString& last)
{
    VCardPerson p;
    p.firstName = first;
    p.lastName = last;
    return p;
}

// The indexes of the flagged persons.
std::vector<int> flagged(const std::vector<char>& flags)
{
    std::vector<int> indexes;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i])
            indexes.push_back(static_cast<int>(i));
    return indexes;
}

class AddressBookSearchTextTest : public ::testing::Test {
protected:
    AddressBookSearchTextTest()
    {
        m_persons.append(person(QStringLiteral("Jo"), QStringLiteral("Ann"))); // 0: "joann" spans two fields
        VCardPerson anna = person(QStringLiteral("  Anna "), QStringLiteral("Smith"));
        anna.title = QStringLiteral("Dr.");
        anna.nickname = QStringLiteral("Annie");
        anna.maidenName = QStringLiteral("Jones");
        anna.emails = {QStringLiteral("anna@example.com"), QStringLiteral("a.smith@home.example.org")};
        anna.organization = QStringLiteral("Smith, Wesson & Partners");
        m_persons.append(anna);                                                          // 1
        m_persons.append(person(QStringLiteral("J\u00fcrgen"), QStringLiteral("Mann"))); // 2: not plain ASCII
        VCardPerson mailed = person(QStringLiteral("Bob"), QStringLiteral("Mann"));
        mailed.emails = {QStringLiteral("bob@m\u00fcller.example")};
        m_persons.append(mailed);                                               // 3: not plain in its address
        m_persons.append(person(QString(), QString()));                         // 4: nothing to find
        m_persons.append(person(QStringLiteral("ANN"), QStringLiteral("ann"))); // 5: twice in one person
        m_persons.append(person(QStringLiteral("Ann"), QStringLiteral("Lee"))); // 6: right after another match
        VCardPerson nulled = person(QStringLiteral("Nul"), QStringLiteral("Field"));
        nulled.suffix = QString::fromUtf16(u"a\0b", 3);
        m_persons.append(nulled); // 7: a NUL inside a field
    }

    QList<VCardPerson> m_persons;
};

TEST_F(AddressBookSearchTextTest, FindsWhatTheFieldsHoldIgnoringCase)
{
    const AddressBookSearchText text(m_persons);
    struct Case {
        QString string;
        std::vector<int> persons;
    };
    const Case cases[] = {
        {QStringLiteral("ann"), {0, 1, 5, 6}},
        {QStringLiteral("ANNA"), {1}},
        {QStringLiteral("joann"), {}}, // no match runs from one field into the next
        {QStringLiteral("o"), {0, 1}},
        {QStringLiteral("annie"), {1}},
        {QStringLiteral("jones"), {1}},
        {QStringLiteral("home.example"), {1}}, // the second address
        {QStringLiteral("wesson & p"), {1}},
        {QStringLiteral("dr."), {1}},
        {QStringLiteral("  anna "), {1}}, // the fields as written, untrimmed
        {QStringLiteral("mann"), {}},     // persons 2 and 3 are not held
        {QStringLiteral("b"), {7}},       // after the NUL inside person 7's suffix
        {QStringLiteral("field"), {7}},
        {QStringLiteral("lee"), {6}},
        {QStringLiteral("zzz"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flagged(text.personsContaining(c.string)), c.persons) << c.string.toStdString();
}

TEST_F(AddressBookSearchTextTest, HoldsOnlyPersonsOfPlainAsciiAndSearchesOnlyPlainStrings)
{
    const AddressBookSearchText text(m_persons);
    const std::vector<bool> held{true, true, false, false, true, true, true, true};
    for (qsizetype i = 0; i < m_persons.size(); ++i)
        EXPECT_EQ(text.holds(i), held[static_cast<std::size_t>(i)]) << i;

    struct Case {
        QString string;
        bool searchable;
    };
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("m\u00fcller"), false},
        {QStringLiteral("\u212a"), false}, // the Kelvin sign folds to "k"
        {QString::fromUtf16(u"a\0b", 3), false},
        {QStringLiteral("a-b.c@d"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddressBookSearchText::canSearch(c.string), c.searchable) << c.string.toStdString();

    EXPECT_EQ(flagged(AddressBookSearchText(QList<VCardPerson>()).personsContaining(QStringLiteral("a"))), std::vector<int>());
}

// The text of a new reading takes the persons it took over from the earlier reading's
// text: it must answer exactly as a text made afresh, whatever moved around them.
TEST_F(AddressBookSearchTextTest, TakesThePersonsOfAnEarlierReadingFromItsText)
{
    const AddressBookSearchText earlier(m_persons);
    QList<VCardPerson> persons{m_persons[6], person(QStringLiteral("Zed"), QStringLiteral("Ann")), m_persons[2], m_persons[1], m_persons[7],
                               m_persons[0], person(QStringLiteral("Al"), QStringLiteral("Anner"))};
    // The last index lies past the earlier persons: that person is made afresh.
    const std::vector<qsizetype> earlierIndexes{6, -1, 2, 1, 7, 0, 99};
    const AddressBookSearchText text(persons, &earlier, earlierIndexes);
    const AddressBookSearchText afresh(persons);
    for (qsizetype i = 0; i < persons.size(); ++i)
        EXPECT_EQ(text.holds(i), afresh.holds(i)) << i;
    for (const QString& string : {QStringLiteral("ann"), QStringLiteral("lee"), QStringLiteral("zed"), QStringLiteral("b"),
                                  QStringLiteral("jones"), QStringLiteral("jo"), QStringLiteral("anner"), QStringLiteral("mann")})
        EXPECT_EQ(flagged(text.personsContaining(string)), flagged(afresh.personsContaining(string))) << string.toStdString();
    EXPECT_EQ(flagged(text.personsContaining(QStringLiteral("ann"))), (std::vector<int>{0, 1, 3, 5, 6}));
}

} // namespace
} // namespace velmor::test
