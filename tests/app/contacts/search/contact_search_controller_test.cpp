// The controller: typed input and the completion list, inbound callers and their
// notifications, and the sources it makes.

#include "contact_search_fixture.h"

#include "contacts/ContactDataSourceAB.h"
#include "contacts/ContactDataSourceLDAP.h"
#include "contacts/contact_ranking.h"
#include "contacts/SearchResultsDisplayTable.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

// Stands in for the table view, of which the controller needs the selected row when it merges
// further results. A test sets row directly; -1 means that nothing is selected, and row 0 is the
// typed text.
class FixedSelection : public SearchResultsDisplayTable {
public:
    qsizetype row = -1;
    qsizetype selectedRow() const override { return row; }
};

class ContactSearchControllerTest : public ContactSearchFixture {
protected:
    // Reduces the recorded notifications to their names, in the order of recording, so that a
    // whole sequence can be compared at once.
    QStringList names(const std::vector<SeenNotification>& seen)
    {
        QStringList all;
        for (const SeenNotification& n : seen)
            all.append(n.name);
        return all;
    }
};

TEST_F(ContactSearchControllerTest, BlankInputListsOnlyTheTypedTextAndAsksNoSource)
{
    const auto source = addSource(QStringLiteral("Table"));
    // One input is a null string and the other consists of spaces and a tab; neither contains a
    // word to search for.
    for (const QString& text : {QString(), QStringLiteral(" \t ")}) {
        controller().searchForContactsWithUserInput(text);
        EXPECT_EQ(controller().currentUserInputSearchResultsCount(), 1u);
        EXPECT_EQ(controller().currentUserInputSearchResultAtIndex(0)->sourceType(), ContactSourceUserInput);
    }
    // Searches can be held back until the clock moves on, so an empty queue proves little before
    // this step.
    m_clock.advance(1);
    EXPECT_TRUE(source->searchQueue().isEmpty());
    // Each of the two inputs announces its list, although no source was asked.
    EXPECT_EQ(m_recorder.named(kUserInputSearchResultsAvailableNotification).size(), 2u);
}

TEST_F(ContactSearchControllerTest, TypedWordsAreSearchedInEverySourceAndMergedByLikeliness)
{
    const auto first = addSource(QStringLiteral("First"));
    const auto second = addSource(QStringLiteral("Second"));
    // The fax number is there to be removed: the contact is expected to be listed with one number
    // further down.
    first->addContact(QStringLiteral("Anna Nord"), QString(), {QStringLiteral("work:111"), QStringLiteral("fax:119")});
    first->addContact(QStringLiteral("Hanna Nordin"), QString(), {QStringLiteral("work:222")});
    second->addContact(QStringLiteral("Annabel Nordqvist"), QString(), {QStringLiteral("work:333"), QStringLiteral("work:334")});
    first->addContact(QStringLiteral("Anna Sud"));
    // Annabel gets her points through her second number, so the test covers both her place at the
    // top and the choice of number 334 over 333. Anna Nord has none and comes last.
    m_callPoints->set(QStringLiteral("334"), 50);
    m_callPoints->set(QStringLiteral("222"), 10);

    controller().searchForContactsWithUserInput(QStringLiteral("ann  nord"));
    // The doubled space yields no empty word: the input splits into "ann" and "nord". The typed
    // row further down still keeps the raw text with both spaces.
    EXPECT_EQ(controller().currentUserInputSearchString(), QStringLiteral("ann; nord"));
    ASSERT_TRUE(waitUntilIdle(*first));
    ASSERT_TRUE(waitUntilIdle(*second));

    // Both words go to the source in one search and a contact has to match both, which leaves out
    // Anna Sud. "Hanna" counts as a match for "ann", so a word may also be found inside a name.
    EXPECT_EQ(first->searches(), QStringList{QStringLiteral("words:ann+nord")});
    EXPECT_EQ(*controller().currentUserInputSearchResultAtIndex(0)->userInput(), QStringLiteral("ann  nord"));
    EXPECT_EQ(listedNames(),
              (QStringList{QStringLiteral("Annabel Nordqvist"), QStringLiteral("Hanna Nordin"), QStringLiteral("Anna Nord")}));
    // Each contact shows its most dialled number; fax numbers were stripped.
    EXPECT_EQ(controller().currentUserInputSearchResultAtIndex(1)->selectedNumberString(), QStringLiteral("334"));
    EXPECT_EQ(controller().currentUserInputSearchResultAtIndex(3)->numbersCount(), 1u);
    EXPECT_EQ(controller().tableViewObjectValueForRow(2), QStringLiteral("Hanna Nordin: 222"));
    // Four rows exist, the typed text and three contacts, so row 4 is the first one past the end.
    // Reading past the end or at a negative row gives an empty result instead of failing.
    EXPECT_EQ(controller().tableViewObjectValueForRow(4), std::nullopt);
    EXPECT_EQ(controller().contactTableViewContactForRow(-1), nullptr);
}

