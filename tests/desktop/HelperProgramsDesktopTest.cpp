// The helper programs on the real desktop: the slide-show player stepped and ended by keys, the
// screen saver's own show ended by a key, the updater's window shown and gone once it is done;
// the player, the video thumbnail creator and the updater ended by the system's end signals, and
// every helper ended by them while a box of its start shows.
#include "DesktopFixture.h"
#include "common/TestSupport.h"
#include "imaging/VideoFixtures.h"
#include "slideplayer/ShowFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

using namespace desktop;

namespace {
// The colour in the middle of the window on the screen.
QColor Middle(DesktopSession& session, const XWindow& window) {
    const QImage shot = session.Shot(session.Home() + "/middle.png", window.rect);
    return shot.isNull() ? QColor() : shot.pixelColor(shot.rect().center());
}

// A second of silence as a WAV file.
QByteArray SilentWav() {
    const auto le = [](quint32 value, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i) {
            out += char((value >> (8 * i)) & 0xff);
        }
        return out;
    };
    const quint32 rate = 8000;
    const QByteArray samples(int(rate), '\x80');
    return "RIFF" + le(36 + rate, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) +
           le(rate, 4) + le(1, 2) + le(8, 2) + "data" + le(rate, 4) + samples;
}

// The music folders of running shows in the session's runtime folder.
QStringList MusicFolders(DesktopSession& session) {
    return QDir(session.Environment().value("XDG_RUNTIME_DIR")).entryList({"ambrelis-show-*"}, QDir::Dirs);
}

QElapsedTimer Signal(DesktopProgram& program, int signal) {
    QElapsedTimer sent;
    sent.start();
    ::kill(pid_t(program.Pid()), signal);
    return sent;
}

// The time from the signal to the program's end, for the reader of the output (not asserted).
void Ended(const char* program, int signal, const QElapsedTimer& sent) {
    std::printf("%-9s ended %5lld ms after %s\n", program, sent.elapsed(), sigabbrev_np(signal));
}

// Holds a file's first opening by another process: a write lease, whose break that opening
// waits for until Release.
class TOpenHold {
public:
    explicit TOpenHold(const QString& file)
        : FFd(::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC)) {
        // The break is told by a signal; SIGURG's default is to be ignored.
        FHeld = FFd >= 0 && ::fcntl(FFd, F_SETSIG, SIGURG) == 0 && ::fcntl(FFd, F_SETLEASE, F_WRLCK) == 0;
    }
    ~TOpenHold() {
        Release();
        if (FFd >= 0) {
            ::close(FFd);
        }
    }
    bool Held() const { return FHeld; }
    // Whether another process is waiting in its opening of the file.
    bool Opened() const { return ::fcntl(FFd, F_GETLEASE) != F_WRLCK; }
    void Release() {
        if (FHeld) {
            ::fcntl(FFd, F_SETLEASE, F_UNLCK);
            FHeld = false;
        }
    }

private:
    int FFd = -1;
    bool FHeld = false;
};

// A window made on the display by another client, as XScreenSaver makes one for its hack: not
// managed by the window manager (override-redirect). It goes with its connection.
class THostWindow {
public:
    explicit THostWindow(const QString& display) : FConnection(xcb_connect(qPrintable(display), nullptr)) {
        if (xcb_connection_has_error(FConnection)) {
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
        FId = xcb_generate_id(FConnection);
        const uint32_t values[] = {screen->black_pixel, 1};
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FId, screen->root, 0, 0, 640, 480, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(FConnection, FId);
        // A round trip: the window exists before the program is told its number.
        free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
    }
    ~THostWindow() { xcb_disconnect(FConnection); }
    THostWindow(const THostWindow&) = delete;
    THostWindow& operator=(const THostWindow&) = delete;
    uint32_t Id() const { return FId; }

private:
    xcb_connection_t* FConnection;
    uint32_t FId = 0;
};

// What a helper shows when the system's end signal comes.
enum class TShowing {
    // The first box of its start, before its main loop where it has one.
    StartBox,
    // The second box of its start, once a person has answered the first with Enter.
    SecondStartBox,
    // Its own window, at work.
    Window,
};

struct THelperEnd {
    const char* Name;
    QString Program;
    // %HOME% stands for the session's home, %WID% for a window made on the display.
    QStringList Args;
    // The title of the window that shows when the signal comes.
    QString Title;
    TShowing Showing;
    int Signal;
    // A copy of the program alone in a folder, without the imaging library beside it.
    bool Alone = false;
    // The main program's library is there but its index is damaged: the start says so in a box.
    bool DamagedLibrary = false;
};

void PrintTo(const THelperEnd& end, std::ostream* out) {
    *out << end.Name;
}
} // namespace

