// The built program, started as a user would.
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

namespace {
// The home folder must outlive every program started with this environment: the library and the
// socket checked below lie under it, and QTemporaryDir deletes the folder when it is destroyed.
QProcessEnvironment PrivateEnvironment(const QTemporaryDir& home) {
    return testsupport::privateProgramEnvironment(home.path());
}
} // namespace

// Leaves build/artifacts/main-window.png: the main window on a new default library, under Xvfb.
TEST(MainProgramTest, OpensTheMainWindowOnANewDefaultLibraryUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    QTemporaryDir home;
    const auto run = testsupport::runProgramForScreenshot(PrivateEnvironment(home), "main-window.png");
    ASSERT_TRUE(run.finished) << run.errors.constData();
    EXPECT_EQ(run.exitCode, 0) << run.errors.constData();
    const QImage image(run.shot);
    EXPECT_EQ(image.size(), QSize(1280, 800));
    const QString library = home.path() + "/Documents/Corvane/Corvane/My Photo Library";
    EXPECT_TRUE(QFileInfo(library + "/am_ndx.sq3").isFile());
    const QJsonObject& state = run.state;
    EXPECT_EQ(state["view"].toString(), "TFormAlbumView");
    EXPECT_TRUE(state["visible"].toBool() && state["exposed"].toBool());
    EXPECT_EQ(state["caption"].toString(), "Ambrelis:   " + library);
    // A missing or non-numeric count reads as -1, so it cannot pass for the 0 of an empty grid.
    EXPECT_EQ(state["grid"]["pictures"].toInt(-1), 0);
    EXPECT_EQ(state["status"][1].toString(), "0 Pics");
}

TEST(MainProgramTest, ASecondStartHandsOverAndEnds) {
    QTemporaryDir home;
    const QProcessEnvironment env = PrivateEnvironment(home);
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(testsupport::binDir() + "/ambrelis", {"-platform", "offscreen"});
    ASSERT_TRUE(first.waitForStarted());
    const QString socket = home.path() + "/run/ambrelis/adAMSem.socket";
    // waitForStarted only tells that the process was launched; the socket file shows that the
    // first program has got far enough for a second start to find it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 60000);

    QProcess second;
    // The same environment, hence the same home and socket path, is what makes the two starts
    // meet.
    second.setProcessEnvironment(env);
    second.start(testsupport::binDir() + "/ambrelis", {"-platform", "offscreen", home.path()});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    // Ended before the locals go: QProcess kills a program still running in its destructor, and
    // home, declared first, is removed last.
    first.terminate();
    first.waitForFinished(30000);
}