TEST_F(ContactSearchControllerTest, NotificationsArePostedInOrderWithTheirObjects)
{
    const auto source = addSource(QStringLiteral("Table"));
    source->addContact(QStringLiteral("Anna"));
    // Holding the source at its gate ensures that the list with just the typed row is announced
    // before any answer can arrive, which makes the order of the four notifications predictable.
    source->slow = true;
    controller().searchForContactsWithUserInput(QStringLiteral("anna"));
    ASSERT_TRUE(waitUntilWaiting(*source));
    source->gate.release();
    // The last notification comes from another thread, so the test waits for the count instead of
    // reading the recorder right after the release.
    ASSERT_TRUE(waitUntil([&] { return m_recorder.all().size() == 4; }));

    const auto seen = m_recorder.all();
    EXPECT_EQ(names(seen),
              (QStringList{QString(kUserInputSearchStartedNotification), QString(kUserInputSearchResultsAvailableNotification),
                           QString(kUserInputSearchResultsAvailableNotification), QString(kUserInputSearchEndedNotification)}));
    EXPECT_EQ(seen[0].object, source.get());
    EXPECT_TRUE(seen[0].onMainThread);
    // The two list notifications carry no object, since the list belongs to no single source; the
    // start and the end of a search carry the source they concern.
    EXPECT_EQ(seen[1].object, nullptr);
    EXPECT_EQ(seen[2].object, nullptr);
    EXPECT_EQ(seen[3].object, source.get());
    // The end of a search is posted off the main thread, so an observer that touches the user
    // interface has to switch threads itself.
    EXPECT_FALSE(seen[3].onMainThread);
    EXPECT_TRUE(seen[1].userInfo.isEmpty());
}

TEST_F(ContactSearchControllerTest, MoreLettersAreFilteredFromTheCachedShorterAnswer)
{
    const auto source = addSource(QStringLiteral("Table"));
    source->addContact(QStringLiteral("Anna"));
    source->addContact(QStringLiteral("Annika"));
    source->addContact(QStringLiteral("Bob"));
    controller().searchForContactsWithUserInput(QStringLiteral("ann"));
    ASSERT_TRUE(waitUntilIdle(*source));

    controller().searchForContactsWithUserInput(QStringLiteral("anni"));
    // Checked without waiting: the cached contacts for "ann" are filtered within the call, and
    // Annika alone also matches "anni".
    EXPECT_TRUE(source->searchQueue().isEmpty());
    EXPECT_EQ(source->searches(), QStringList{QStringLiteral("words:ann")});
    EXPECT_EQ(listedNames(), QStringList{QStringLiteral("Annika")});

    // An empty cached answer is an answer: the source is not asked again while it is fresh.
    controller().searchForContactsWithUserInput(QStringLiteral("annx"));
    EXPECT_EQ(listedNames(), QStringList{});
    EXPECT_EQ(source->searches().size(), 1);
    // Moving the clock by 601 makes the cached answers too old to use, so the same input that was
    // just answered from the cache now reaches the source.
    m_clock.advance(601);
    controller().searchForContactsWithUserInput(QStringLiteral("annx"));
    ASSERT_TRUE(waitUntilIdle(*source));
    EXPECT_EQ(source->searches().size(), 2);
}

