#include "platform/process/EndSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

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

// Where the window thread is when a helper program's end request comes.
enum class TWhere {
    // In a box's own loop before the main loop runs (an error shown while the program starts).
    BoxBeforeMainLoop,
    // In a modal window's loop inside the main loop.
    ModalInsideMainLoop,
    // In a handler of the main loop that pumps the events itself.
    PumpInsideMainLoop,
};

struct TRequestCase {
    TWhere Where;
    int Signal;
    const char* Name;
};

void PrintTo(const TRequestCase& request, std::ostream* out) {
    *out << request.Name;
}

class QuitOnEndSignalsTest : public ::testing::TestWithParam<TRequestCase> {};

// A box's loop, as a modal window runs it; raises the signal, when one is given, once it runs.
int BoxLoop(int signal = 0) {
    QEventLoop box;
    if (signal != 0) {
        QTimer::singleShot(0, &box, [signal] { ::raise(signal); });
    }
    return box.exec();
}

// A helper program ends with status 0 at the first point where it can, whatever loop the request
// found it in: that loop ends, a box shown on the way out waits for no one, and the main loop
// ends even when it starts only after the request.
TEST_P(QuitOnEndSignalsTest, TheRequestEndsTheMainLoopWhereverItCame) {
    const TRequestCase request = GetParam();
    QObject owner;
    QuitOnEndSignals(&owner);
    // Ends any loop that the request left running, with a status that says so.
    constexpr int kNotEnded = 99;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(kNotEnded); });
    watchdog.start(20000);

    int boxResult = -1;
    switch (request.Where) {
    case TWhere::BoxBeforeMainLoop:
        boxResult = BoxLoop(request.Signal);
        // A second box before the main loop, as a start that shows two errors does.
        BoxLoop();
        break;
    case TWhere::ModalInsideMainLoop:
        QTimer::singleShot(0, &owner, [&] { boxResult = BoxLoop(request.Signal); });
        break;
    case TWhere::PumpInsideMainLoop:
        QTimer::singleShot(0, &owner, [&] {
            ASSERT_EQ(::raise(request.Signal), 0);
            // The handler has written the byte when raise returns: one pass reads it.
            QCoreApplication::processEvents();
        });
        break;
    }
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the main loop did not end on the request";
    watchdog.stop();
    if (request.Where != TWhere::PumpInsideMainLoop) {
        EXPECT_EQ(boxResult, 0) << "the loop the request came in did not end";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, QuitOnEndSignalsTest,
    ::testing::Values(TRequestCase{TWhere::BoxBeforeMainLoop, SIGTERM, "SIGTERM_InABoxBeforeTheMainLoop"},
                      TRequestCase{TWhere::ModalInsideMainLoop, SIGINT, "SIGINT_InAModalLoop"},
                      TRequestCase{TWhere::PumpInsideMainLoop, SIGHUP, "SIGHUP_InAnEventPump"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
