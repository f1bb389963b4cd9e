// The built program, started as a user would.
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>


namespace {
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
    const QString artifacts = testsupport::binDir() + "/../artifacts";
    QDir().mkpath(artifacts);
    const QString shot = artifacts + "/main-window.png";
    QFile::remove(shot);
    QProcessEnvironment env = PrivateEnvironment(home);
    env.insert("AMBRELIS_SCREENSHOT", shot);
    env.remove("QT_QPA_PLATFORM");
    QProcess program;
    program.setProcessEnvironment(env);
    program.start("/usr/bin/xvfb-run", {"-a", "-s", "-screen 0 1280x800x24 -nolisten tcp",
                                        testsupport::binDir() + "/ambrelis"});
    ASSERT_TRUE(program.waitForFinished(120000)) << program.readAllStandardError().constData();
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
    const QImage image(shot);
    EXPECT_EQ(image.size(), QSize(1280, 800));
    EXPECT_TRUE(QFileInfo(home.path() + "/Documents/Corvane/Corvane/My Photo Library/am_ndx.sq3").isFile());
}

TEST(MainProgramTest, ASecondStartHandsOverAndEnds) {
    QTemporaryDir home;
    const QProcessEnvironment env = PrivateEnvironment(home);
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(testsupport::binDir() + "/ambrelis", {"-platform", "offscreen"});
    ASSERT_TRUE(first.waitForStarted());
    const QString socket = home.path() + "/run/ambrelis/adAMSem.socket";
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 60000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(testsupport::binDir() + "/ambrelis", {"-platform", "offscreen", home.path()});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(30000);
}
