// The updater: its argument errors, Cancel, ending the running copies of the program (and only
// those) and waiting until they have ended, and the replacement, which keeps the old program
// when it fails.
#include "common/TestSupport.h"
#include "common/UnprivilegedRun.h"
#include "updater/UpdriftForm.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using updrift::TFormMainFrm;

namespace {
// A form whose boxes, starts and ends the test records.
struct TRecordedForm {
    explicit TRecordedForm(const QStringList& args) : Form(args) {
        Form.MessageBox = [this](const QString& caption, const QString& text) {
            Boxes << caption + ": " + text;
        };
        Form.StartProgram = [this](const QString& program) {
            Started << program;
            return true;
        };
        Form.EndApplication = [this] { ++Ended; };
    }
    // The pass, to its end (it waits in the event loop while a copy closes).
    void RunPass() {
        Form.Timer1Timer();
        EXPECT_TRUE(testsupport::waitFor([&] { return Ended > 0; }, 60000));
    }
    TFormMainFrm Form;
    QStringList Boxes;
    QStringList Started;
    int Ended = 0;
};

struct TProgramFolder {
    TProgramFolder() {
        Program = Tmp.path() + "/app/prog";
        Update = Tmp.path() + "/download/update";
        EXPECT_TRUE(testsupport::writeFile(Program, "old program"));
        EXPECT_TRUE(QFile::setPermissions(Program, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                       QFileDevice::ExeGroup));
        EXPECT_TRUE(testsupport::writeFile(Update, "new program"));
    }
    QStringList Args() const { return {Update, Program, Program}; }
    QTemporaryDir Tmp;
    QString Program;
    QString Update;
};

// A copy of sleep under the given name, running; deaf to SIGTERM when asked, as a copy of the
// program that hangs while it closes.
std::unique_ptr<QProcess> StartCopyOfSleep(const QString& path, bool ignoreTerm = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy("/bin/sleep", path));
    auto process = std::make_unique<QProcess>();
    if (ignoreTerm) {
        // An ignored signal stays ignored across exec.
        process->start("/bin/sh", {"-c", "trap '' TERM; exec \"$0\" 300", path});
    } else {
        process->start(path, {"300"});
    }
    EXPECT_TRUE(process->waitForStarted());
    EXPECT_TRUE(testsupport::waitFor([&] { return TProcessTable().IsProcessRunning(path); }));
    return process;
}
} // namespace

TEST(UpdriftTest, BadArgumentsAreReportedAndTheOldProgramStartsAgainWhenNamed) {
    TProgramFolder folder;
    const struct {
        QStringList Args;
        QString Box;
        QStringList Started;
    } cases[] = {
        {{folder.Update, folder.Program}, "Error: Incorrect Parameters sent to update program", {}},
        {{folder.Update + ".missing", folder.Program, folder.Program},
         "Error: Source file does not exist: \r\n" + folder.Update + ".missing",
         {folder.Program}},
    };
    for (const auto& c : cases) {
        TRecordedForm form(c.Args);
        form.Form.Timer1Timer();
        EXPECT_EQ(form.Boxes, QStringList{c.Box});
        EXPECT_EQ(form.Started, c.Started);
        EXPECT_EQ(form.Ended, 1);
        EXPECT_EQ(testsupport::readFile(folder.Program), "old program");
    }
}

TEST(UpdriftTest, CancelWithinTheTwoSecondsTouchesNothing) {
    TProgramFolder folder;
    TRecordedForm form(folder.Args());
    form.Form.show();
    EXPECT_TRUE(form.Form.Timer1->isActive());
    EXPECT_EQ(form.Form.Timer1->interval(), 2000);
    QTest::mouseClick(form.Form.BtnClose, Qt::LeftButton);
    EXPECT_FALSE(form.Form.Timer1->isActive());
    EXPECT_EQ(form.Ended, 1);
    EXPECT_TRUE(form.Started.isEmpty());
    EXPECT_EQ(testsupport::readFile(folder.Program), "old program");
}

