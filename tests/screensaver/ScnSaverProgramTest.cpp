// The real program under Xvfb, in the X windows a host gives it: the hack paints the library's
// picture into the window and ends on SIGTERM with status 0; the preview draws its icon and
// ends when the window is hidden.
#include "SaverFixture.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

using saverfixture::TSaverLibrary;

namespace {
// What one run leaves behind: the host's report lines, mixed with whatever the saver printed, as
// the host forwards its channels, and the picture the host saved. Shot is null when no file was
// written.
struct THostRun {
    QByteArray Output;
    QImage Shot;
};

// Runs the host on an X server of its own through xvfb-run; the host in turn starts the saver with
// saverArgs, after putting its window's id in place of "%WID%". Both inherit the environment set
// here.
THostRun RunHost(const TSaverLibrary& lib, const QString& mode, const QStringList& saverArgs) {
    const QString shot = lib.Tmp.path() + "/" + mode + ".png";
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    // The fixture keeps its registry store in ambrelis/registry.ini under this folder, which is
    // how a separate process gets to the test's library.
    env.insert("XDG_CONFIG_HOME", lib.Config);
    // Left in place, a value from the surrounding session would reach the "root" run, which has to
    // draw on the root window. The host sets its own for "hack-env".
    env.remove("XSCREENSAVER_WINDOW");
    run.setProcessEnvironment(env);
    run.start("xvfb-run", QStringList{"-a", "-s", "-screen 0 640x480x24",
                                      testsupport::binDir() + "/../tests/scnsaver_host", mode, shot,
                                      testsupport::binDir() + "/amscnsaver"} +
                              saverArgs);
    // The host stops waiting for a painted window after about 150 polls of 100 ms, some 15
    // seconds. In "run" mode it waits for the saver to end by itself, so there this limit catches
    // a show that goes on.
    EXPECT_TRUE(run.waitForFinished(60000));
    THostRun result{run.readAllStandardOutput(), QImage(shot)};
    const QString keep = qEnvironmentVariable("AMBRELIS_SAVER_SCREENSHOTS");
    // Copies are kept only when the variable names a folder, and the test's result does not depend
    // on them.
    if (!keep.isEmpty()) {
        if (mode == "hack" || mode == "preview" || mode == "run") {
            result.Shot.save(keep + "/screensaver-" + (mode == "run" ? QString("show") : mode) + ".png",
                             "PNG");
        }
    }
    return result;
}
} // namespace

TEST(ScnSaverProgramTest, HackPaintsIntoTheWindowAndEndsOnSigterm) {
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty()) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    TSaverLibrary lib;
    lib.AddPicture("red.jpg", 1, true, QColor(200, 20, 20));
    // -window-id; -root with XScreenSaver's window; -root alone, which draws on the root window;
    // a window that grows, which the show follows.
    const std::pair<QString, QStringList> cases[] = {{"hack", {"-window-id", "%WID%"}},
                                                     {"hack-env", {"-root"}},
                                                     {"root", {"-root"}},
                                                     {"resize", {"-window-id", "%WID%"}}};
    for (const auto& [mode, args] : cases) {
        const THostRun run = RunHost(lib, mode, args);
        // The lines are matched as one piece, so their order counts. kept stays 0 because only
        // "run" and "preview-late" set it; exit=0 with normal=1 shows that the saver handled
        // SIGTERM and returned, instead of being killed by it.
        EXPECT_TRUE(run.Output.contains("painted=1\nkept=0\nexit=0\nnormal=1"))
            << mode.toStdString() << ": " << run.Output.toStdString();
        ASSERT_FALSE(run.Shot.isNull()) << mode.toStdString();
        // "root" grabs the whole Xvfb screen, and "resize" is grabbed after the host has grown its
        // window from 320 x 240.
        const QSize size = mode == "root"     ? QSize(640, 480)
                           : mode == "resize" ? QSize(400, 300)
                                              : QSize(320, 240);
        EXPECT_EQ(run.Shot.size(), size) << mode.toStdString();
        // In the "resize" run this corner lies in the area that was added, so black here shows
        // that the saver followed.
        EXPECT_EQ(run.Shot.pixelColor(size.width() - 3, size.height() - 3), QColor(Qt::black))
            << mode.toStdString();
        // The picture fills the middle, the black show around it.
        const QColor middle = run.Shot.pixelColor(run.Shot.rect().center());
        // Wide bounds around the (200, 20, 20) written above, as JPEG and scaling shift the
        // colours a little.
        EXPECT_GT(middle.red(), 150) << mode.toStdString();
        EXPECT_LT(middle.green(), 80) << mode.toStdString();
        EXPECT_EQ(run.Shot.pixelColor(2, 2), QColor(Qt::black)) << mode.toStdString();
    }
}

TEST(ScnSaverProgramTest, PreviewWaitsForItsWindowDrawsTheIconAndEndsWhenTheWindowIsHidden) {
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty()) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    TSaverLibrary lib;
    for (const QString mode : {"preview", "preview-late"}) {
        const THostRun run = RunHost(lib, mode, {"/p", "%WID%"});
        // kept=1 says the saver was still running at the fifth poll, when the host mapped its
        // window.
        const QByteArray kept = mode == "preview-late" ? "kept=1" : "kept=0";
        EXPECT_TRUE(run.Output.contains("painted=1\n" + kept + "\nexit=0\nnormal=1"))
            << run.Output.toStdString();
        ASSERT_EQ(run.Shot.size(), QSize(152, 112));
        // Some of the icon's pixels are not white.
        int coloured = 0;
        for (int y = 0; y < run.Shot.height(); ++y) {
            for (int x = 0; x < run.Shot.width(); ++x) {
                coloured += run.Shot.pixelColor(x, y) != QColor(Qt::white);
            }
        }
        // The host takes a white corner for a painted preview, which an empty white window would
        // pass as well; this count is what shows the icon.
        EXPECT_GT(coloured, 100) << mode.toStdString();
    }
}

TEST(ScnSaverProgramTest, RunModeGoesOnAfterFivePixelsAndEndsAfterSix) {
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty() ||
        QStandardPaths::findExecutable("xdotool").isEmpty()) {
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    }
    TSaverLibrary lib;
    // Only the row is added here; the file is written next with content that does not decode, so
    // the show has no picture to display and must still run.
    const QString bad = lib.AddPicture("damaged.jpg", 1, false);
    ASSERT_TRUE(testsupport::writeFile(bad, QByteArray("\xFF\xD8\xFF\xE0 not a picture")));
    const THostRun run = RunHost(lib, "run", {"/s"});
    // The second move ends one pixel from the first but six from where the pointer began, so the
    // distance has to be counted from the start. No signal is sent in this mode: exit=0 is the
    // saver ending by itself.
    EXPECT_TRUE(run.Output.contains("painted=1\nkept=1\nexit=0\nnormal=1")) << run.Output.toStdString();
}
