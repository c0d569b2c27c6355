// The source's queue, typing delay, search threads, connection and failure handling.

#include "contact_search_fixture.h"

#include "captured_stderr.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/main_thread.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <latch>

namespace velmor::test {
namespace {

// Drives contact sources made by the fixture and checks which searches reach them, in what order,
// and what remains in their queue and in the controller's cache. Typed words and phone numbers
// enter through the trigger calls and are then searched on background threads. Setting slow holds
// a search at the source's gate until the test releases it, and typing delays pass when the test
// advances its clock. Because searches are recorded from those threads, a test waits for the
// source to be idle, or for a search to be held, before it reads the list.
class ContactDataSourceTest : public ContactSearchFixture {};

TEST_F(ContactDataSourceTest, ShortInputIsHeldBackAndOnlyTheLatestIsSearched)
{
    const auto source = addSource(QStringLiteral("Table"));
    source->addContact(QStringLiteral("Anna"));

    // One letter, then a second within the delay: one search, for both, 0.25 s after the second.
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("a")});
    m_clock.advance(0.2);
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("an")});
    // The clock now stands at 0.4 s, past the 0.25 s counted from "a" but short of the 0.45 s
    // counted from "an". An empty list here proves that the second letter restarted the wait.
    m_clock.advance(0.2);
    EXPECT_TRUE(source->searches().isEmpty());
    m_clock.advance(0.05);
    ASSERT_TRUE(waitUntilIdle(*source));
    EXPECT_EQ(source->searches(), QStringList{QStringLiteral("words:an")});

    // The same letters in upper case do not restart the wait, and the first ones are searched.
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("bo")});
    m_clock.advance(0.2);
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("BO")});
    // This reaches 0.25 s after "bo". Had "BO" restarted the wait, nothing would be due before
    // 0.45 s and the last search would still be "words:an".
    m_clock.advance(0.05);
    ASSERT_TRUE(waitUntilIdle(*source));
    EXPECT_EQ(source->searches().last(), QStringLiteral("words:bo"));

    // A third letter searches at once and cancels what is held back.
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("ca")});
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("cat")});
    ASSERT_TRUE(waitUntilIdle(*source));
    // One second is well past the typing delay, so a "ca" that was still held back would show up
    // as a fourth search.
    m_clock.advance(1.0);
    ASSERT_TRUE(waitUntilIdle(*source));
    EXPECT_EQ(source->searches(), (QStringList{QStringLiteral("words:an"), QStringLiteral("words:bo"), QStringLiteral("words:cat")}));
    EXPECT_EQ(m_clock.pendingCount(), 0u);
}

TEST_F(ContactDataSourceTest, InputTooShortForTheSourceIsNotSearchedNorHeldBack)
{
    const auto source = addSource(QStringLiteral("Table"));
    source->setMinimumSearchLength(2);
    // The three inputs are no strings at all, two null strings, and one letter where the source
    // asks for at least two. None of them may leave a value waiting for the delay.
    for (const QStringList& strings : {QStringList{}, QStringList{QString(), QString()}, QStringList{QStringLiteral("a")}}) {
        source->triggerSearchForContactsMatchingStrings(strings);
        EXPECT_FALSE(source->delayedSearchStringArray().has_value()) << strings.join(u',').toStdString();
    }
    // Had an input started a delay without showing it above, it would run out here and reach the
    // queue or the source.
    m_clock.advance(1.0);
    EXPECT_TRUE(source->searchQueue().isEmpty());
    EXPECT_TRUE(source->searches().isEmpty());
}