TEST_F(ContactSearchControllerTest, ALateAnswerForOlderInputIsCachedButNotShown)
{
    const auto source = addSource(QStringLiteral("Table"));
    source->addContact(QStringLiteral("Anna"));
    source->addContact(QStringLiteral("Bob"));
    source->slow = true;

    controller().searchForContactsWithUserInput(QStringLiteral("ann"));
    // The first search must have started and be held at the gate before the input changes, so that
    // its answer is certain to arrive late.
    ASSERT_TRUE(waitUntilWaiting(*source));
    controller().searchForContactsWithUserInput(QStringLiteral("bob"));
    source->gate.release();
    // Seeing the source wait again shows that the search for "ann" has run through and the one for
    // "bob" has begun. This is the moment at which a late answer could have wrongly reached the
    // list.
    ASSERT_TRUE(waitUntilWaiting(*source));
    EXPECT_EQ(listedNames(), QStringList{}) << "Anna answers \"ann\", no longer the input";
    source->gate.release();
    ASSERT_TRUE(waitUntilIdle(*source));
    EXPECT_EQ(listedNames(), QStringList{QStringLiteral("Bob")});

    // The late answer was kept: typing it again is answered at once.
    controller().searchForContactsWithUserInput(QStringLiteral("ann"));
    EXPECT_EQ(listedNames(), QStringList{QStringLiteral("Anna")});
    // The two searches are those for "ann" and "bob"; typing "ann" the second time added none.
    EXPECT_EQ(source->searches().size(), 2);
}

TEST_F(ContactSearchControllerTest, AnAnswerForTheSameWordsInOtherLettersIsShown)
{
    const auto source = addSource(QStringLiteral("Table"));
    const auto anna = source->addContact(QStringLiteral("Anna"));
    controller().searchForContactsWithUserInput(QStringLiteral("Ann"));
    // The answer is built by hand and leaves inputNumber at its default, so it can be matched to
    // the input by its words alone. "aNN" and "Ann" have to count as the same word.
    ContactSearchResult answer;
    answer.contactDataSource = source;
    answer.searchStrings = QStringList{QStringLiteral("aNN")};
    answer.foundContacts = {anna};
    controller().addResultsFromUserInputSearch(answer, false);
    EXPECT_EQ(listedNames(), QStringList{QStringLiteral("Anna")});
    // The typed input also started a real search; waiting for it keeps that work from running on
    // after the test.
    ASSERT_TRUE(waitUntilIdle(*source));
}

TEST_F(ContactSearchControllerTest, AnAnswerIsKnownByTheInputItServesNotByItsWords)
{
    // The source searches other words than were typed: its answer serves the input all the same.
    const auto source = addSource(QStringLiteral("Table"));
    // The source strips the bracket, so its answer reports the word "ann" while the input reads
    // "(ann". Matching the two by their words would discard the answer.
    source->escape = [](const QString& word) { return QString(word).remove(u'('); };
    source->addContact(QStringLiteral("Anna"));
    source->addContact(QStringLiteral("Bob"));
    controller().searchForContactsWithUserInput(QStringLiteral("(ann"));
    ASSERT_TRUE(waitUntilIdle(*source));
    EXPECT_EQ(source->searches(), QStringList{QStringLiteral("words:ann")});
    EXPECT_EQ(listedNames(), QStringList{QStringLiteral("Anna")});

    // Held back and typed again in other letters, the words are searched once and serve the
    // newer input.
    controller().searchForContactsWithUserInput(QStringLiteral("bo"));
    // The second input arrives before the clock has moved, while the search for "bo" is still held
    // back. The answer to that search must then be shown for "BO", although it was requested under
    // the older input.
    controller().searchForContactsWithUserInput(QStringLiteral("BO"));
    m_clock.advance(0.25);
    ASSERT_TRUE(waitUntilIdle(*source));
    EXPECT_EQ(source->searches().last(), QStringLiteral("words:bo"));
    EXPECT_EQ(listedNames(), QStringList{QStringLiteral("Bob")});

    // An answer for the words of the current input, but to an older input, is not shown.
    ContactSearchResult late;
    late.contactDataSource = source;
    late.searchStrings = QStringList{QStringLiteral("BO")};
    late.foundContacts = {source->table.first()};
    // The words agree with the current input, and the number alone marks the answer as old. It
    // carries Anna, so accepting it would change the list from just Bob.
    late.inputNumber = controller().currentUserInputNumber() - 1;
    controller().addResultsFromUserInputSearch(late, false);
    EXPECT_EQ(listedNames(), QStringList{QStringLiteral("Bob")});
}

