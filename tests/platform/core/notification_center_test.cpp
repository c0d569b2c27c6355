/*
 * Exercises posting to observers that are filtered by name and sender, and the lifetime of the
 * tokens that keep them registered. Posts run the matching callbacks before returning, in the
 * order of registration, and the callbacks may themselves post, add or remove observers. Two tests
 * bring in further threads to show how removal interacts with a delivery that is running or has
 * failed. Tokens must be kept for as long as their observer should hear anything.
 */
#include "core/notification_center.h"
#include "core/object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmor {
namespace {

// Gives the tests distinct sender addresses.
class Sender : public Object {};

TEST(NotificationCenterTest, DeliversToObserversWhoseNameAndObjectMatch)
{
    NotificationCenter center;
    Sender first;
    Sender second;

    // An empty name or a null object matches anything; when both are given, both must match.
    struct Filter {
        QString observer;
        QString name;
        const Object* object;
    };
    const Filter filters[] = {
        {QStringLiteral("every"), {}, nullptr},
        {QStringLiteral("A"), QStringLiteral("A"), nullptr},
        {QStringLiteral("first"), {}, &first},
        {QStringLiteral("A from first"), QStringLiteral("A"), &first},
        {QStringLiteral("B from second"), QStringLiteral("B"), &second},
    };
    QStringList heard;
    // Holds the tokens until the posts are done, since destroying one ends its observer.
    std::vector<ObserverToken> tokens;
    for (const Filter& filter : filters) {
        // The label is copied into the callback, while the list is shared by reference and
        // therefore outlives the tokens.
        tokens.push_back(center.addObserver(filter.name, filter.object, [&heard, observer = filter.observer](const Notification& n) {
            heard.append(observer);
            EXPECT_EQ(n.userInfo.keys(), QStringList{QStringLiteral("callID")});
        }));
    }

    struct Post {
        QString name;
        const Object* object;
        QStringList expected;
    };
    // The expected lists follow the order of the filters. A post without a sender reaches only
    // filters without an object: A from null is heard by "every" and "A", not by "first".
    const Post posts[] = {
        {QStringLiteral("A"), &first, {"every", "A", "first", "A from first"}},
        {QStringLiteral("A"), &second, {"every", "A"}},
        {QStringLiteral("A"), nullptr, {"every", "A"}},
        {QStringLiteral("B"), &second, {"every", "B from second"}},
        {QStringLiteral("B"), &first, {"every", "first"}},
        {QStringLiteral("C"), nullptr, {"every"}},
    };
    for (const Post& post : posts) {
        heard.clear();
        center.post(post.name, post.object, Dictionary{{QStringLiteral("callID"), Value(QStringLiteral("17"))}});
        EXPECT_EQ(heard, post.expected) << post.name.toStdString() << " from " << post.object;
    }
}

TEST(NotificationCenterTest, ObserversRemovedDuringDeliveryAreNotCalledAndAddedOnesHearTheNextPost)
{
    NotificationCenter center;
    QStringList calls;
    // Declared before the callbacks that capture them by reference, so a callback can end its own
    // registration or another's.
    ObserverToken self;
    ObserverToken adder;
    ObserverToken other;
    ObserverToken late;
    self = center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) {
        calls.append(QStringLiteral("self"));
        // Removing an observer from inside its own callback has to return at once; waiting for the
        // running delivery here would never end.
        self.reset();
        other.reset();
    });
    adder = center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) {
        calls.append(QStringLiteral("adder"));
        // The check keeps the second post from replacing the late observer with a new one.
        if (!late.isActive())
            late = center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) { calls.append(QStringLiteral("late")); });
    });
    other = center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) { calls.append(QStringLiteral("other")); });

    center.post(QStringLiteral("N"));
    // The third observer matched when the post began but was removed before its turn, and the late
    // one was added too late for this round.
    EXPECT_EQ(calls, (QStringList{"self", "adder"}));
    EXPECT_FALSE(self.isActive());

    calls.clear();
    center.post(QStringLiteral("N"));
    EXPECT_EQ(calls, (QStringList{"adder", "late"}));
}