TEST_F(ContactDataSourceTest, OneSearchPerSourceAtATimeWhileAnotherSourceSearchesInParallel)
{
    const auto first = addSource(QStringLiteral("First"));
    const auto second = addSource(QStringLiteral("Second"));
    // Both sources must be slow before the first trigger, otherwise a search could finish before
    // the test looks at it.
    first->slow = true;
    second->slow = true;
    const auto connection = std::make_shared<QKTelephonyConnection>();

    first->triggerSearchForContactsMatchingStrings({QStringLiteral("ann")});
    first->triggerSearchForContactsWithPhoneNumber(QStringLiteral("5551234"), Value(7), connection);
    first->triggerSearchForContactsMatchingStrings({QStringLiteral("bob")});
    second->triggerSearchForContactsMatchingStrings({QStringLiteral("cid")});

    // Both sources search at the same time; the first one's later requests wait their turn.
    ASSERT_TRUE(waitUntilWaiting(*first));
    ASSERT_TRUE(waitUntilWaiting(*second));
    EXPECT_TRUE(first->activeSearchInProgress());
    // A request stays in the queue while its search runs, so the count is 3: the running "ann",
    // the number and "bob".
    EXPECT_EQ(first->searchQueue().size(), 3);
    EXPECT_EQ(first->searches(), QStringList{QStringLiteral("words:ann")});

    // First in, first out, one after the other.
    for (int i = 0; i < 3; ++i) {
        // Each release lets one held search go on. After the first two the next request comes to
        // the gate, and after the third the queue is empty, so the wait accepts either state.
        first->gate.release();
        ASSERT_TRUE(waitUntil([&] { return first->gate.waiting() == 1 || first->searchQueue().isEmpty(); }));
    }
    ASSERT_TRUE(waitUntilIdle(*first));
    EXPECT_EQ(first->searches(), (QStringList{QStringLiteral("words:ann"), QStringLiteral("number:5551234"), QStringLiteral("words:bob")}));
    // The second source was held during all three searches of the first, so emptying one queue
    // neither waits for the other source nor ends its search.
    EXPECT_TRUE(second->activeSearchInProgress());
    second->gate.release();
    ASSERT_TRUE(waitUntilIdle(*second));
}

TEST_F(ContactDataSourceTest, AnswerFromTheCacheRunsTheNextRequestWithoutAThread)
{
    const auto source = addSource(QStringLiteral("Table"));
    source->addContact(QStringLiteral("Anna"));
    // Puts an answer for "ann" into the cache by hand, under this source, as if an earlier search
    // had found it.
    controller().contactCache().addResultsFromUserInputContactSearchFor({source->table.first()}, {QStringLiteral("ann")}, source.get(),
                                                                        true);
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("ann")});
    // There is no wait before these checks: a cached answer is dealt with inside the trigger call,
    // so the request has already left the queue when it returns.
    EXPECT_FALSE(source->activeSearchInProgress());
    EXPECT_TRUE(source->searchQueue().isEmpty());
    EXPECT_TRUE(source->searches().isEmpty());
}

TEST_F(ContactDataSourceTest, MalformedRequestsAreDroppedAndTheNextOneRuns)
{
    const auto source = addSource(QStringLiteral("Table"));
    source->addContact(QStringLiteral("Anna"), QString(), {QStringLiteral("work:555 1234")});
    const auto connection = std::make_shared<QKTelephonyConnection>();
    source->slow = true; // keeps the queue from running while it is filled

    source->triggerSearchForContactsMatchingStrings({QStringLiteral("zzz")});
    ASSERT_TRUE(waitUntilWaiting(*source));
    // Two of these three requests are incomplete: the first has no search strings and the second
    // no connection. Only the one for call 2 can be searched, and it stands behind both, so it
    // runs only if they are skipped.
    source->enqueueSearchRequestForContactsMatchingStrings({});
    source->enqueueSearchRequestForContactsWithPhoneNumber(QStringLiteral("5551234"), Value(1), nullptr);
    source->enqueueSearchRequestForContactsWithPhoneNumber(QStringLiteral("5551234"), Value(2), connection);
    // Turned off before the release because only one release follows. With slow still set, the
    // search for the number would stop at the gate and the source would never become idle.
    source->slow = false;
    source->gate.release();
    ASSERT_TRUE(waitUntilIdle(*source));

    EXPECT_EQ(source->searches(), (QStringList{QStringLiteral("words:zzz"), QStringLiteral("number:5551234")}));
    const auto announced = m_recorder.named(kPhoneNumberSearchResultsAvailableNotification);
    ASSERT_EQ(announced.size(), 1u);
    // Both number requests carry the same number, so the call ID is what tells them apart. "2"
    // shows that the one without a connection was not announced.
    EXPECT_EQ(announced[0].callID, QStringLiteral("2"));
}