TEST_F(ContactSearchControllerTest, MergingKeepsRowsUpToTheSelectionAndListsEachContactOnce)
{
    const auto source = addSource(QStringLiteral("Table"));
    const auto other = addSource(QStringLiteral("Other"));
    FixedSelection table;
    controller().setSearchResultsDisplayTable(&table);
    ContactList first;
    for (const char* name : {"Dora", "Cleo", "Bert", "Abel"})
        first.append(source->addContact(QString::fromLatin1(name)));
    // The first entry is the typed row, which stays on top and is not sorted. The contacts are
    // handed over in falling order of name to show that the rest is.
    controller().sortAndSetCurrentUserInputSearchResults(ContactList{Contact::contactWithUserInput(QStringLiteral("x"))} + first);
    EXPECT_EQ(listedNames(), (QStringList{QStringLiteral("Abel"), QStringLiteral("Bert"), QStringLiteral("Cleo"), QStringLiteral("Dora")}));

    const auto aaron = source->addContact(QStringLiteral("Aaron"));
    const auto sameRecord = source->table.at(1)->copy(); // Cleo again, as a new search found her
    // Same name but another source, so this is a different contact and has to appear beside the
    // first Cleo.
    const auto otherCleo = other->addContact(QStringLiteral("Cleo"));
    // Rows up to and including the selected one must not move, and everything below is ranked
    // again together with the new contacts. With row 3 selected, Abel, Bert and Cleo stay, and
    // Aaron follows them although his name sorts first. A selection past the end keeps all
    // existing rows and puts the new contacts after them.
    const struct {
        const char* what;
        qsizetype selected;
        QStringList expected;
    } cases[] = {
        {"no selection", -1, {"Aaron", "Abel", "Bert", "Cleo", "Cleo", "Dora"}},
        {"the typed row", 0, {"Aaron", "Abel", "Bert", "Cleo", "Cleo", "Dora"}},
        {"row 3", 3, {"Abel", "Bert", "Cleo", "Aaron", "Cleo", "Dora"}},
        {"beyond the list", 40, {"Abel", "Bert", "Cleo", "Dora", "Aaron", "Cleo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the four original contacts, as the merge below changes the
        // list.
        controller().sortAndSetCurrentUserInputSearchResults(ContactList{Contact::contactWithUserInput(QStringLiteral("x"))} + first);
        table.row = c.selected;
        // Of the five entries two are new. The copy of Cleo and Dora herself are already listed,
        // and Aaron is given twice, so the list grows from four contacts to six.
        controller().sortAndAddToCurrentUserInputSearchResults({aaron, sameRecord, otherCleo, aaron, first.at(0)});
        EXPECT_EQ(listedNames(), c.expected);
    }
    // The table is local to this test while the controller belongs to the fixture, so the pointer
    // has to be withdrawn before the table is destroyed.
    controller().setSearchResultsDisplayTable(nullptr);
}

// A contact without a uid is known by the object alone: the same one twice is listed
// once, two alike both.
TEST_F(ContactSearchControllerTest, ContactsWithoutUidAreListedOncePerObject)
{
    // Leaves out both the uid and the data source, so nothing but the object itself can tell one
    // contact from another.
    auto withoutUid = [](const char* name) {
        return Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
            QString::fromLatin1(name), std::nullopt, {}, std::nullopt, std::nullopt, ContactSourceLDAP, nullptr);
    };
    const auto bert = withoutUid("Bert");
    const auto otherBert = withoutUid("Bert");
    const auto abel = withoutUid("Abel");
    controller().sortAndSetCurrentUserInputSearchResults(ContactList{Contact::contactWithUserInput(QStringLiteral("x")), bert});
    // Covers both ways a contact can repeat: bert is already in the list, and abel occurs twice in
    // the added contacts.
    controller().sortAndAddToCurrentUserInputSearchResults({abel, bert, otherBert, abel});
    EXPECT_EQ(listedNames(), (QStringList{QStringLiteral("Abel"), QStringLiteral("Bert"), QStringLiteral("Bert")}));
}

// A long list is ranked only as far as a popup shows it at first; every row read, the
// first ones and those far below them, is the row that ranking the whole list gives, with
// the number the whole ranking selects. So are the rows kept above a selection far down
// when more contacts arrive.
TEST_F(ContactSearchControllerTest, ALongListReadsAsTheWholeListRanked)
{
    const auto source = addSource(QStringLiteral("Table"));
    FixedSelection table;
    controller().setSearchResultsDisplayTable(&table);
    // Names that tie, likeliness that differs, and second numbers dialled more often.
    ContactList found;
    // Every ninth contact is called "Same Name", which gives ties that the input order must
    // settle. The others get distinct names in scattered order, as 37 and 300 share no factor:
    // contact 1 is "Name 037" and contact 10 is "Name 070".
    for (int i = 0; i < 300; ++i) {
        const QString name =
            i % 9 == 0 ? QStringLiteral("Same Name") : QStringLiteral("Name %1").arg((i * 37) % 300, 3, 10, QLatin1Char('0'));
        const QString work = QString::number(100000 + i);
        const QString mobile = QString::number(200000 + i);
        found.append(source->addContact(name, QString(), {QStringLiteral("work:") + work, QStringLiteral("work:") + mobile}));
        // The two rules overlap. Contact 77 has 20 points on its second number and 15 on its
        // first, so it ranks with 35 and selects the second; contact 231 has 10 and 15, so it
        // ranks with 25 and selects the first.
        if (i % 7 == 0)
            m_callPoints->set(mobile, 10 * (i % 5));
        if (i % 11 == 0)
            m_callPoints->set(work, 15);
    }
    ContactList added;
    for (int i = 0; i < 40; ++i) {
        const QString number = QString::number(300000 + i);
        added.append(source->addContact(QStringLiteral("Later %1").arg(i), QString(), {QStringLiteral("work:") + number}));
        // Every third of the later contacts gets 20 points, so the added ones mix with the
        // remaining rows instead of all going to the end.
        if (i % 3 == 0)
            m_callPoints->set(number, 20);
    }
    // The order and the selected numbers of the whole list ranked at once.
    auto wholeRanking = [&](ContactList contacts) {
        sortByCallLikelinessSelectingNumbers(contacts, *m_callPoints);
        QList<std::pair<const Contact*, std::size_t>> rows;
        for (const auto& contact : contacts)
            rows.append({contact.get(), contact->indexOfSelectedNumber()});
        return rows;
    };
    // The expected ranking has already set the selected numbers on the very contacts that the
    // controller will list. They are overwritten before each check, so that the right choice
    // cannot simply be left over. No contact here has more than two numbers, so 7 is no index that
    // a ranking would pick.
    auto unselectAll = [&] {
        for (const auto& contact : found + added)
            contact->setIndexOfSelectedNumber(7);
    };
    // Reads the rows one by one through the controller, from the given row to the end, as a view
    // that scrolls down would. The selected index is taken right after the row is fetched, since
    // fetching may be what ranks it.
    auto listed = [&](qsizetype from) {
        QList<std::pair<const Contact*, std::size_t>> rows;
        for (auto i = static_cast<std::size_t>(from); i < controller().currentUserInputSearchResultsCount(); ++i) {
            const std::shared_ptr<Contact> contact = controller().currentUserInputSearchResultAtIndex(i);
            rows.append({contact.get(), contact->indexOfSelectedNumber()});
        }
        return rows;
    };
    const auto whole = wholeRanking(found);
    const std::shared_ptr<Contact> typed = Contact::contactWithUserInput(QStringLiteral("na"));

    unselectAll();
    controller().sortAndSetCurrentUserInputSearchResults(ContactList{typed} + found);
    EXPECT_EQ(controller().currentUserInputSearchResultAtIndex(0), typed);
    // The typed row and 300 contacts: the full length is reported before any row far down has been
    // read.
    EXPECT_EQ(controller().currentUserInputSearchResultsCount(), 301u);
    EXPECT_EQ(listed(1), whole);

    // A row far down read first: the rows above it read as before.
    unselectAll();
    // Setting the list again discards the ranking that reading all rows has completed, so the next
    // read really does jump into a part not yet ranked.
    controller().sortAndSetCurrentUserInputSearchResults(ContactList{typed} + found);
    // The typed row shifts everything by one, so row 250 corresponds to entry 249 of the expected
    // ranking.
    EXPECT_EQ(controller().currentUserInputSearchResultAtIndex(250)->name(), whole.at(249).first->name());
    EXPECT_EQ(listed(1), whole);

    // More contacts while row 100 is selected: rows up to it stay, the rest is ranked anew.
    QHash<const Contact*, std::shared_ptr<Contact>> byAddress;
    for (const auto& contact : found)
        byAddress.insert(contact.get(), contact);
    ContactList rest;
    // Rows 1 to 100 hold entries 0 to 99 and stay, so the part to be ranked anew starts at entry
    // 100: 200 contacts, to which the 40 later ones are added.
    for (qsizetype i = 100; i < whole.size(); ++i)
        rest.append(byAddress.value(whole.at(i).first));
    const auto expected = whole.first(100) + wholeRanking(rest + added);
    // Has to follow the computation of the expected rows, because that ranking sets selected
    // numbers as well.
    unselectAll();
    controller().sortAndSetCurrentUserInputSearchResults(ContactList{typed} + found);
    // Rows of the fresh list have not been read yet, so the merge itself must bring the first 100
    // into their final order before it fixes them.
    table.row = 100;
    controller().sortAndAddToCurrentUserInputSearchResults(added);
    EXPECT_EQ(listed(1), expected);
    controller().setSearchResultsDisplayTable(nullptr);
}

TEST_F(ContactSearchControllerTest, ACallerIsAnnouncedAtOnceAndAgainForEachSourceThatFindsThem)
{
    const auto cached = addSource(QStringLiteral("Cached"));
    const auto searched = addSource(QStringLiteral("Searched"));
    const auto empty = addSource(QStringLiteral("Empty"));
    const auto connection = std::make_shared<QKTelephonyConnection>();
    const auto anna = cached->addContact(QStringLiteral("Anna"), QString(), {QStringLiteral("work:+49 30 5551234")});
    searched->addContact(QStringLiteral("Anna B."), QString(), {QStringLiteral("work:030 5551234")});
    searched->addContact(QStringLiteral("Bob"), QString(), {QStringLiteral("work:030 5559999")});
    // Fills the cache for this number before the call, so that the first source can answer at once
    // while the other two have to search.
    controller().contactCache().addResultsFromPhoneNumberContactSearchFor({anna}, QStringLiteral("0305551234"), cached.get(), true);

    // The call ID is passed as a number but is expected as the string "42" in the notifications,
    // both in the call ID and in the user info.
    controller().searchForContactsWithPhoneNumber(QStringLiteral("0305551234"), Value(42), connection);
    // The first source is not waited for, as its answer comes from the cache; the other two search
    // in the background.
    ASSERT_TRUE(waitUntilIdle(*searched));
    ASSERT_TRUE(waitUntilIdle(*empty));

    const auto announced = m_recorder.named(kPhoneNumberSearchResultsAvailableNotification);
    ASSERT_EQ(announced.size(), 2u) << "the source that found nobody is not announced";
    // The cached answer comes first and each announcement names just the contacts of its own
    // source. Bob's number differs from the caller's, so he does not appear.
    EXPECT_EQ(announced[0].foundNames, QStringList{QStringLiteral("Anna")});
    EXPECT_EQ(announced[1].foundNames, QStringList{QStringLiteral("Anna B.")});
    for (const SeenNotification& n : announced) {
        EXPECT_EQ(n.callID, QStringLiteral("42"));
        EXPECT_EQ(n.userInfo.value(QStringLiteral("callID")), Value("42"));
        EXPECT_EQ(n.userInfo.value(QStringLiteral("phoneNumber")), Value("0305551234"));
        EXPECT_EQ(n.phoneNumber, QStringLiteral("0305551234"));
        EXPECT_EQ(n.connection, connection);
        EXPECT_EQ(n.userConnection, connection);
        EXPECT_TRUE(n.onMainThread);
    }

    // A second call from the number is answered from the cache, in one announcement.
    m_recorder.clear();
    controller().searchForContactsWithPhoneNumber(QStringLiteral("0305551234"), Value(43), connection);
    // Read without waiting, so the announcement has to be posted before the call returns.
    const auto again = m_recorder.named(kPhoneNumberSearchResultsAvailableNotification);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].foundNames, (QStringList{QStringLiteral("Anna"), QStringLiteral("Anna B.")}));
    EXPECT_EQ(again[0].callID, QStringLiteral("43"));
    EXPECT_EQ(searched->searches().size(), 1);
    // Finding nobody is remembered too, so the empty source is not searched a second time for the
    // same number.
    EXPECT_EQ(empty->searches().size(), 1);
}