TEST_F(DesktopTest, SlideShowPlayerStepsOnTheArrowKeyAndEndsOnEscape) {
    const QString show = Session.Home() + "/Holiday Show.run";
    ASSERT_TRUE(showfixture::BuildShow(Session.Home(), testsupport::binDir() + "/slidestub", show, 3,
                                       [](TCvSlideshow& s) { s.SlideDuration = 600; }));
    DesktopProgram player(Session, show, {}, Session.Environment(), Session.Home() + "/state-show.json");
    const auto window = player.WaitForWindow("SlideShow");
    ASSERT_TRUE(window.has_value()) << player.Errors().toStdString();
    EXPECT_TRUE(Session.OnScreen(window->rect));
    const auto showing = [&](int slide) {
        return testsupport::waitFor(
            [&] { return showfixture::Near(Middle(Session, *window), showfixture::Colors()[size_t(slide)]); },
            20000);
    };
    EXPECT_TRUE(showing(0));
    Session.Shot(DesktopShotsDir() + "/slideshow-player.png", window->rect);
    Session.Key("Right");
    EXPECT_TRUE(showing(1)) << "the arrow key did not reach the player";
    Session.Key("Escape");
    EXPECT_TRUE(player.WaitForExit(20000));
    EXPECT_FALSE(player.Crashed());
    EXPECT_EQ(player.ExitCode(), 0);
}

TEST_F(DesktopTest, ScreenSaverShowCoversTheScreenAndAKeyEndsIt) {
    BuildDesktopLibrary(Session);
    auto saver = Session.Start("amscnsaver", {"/s"});
    const auto window = saver->WaitForWindow();
    ASSERT_TRUE(window.has_value()) << saver->Errors().toStdString();
    EXPECT_EQ(window->rect, Session.Screen()) << "the show does not cover the screen";
    Session.Shot(DesktopShotsDir() + "/screensaver-show.png");
    Session.Key("space");
    EXPECT_TRUE(saver->WaitForExit(20000)) << "a key did not end the screen saver";
    EXPECT_FALSE(saver->Crashed());
    EXPECT_EQ(saver->ExitCode(), 0);
}

TEST_F(DesktopTest, ScreenSaverSettingsTestShowsTheShowUntilAKeyEndsIt) {
    BuildDesktopLibrary(Session);
    // No arguments: the settings dialog, as the desktop's screen saver settings start it.
    auto saver = Session.Start("amscnsaver");
    const auto settings = saver->WaitForWindow("Screen Saver");
    ASSERT_TRUE(settings.has_value()) << saver->Errors().toStdString();
    EXPECT_TRUE(Session.OnScreen(settings->rect));
    ASSERT_TRUE(testsupport::waitFor([&] { return Session.ActiveWindow() == settings->id; }, 10000));
    Session.Shot(DesktopShotsDir() + "/screensaver-settings.png", settings->rect.adjusted(-4, -26, 4, 4));
    // Focus starts on the first control; backwards past OK and Close is Test.
    Session.Key("shift+Tab shift+Tab shift+Tab space");
    const auto show = Session.WaitForWindow(
        [&](const XWindow& w) { return w.pid == saver->Pid() && w.mapped && w.id != settings->id; });
    ASSERT_TRUE(show.has_value()) << "Test showed no show";
    // The mouse moving a little (the first events after the window manager placed the show)
    // does not end it.
    Session.MoveMouse(Session.Screen().center());
    Session.MoveMouse(Session.Screen().center() + QPoint(2, 1));
    EXPECT_FALSE(
        Session.WaitForNoWindow([&](const XWindow& w) { return w.id == show->id && w.mapped; }, 3000))
        << "the show ended at once";
    const auto covering = Session.WaitForWindow([&](const XWindow& w) { return w.id == show->id; }, 1000);
    ASSERT_TRUE(covering.has_value());
    EXPECT_EQ(covering->rect, Session.Screen()) << "the show does not cover the screen";
    Session.Key("space");
    EXPECT_TRUE(
        Session.WaitForNoWindow([&](const XWindow& w) { return w.id == show->id && w.mapped; }, 10000))
        << "a key did not end the show";
    // The settings dialog is back and ends on Escape.
    EXPECT_TRUE(testsupport::waitFor([&] { return Session.ActiveWindow() == settings->id; }, 10000));
    Session.Key("Escape");
    EXPECT_TRUE(saver->WaitForExit(20000)) << "Escape did not close the settings";
    EXPECT_EQ(saver->ExitCode(), 0);
}

