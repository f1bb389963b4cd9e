#include "Library/Utils/core/lists/OrderedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A flag that one thread raises and another waits for, with a bound so that a fault fails the test
// instead of hanging it.
class TSignal {
public:
    void Raise() {
        {
            std::lock_guard lock(FMutex);
            FRaised = true;
        }
        FChanged.notify_all();
    }
    bool Wait() {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, std::chrono::seconds(20), [this] { return FRaised; });
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FRaised = false;
};

} // namespace

TEST(OrderedWork, ResultsComeBackInListOrderWhileLaterWorkFinishesFirst) {
    TOrderedWork<int, std::string> queue(4);
    TSignal othersDone;
    TSignal idleRan;
    std::atomic<int> finished{0};
    queue.Push(0, [&] {
        // The first item finishes last: after the others and after the caller ran its idle.
        const bool others = othersDone.Wait();
        const bool idle = idleRan.Wait();
        return std::string(others && idle ? "zero" : "zero, timed out");
    });
    for (int i = 1; i < 4; ++i) {
        queue.Push(i, [&, i] {
            if (++finished == 3) {
                othersDone.Raise();
            }
            return std::to_string(i);
        });
    }
    queue.Push(4); // an item without work

    const std::vector<std::pair<int, std::optional<std::string>>> expected{
        {0, "zero"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, std::nullopt}};
    for (const auto& [item, result] : expected) {
        ASSERT_FALSE(queue.Empty());
        EXPECT_EQ(queue.Front(), item);
        EXPECT_EQ(queue.TakeFront([&] { idleRan.Raise(); }), std::make_pair(item, result));
    }
    EXPECT_TRUE(queue.Empty());
}

TEST(OrderedWork, AFixedSetOfWorkersRunsEveryItem) {
    constexpr int bound = 3;
    std::atomic<int> threadsSeen{0};
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    TOrderedWork<int, int> queue(bound);
    std::vector<int> taken;
    int next = 0;
    while (taken.size() < 60) {
        while (queue.HasRoom() && next < 60) {
            const int item = next++;
            queue.Push(item, [&, item] {
                // A new thread starts with its own copy, so this counts the threads that ran work.
                thread_local bool counted = false;
                if (!counted) {
                    counted = true;
                    ++threadsSeen;
                }
                const int now = ++running;
                for (int seen = mostAtOnce; now > seen && !mostAtOnce.compare_exchange_weak(seen, now);) {
                }
                --running;
                return item * item;
            });
        }
        auto [item, result] = queue.TakeFront({});
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, item * item);
        taken.push_back(item);
    }
    EXPECT_EQ(taken.front(), 0);
    EXPECT_EQ(taken.back(), 59);
    EXPECT_LE(threadsSeen, bound);
    EXPECT_LE(mostAtOnce, bound);
}

// Clear and the destructor both wait for work that is running, so a write is never cut short.
TEST(OrderedWork, ClearAndDestroyWaitForRunningWorkAndDropItsResult) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "Clear");
        TSignal started;
        TSignal gate;
        TSignal ending;
        std::atomic<bool> finished{false};
        std::optional<TOrderedWork<int, int>> queue(std::in_place, 2);
        queue->Push(1, [&] {
            started.Raise();
            gate.Wait();
            finished = true;
            return 1;
        });
        ASSERT_TRUE(started.Wait());
        // The gate opens only once the caller is about to end the work.
        std::thread opener([&] {
            ending.Wait();
            gate.Raise();
        });
        ending.Raise();
        if (destroy) {
            queue.reset();
        } else {
            queue->Clear();
        }
        EXPECT_TRUE(finished);
        opener.join();
        if (!destroy) {
            EXPECT_TRUE(queue->Empty());
            // The queue works again after Clear.
            queue->Push(2, [] { return 4; });
            EXPECT_EQ(queue->TakeFront({}), std::make_pair(2, std::optional<int>(4)));
        }
    }
}

TEST(OrderedWork, WorkThatRaisesRaisesAgainWhenTaken) {
    TOrderedWork<int, int> queue(2);
    queue.Push(1, []() -> int { throw std::runtime_error("disk full"); });
    queue.Push(2, [] { return 2; });
    try {
        queue.TakeFront({});
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    EXPECT_EQ(queue.TakeFront({}), std::make_pair(2, std::optional<int>(2)));
}