TEST_F(ContactSearchControllerTest, DisabledLookUpsAndEmptyNumbersAskNoSource)
{
    // Replaces both factories with ones that make table sources, so that the settings for the
    // address book and the directory can be tested against sources whose searches are recorded.
    m_factories.addressBookSource = [this] {
        return std::static_pointer_cast<ContactDataSource>(makeSource(QStringLiteral("macOS Contacts")));
    };
    m_factories.makeLDAPSource = [this](const std::shared_ptr<ContactSearchController>&) {
        return std::static_pointer_cast<ContactDataSource>(makeSource(QStringLiteral("LDAP")));
    };
    // The directory source is made if this setting is on, so it has to be set before
    // setupDataSources.
    UserDefaults::standard().setObject(QStringLiteral("LDAPEnabled"), Value("YES"));
    controller().setupDataSources();
    ASSERT_EQ(controller().contactDataSources().size(), 2);
    const auto connection = std::make_shared<QKTelephonyConnection>();

    // Without a number there is nothing to announce, whether it is absent or empty: not even a
    // notification without names is posted.
    controller().searchForContactsWithPhoneNumber(std::nullopt, Value(1), connection);
    controller().searchForContactsWithPhoneNumber(QString(), Value(1), connection);
    EXPECT_TRUE(m_recorder.all().empty());

    UserDefaults::standard().setObject(QStringLiteral("DisableInboundCallAddressBookContactLookup"), Value("YES"));
    UserDefaults::standard().setObject(QStringLiteral("DisableInboundCallLDAPContactLookup"), Value("YES"));
    controller().searchForContactsWithPhoneNumber(QStringLiteral("555"), Value(1), connection);
    // With both look-ups disabled the call is still announced, once and with no names, so whoever
    // waits for the notification still hears about the caller.
    ASSERT_EQ(m_recorder.all().size(), 1u);
    EXPECT_TRUE(m_recorder.all()[0].foundNames.isEmpty());
    for (const auto& source : m_sources)
        EXPECT_TRUE(source->searchQueue().isEmpty() && source->searches().isEmpty());
}