TEST_F(ContactDataSourceTest, ASourceThatThrowsIsLeftIdleAndItsQueueGoesOn)
{
    const auto source = addSource(QStringLiteral("Table"));
    source->addContact(QStringLiteral("Bob"));
    source->slow = true;
    source->outcome = TableContactSource::Outcome::Throw;
    CapturedStderr log;

    source->triggerSearchForContactsMatchingStrings({QStringLiteral("ann")});
    ASSERT_TRUE(waitUntilWaiting(*source));
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("bob")});
    // The search for "ann" is already at the gate and must still throw, as the checks below
    // require, so this change is meant for "bob" alone.
    source->outcome = TableContactSource::Outcome::Answer;
    // Two releases are needed since slow stays set: one for the held "ann" and one for "bob",
    // which comes to the gate after it.
    source->gate.release(2);
    ASSERT_TRUE(waitUntilIdle(*source));

    EXPECT_EQ(source->searches(), (QStringList{QStringLiteral("words:ann"), QStringLiteral("words:bob")}));
    EXPECT_EQ(log.linesContaining(QStringLiteral("Caught exception: std::runtime_error / directory went away")).size(), 1);
    // Nothing was cached for the search that threw; the other one was.
    EXPECT_FALSE(controller().contactCache().cachedContactsForUserInputSearchStrings({QStringLiteral("ann")}, source.get()));
    EXPECT_TRUE(controller().contactCache().cachedContactsForUserInputSearchStrings({QStringLiteral("bob")}, source.get()));
    // Every search of typed input ends with its notification, on its own thread.
    ASSERT_TRUE(waitUntil([&] { return m_recorder.named(kUserInputSearchEndedNotification).size() == 2; }));
    EXPECT_FALSE(m_recorder.named(kUserInputSearchEndedNotification)[0].onMainThread);
}

TEST_F(ContactDataSourceTest, ASearchWhoseThreadCannotStartEndsAsItBegan)
{
    const auto source = addSource(QStringLiteral("Table"));
    source->addContact(QStringLiteral("Anna"));
    source->threadsFail = true;
    CapturedStderr log;
    // Both inputs have three letters or more, so neither is held back. Each tries to start its
    // thread and fails inside the trigger call, which is why the counts can be read without
    // waiting.
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("ann")});
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("anna")});

    // Each announced start has its end, so the search spinner stops.
    EXPECT_EQ(m_recorder.named(kUserInputSearchStartedNotification).size(), 2u);
    EXPECT_EQ(m_recorder.named(kUserInputSearchEndedNotification).size(), 2u);
    EXPECT_EQ(log.linesContaining(QStringLiteral("could not start a search thread")).size(), 2);
    EXPECT_FALSE(source->activeSearchInProgress());
    EXPECT_TRUE(source->searchQueue().isEmpty());

    source->threadsFail = false;
    // Repeats a text whose thread failed before. It must reach the source now, so the failure may
    // leave neither a cached answer nor a busy state behind, and the single entry shows that the
    // failed attempts never got as far as the source.
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("anna")});
    ASSERT_TRUE(waitUntilIdle(*source));
    EXPECT_EQ(source->searches(), QStringList{QStringLiteral("words:anna")});
}

TEST_F(ContactDataSourceTest, ASearchWithoutAnswerDropsItsRequest)
{
    const auto source = addSource(QStringLiteral("Table"));
    source->outcome = TableContactSource::Outcome::NoAnswer;
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("ann")});
    // The source becomes idle although it gave no answer, so the request was removed and does not
    // block later ones. Compare the aborted search below, whose request stays queued.
    ASSERT_TRUE(waitUntilIdle(*source));
    EXPECT_FALSE(controller().contactCache().cachedContactsForUserInputSearchStrings({QStringLiteral("ann")}, source.get()));
}

