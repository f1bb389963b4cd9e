// One instance per user on the real desktop: a start that comes while the running copy is
// closing is not handed to the copy that is going (it would be lost with it); it says that it
// waits, and once the copy has ended the program runs on the same library.
#include "DesktopFixture.h"

#include <csignal>
#include <functional>
#include <optional>

using namespace desktop;

class SingleInstanceDesktopTest : public DesktopTest {
protected:
    // Starts the program on its library and stops that copy where it stands, with pending (when
    // given) waiting for it to go on; then starts the program again and waits for the second
    // start's window. Main is the second start; First the stopped copy, FirstPid its process.
    void StartAgainWhileTheFirstIsStopped(int pending = 0) {
        StartMain();
        if (HasFailure()) {
            return;
        }
        First = std::move(Main);
        FirstPid = pid_t(First->Pid());
        ASSERT_EQ(::kill(FirstPid, SIGSTOP), 0);
        if (pending != 0) {
            ASSERT_EQ(::kill(FirstPid, pending), 0);
        }
        Main = Session.Start("ambrelis");
        Wait = Main->WaitForWindow("Ambrelis", 60000);
        ASSERT_TRUE(Wait.has_value())
            << "the second start showed nothing and " << (Main->Running() ? "runs" : "ended") << "\n"
            << Main->Errors().toStdString();
    }

    std::unique_ptr<DesktopProgram> First;
    pid_t FirstPid = 0;
    std::optional<XWindow> Wait;
};

TEST_F(SingleInstanceDesktopTest, AStartWhileTheRunningCopyClosesRunsOnceTheCopyHasEnded) {
    // The copy's close is held: stopped where it stands with its end asked for, it closes as
    // Exit does once it goes on, after the second start has come.
    StartAgainWhileTheFirstIsStopped(SIGTERM);
    if (HasFailure()) {
        return;
    }
    EXPECT_TRUE(Session.OnScreen(Wait->rect));
    Session.Shot(DesktopShotsDir() + "/instance-wait.png", Wait->rect.adjusted(-4, -26, 4, 4));
    ASSERT_EQ(::kill(FirstPid, SIGCONT), 0);
    EXPECT_TRUE(First->WaitForExit(60000)) << "the closing copy did not end";
    EXPECT_FALSE(First->Crashed());
    EXPECT_EQ(First->ExitCode(), 0);

    // The second start runs now, its main window showing the library's pictures.
    const qint64 second = Main->Pid();
    const QJsonObject shown = Main->WaitForReport(
        [&](const QJsonObject& r) {
            if (r["pid"].toInteger() != second || r["status"][0].toString() != "Ready") {
                return false;
            }
            QStringList files;
            for (const QJsonValue& cell : r["grid"]["cells"].toArray()) {
                files << cell["file"].toString();
            }
            files.sort();
            QStringList library = Library.Pictures;
            library.sort();
            return files == library;
        },
        60000);
    ASSERT_FALSE(shown.isEmpty()) << "the second start did not show the library: "
                                  << (Main->Running() ? "" : "ended; ")
                                  << QJsonDocument(Main->Report()).toJson().toStdString();
    EXPECT_TRUE(shown["visible"].toBool());
    EXPECT_TRUE(
        Session.WaitForNoWindow([&](const XWindow& w) { return w.id == Wait->id && w.mapped; }, 10000))
        << "the waiting window stayed";

    ASSERT_EQ(::kill(pid_t(second), SIGTERM), 0);
    EXPECT_TRUE(Main->WaitForExit(60000));
    EXPECT_FALSE(Main->Crashed());
    EXPECT_EQ(Main->ExitCode(), 0);
}

// How a waiting start is given up: by the person at its window, or by the system.
struct TGiveUp {
    const char* Name;
    // Done once the wait window shows; it must end the start with status 0.
    std::function<void(DesktopSession&, DesktopProgram&, const XWindow&)> Act;
};

void PrintTo(const TGiveUp& giveUp, std::ostream* out) {
    *out << giveUp.Name;
}

class WaitingStartDesktopTest : public SingleInstanceDesktopTest,
                                public ::testing::WithParamInterface<TGiveUp> {};

// A start that waits for a copy which does not answer (here: stopped) ends on its Cancel, on
// Escape, on the window manager's close and on the system's end signal, with status 0, and
// leaves that copy as it was.
TEST_P(WaitingStartDesktopTest, TheWaitEndsWithoutTouchingTheRunningCopy) {
    StartAgainWhileTheFirstIsStopped();
    if (HasFailure()) {
        return;
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return Session.ActiveWindow() == Wait->id; }, 10000));
    GetParam().Act(Session, *Main, *Wait);
    EXPECT_TRUE(Main->WaitForExit(20000)) << "the waiting start did not end";
    EXPECT_FALSE(Main->Crashed());
    EXPECT_EQ(Main->ExitCode(), 0);
    // The copy goes on, takes the message the start sent and still shows its window.
    ASSERT_EQ(::kill(FirstPid, SIGCONT), 0);
    EXPECT_TRUE(First->Running());
    EXPECT_TRUE(
        Session.WaitForWindow([&](const XWindow& w) { return w.id == MainWindow.id && w.mapped; }, 10000))
        << "the running copy's window went";
    ASSERT_EQ(::kill(FirstPid, SIGTERM), 0);
    EXPECT_TRUE(First->WaitForExit(60000));
    EXPECT_EQ(First->ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    GiveUps, WaitingStartDesktopTest,
    ::testing::Values(
        // The window's only button has the focus: Space presses it as a click would.
        TGiveUp{"Cancel", [](DesktopSession& s, DesktopProgram&, const XWindow&) { s.Key("space"); }},
        TGiveUp{"Escape", [](DesktopSession& s, DesktopProgram&, const XWindow&) { s.Key("Escape"); }},
        TGiveUp{"WindowManagersClose",
                [](DesktopSession& s, DesktopProgram&, const XWindow& w) { s.CloseByWindowManager(w.id); }},
        TGiveUp{"Sigterm",
                [](DesktopSession&, DesktopProgram& p, const XWindow&) { ::kill(pid_t(p.Pid()), SIGTERM); }}),
    [](const auto& info) { return std::string(info.param.Name); });
