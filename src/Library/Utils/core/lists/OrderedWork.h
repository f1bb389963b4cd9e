#pragma once
// Work on a list of items that runs ahead on worker threads, a bounded number at once, while the
// caller takes the results back in list order on its own thread: there it puts files in place,
// changes records and asks its questions, so those keep the order a one-at-a-time run has.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <utility>

// Wakes the window's thread from a wait for its events (called from any thread).
inline void WakeWindow() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread())) {
            dispatcher->wakeUp();
        }
    }
}

// An idle step for TakeFront on the window's thread: the window's events until at least one
// comes; the wake each finished work sends is one, so the wait makes no wake-ups of its own.
inline void WaitForWindowEvents() {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

template <typename Item, typename Result> class TOrderedWork {
public:
    // wake runs on the worker's thread when an item's work has ended (by default it wakes the
    // window's thread, whose idle step waits for events).
    explicit TOrderedWork(int bound, std::function<void()> wake = WakeWindow)
        : FBound(std::size_t(std::max(1, bound))), FWake(std::move(wake)) {}
    // Items still working finish (a write is never cut short); their results go.
    ~TOrderedWork() = default;
    TOrderedWork(const TOrderedWork&) = delete;
    TOrderedWork& operator=(const TOrderedWork&) = delete;

    bool HasRoom() const { return FQueue.size() < FBound; }
    bool Empty() const { return FQueue.empty(); }
    // The oldest item (the queue is not empty).
    const Item& Front() const { return FQueue.front().Value; }

    // Queues an item; work, when given, starts at once on a thread of its own and must not raise.
    void Push(Item item, std::function<Result()> work = {}) {
        TEntry entry{std::move(item), {}, {}};
        if (work) {
            auto promise = std::make_shared<std::promise<Result>>();
            entry.Pending = promise->get_future();
            // The wake comes once the result is there, so that the waiter finds it.
            entry.Running = std::async(std::launch::async, [promise, work = std::move(work), wake = FWake] {
                promise->set_value(work());
                if (wake) {
                    wake();
                }
            });
        }
        FQueue.push_back(std::move(entry));
    }

    // The oldest item and, when it had work, its result. While the result is awaited idle runs
    // (WaitForWindowEvents: the window's events), each time until it returns after the wake;
    // without idle the wait is the result's own.
    std::pair<Item, std::optional<Result>> TakeFront(const std::function<void()>& idle) {
        TEntry entry = std::move(FQueue.front());
        FQueue.pop_front();
        std::optional<Result> result;
        if (entry.Pending.valid()) {
            while (idle && entry.Pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                idle();
            }
            result = entry.Pending.get();
        }
        return {std::move(entry.Value), std::move(result)};
    }

    // Drops the queue; waits for the items still working, whose results go.
    void Clear() { FQueue.clear(); }

private:
    struct TEntry {
        Item Value;
        std::future<Result> Pending;
        // The work's thread: waited for when the entry goes.
        std::future<void> Running;
    };
    std::size_t FBound;
    std::function<void()> FWake;
    std::deque<TEntry> FQueue;
};
