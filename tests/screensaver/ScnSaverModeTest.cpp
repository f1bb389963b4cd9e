// The command line: which mode each argument selects, and the hack's X window.
#include "screensaver/ScnSaverMode.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

namespace {
// One row of the table below: the arguments without the program's name, the mode they must select
// and the window id that must come with it. A Window of 0 stands for no window, whether the number
// is absent, unreadable or not a window at all, as in "/a 12345".
struct ModeCase {
    QStringList Args;
    TScnSaverMode Mode;
    quint64 Window;
};
} // namespace

TEST(ScnSaverModeTest, TheArgumentsSelectTheMode) {
    // Empty, so that "-root" cannot pick up an XSCREENSAVER_WINDOW from the session the tests run
    // in and has to fall back to the 99 passed as the root window.
    QProcessEnvironment none;
    const ModeCase cases[] = {
        {{}, TScnSaverMode::Configure, 0},
        {{"/c"}, TScnSaverMode::Configure, 0},
        {{"/C:3344"}, TScnSaverMode::Configure, 0},
        {{"c"}, TScnSaverMode::Configure, 0},
        {{"/s"}, TScnSaverMode::Run, 0},
        {{"/S"}, TScnSaverMode::Run, 0},
        {{"/X"}, TScnSaverMode::Run, 0},
        {{"/a", "12345"}, TScnSaverMode::ChangePassword, 0},
        {{"/p", "12345"}, TScnSaverMode::Preview, 12345},
        {{"-p", "0x3000a"}, TScnSaverMode::Preview, 0x3000a},
        {{"/p", "window"}, TScnSaverMode::Preview, 0},
        {{"-window-id", "0x400007"}, TScnSaverMode::Hack, 0x400007},
        {{"-window-id", "77"}, TScnSaverMode::Hack, 77},
        {{"-window-id"}, TScnSaverMode::Hack, 0},
        {{"-root"}, TScnSaverMode::Hack, 99},
    };
    for (const ModeCase& c : cases) {
        const TScnSaverCommand command = ParseScnSaverCommand(c.Args, none, 99);
        EXPECT_EQ(command.Mode, c.Mode) << c.Args.join(' ').toStdString();
        EXPECT_EQ(command.WindowId, c.Window) << c.Args.join(' ').toStdString();
    }
}

TEST(ScnSaverModeTest, RootTakesXScreenSaversWindow) {
    QProcessEnvironment env;
    // The variable wins over the 99 passed as the root window, and its hexadecimal form must be
    // understood.
    env.insert("XSCREENSAVER_WINDOW", "0x2c00005");
    EXPECT_EQ(ParseScnSaverCommand({"-root"}, env, 99).WindowId, 0x2c00005u);
    // Replaces the value above. Text that is not a number must lead back to the root window, not
    // to window 0.
    env.insert("XSCREENSAVER_WINDOW", "junk");
    EXPECT_EQ(ParseScnSaverCommand({"-root"}, env, 99).WindowId, 99u);
}

// The program itself: "/a" ends at once without a window; the X modes refuse to run without X11.
TEST(ScnSaverModeTest, ProgramEndsAtOnceOrAsksForX11) {
    QProcess saver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform needs no X server, so "/a" can run on a machine without a display,
    // while the X modes have to notice that they are not on X11.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    saver.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    saver.start(testsupport::binDir() + "/amscnsaver", {"/a", "12345"});
    // A program that opened a window or dialog would still be running after these ten seconds and
    // fail here.
    ASSERT_TRUE(saver.waitForFinished(10000));
    EXPECT_EQ(saver.exitCode(), 0);
    EXPECT_TRUE(saver.readAllStandardError().isEmpty());

    for (const QStringList& args : {QStringList{"-root"}, QStringList{"/p", "123"}}) {
        saver.start(testsupport::binDir() + "/amscnsaver", args);
        ASSERT_TRUE(saver.waitForFinished(10000));
        EXPECT_EQ(saver.exitCode(), 1);
        EXPECT_TRUE(saver.readAllStandardError().contains("needs X11")) << args.join(' ').toStdString();
    }
}
