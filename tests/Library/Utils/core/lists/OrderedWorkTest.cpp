#include "Library/Utils/core/lists/OrderedWork.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>

namespace {

// The caller's wait for a result turns the window's events until the work's end wakes it: it
// does not poll, so a wait with no other events returns from its idle step once, and the
// results come in list order.
TEST(OrderedWork, TheWaitForAResultIsWokenByTheWorkNotByAClock) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    TOrderedWork<int, int> work(4);
    for (int i = 0; i < 4; ++i) {
        work.Push(i, [i] {
            std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 1000 : 0));
            return i * 10;
        });
    }
    int idles = 0;
    for (int i = 0; i < 4; ++i) {
        auto [item, result] = work.TakeFront([&] {
            ++idles;
            WaitForWindowEvents();
        });
        EXPECT_EQ(item, i);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, i * 10);
    }
    // The first result took a second; a 15 ms clock would have run the idle step about 60 times.
    // Each work's end wakes it once, and Qt may post an event of its own now and then.
    EXPECT_LE(idles, 10);
    EXPECT_TRUE(work.Empty());
}

} // namespace
