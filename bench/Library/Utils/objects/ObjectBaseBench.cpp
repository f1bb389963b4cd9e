// Cost of tracked objects at library scale: 100,000 records are made and freed when a library
// opens and closes. The reference is the same number of plain QObjects.
#include "Library/Utils/core/TrackingTime.h"
#include "Library/Utils/core/errors/DebugOutput.h"
#include "Library/Utils/core/errors/LibCallStack.h"
#include "Library/Utils/objects/CvList.h"
#include "Library/Utils/objects/ObjectTracker.h"
#include "Library/Utils/objects/WebUtils.h"

#include <benchmark/benchmark.h>

#include <QObject>

#include <memory>
#include <vector>

namespace {

constexpr int kObjects = 100000;

void BM_QObjectReference(benchmark::State& state) {
    for (auto _ : state) {
        // The vector lives inside the loop body, so freeing the objects is timed together with
        // making them. Reserving first keeps vector growth out of the comparison.
        std::vector<std::unique_ptr<QObject>> objects;
        objects.reserve(kObjects);
        for (int i = 0; i < kObjects; ++i) {
            objects.push_back(std::make_unique<QObject>());
        }
        benchmark::DoNotOptimize(objects.data());
    }
}
BENCHMARK(BM_QObjectReference)->Unit(benchmark::kMillisecond);

void BM_TrackedObjects(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::unique_ptr<TObjectBase>> objects;
        objects.reserve(kObjects);
        for (int i = 0; i < kObjects; ++i) {
            // Same shape as the QObject loop, so the difference between the two times is the cost
            // of the object type alone.
            objects.push_back(std::make_unique<TObjectBase>());
        }
        benchmark::DoNotOptimize(objects.data());
    }
}
BENCHMARK(BM_TrackedObjects)->Unit(benchmark::kMillisecond);

// Every object registered with the leak tracker and freed in creation order.
void BM_LeakTrackedObjects(benchmark::State& state) {
    // The empty handler swallows debug output during the run. It is declared before the tracker is
    // made and so is still in place when the tracker is deleted.
    TDebugOutputCapture quiet([](const QString&) {});
    // The tracker must exist before the first object is made and may go only after the last vector
    // has been destroyed. The global pointer is then cleared so that objects of later benchmarks
    // don't reach a deleted tracker.
    LeakTracker = new TObjectLeakTracker();
    for (auto _ : state) {
        std::vector<std::unique_ptr<TObjectBase>> objects;
        objects.reserve(kObjects);
        for (int i = 0; i < kObjects; ++i) {
            objects.push_back(
                std::make_unique<TObjectBase>(TObjectBase::StaticClassInfo(), QString(), true, false));
        }
        benchmark::DoNotOptimize(objects.data());
    }
    delete LeakTracker;
    LeakTracker = nullptr;
}
BENCHMARK(BM_LeakTrackedObjects)->Unit(benchmark::kMillisecond);

// Adopting items into an owning list, then freeing them through it.
void BM_OwningList(benchmark::State& state) {
    for (auto _ : state) {
        TCvList list;
        for (int i = 0; i < kObjects; ++i) {
            // The list holds plain pointers that nothing else keeps, so the call after this loop
            // is what frees them. The list's own growth is part of the time, as no space is
            // reserved.
            list.Add(new TObjectBase());
        }
        list.ClearAndFreeObjects("Bench");
    }
}
BENCHMARK(BM_OwningList)->Unit(benchmark::kMillisecond);

void BM_CreationCallStack(benchmark::State& state) {
    for (auto _ : state) {
        TCvCallStack stack(true);
        benchmark::DoNotOptimize(stack.EntryCount());
    }
}
BENCHMARK(BM_CreationCallStack)->Unit(benchmark::kMicrosecond);

void BM_CreationClock(benchmark::State& state) {
    for (auto _ : state) {
        // Measured by itself, to be read against NowLocal in the next benchmark.
        benchmark::DoNotOptimize(NowLocalDateTime());
    }
}
BENCHMARK(BM_CreationClock);

void BM_NowLocalReference(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(NowLocal());
    }
}
BENCHMARK(BM_NowLocalReference);

} // namespace

BENCHMARK_MAIN();