TEST_F(ContactSearchControllerTest, ClosingThePreferencesKeepsDropsOrRemakesTheLDAPSource)
{
    m_factories.addressBookSource = nullptr; // the LDAP source alone
    int made = 0;
    m_factories.makeLDAPSource = [&](const std::shared_ptr<ContactSearchController>& owner) {
        // Counting the calls tells a source that was kept from one that was made again.
        ++made;
        EXPECT_EQ(owner, controllerPointer());
        return std::static_pointer_cast<ContactDataSource>(makeSource(QStringLiteral("LDAP"), true));
    };
    controller().setupDataSources();
    // LDAPEnabled is not set at this point, so setting up the sources must not call the factory.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(controller().theSingleLDAPContactDataSource(), nullptr);

    // The controller learns of changed settings through this notification. The checks follow
    // without waiting, so they also require that it has reacted by the time the post returns.
    const auto closePreferences = [] { NotificationCenter::defaultCenter().post(QStringLiteral("PreferencesWindowClosed")); };
    UserDefaults::standard().setObject(QStringLiteral("LDAPEnabled"), Value("YES"));
    closePreferences();
    ASSERT_EQ(made, 1);
    const auto ldap = controller().theSingleLDAPContactDataSource();
    ASSERT_NE(ldap, nullptr);

    closePreferences(); // settings unchanged: kept
    EXPECT_EQ(controller().theSingleLDAPContactDataSource(), ldap);

    // The most recently made source now reports that its parameters no longer hold, which is what
    // makes the controller replace it although LDAPEnabled is unchanged.
    m_sources.back()->parametersValid = false; // the server changed: made again
    closePreferences();
    EXPECT_EQ(made, 2);
    EXPECT_NE(controller().theSingleLDAPContactDataSource(), ldap);
    // The new source takes the place of the old one; comparing the whole list shows that the old
    // one did not stay beside it.
    EXPECT_EQ(controller().contactDataSources(), QList<std::shared_ptr<ContactDataSource>>{controller().theSingleLDAPContactDataSource()});

    // Switching the setting off must remove the source both from its own accessor and from the
    // general list.
    UserDefaults::standard().setObject(QStringLiteral("LDAPEnabled"), Value("NO"));
    closePreferences();
    EXPECT_EQ(controller().theSingleLDAPContactDataSource(), nullptr);
    EXPECT_TRUE(controller().contactDataSources().isEmpty());
}