TEST_F(DesktopTest, UpdaterShowsItsWindowReplacesTheProgramAndStartsIt) {
    const QString source = Session.Home() + "/update.bin";
    const QString target = Session.Home() + "/installed/program";
    const QString marker = Session.Home() + "/started";
    const QByteArray update = "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n";
    ASSERT_TRUE(testsupport::writeFile(source, update));
    ASSERT_TRUE(testsupport::writeFile(target, "old"));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto updater = Session.Start("updrift", {source, target, target});
    const auto window = updater->WaitForWindow("update");
    ASSERT_TRUE(window.has_value()) << updater->Errors().toStdString();
    EXPECT_TRUE(Session.OnScreen(window->rect));
    Session.Shot(DesktopShotsDir() + "/updater.png", window->rect.adjusted(-4, -26, 4, 4));
    EXPECT_TRUE(updater->WaitForExit(30000));
    EXPECT_EQ(updater->ExitCode(), 0);
    EXPECT_TRUE(
        Session.WaitForNoWindow([&](const XWindow& w) { return w.id == window->id && w.mapped; }, 5000));
    EXPECT_EQ(testsupport::readFile(target), update);
    EXPECT_FALSE(QFileInfo::exists(source)) << "the download is removed once in place";
    EXPECT_TRUE(testsupport::waitFor([&] { return QFileInfo::exists(marker); }, 20000));
}

TEST_F(DesktopTest, UpdaterWithoutItsUpdateFileSaysSoAndEndsOnEnter) {
    auto updater =
        Session.Start("updrift", {Session.Home() + "/missing.bin", Session.Home() + "/p", "/bin/true"});
    const auto box = Session.WaitForWindow([&](const XWindow& w) { return w.mapped && w.title == "Error"; });
    ASSERT_TRUE(box.has_value()) << updater->Errors().toStdString();
    EXPECT_TRUE(Session.OnScreen(box->rect));
    EXPECT_TRUE(testsupport::waitFor([&] { return Session.ActiveWindow() == box->id; }, 10000));
    Session.Key("Return");
    EXPECT_TRUE(updater->WaitForExit(20000)) << "Enter did not reach the error box";
    EXPECT_EQ(updater->ExitCode(), 0);
}