TEST(UpdriftTest, ATargetThatIsNotRunningIsReplacedAtOnce) {
    TProgramFolder folder;
    TRecordedForm form(folder.Args() << "-CR");
    // Nothing to wait for: the whole pass runs at once.
    form.Form.Timer1Timer();
    EXPECT_EQ(form.Ended, 1);
    EXPECT_TRUE(form.Boxes.isEmpty()) << form.Boxes.join('\n').toStdString();
    EXPECT_EQ(testsupport::readFile(folder.Program), "new program");
    // The old file's mode stays; the download is gone once used.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.Program).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_FALSE(QFile::exists(folder.Update));
    EXPECT_EQ(form.Started, QStringList{folder.Program});
    EXPECT_EQ(form.Ended, 1);
    EXPECT_EQ(QDir(QFileInfo(folder.Program).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"prog"});
}

TEST(UpdriftTest, EndsTheRunningProgramButNotOneOfTheSameNameElsewhere) {
    TProgramFolder folder;
    std::unique_ptr<QProcess> target = StartCopyOfSleep(folder.Program);
    std::unique_ptr<QProcess> other = StartCopyOfSleep(folder.Tmp.path() + "/elsewhere/prog");
    TRecordedForm form(folder.Args());
    form.RunPass();
    // Ended by SIGTERM.
    EXPECT_TRUE(testsupport::waitFor([&] { return target->state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(target->exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(form.Boxes.isEmpty()) << form.Boxes.join('\n').toStdString();
    EXPECT_EQ(other->state(), QProcess::Running);
    EXPECT_EQ(testsupport::readFile(folder.Program), "new program");
    EXPECT_EQ(form.Started, QStringList{folder.Program});
    other->kill();
    other->waitForFinished();
}

TEST(UpdriftTest, ACopyThatDoesNotEndIsNamedAndNoProgramIsStartedIntoIt) {
    TProgramFolder folder;
    std::unique_ptr<QProcess> stuck = StartCopyOfSleep(folder.Program, true);
    TRecordedForm form(folder.Args());
    form.Form.CopiesEndLimitMs = 300;
    form.RunPass();
    EXPECT_EQ(stuck->state(), QProcess::Running);
    // The user still has the running copy; a start would only have been handed to it.
    EXPECT_TRUE(form.Started.isEmpty());
    EXPECT_EQ(testsupport::readFile(folder.Program), "new program");
    ASSERT_EQ(form.Boxes.size(), 1);
    EXPECT_TRUE(form.Boxes[0].contains("still running")) << form.Boxes[0].toStdString();
    EXPECT_TRUE(form.Boxes[0].contains(QString::number(stuck->processId()))) << form.Boxes[0].toStdString();
    EXPECT_EQ(form.Ended, 1);
    stuck->kill();
    stuck->waitForFinished();
}

TEST(UpdriftTest, CancelWhileACopyClosesTouchesNothingAndStartsNothing) {
    TProgramFolder folder;
    std::unique_ptr<QProcess> closing = StartCopyOfSleep(folder.Program, true);
    TRecordedForm form(folder.Args());
    form.Form.show();
    form.Form.Timer1Timer();
    ASSERT_EQ(form.Ended, 0) << "the pass did not wait for the running copy";
    QTest::mouseClick(form.Form.BtnClose, Qt::LeftButton);
    EXPECT_EQ(form.Ended, 1);
    // The copy ends after all: the pass does not go on.
    closing->kill();
    closing->waitForFinished();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.Ended, 1);
    EXPECT_TRUE(form.Started.isEmpty());
    EXPECT_EQ(testsupport::readFile(folder.Program), testsupport::readFile("/bin/sleep"));
    EXPECT_TRUE(QFile::exists(folder.Update));
}

// The real updater with a running copy that takes five seconds to close, as the program does
// while it saves a large library: the new program starts once that copy has ended, and runs.
TEST(UpdriftTest, TheNewProgramStartsOnlyOnceASlowlyClosingCopyHasEnded) {
    TProgramFolder folder;
    ASSERT_TRUE(QFile::remove(folder.Program));
    ASSERT_TRUE(QFile::copy(testsupport::binDir() + "/../tests/updrift_slow_copy", folder.Program));
    const QString closed = folder.Tmp.path() + "/closed";
    QProcess copy;
    copy.start(folder.Program, {closed});
    ASSERT_TRUE(copy.waitForReadyRead(30000));
    ASSERT_EQ(copy.readLine().trimmed(), "ready");
    // The update notes whether the copy had closed when it was started.
    const QString after = folder.Tmp.path() + "/started after the close";
    const QString before = folder.Tmp.path() + "/started before the close";
    ASSERT_TRUE(testsupport::writeFile(folder.Update, "#!/bin/sh\nif [ -e '" + closed.toUtf8() +
                                                          "' ]; then touch '" + after.toUtf8() +
                                                          "'; else touch '" + before.toUtf8() + "'; fi\n"));
    QProcess updater;
    updater.setProcessEnvironment(testsupport::privateProgramEnvironment(folder.Tmp.path() + "/home"));
    updater.start(testsupport::binDir() + "/updrift", folder.Args());
    ASSERT_TRUE(updater.waitForFinished(120000));
    EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(updater.exitCode(), 0) << updater.readAllStandardError().toStdString();
    ASSERT_TRUE(copy.waitForFinished(30000));
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit) << "the copy did not close by itself";
    EXPECT_TRUE(testsupport::waitFor([&] { return QFileInfo::exists(after) || QFileInfo::exists(before); }))
        << "the new program did not run";
    EXPECT_TRUE(QFileInfo::exists(after));
    EXPECT_FALSE(QFileInfo::exists(before)) << "the new program started while the old copy was still closing";
}

TEST(UpdriftTest, AProgramWhoseFileWasReplacedUnderItIsStillFound) {
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/prog";
    std::unique_ptr<QProcess> running = StartCopyOfSleep(path);
    // /proc now reads "<path> (deleted)".
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(testsupport::writeFile(path, "new"));
    TProcessTable table;
    EXPECT_EQ(table.RunningCopies(path), QList<pid_t>{pid_t(running->processId())});
    EXPECT_EQ(table.KillProcess(path), 1);
    EXPECT_TRUE(running->waitForFinished(10000));
    EXPECT_FALSE(table.IsProcessRunning(path));
}

TEST(UpdriftTest, AFailedReplaceKeepsTheOldFileAndStartsTheOldProgram) {
    TProgramFolder folder;
    ASSERT_TRUE(testsupport::writeFile(folder.Update, QByteArray(200000, 'n')));
    TRecordedForm form(folder.Args());
    // Writes past 64 KiB fail (EFBIG) instead of raising SIGXFSZ.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 65536;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    form.Form.Timer1Timer();
    ASSERT_EQ(form.Ended, 1);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    ASSERT_EQ(form.Boxes.size(), 1);
    EXPECT_TRUE(
        form.Boxes[0].startsWith("Error: Unable to replace destination file for update: " + folder.Program))
        << form.Boxes[0].toStdString();
    EXPECT_EQ(testsupport::readFile(folder.Program), "old program");
    EXPECT_EQ(form.Started, QStringList{folder.Program});
    EXPECT_EQ(QDir(QFileInfo(folder.Program).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"prog"});
}

TEST(UpdriftTest, AnotherUsersRunningCopyIsLeftAlone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a second user is only at hand under root";
    }
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/prog";
    std::unique_ptr<QProcess> theirs = StartCopyOfSleep(path);
    const testsupport::UnprivilegedRun run = testsupport::RunAsUnprivilegedUser(tmp.path(), [&] {
        TProcessTable table;
        EXPECT_TRUE(table.RunningCopies(path).isEmpty());
        EXPECT_EQ(table.KillProcess(path), 0);
    });
    EXPECT_TRUE(run.Passed) << run.Failures;
    // Still alive (a process that ended no longer counts, even before it is collected).
    EXPECT_TRUE(TProcessTable().IsProcessRunning(path));
    theirs->kill();
    theirs->waitForFinished();
}
