#include "platform/process/EndSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <csignal>

namespace {

struct TSignalCase {
    int Signal;
    const char* Name;
};

class EndSignalsTest : public ::testing::TestWithParam<TSignalCase> {};

sighandler_t HandlerOf(int signal) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

// Each of the system's end signals is heard once on the event loop; a second one, of any kind,
// while the program closes starts nothing more and ends nothing; the old actions come back after.
TEST_P(EndSignalsTest, TheFirstSignalIsHeardOnceAndLaterOnesAreSwallowed) {
    const int signal = GetParam().Signal;
    const sighandler_t before = HandlerOf(signal);
    {
        TEndSignals endSignals;
        QSignalSpy spy(&endSignals, &TEndSignals::EndRequested);
        ASSERT_EQ(::raise(signal), 0);
        ASSERT_TRUE(spy.wait(10000)) << GetParam().Name;
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), signal);
        EXPECT_EQ(endSignals.Received(), signal);

        for (const int again : {SIGTERM, SIGINT, SIGHUP}) {
            ASSERT_EQ(::raise(again), 0);
        }
        // The later bytes are in the pipe by now (raise returns after the handler ran), so the
        // next passes of the event loop read them.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(endSignals.Received(), signal);
    }
    EXPECT_EQ(HandlerOf(signal), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalsTest,
                         ::testing::Values(TSignalCase{SIGTERM, "SIGTERM"}, TSignalCase{SIGINT, "SIGINT"},
                                           TSignalCase{SIGHUP, "SIGHUP"}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