TEST_F(ContactDataSourceTest, AnAbortedSearchIsNotCachedAndRunsAgainWithTheQueue)
{
    const auto source = addSource(QStringLiteral("Table"));
    source->addContact(QStringLiteral("Anna"));
    source->outcome = TableContactSource::Outcome::Abort;
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("ann")});
    // Waits for the background searches to end and not for an idle source, because the aborted
    // request is expected to stay in the queue.
    ASSERT_TRUE(waitUntil([] { return ContactDataSource::waitForBackgroundSearches(0); }));

    // The request stays at the head; nothing was cached for it.
    EXPECT_EQ(source->searchQueue().size(), 1);
    EXPECT_FALSE(controller().contactCache().cachedContactsForUserInputSearchStrings({QStringLiteral("ann")}, source.get()));

    // The next run searches it again, and then it is answered.
    source->outcome = TableContactSource::Outcome::Answer;
    // The request is run again by this explicit call. "ann" therefore appears twice in the list of
    // searches, once for the aborted run and once for the answered one.
    source->runNextRequestFromSearchQueue();
    ASSERT_TRUE(waitUntilIdle(*source));
    EXPECT_EQ(source->searches(), (QStringList{QStringLiteral("words:ann"), QStringLiteral("words:ann")}));
    EXPECT_TRUE(controller().contactCache().cachedContactsForUserInputSearchStrings({QStringLiteral("ann")}, source.get()));
}

TEST_F(ContactDataSourceTest, ASourceThatNeedsAConnectionConnectsOncePerBurst)
{
    // The second argument makes this a source that must connect before it can search. The sources
    // added without it search straight away.
    const auto source = addSource(QStringLiteral("Directory"), true);
    source->addContact(QStringLiteral("Anna"));
    const auto connection = std::make_shared<QKTelephonyConnection>();

    source->triggerSearchForContactsMatchingStrings({QStringLiteral("ann")});
    source->triggerSearchForContactsWithPhoneNumber(QStringLiteral("5551234"), Value(3), connection);
    // The second request arrives while the connection is still being made, so it joins the queue
    // and does not connect again.
    EXPECT_EQ(source->connectCalls, 1);
    EXPECT_TRUE(source->dataSourceConnecting());
    EXPECT_EQ(source->searchQueue().size(), 2);
    EXPECT_TRUE(source->searches().isEmpty());

    // The test reports the connection itself, and that report starts the waiting requests. They
    // run in the order they came, and the source disconnects once, after the last of them.
    source->connected();
    ASSERT_TRUE(waitUntilIdle(*source));
    EXPECT_EQ(source->searches(), (QStringList{QStringLiteral("words:ann"), QStringLiteral("number:5551234")}));
    EXPECT_EQ(source->disconnectCalls, 1);
    EXPECT_FALSE(source->dataSourceConnected());

    // A failed connection drops every pending request without an answer.
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("bob")});
    // The source disconnected when its queue ran empty, so this new request has to connect a
    // second time.
    EXPECT_EQ(source->connectCalls, 2);
    source->notConnected();
    EXPECT_TRUE(source->searchQueue().isEmpty());
    EXPECT_TRUE(source->connectionErrorHasBeenReported());
    EXPECT_FALSE(source->dataSourceConnecting());
}

TEST_F(ContactDataSourceTest, AConnectThatThrowsCountsAsAFailedConnection)
{
    const auto source = addSource(QStringLiteral("Directory"), true);
    source->outcome = TableContactSource::Outcome::Throw;
    CapturedStderr log;
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("ann")});
    // Nothing has to be waited for: the exception is caught within the trigger call, which also
    // empties the queue and records the error.
    EXPECT_FALSE(source->dataSourceConnecting());
    EXPECT_TRUE(source->connectionErrorHasBeenReported());
    EXPECT_TRUE(source->searchQueue().isEmpty());
    EXPECT_EQ(log.linesContaining(QStringLiteral("Caught exception: std::runtime_error / no route to the directory")).size(), 1);

    // The next request tries again.
    source->outcome = TableContactSource::Outcome::Answer;
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("bob")});
    // The attempt that threw is counted as well, so 2 means one failed and one new attempt. A
    // reported error does not keep the source from trying again.
    EXPECT_EQ(source->connectCalls, 2);
    EXPECT_TRUE(source->dataSourceConnecting());
}