TEST_F(ContactSearchControllerTest, TheBuiltInFactoriesMakeTheDesktopAndTheDirectorySources)
{
    // The factories are left as the fixture provides them, so this test covers the real sources
    // that the others replace.
    UserDefaults::standard().setObject(QStringLiteral("LDAPEnabled"), Value("YES"));
    controller().setupDataSources();
    // The desktop source is one shared object, not made for each controller, and setting up the
    // sources has to link it to the controller in use here.
    const auto desktop = ContactDataSourceAB::sharedInstance();
    ASSERT_EQ(controller().contactDataSources().size(), 2);
    EXPECT_EQ(controller().contactDataSources().first(), desktop);
    EXPECT_EQ(controller().theAddressBookContactDataSource(), desktop);
    EXPECT_EQ(desktop->controller(), controllerPointer());
    // The accessor returns the general source type, so the cast is what proves that the real
    // directory class was made.
    const auto ldap = std::dynamic_pointer_cast<ContactDataSourceLDAP>(controller().theSingleLDAPContactDataSource());
    ASSERT_TRUE(ldap);
    EXPECT_EQ(ldap->uniqueName(), QStringLiteral("LDAP"));
    EXPECT_EQ(controller().contactDataSources().last(), controller().theSingleLDAPContactDataSource());
    // No server is set: its first connect fails and leaves the source usable.
    EXPECT_TRUE(waitUntil([&] { return !ldap->dataSourceConnecting(); }));
}

} // namespace
} // namespace velmor::test
