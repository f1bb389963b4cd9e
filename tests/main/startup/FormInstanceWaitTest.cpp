/*
 * Makes a start wait for another instance that never answers, and ends that wait in each of the
 * ways listed at the bottom. HandOverStart blocks the test, so a timer running inside the wait
 * finds the window, notes its text and carries out the act. Afterwards the window must be gone,
 * while the other process still runs and keeps its lock.
 */
#include "main/startup/FormInstanceWait.h"

#include "common/TestSupport.h"
#include "platform/process/EndSignals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <csignal>
#include <sys/stat.h>

namespace {

// One way of ending the wait. Name becomes the last part of the test's name, so it must be unique
// and hold only letters, digits or underscores.
struct TGiveUp {
    const char* Name;
    // What a person (or the system) does once the window shows.
    std::function<void(TFormInstanceWait&)> Act;
};

// The test is given no pointer to the window, so it searches the top-level widgets. Null means
// none is visible, whether not yet shown or already closed.
TFormInstanceWait* ShownWaitWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* wait = qobject_cast<TFormInstanceWait*>(w); wait && wait->isVisible()) {
            return wait;
        }
    }
    return nullptr;
}

class FormInstanceWaitTest : public ::testing::TestWithParam<TGiveUp> {};

// A start waiting for an instance that does not end says so in its window, and gives up when
// the person cancels or the system ends it; the other instance is left as it was.
TEST_P(FormInstanceWaitTest, TheWaitShowsItsWindowAndEndsOnCancel) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/run";
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // Another process holds the lock and never answers.
    QProcess holder;
    // Sleeps far longer than the test takes, so the lock's owner stays alive throughout.
    holder.start("sleep", {"600"});
    ASSERT_TRUE(holder.waitForStarted(10000));
    // The lock gives a process id, a program name and a host name, one to a line, all true of the
    // running sleep.
    const QString lockFile = folder + "/adAMSem.lock";
    ASSERT_TRUE(testsupport::writeFile(lockFile, QByteArray::number(holder.processId()) + "\nsleep\n" +
                                                     QSysInfo::machineHostName().toUtf8() + "\n"));

    TSingleInstance start("adAMSem", folder);
    ASSERT_FALSE(start.CheckSingleInstance());
    // Must exist before an act raises SIGTERM or SIGHUP, whose default action would end the test
    // process.
    TEndSignals endSignals;
    QString shownText;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        // The timer ticks every 20 ms, but the act must happen once: the noted text also serves as
        // the "done" mark. It is read before the act, which may close the window.
        if (TFormInstanceWait* window = ShownWaitWindow(); window && shownText.isEmpty()) {
            shownText = window->LblWait->text();
            GetParam().Act(*window);
        }
    });
    look.start(20);
    const auto outcome = HandOverStart(start, {0, {}}, endSignals);
    look.stop();
    EXPECT_EQ(outcome, TInstanceHandOver::TOutcome::Cancelled);
    EXPECT_EQ(shownText, "Waiting for Ambrelis to close.");
    EXPECT_EQ(ShownWaitWindow(), nullptr);
    EXPECT_EQ(holder.state(), QProcess::Running);
    // A second check that still fails shows that giving up left the lock with its holder, so the
    // holder is killed only after this.
    EXPECT_FALSE(start.CheckSingleInstance()) << "the other instance's lock was taken";
    holder.kill();
    holder.waitForFinished(10000);
}

// The two signal cases ignore the window and raise the signal in the test process itself.
INSTANTIATE_TEST_SUITE_P(
    GiveUps, FormInstanceWaitTest,
    ::testing::Values(TGiveUp{"CancelClicked",
                              [](TFormInstanceWait& window) {
                                  auto* box = window.findChild<QDialogButtonBox*>();
                                  QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
                              }},
                      TGiveUp{"Escape",
                              [](TFormInstanceWait& window) { QTest::keyClick(&window, Qt::Key_Escape); }},
                      TGiveUp{"Sigterm", [](TFormInstanceWait&) { ::raise(SIGTERM); }},
                      TGiveUp{"Sighup", [](TFormInstanceWait&) { ::raise(SIGHUP); }}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
