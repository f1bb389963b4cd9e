// The shell's copy progress window: a slow copy shows it; Cancel near 30 % leaves no target, no
// temporary file and the source as it was.
#include "dialogs/files/ShellProgress.h"
#include "common/PersonClick.h"
#include "common/Photograph.h"
#include "common/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Copies a 64 MiB file through the shell routine while a chunk hook holds the copy part way, so
// that the progress window can be seen and used at a known point. A timer on the test's thread
// finds the window, runs the test's action on it and then releases the copy. The outcome is left
// in Shown, Label and Result for the test to check. The progress window, its delay and the hook
// are global settings, installed before and reset after each test.
class ShellProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallShellProgress();
        // Without a delay the window appears at once, however fast the disk is.
        SetShellProgressDelay(0);
        QFile file(Source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray block(1024 * 1024, 'p');
        for (int i = 0; i < 64; ++i) {
            file.write(block);
        }
    }
    void TearDown() override {
        InstallShellProgress(false);
        SetShellProgressDelay(500);
        SetShellChunkHook({});
    }
    // The copy waits at 30 % until the window was seen and acted on.
    void CopyWithTheWindow(const std::function<void(QProgressDialog&)>& act) {
        // Atomic, because the copying thread spins on it while the test's thread sets it from a
        // timer.
        std::atomic<bool> released{false};
        SetShellChunkHook([&](qint64 done) {
            // 67108864 * 3 / 10 is 20132659 bytes; the first chunk that reaches this stops here.
            if (done >= kSize * 3 / 10) {
                while (!released.load()) {
                    std::this_thread::yield();
                }
            }
        });
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QProgressDialog*>(widget);
                // Testing released as well makes the action run only once, although the timer
                // keeps firing.
                if (dialog && dialog->isVisible() && dialog->value() >= 250 && !released.load()) {
                    Shown = true;
                    Label = dialog->labelText();
                    act(*dialog);
                    released = true;
                }
            }
        });
        // Whatever happens, the copy is let go in the end.
        QTimer::singleShot(20000, [&] { released = true; });
        watch.start();
        // Blocks until the copy ends, yet the timers above must fire meanwhile, so it has to keep
        // events running.
        Result = SHCopyFile(Source, Target, false, true, false);
        watch.stop();
    }

    static constexpr qint64 kSize = 64 * 1024 * 1024;
    QTemporaryDir Dir;
    // Built from Dir, which therefore has to be declared before it.
    QString Source = Dir.path() + "/video.mp4";
    QString Target = Dir.path() + "/out/video.mp4";
    bool Shown = false;
    QString Label;
    // Starts as true, so the cancel test's false can only have come from the copy.
    bool Result = true;
};

TEST_F(ShellProgressTest, CancelNearAThirdLeavesNoTargetAndTheSourceIntact) {
    QDir().mkpath(Dir.path() + "/out");
    CopyWithTheWindow([](QProgressDialog& dialog) {
        QPushButton* cancel = dialog.findChild<QPushButton*>();
        ASSERT_TRUE(cancel);
        EXPECT_TRUE(testsupport::clickOn(cancel));
    });
    EXPECT_TRUE(Shown);
    EXPECT_TRUE(Label.startsWith("From: " + Source + "\nTo: " + Target + "\n")) << Label.toStdString();
    EXPECT_FALSE(Result);
    EXPECT_FALSE(QFileInfo::exists(Target));
    EXPECT_EQ(QFileInfo(Source).size(), kSize);
    EXPECT_TRUE(QDir(Dir.path() + "/out")
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST_F(ShellProgressTest, AnUncancelledCopyCompletes) {
    QDir().mkpath(Dir.path() + "/out");
    CopyWithTheWindow([](QProgressDialog&) {});
    EXPECT_TRUE(Result);
    EXPECT_EQ(QFileInfo(Target).size(), kSize);
    // The copy takes over the source's modification time, not the time of copying.
    EXPECT_EQ(QFileInfo(Target).lastModified(), QFileInfo(Source).lastModified());
}

TEST_F(ShellProgressTest, PhotographsTheProgress) {
    // Skipped in a normal run; the test below starts it by name with a virtual screen.
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by ShellProgressUnderXvfb";
    }
    QDir().mkpath(Dir.path() + "/out");
    CopyWithTheWindow(
        [](QProgressDialog& dialog) { testsupport::photograph(dialog, "dialog-shell-progress.png"); });
    EXPECT_TRUE(Shown);
}

TEST(ShellProgressScreenshots, ShellProgressUnderXvfb) {
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty()) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    static constexpr const char* kShots[] = {"dialog-shell-progress.png"};
    testsupport::photographUnderXvfb("ShellProgressTest.PhotographsTheProgress", kShots);
}

} // namespace
