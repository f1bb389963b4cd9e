#pragma once
// Work on a list of items that runs ahead on worker threads, a bounded number at once, while the
// caller takes the results back in list order on its own thread: there it puts files in place,
// changes records and asks its questions, so those keep the order a one-at-a-time run has.
// The workers are a fixed set, started as work needs them and kept until Clear: a thread per item
// maps and unmaps a stack each time, and the unmaps flush every other core's TLB.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

template <typename Item, typename Result> class TOrderedWork {
public:
    explicit TOrderedWork(int bound) : FBound(std::size_t(std::max(1, bound))) {}
    // Items still working finish (a write is never cut short); their results go.
    ~TOrderedWork() { Clear(); }
    TOrderedWork(const TOrderedWork&) = delete;
    TOrderedWork& operator=(const TOrderedWork&) = delete;

    bool HasRoom() const { return FQueue.size() < FBound; }
    bool Empty() const { return FQueue.empty(); }
    // The oldest item (the queue is not empty).
    const Item& Front() const { return FQueue.front().Value; }

    // Queues an item; work, when given, starts on a free worker (at once while the queue has room).
    // Work that raises has its exception raised again by TakeFront.
    void Push(Item item, std::function<Result()> work = {}) {
        TEntry entry{std::move(item), nullptr};
        if (work) {
            entry.Slot = std::make_shared<TSlot>();
            entry.Slot->Work = std::move(work);
            Start(entry.Slot);
        }
        FQueue.push_back(std::move(entry));
    }

    // The oldest item and, when it had work, its result; idle runs every few milliseconds while the
    // result is awaited (the window's events).
    std::pair<Item, std::optional<Result>> TakeFront(const std::function<void()>& idle) {
        TEntry entry = std::move(FQueue.front());
        FQueue.pop_front();
        std::optional<Result> result;
        if (TSlot* slot = entry.Slot.get()) {
            std::unique_lock lock(FMutex);
            while (!FFinished.wait_for(lock, std::chrono::milliseconds(15), [slot] { return slot->Done; })) {
                if (idle) {
                    lock.unlock();
                    idle();
                    lock.lock();
                }
            }
            if (slot->Raised) {
                std::rethrow_exception(slot->Raised);
            }
            result = std::move(slot->Out);
        }
        return {std::move(entry.Value), std::move(result)};
    }

    // Drops the queue: work not started never starts; work running finishes, and its result goes.
    // The workers end.
    void Clear() {
        {
            std::lock_guard lock(FMutex);
            FWaiting.clear();
            FStopping = true;
        }
        FWake.notify_all();
        for (std::thread& worker : FWorkers) {
            worker.join();
        }
        FWorkers.clear();
        FStopping = false;
        FQueue.clear();
    }

private:
    // Shared by the entry and, from Start until Done, a worker; its fields change under FMutex.
    struct TSlot {
        std::function<Result()> Work;
        std::optional<Result> Out;
        std::exception_ptr Raised;
        bool Done = false;
    };
    struct TEntry {
        Item Value;
        std::shared_ptr<TSlot> Slot;
    };

    void Start(std::shared_ptr<TSlot> slot) {
        std::lock_guard lock(FMutex);
        FWaiting.push_back(std::move(slot));
        if (FWaiting.size() > FIdle && FWorkers.size() < FBound) {
            FWorkers.emplace_back([this] { Serve(); });
        } else {
            FWake.notify_one();
        }
    }

    void Serve() {
        std::unique_lock lock(FMutex);
        for (;;) {
            ++FIdle;
            FWake.wait(lock, [this] { return FStopping || !FWaiting.empty(); });
            --FIdle;
            if (FStopping) {
                return;
            }
            std::shared_ptr<TSlot> slot = std::move(FWaiting.front());
            FWaiting.pop_front();
            lock.unlock();
            std::optional<Result> out;
            std::exception_ptr raised;
            try {
                out.emplace(slot->Work());
            } catch (...) {
                raised = std::current_exception();
            }
            lock.lock();
            slot->Out = std::move(out);
            slot->Raised = raised;
            slot->Done = true;
            FFinished.notify_all();
        }
    }

    std::size_t FBound;
    std::deque<TEntry> FQueue; // the caller's thread only
    std::vector<std::thread> FWorkers;
    std::mutex FMutex;
    std::condition_variable FWake;     // work waits, or the workers end
    std::condition_variable FFinished; // a slot is done
    std::deque<std::shared_ptr<TSlot>> FWaiting;
    std::size_t FIdle = 0;
    bool FStopping = false;
};
