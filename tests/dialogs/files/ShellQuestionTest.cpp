// The shell's question box: each button is its answer, Escape cancels, and once installed the
// file routines ask through it.
#include "dialogs/files/ShellQuestion.h"
#include "DialogFixtures.h"
#include "common/PersonClick.h"
#include "common/Photograph.h"
#include "common/TestSupport.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace dialogfixtures;

namespace {

// Opens the shell's question box and answers it from a callback registered beforehand, since the
// asking call blocks until the box closes. The first test calls the question directly for each
// button; the second installs it and lets a real move on disk raise it. The last two take a
// picture of the box, one doing the work and the other starting it under a virtual screen.
TEST(ShellQuestionTest, EachButtonIsItsAnswerAndEscapeCancels) {
    const struct {
        QMessageBox::StandardButton Button;
        TShellAnswer Answer;
    } cases[] = {{QMessageBox::Yes, saYes},
                 {QMessageBox::YesToAll, saYesToAll},
                 {QMessageBox::No, saNo},
                 {QMessageBox::Cancel, saCancel},
                 {QMessageBox::NoButton, saCancel}};
    // NoButton stands for leaving the box without pressing anything, which must give the same
    // answer as Cancel.
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Button));
        WhenShown<QMessageBox>([&](QMessageBox& box) {
            EXPECT_EQ(box.text(), "Replace /tmp/a.jpg?");
            if (c.Button == QMessageBox::NoButton) {
                box.reject(); // Escape, or the window's close button
            } else {
                EXPECT_TRUE(testsupport::clickOn(box.button(c.Button)));
            }
        });
        EXPECT_EQ(AskShellQuestion("Replace /tmp/a.jpg?"), c.Answer);
    }
}

TEST(ShellQuestionTest, InstalledTheFileRoutinesAskThroughIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.path() + "/a.txt", "new"));
    ASSERT_TRUE(testsupport::writeFile(dir.path() + "/b.txt", "old"));
    InstallShellQuestion();
    QString asked;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        asked = box.text();
        EXPECT_TRUE(testsupport::clickOn(box.button(QMessageBox::No)));
    });
    // The existing b.txt raises the question; answered No, the move reports false and both files
    // stay as they were.
    EXPECT_FALSE(SHMoveFile(dir.path() + "/a.txt", dir.path() + "/b.txt", true));
    // Installing is global, so it is undone before the checks and can't affect other tests.
    InstallShellQuestion(false);
    EXPECT_EQ(asked, "Replace " + dir.path() + "/b.txt?");
    EXPECT_EQ(testsupport::readFile(dir.path() + "/b.txt"), "old");
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/a.txt"));
}

TEST(ShellQuestionTest, PhotographsTheQuestion) {
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by ShellQuestionUnderXvfb";
    }
    // Only tested for null afterwards, as proof that the callback ran; the box may be gone by
    // then.
    QMessageBox* shown = nullptr;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        shown = &box;
        testsupport::photograph(box, "dialog-shell-question.png");
        // The photograph puts the box away; it is answered on the screen, as the person sees it.
        box.show();
        EXPECT_TRUE(testsupport::clickOn(box.button(QMessageBox::Cancel)));
    });
    AskShellQuestion("Replace /home/ann/Pictures/Trips/harbour.jpg?");
    EXPECT_TRUE(shown);
}

TEST(ShellQuestionScreenshots, ShellQuestionUnderXvfb) {
    // Without xvfb-run there is no virtual screen to draw on, so the test is skipped, not failed.
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty()) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    static constexpr const char* kShots[] = {"dialog-shell-question.png"};
    testsupport::photographUnderXvfb("ShellQuestionTest.PhotographsTheQuestion", kShots);
}

} // namespace
