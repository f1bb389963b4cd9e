// The sync's work queue: results come back on the calling thread in the order the work was
// queued, failures reach their own item, and the thread keeps handling events while it waits.
#include "devices/sync/SyncFiles.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

TEST(SyncWorkQueueTest, DeliversInQueueOrderOnTheCallingThreadWithEachItemsFailure) {
    std::atomic<bool> secondDone{false};
    std::vector<QString> delivered;
    {
        TSyncWorkQueue queue(3);
        const auto record = [&](const QString& name) {
            return [&, name](std::exception_ptr failure) {
                EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                QString text = name;
                if (failure) {
                    try {
                        std::rethrow_exception(failure);
                    } catch (const std::exception& e) {
                        text += QString(" failed: ") + e.what();
                    }
                }
                delivered.push_back(text);
            };
        };
        // The first item ends only after the second: its result still comes first.
        queue.Add(
            [&] {
                while (!secondDone) {
                    QThread::yieldCurrentThread();
                }
            },
            record("first"));
        queue.Add([&] { secondDone = true; }, record("second"));
        queue.Add([] { throw std::runtime_error("unreadable"); }, record("third"));
        queue.Add([] {}, record("fourth"));
        queue.Finish();
    }
    EXPECT_EQ(delivered, (std::vector<QString>{"first", "second", "third failed: unreadable", "fourth"}));
}

TEST(SyncWorkQueueTest, CallingThreadAnswersEventsWhileItWaits) {
    // The work can only end once an event of the waiting thread has run (as Cancel would).
    std::atomic<bool> eventRan{false};
    TSyncWorkQueue queue(1);
    QTimer::singleShot(0, [&] { eventRan = true; });
    bool done = false;
    queue.Add(
        [&] {
            while (!eventRan) {
                QThread::yieldCurrentThread();
            }
        },
        [&](std::exception_ptr) { done = true; });
    queue.Finish();
    EXPECT_TRUE(done);
}

} // namespace