// The system ends a program with SIGTERM (logout, shutdown, kill), SIGINT (Ctrl+C in its terminal)
// or SIGHUP (the terminal gone). The player and the updater end as their Close does, with
// status 0 and nothing of theirs left behind; a thumbnail run writes no bitmap and says so.
TEST_F(DesktopTest, HelperProgramsEndCleanlyOnTheSystemsEndSignals) {
    const QString music = Session.Home() + "/tune.wav";
    ASSERT_TRUE(testsupport::writeFile(music, SilentWav()));
    const QString show = Session.Home() + "/Music Show.run";
    ASSERT_TRUE(showfixture::BuildShow(Session.Home(), testsupport::binDir() + "/slidestub", show, 2,
                                       [&](TCvSlideshow& s) { s.AudioFileName = music; }));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        {
            DesktopProgram player(Session, show, {}, Session.Environment(),
                                  Session.Home() + "/state-show.json");
            ASSERT_TRUE(player.WaitForWindow("SlideShow").has_value()) << player.Errors().toStdString();
            EXPECT_EQ(MusicFolders(Session).size(), 1) << "the show's music was not put in its folder";
            const QElapsedTimer sent = Signal(player, signal);
            ASSERT_TRUE(player.WaitForExit(20000)) << "the player did not end";
            Ended("slidestub", signal, sent);
            EXPECT_FALSE(player.Crashed());
            EXPECT_EQ(player.ExitCode(), 0);
            EXPECT_TRUE(MusicFolders(Session).isEmpty()) << "the music's folder was left behind";
        }
        {
            // A running copy of the program that does not end when asked keeps the updater waiting.
            const QString target = Session.Home() + "/installed/program";
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy("/bin/sleep", target));
            QProcess copy;
            copy.start("/bin/sh", {"-c", "trap '' TERM; exec \"$0\" 300", target});
            ASSERT_TRUE(copy.waitForStarted());
            const QString update = Session.Home() + "/update.bin";
            ASSERT_TRUE(testsupport::writeFile(update, "#!/bin/sh\n"));
            auto updater = Session.Start("updrift", {update, target, target});
            ASSERT_TRUE(updater->WaitForWindow("update").has_value()) << updater->Errors().toStdString();
            const QElapsedTimer sent = Signal(*updater, signal);
            EXPECT_TRUE(updater->WaitForExit(20000)) << "the updater did not end";
            Ended("updrift", signal, sent);
            EXPECT_FALSE(updater->Crashed());
            EXPECT_EQ(updater->ExitCode(), 0);
            EXPECT_EQ(testsupport::readFile(target), testsupport::readFile("/bin/sleep"));
            EXPECT_TRUE(QFileInfo::exists(update)) << "an ended update used its download";
            copy.kill();
            copy.waitForFinished();
        }
        {
            // The run is held where it opens the video, so the signal comes while it is at work.
            // The bitmap file exists, empty, as the main program makes it.
            const QString video = videofixtures::Clip("silent.mp4");
            ASSERT_FALSE(video.isEmpty());
            const QString folder = Session.Home() + "/thumbs";
            QDir(folder).removeRecursively();
            const QString bitmap = folder + "/ZZTH1.tmp";
            ASSERT_TRUE(testsupport::writeFile(bitmap, {}));
            TOpenHold hold(video);
            ASSERT_TRUE(hold.Held()) << strerror(errno);
            auto run = Session.Start("cvvideo", {"-x", "-i=" + video, "-o=" + bitmap, "-f=1"});
            ASSERT_TRUE(testsupport::waitFor([&] { return hold.Opened(); }))
                << "the run did not open the video" << run->Errors().toStdString();
            // Pending before the opening goes on, so the handler has run before the run's next step.
            const QElapsedTimer sent = Signal(*run, signal);
            hold.Release();
            EXPECT_TRUE(run->WaitForExit(20000)) << "the run did not end";
            Ended("cvvideo", signal, sent);
            EXPECT_FALSE(run->Crashed());
            EXPECT_EQ(run->ExitCode(), 128 + signal);
            EXPECT_EQ(QFileInfo(bitmap).size(), 0) << "a cancelled run wrote its bitmap";
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"ZZTH1.tmp"});
        }
    }
}

// The system ends each helper as its own close would, with status 0, whatever it shows: a box of
// its start too (the screen saver without a photo library says so in a box before its show or its
// settings, in every way the desktop starts it), and the request is not lost with the box.
class HelperProgramEndDesktopTest : public DesktopTest, public ::testing::WithParamInterface<THelperEnd> {};

