// The result cache: fresh, derived and missing answers, per source and kind, and expiry.

#include "contact_search_fixture.h"

#include "captured_stderr.h"

#include "contacts/ContactCache2.h"

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

// Each test stores answers in a cache run by the fixture's clock, moves that clock by hand and
// looks the answers up again, so expiry is checked without waiting. The last argument of the
// adding calls says whether the answer is complete. An incomplete answer serves only the very
// query it was stored for, while a complete one may also be narrowed down for a longer query.
class ContactCacheTest : public ContactSearchFixture {
protected:
    // The contacts overlap on purpose: all three names contain "ann" in some letter case, Bob only
    // in his last name, and Anna and Bob share the organisation "Nordwerk". A query must therefore
    // combine both fields to single out Bob.
    ContactCacheTest()
    {
        m_source = makeSource(QStringLiteral("LDAP"));
        m_anna = m_source->addContact(QStringLiteral("Anna Berg"), QStringLiteral("Nordwerk"));
        m_annika = m_source->addContact(QStringLiteral("Annika Holm"), QStringLiteral("Sudhaus"));
        m_bob = m_source->addContact(QStringLiteral("Bob Anner"), QStringLiteral("Nordwerk"));
        m_cache.initWithClock(m_clock);
    }

    // Keeps a miss apart from an empty answer: nullopt means the cache has nothing to say and the
    // source must search, an empty list means it knows that nobody matches. Without a source the
    // "LDAP" one is asked. Names come in the order of the cached answer, which the comparisons
    // rely on.
    std::optional<QStringList> lookUp(const QStringList& strings, ContactDataSource* source = nullptr)
    {
        const auto found = m_cache.cachedContactsForUserInputSearchStrings(strings, source ? source : m_source.get());
        if (!found)
            return std::nullopt;
        QStringList names;
        for (const auto& contact : *found)
            names.append(*contact->name());
        return names;
    }

    ContactCache2 m_cache;
    std::shared_ptr<TableContactSource> m_source;
    std::shared_ptr<Contact> m_anna, m_annika, m_bob;
};

TEST_F(ContactCacheTest, ExactAnswersAreFreshForTheLifetimeThenGone)
{
    m_cache.addResultsFromUserInputContactSearchFor({m_anna, m_annika}, {QStringLiteral("ann")}, m_source.get(), false);
    m_cache.addResultsFromUserInputContactSearchFor({}, {QStringLiteral("zed")}, m_source.get(), true);
    // Exactly 600 seconds, the default lifetime, still counts as fresh; the further half second
    // below takes the entry past it.
    m_clock.advance(600);
    EXPECT_EQ(lookUp({QStringLiteral("ann")}), (QStringList{QStringLiteral("Anna Berg"), QStringLiteral("Annika Holm")}));
    EXPECT_EQ(lookUp({QStringLiteral("zed")}), QStringList{}) << "an empty answer is an answer";
    m_clock.advance(0.5);
    EXPECT_EQ(lookUp({QStringLiteral("ann")}), std::nullopt);
}

TEST_F(ContactCacheTest, AnAnswerReplacesTheOldOneAndRestartsItsLifetime)
{
    m_cache.addResultsFromUserInputContactSearchFor({m_anna}, {QStringLiteral("ann")}, m_source.get(), true);
    m_clock.advance(500);
    m_cache.addResultsFromUserInputContactSearchFor({m_annika}, {QStringLiteral("ann")}, m_source.get(), true);
    // 1000 seconds after the first answer but only 500 after its replacement, so a hit proves that
    // the age counts from the later addition.
    m_clock.advance(500);
    EXPECT_EQ(lookUp({QStringLiteral("ann")}), QStringList{QStringLiteral("Annika Holm")});
}

