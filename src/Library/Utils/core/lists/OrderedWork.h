#pragma once
// Work on a list of items that runs ahead on worker threads, a bounded number at once, while the
// caller takes the results back in list order on its own thread: there it puts files in place,
// changes records and asks its questions, so those keep the order a one-at-a-time run has.
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <utility>

template <typename Item, typename Result> class TOrderedWork {
public:
    explicit TOrderedWork(int bound) : FBound(std::size_t(std::max(1, bound))) {}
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
        TEntry entry{std::move(item), {}};
        if (work) {
            entry.Pending = std::async(std::launch::async, std::move(work));
        }
        FQueue.push_back(std::move(entry));
    }

    // The oldest item and, when it had work, its result; idle runs every few milliseconds while the
    // result is awaited (the window's events).
    std::pair<Item, std::optional<Result>> TakeFront(const std::function<void()>& idle) {
        TEntry entry = std::move(FQueue.front());
        FQueue.pop_front();
        std::optional<Result> result;
        if (entry.Pending.valid()) {
            while (entry.Pending.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready) {
                if (idle) {
                    idle();
                }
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
    };
    std::size_t FBound;
    std::deque<TEntry> FQueue;
};