TEST_P(HelperProgramEndDesktopTest, AnEndSignalEndsTheProgramWhateverItShows) {
    const THelperEnd end = GetParam();
    QProcessEnvironment env = Session.Environment();
    // -root means the root window only when XScreenSaver named none.
    env.remove("XSCREENSAVER_WINDOW");
    QString program = testsupport::binDir() + "/" + end.Program;
    if (end.Alone) {
        const QString alone = Session.Home() + "/alone/" + end.Program;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(alone).absolutePath()));
        ASSERT_TRUE(QFile::copy(program, alone));
        program = alone;
        env.remove("LD_LIBRARY_PATH");
    }
    QString damagedIndex;
    QByteArray damaged;
    if (end.DamagedLibrary) {
        BuildDesktopLibrary(Session, 2);
        damagedIndex = Session.Home() + "/lib/am_ndx.sq3";
        damaged = QByteArray(4096, '\x5a');
        ASSERT_TRUE(testsupport::writeFile(damagedIndex, damaged));
    }
    std::optional<THostWindow> host;
    if (end.Args.contains("%WID%")) {
        host.emplace(Session.Display());
        ASSERT_NE(host->Id(), 0u);
    }
    QStringList args;
    for (QString arg : end.Args) {
        args
            << arg.replace("%HOME%", Session.Home()).replace("%WID%", QString::number(host ? host->Id() : 0));
    }
    DesktopProgram run(Session, program, args, env, Session.Home() + "/state.json");
    // A box is the program's window of that title that does not cover the screen (the player's
    // box has the title of its full-screen show).
    const auto shows = [&](const XWindow& w) {
        return w.pid == run.Pid() && w.mapped && !w.popup && w.title == end.Title &&
               (end.Showing == TShowing::Window || w.rect != Session.Screen());
    };
    auto window = Session.WaitForWindow(shows, 60000);
    ASSERT_TRUE(window.has_value()) << "nothing titled " << end.Title.toStdString() << " showed "
                                    << run.Errors().toStdString();
    if (end.Showing == TShowing::SecondStartBox) {
        const uint32_t first = window->id;
        ASSERT_TRUE(testsupport::waitFor([&] { return Session.ActiveWindow() == first; }, 10000));
        Session.Key("Return");
        window = Session.WaitForWindow([&](const XWindow& w) { return shows(w) && w.id != first; }, 60000);
        ASSERT_TRUE(window.has_value()) << "no second box showed " << run.Errors().toStdString();
    }
    const QElapsedTimer sent = Signal(run, end.Signal);
    ASSERT_TRUE(run.WaitForExit(20000)) << "still running 20 s after the signal";
    Ended(end.Name, end.Signal, sent);
    EXPECT_FALSE(run.Crashed());
    EXPECT_EQ(run.ExitCode(), 0);
    if (end.DamagedLibrary) {
        EXPECT_EQ(testsupport::readFile(damagedIndex), damaged) << "the damaged index was changed";
    }
}

// The end signals take one path: each comes once over the start boxes, and SIGTERM, which
// XScreenSaver sends to its hack at every wake-up, for both of the hack's windows. The main
// program's start box (a library it cannot open) closes the same way, and the library stays as
// it was.
const THelperEnd kHelperEnds[] = {
    {"ScreenSaverSettings", "amscnsaver", {}, "Error", TShowing::StartBox, SIGTERM},
    {"ScreenSaverSettingsSecondBox", "amscnsaver", {}, "Error", TShowing::SecondStartBox, SIGINT},
    {"ScreenSaverConfigure", "amscnsaver", {"/c"}, "Error", TShowing::StartBox, SIGHUP},
    {"ScreenSaverShow", "amscnsaver", {"/s"}, "Error", TShowing::StartBox, SIGINT},
    {"ScreenSaverHackOnTheRoot", "amscnsaver", {"-root"}, "Error", TShowing::StartBox, SIGTERM},
    {"ScreenSaverHackInAWindow", "amscnsaver", {"-window-id", "%WID%"}, "Error", TShowing::StartBox, SIGTERM},
    {"SlideShowPlayerWithoutAShow", "slidestub", {}, "SlideShow", TShowing::StartBox, SIGHUP},
    {"VideoThumbnailCreatorWithoutItsLibrary", "cvvideo", {}, "Error", TShowing::StartBox, SIGINT, true},
    {"VideoThumbnailCreatorWindow", "cvvideo", {}, "Corvane Video Processor", TShowing::Window, SIGTERM},
    {"UpdaterWithoutItsUpdateFile",
     "updrift",
     {"%HOME%/missing.bin", "%HOME%/p", "/bin/true"},
     "Error",
     TShowing::StartBox,
     SIGHUP},
    {"MainProgramWithADamagedLibrary", "ambrelis", {}, "Error", TShowing::StartBox, SIGTERM, false, true},
};

INSTANTIATE_TEST_SUITE_P(Helpers, HelperProgramEndDesktopTest, ::testing::ValuesIn(kHelperEnds),
                         [](const ::testing::TestParamInfo<THelperEnd>& info) {
                             return std::string(info.param.Name);
                         });