TEST(NotificationCenterTest, PostFromInsideADeliveryIsDeliveredAtOnce)
{
    NotificationCenter center;
    QStringList calls;
    const ObserverToken outer = center.addObserver(QStringLiteral("Outer"), nullptr, [&](const Notification&) {
        calls.append(QStringLiteral("outer begins"));
        center.post(QStringLiteral("Inner"));
        calls.append(QStringLiteral("outer ends"));
    });
    const ObserverToken inner =
        center.addObserver(QStringLiteral("Inner"), nullptr, [&](const Notification&) { calls.append(QStringLiteral("inner")); });
    const ObserverToken second =
        center.addObserver(QStringLiteral("Outer"), nullptr, [&](const Notification&) { calls.append(QStringLiteral("second outer")); });

    center.post(QStringLiteral("Outer"));
    // The inner post completes inside the first outer callback, before the second outer observer
    // gets its turn.
    EXPECT_EQ(calls, (QStringList{"outer begins", "inner", "outer ends", "second outer"}));
}

TEST(NotificationCenterTest, TokenDestroyedOnAnotherThreadWaitsForTheRunningDeliveryAndEndsTheObserver)
{
    NotificationCenter center;
    std::atomic<int> calls{0};
    std::latch entered(1);
    std::atomic<bool> removing{false};
    std::atomic<bool> removalReturned{false};
    std::atomic<bool> removalReturnedDuringCall{false};

    auto token = std::make_unique<ObserverToken>(center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) {
        // Only the first call takes part in the handshake. A call after a failed removal would
        // just be counted, without counting the latch down again.
        if (++calls != 1)
            return;
        entered.count_down();
        // Holds the delivery open until the other thread is about to destroy the token.
        removing.wait(false);
        // Gives a removal that does not wait every chance to return while this call runs.
        for (int i = 0; i < 10000 && !removalReturned; ++i)
            std::this_thread::yield();
        // Records whether the removal came back while this callback was still running, which must
        // not happen.
        removalReturnedDuringCall = removalReturned.load();
    }));

    std::thread poster([&] { center.post(QStringLiteral("N")); });
    // Ensures that the callback is already running before the removal starts.
    entered.wait();
    std::thread remover([&] {
        // Set before the reset, because the reset blocks until the callback ends and the callback
        // waits for this flag.
        removing = true;
        removing.notify_all();
        token.reset();
        removalReturned = true;
    });
    remover.join();
    poster.join();

    EXPECT_FALSE(removalReturnedDuringCall);
    center.post(QStringLiteral("N"));
    // Still one, so the post after the removal reached nobody.
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenterTest, ObserverThatThrowsEndsThePostAndCanStillBeRemovedFromAnotherThread)
{
    NotificationCenter center;
    int laterCalls = 0;
    auto throwing = std::make_unique<ObserverToken>(
        center.addObserver(QStringLiteral("N"), nullptr, [](const Notification&) { throw std::runtime_error("observer failed"); }));
    const ObserverToken later = center.addObserver(QStringLiteral("N"), nullptr, [&](const Notification&) { ++laterCalls; });

    // The exception passes through to the poster, and observers registered after the throwing one
    // are skipped for that post.
    EXPECT_THROW(center.post(QStringLiteral("N")), std::runtime_error);
    EXPECT_EQ(laterCalls, 0);

    // Would wait forever if the failed delivery still counted as running.
    std::thread([&] { throwing.reset(); }).join();
    // The centre stays usable after the failure: with the throwing observer gone, the later one is
    // reached.
    center.post(QStringLiteral("N"));
    EXPECT_EQ(laterCalls, 1);
}

TEST(NotificationCenterTest, TokensOutliveTheirCentre)
{
    auto center = std::make_unique<NotificationCenter>();
    ObserverToken token = center->addObserver({}, nullptr, [](const Notification&) {});
    EXPECT_TRUE(token.isActive());
    center.reset();
    // The token notices that its centre is gone, so resetting it afterwards has nothing left to
    // unregister.
    EXPECT_FALSE(token.isActive());
    token.reset();
}

} // namespace
} // namespace velmor
