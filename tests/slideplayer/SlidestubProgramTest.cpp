// The player as a program: a saved show copied outside the build tree and run under Xvfb with
// an empty environment, stepped with xdotool; the plain player's start-up error; its links.
#include "ShowFixture.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

using namespace showfixture;

namespace {

// Tests the built player from outside, as a separate process. RunTool runs a helper program and
// returns its output and errors as one string; XServer provides a screen that can be photographed.
// The first test saves a real show, steps through it with keys and recognises each slide by its
// colour in a screenshot. The others read the plain player's error output and its list of linked
// libraries. Nothing outside tells when a window is ready, so the tests poll with a time limit.
QString RunTool(const QString& program, const QStringList& args, const QProcessEnvironment& env = {}) {
    QProcess p;
    if (!env.isEmpty()) {
        p.setProcessEnvironment(env);
    }
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// A private X server on a display number of its own.
class XServer {
public:
    XServer() {
        // An empty display name means that the server did not start, so a test checks it before
        // going on.
        display = testsupport::startXvfb(server, {"-screen", "0", "800x600x24", "-nolisten", "tcp"});
    }
    ~XServer() {
        server.terminate();
        // Waiting lets the server end in order; a QProcess destroyed while its program still runs
        // kills it.
        server.waitForFinished(5000);
    }
    QProcessEnvironment Env() const {
        QProcessEnvironment env;
        env.insert("DISPLAY", display);
        env.insert("PATH", "/usr/bin:/bin");
        return env;
    }
    // The image is null when no screenshot could be read, so callers test for that before they
    // look at a pixel.
    QImage Shot(const QString& file) const {
        RunTool("/usr/bin/import", {"-display", display, "-window", "root", file});
        return QImage(file);
    }
    QString display;
    QProcess server;
};

TEST(SlidestubProgramTest, SavedShowRunsElsewhereWithAnEmptyEnvironment) {
    QTemporaryDir dir;
    // The space and the "$1" would break a path that passed through a shell unquoted anywhere.
    const QString show = dir.filePath("Holiday Show $1.run");
    ASSERT_TRUE(BuildShow(dir.path(), testsupport::binDir() + "/slidestub", show, 3,
                          [](TCvSlideshow& s) { s.SlideDuration = 600; }));
    XServer x;
    ASSERT_FALSE(x.display.isEmpty());
    QDir(dir.path()).mkpath("home");
    QDir(dir.path()).mkpath("run");
    // A runtime directory is expected to be open to its owner only.
    QFile::setPermissions(dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess player;
    // "-i" drops every inherited variable, so the player sees only those listed here and the
    // sanitizer settings added below.
    QStringList env{"-i", "DISPLAY=" + x.display, "HOME=" + dir.filePath("home"),
                    "XDG_RUNTIME_DIR=" + dir.filePath("run")};
    // A sanitizer build's settings are the build's, not the environment the show is made for.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(name)) {
            env << QString::fromLatin1(name) + "=" + qEnvironmentVariable(name);
        }
    }
    // env runs the first argument that is not an assignment, so the show's path has to come last.
    player.start("/usr/bin/env", env << show);
    ASSERT_TRUE(player.waitForStarted());
    const QString shot = dir.filePath("shot.png");
    // Takes a new screenshot on each try for up to 20 seconds. The point 400,300 is the middle of
    // the 800x600 screen, and an unreadable image just means trying again.
    const auto showing = [&](const QColor& color) {
        return testsupport::waitFor(
            [&] {
                const QImage image = x.Shot(shot);
                return !image.isNull() && Near(image.pixelColor(400, 300), color);
            },
            20000);
    };
    EXPECT_TRUE(showing(Colors()[0])) << player.readAllStandardError().toStdString();
    const QString artifacts = testsupport::binDir() + "/../artifacts";
    QDir().mkpath(artifacts);
    // QFile::copy does not overwrite, so a picture from an earlier run has to go first.
    QFile::remove(artifacts + "/slideshow-player.png");
    QFile::copy(shot, artifacts + "/slideshow-player.png");
    // The key goes to whichever window has the focus; "--sync" makes xdotool wait for the focus
    // before it sends the key.
    const QStringList focus{"search", "--name", "^SlideShow$", "windowfocus", "--sync"};
    RunTool("/usr/bin/xdotool", focus + QStringList{"key", "Right"}, x.Env());
    EXPECT_TRUE(showing(Colors()[1]));
    RunTool("/usr/bin/xdotool", focus + QStringList{"key", "Escape"}, x.Env());
    EXPECT_TRUE(player.waitForFinished(20000));
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.exitCode(), 0);
}

TEST(SlidestubProgramTest, PlainPlayerReportsTheMissingShow) {
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No X server is started here, so the player has to run without a screen.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    player.setProcessEnvironment(env);
    const QString program = testsupport::binDir() + "/slidestub";
    player.start(program, {});
    QByteArray errors;
    const QByteArray expected =
        "Unable to start SlideShow: CvSlideShow.LoadFromEXE: Session not found on extract from " +
        QFileInfo(program).canonicalFilePath().toUtf8();
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            // The message may arrive in pieces, so the output is collected across tries and
            // searched as a whole.
            errors += player.readAllStandardError();
            return errors.contains(expected);
        },
        20000))
        << errors.toStdString();
    // The message is all this test waits for; it does not rely on the player ending by itself.
    player.kill();
    player.waitForFinished();
}

TEST(SlidestubProgramTest, LinksOnlySystemLibrariesWithoutRunPath) {
    const QString dynamic = RunTool("/usr/bin/readelf", {"-d", testsupport::binDir() + "/slidestub"});
    EXPECT_FALSE(dynamic.contains("RPATH"));
    // "RUNPATH" does not contain "RPATH", so each needs its own check.
    EXPECT_FALSE(dynamic.contains("RUNPATH"));
    const QStringList allowed{"libQt6Core.so.6", "libQt6Gui.so.6", "libQt6Widgets.so.6",
                              "libQt6Multimedia.so.6", "libQt6MultimediaWidgets.so.6", "libz.so.1",
                              "libstdc++.so.6", "libgcc_s.so.1", "libc.so.6", "libm.so.6",
                              // The loader itself, named when the code reads a thread's own variables.
                              "ld-linux-x86-64.so.2"};
    int needed = 0;
    for (const QString& line : dynamic.split('\n')) {
        if (line.contains("(NEEDED)")) {
            ++needed;
            // Takes the name between the brackets: "Shared library: [libz.so.1]" gives
            // "libz.so.1]" and then "libz.so.1".
            const QString lib = line.section('[', 1).section(']', 0, 0);
            EXPECT_TRUE(allowed.contains(lib)) << lib.toStdString();
        }
    }
    // If readelf failed, its output would name no library and the checks above would pass on
    // nothing.
    EXPECT_GT(needed, 0);
}

} // namespace
