#include "core/shared_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace velmor {
namespace {

// Each test has its own type: the shared state is one per type and per process. Each test
// lets go of the instances an earlier run left (the suite may run several times in one
// process) before it counts.

// Fails its first `failures` inits; counts the instances alive.
class Flaky {
public:
    static inline int failures = 0;
    static inline int alive = 0;

    Flaky() { ++alive; }
    ~Flaky() { --alive; }
    Flaky(const Flaky&) = delete;
    Flaky& operator=(const Flaky&) = delete;

    bool init() { return failures-- <= 0; }
};

TEST(SharedInstanceTest, AFailedInitIsNotKeptAndTheNextCallTriesAgain)
{
    dropSharedInstancesForTesting();
    ASSERT_EQ(Flaky::alive, 0);
    Flaky::failures = 2;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(sharedInstanceOf<Flaky>(), nullptr);
        EXPECT_EQ(Flaky::alive, 0) << "the instance whose init failed is dropped";
    }

    const std::shared_ptr<Flaky> made = sharedInstanceOf<Flaky>();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(sharedInstanceOf<Flaky>(), made);
    EXPECT_EQ(Flaky::alive, 1);
}

// Counts the instances made; its init takes a while, so that first calls overlap.
class Counted {
public:
    static inline std::atomic<int> made = 0;

    Counted() { ++made; }

    bool init()
    {
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();
        return true;
    }
};

TEST(SharedInstanceTest, ConcurrentFirstCallsMakeOneInstance)
{
    dropSharedInstancesForTesting();
    Counted::made = 0;
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<std::shared_ptr<Counted>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            seen[t] = sharedInstanceOf<Counted>();
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(Counted::made, 1);
    ASSERT_NE(seen[0], nullptr);
    for (const auto& instance : seen)
        EXPECT_EQ(instance, seen[0]);
}

// Its destructor asks for the shared instance of its own type, as a manager that unregisters
// itself might.
class AsksWhenDestroyed {
public:
    static inline int alive = 0;

    AsksWhenDestroyed() { ++alive; }
    ~AsksWhenDestroyed()
    {
        --alive;
        sharedInstanceOf<AsksWhenDestroyed>([] { return std::shared_ptr<AsksWhenDestroyed>(); });
    }
    AsksWhenDestroyed(const AsksWhenDestroyed&) = delete;
    AsksWhenDestroyed& operator=(const AsksWhenDestroyed&) = delete;
};

TEST(SharedInstanceTest, DroppedInstancesAreMadeAnewAndHeldOnesLiveOn)
{
    dropSharedInstancesForTesting();
    ASSERT_EQ(AsksWhenDestroyed::alive, 0);
    int makes = 0;
    const auto make = [&makes] {
        ++makes;
        return std::make_shared<AsksWhenDestroyed>();
    };
    const std::shared_ptr<AsksWhenDestroyed> first = sharedInstanceOf<AsksWhenDestroyed>(make);
    EXPECT_EQ(sharedInstanceOf<AsksWhenDestroyed>(make), first);
    EXPECT_EQ(makes, 1);

    dropSharedInstancesForTesting();
    EXPECT_EQ(AsksWhenDestroyed::alive, 1) << "the instance held here lives on";
    EXPECT_NE(sharedInstanceOf<AsksWhenDestroyed>(make), first);
    EXPECT_EQ(makes, 2);
    EXPECT_EQ(AsksWhenDestroyed::alive, 2);

    dropSharedInstancesForTesting(); // the last holder of the second: destroyed, no deadlock
    EXPECT_EQ(AsksWhenDestroyed::alive, 1);
}

} // namespace
} // namespace velmor