TEST_F(ContactCacheTest, LongerInputIsDerivedFromACompleteLessSpecificAnswer)
{
    // Must be stored as complete, or none of the longer queries below could be derived from it.
    m_cache.addResultsFromUserInputContactSearchFor({m_anna, m_annika, m_bob}, {QStringLiteral("ann")}, m_source.get(), true);
    const struct {
        const char* what;
        QStringList query;
        std::optional<QStringList> expected;
    } cases[] = {
        {"one longer string", {QStringLiteral("anna")}, QStringList{QStringLiteral("Anna Berg")}},
        {"another letter case", {QStringLiteral("ANNI")}, QStringList{QStringLiteral("Annika Holm")}},
        {"two strings, one containing the key", {QStringLiteral("anne"), QStringLiteral("nord")}, QStringList{QStringLiteral("Bob Anner")}},
        {"no contact left", {QStringLiteral("annx")}, QStringList{}},
        {"two strings, none containing the key", {QStringLiteral("bob"), QStringLiteral("nord")}, std::nullopt},
        {"a shorter string", {QStringLiteral("an")}, std::nullopt},
    };
    // The cases share one cache, and derived answers stay in it. A new case may be answered from
    // an earlier one's entry: "annab", for example, also contains "anna".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lookUp(c.query), c.expected);
    }
    // A derived answer is stored as its own complete entry: it outlives the one it came from.
    m_clock.advance(300);
    // Overwrites "ann" with an incomplete answer that holds only Bob. Nothing can be derived from
    // it any more, so the two hits below must come from the entries stored by the loop.
    m_cache.addResultsFromUserInputContactSearchFor({m_bob}, {QStringLiteral("ann")}, m_source.get(), false);
    EXPECT_EQ(lookUp({QStringLiteral("anna")}), QStringList{QStringLiteral("Anna Berg")});
    EXPECT_EQ(lookUp({QStringLiteral("annx")}), QStringList{});
}

TEST_F(ContactCacheTest, IncompleteOrStaleAnswersAreNeverDerivedFrom)
{
    m_cache.addResultsFromUserInputContactSearchFor({m_anna}, {QStringLiteral("an")}, m_source.get(), false);
    // Anna is in the stored answer and would match, but an incomplete answer may lack others who
    // match as well.
    EXPECT_EQ(lookUp({QStringLiteral("anna")}), std::nullopt);
    EXPECT_EQ(lookUp({QStringLiteral("an")}), QStringList{QStringLiteral("Anna Berg")}) << "exact hits still count";

    m_cache.addResultsFromUserInputContactSearchFor({m_anna, m_annika}, {QStringLiteral("a")}, m_source.get(), true);
    // One second past the lifetime, which ends both "an" and "a" before "ni" is added.
    m_clock.advance(601);
    m_cache.addResultsFromUserInputContactSearchFor({m_annika}, {QStringLiteral("ni")}, m_source.get(), true);
    // "a" is stale and skipped; "ni" is fresh and complete.
    EXPECT_EQ(lookUp({QStringLiteral("anni")}), QStringList{QStringLiteral("Annika Holm")});
}

TEST_F(ContactCacheTest, AnswersAreKeptPerSourceNameAndKind)
{
    const auto other = makeSource(QStringLiteral("Other"));
    m_cache.addResultsFromUserInputContactSearchFor({m_anna}, {QStringLiteral("ann")}, m_source.get(), true);
    EXPECT_EQ(lookUp({QStringLiteral("ann")}, other.get()), std::nullopt);
    // The same string and source under the other kind of search must miss: typed text and phone
    // numbers do not share entries.
    EXPECT_EQ(m_cache.cachedContactsForPhoneNumberSearchString(QStringLiteral("ann"), m_source.get()), std::nullopt);

    // A source made again under the same name finds its predecessor's answers.
    const auto again = makeSource(QStringLiteral("LDAP"));
    EXPECT_EQ(lookUp({QStringLiteral("ann")}, again.get()), QStringList{QStringLiteral("Anna Berg")});

    // A source whose contacts changed forgets its answers, of both kinds; the others stay.
    m_cache.addResultsFromPhoneNumberContactSearchFor({m_anna}, QStringLiteral("555"), m_source.get(), true);
    m_cache.addResultsFromUserInputContactSearchFor({m_anna}, {QStringLiteral("ann")}, other.get(), true);
    // Called with the second "LDAP" source though the entries were added through the first:
    // removal goes by name, just as the look-up above does.
    m_cache.removeEntriesOfDataSource(again.get());
    EXPECT_EQ(lookUp({QStringLiteral("ann")}), std::nullopt);
    EXPECT_EQ(m_cache.cachedContactsForPhoneNumberSearchString(QStringLiteral("555"), m_source.get()), std::nullopt);
    EXPECT_EQ(lookUp({QStringLiteral("ann")}, other.get()), QStringList{QStringLiteral("Anna Berg")});
}