TEST_F(ContactDataSourceTest, WhileConnectingOnlyTheNewestTypedRequestWaitsWithEveryNumber)
{
    const auto source = addSource(QStringLiteral("Directory"), true);
    const auto connection = std::make_shared<QKTelephonyConnection>();
    CapturedStderr log;

    source->triggerSearchForContactsMatchingStrings({QStringLiteral("ann")});
    source->triggerSearchForContactsWithPhoneNumber(QStringLiteral("111"), Value(1), connection);
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("anna")});
    source->triggerSearchForContactsWithPhoneNumber(QStringLiteral("222"), Value(2), connection);
    // The queue goes from "ann", 111 to 111, "anna" when the second text replaces the first, then
    // to 111, "anna", 222, and ends as 111, 222, "annab". That makes two dropped requests, while
    // both numbers stay because each belongs to a call of its own.
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("annab")});

    QStringList waiting;
    // A number request keeps its number as its search string, so joining the strings gives one
    // readable entry for either kind of request.
    for (const ContactSearchRequest& request : source->searchQueue())
        waiting.append(request.searchStrings.join(u'+'));
    EXPECT_EQ(waiting, (QStringList{QStringLiteral("111"), QStringLiteral("222"), QStringLiteral("annab")}));
    EXPECT_EQ(log.linesContaining(QStringLiteral("dropping the older search request")).size(), 2);
}

TEST_F(ContactDataSourceTest, ChangedConnectionSettingsConnectAgainBeforeSearching)
{
    const auto source = addSource(QStringLiteral("Directory"), true);
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("ann")});
    source->connected();
    ASSERT_TRUE(waitUntilIdle(*source));
    source->parametersValid = false;
    // Still connected (its disconnect is a test's), but on old settings.
    source->connected();
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("bob")});
    // The first connection was for "ann" and the second is for "bob". No connection is reported
    // after that, so "bob" stays unsearched and "words:ann" remains the only entry.
    EXPECT_EQ(source->connectCalls, 2);
    EXPECT_EQ(source->searches(), QStringList{QStringLiteral("words:ann")});
}

TEST_F(ContactDataSourceTest, QuitWhileASearchHandsOverDropsTheAnswerSafely)
{
    // Not const, unlike in the other tests, because this pointer is reset below so that the source
    // can go before the test ends.
    auto source = addSource(QStringLiteral("Table"));
    source->addContact(QStringLiteral("Anna"));
    source->slow = true;
    source->triggerSearchForContactsMatchingStrings({QStringLiteral("ann")});
    ASSERT_TRUE(waitUntilWaiting(*source));

    // The search finishes while the loop ends: its hand-over is dropped, not run.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            // Exit comes before the release so that the search hands over to a loop already told
            // to end. It is called from a queued function because exit has no effect until exec is
            // running.
            QCoreApplication::exit(0);
            source->gate.release();
        },
        Qt::QueuedConnection);
    QCoreApplication::exec();
    // The loop has returned but the search thread may still be at work, so its end is awaited
    // before the results are read and the objects are let go.
    ASSERT_TRUE(ContactDataSource::waitForBackgroundSearches(10));

    EXPECT_EQ(controller().currentUserInputSearchResultsCount(), 0u);
    EXPECT_FALSE(controller().contactCache().cachedContactsForUserInputSearchStrings({QStringLiteral("ann")}, source.get()));
    // The source and controller go while nothing runs any more.
    controller().removeContactDataSource(source);
    source->table.clear();
    // The fixture's list and the local pointer both hold the source, so each has to let go of it,
    // after the controller has given it up.
    m_sources.clear();
    source.reset();
    m_controller.reset();
    // Delivers whatever is still posted to the main thread. With the source and the controller
    // gone, a leftover hand-over that used them would show itself here.
    QCoreApplication::sendPostedEvents(); // the main thread handles events again
}

} // namespace
} // namespace velmor::test