TEST_F(ContactCacheTest, LookUpsAndAdditionsWithoutAQueryOrKindAreRefused)
{
    CapturedStderr log;
    m_cache.addResultsFromUserInputContactSearchFor({m_anna}, {}, m_source.get(), true);
    m_cache.addResultsFromPhoneNumberContactSearchFor({m_anna}, QString(), m_source.get(), true);
    m_cache.addResultsFromContactSearchFor({m_anna}, {QStringLiteral("ann")}, QStringLiteral("FaxSearch"), m_source.get(), true);
    EXPECT_EQ(m_cache.cachedContactsForSearchStrings({QStringLiteral("ann")}, QStringLiteral("FaxSearch"), m_source.get()), std::nullopt);
    EXPECT_EQ(m_cache.cachedContactsForSearchStrings({}, kUserInputSearch, m_source.get()), std::nullopt);
    EXPECT_EQ(m_cache.cachedContactsForSearchStrings({QStringLiteral("ann")}, kUserInputSearch, nullptr), std::nullopt);
    EXPECT_EQ(m_cache.cachedContactsForPhoneNumberSearchString(QString(), m_source.get()), std::nullopt);
    // One line from the refused addition and one from the refused look-up. The other refusals are
    // not counted here.
    EXPECT_EQ(log.linesContaining(QStringLiteral("unknown search type 'FaxSearch'")).size(), 2);
}

TEST_F(ContactCacheTest, ANumberIsAnsweredExactlyAndNeverByAnEmptyDerivedAnswer)
{
    m_cache.addResultsFromPhoneNumberContactSearchFor({m_anna}, QStringLiteral("5551234"), m_source.get(), true);
    ASSERT_TRUE(m_cache.cachedContactsForPhoneNumberSearchString(QStringLiteral("5551234"), m_source.get()));
    // A shorter number could belong to more contacts than the longer cached one, so it is not
    // answered from it.
    EXPECT_EQ(m_cache.cachedContactsForPhoneNumberSearchString(QStringLiteral("555123"), m_source.get()), std::nullopt);
    // The number of a cached one with more in front: the matcher, which reads names, keeps
    // no contact, so the source has to search, now and next time.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(m_cache.cachedContactsForPhoneNumberSearchString(QStringLiteral("+495551234"), m_source.get()), std::nullopt);
}

TEST_F(ContactCacheTest, TheLifetimeSettingHasALowerBound)
{
    // A value below 10 falls back to the default of 600 and is not raised to 10: 5 gives 600 and a
    // warning. 10 itself is accepted, an empty value gives the default silently, and the text "90"
    // is read as a number.
    const struct {
        Value configured;
        double lifetime;
        int warnings;
    } cases[] = {{Value(5), 600, 1}, {Value(10), 10, 0}, {Value(), 600, 0}, {Value("90"), 90, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured.description().toStdString());
        // Set before the cache of this round is made and initialised. The log is also new in each
        // round, so the warnings are counted per case.
        UserDefaults::standard().setObject(QStringLiteral("ContactSearchCacheEntryLifetime"), c.configured);
        CapturedStderr log;
        ContactCache2 cache;
        cache.initWithClock(m_clock);
        EXPECT_EQ(cache.cacheEntryLifetime(), c.lifetime);
        EXPECT_EQ(log.linesContaining(QStringLiteral("is too short (< 10 seconds).")).size(), c.warnings);
    }
}

} // namespace
} // namespace velmor::test
