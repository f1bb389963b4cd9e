#include "main/startup/SingleInstance.h"
#include "main/startup/InstanceHandOver.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <sys/stat.h>

TEST(SingleInstanceTest, MessagesAreParsedStrictly) {
    const TInstanceMessage drive{kInstanceShowDrive, "/media/u/My Stick,1"};
    const auto back = DecodeInstanceMessage(EncodeInstanceMessage(drive));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->WParam, kInstanceShowDrive);
    EXPECT_EQ(back->Path, drive.Path);
    EXPECT_TRUE(DecodeInstanceMessage(EncodeInstanceMessage({kInstanceStop, {}})));
    const QList<QByteArray> rejected = {
        "AMBRELIS 1424 0 -",                                           // no line end
        "AMBRELIS 1424 7 -\n",                                         // unknown wParam
        "AMBRELIS 1425 0 -\n",                                         // other message
        "AMBRELIS 1424 1 -\n",                                         // drive without path
        "AMBRELIS 1424 1 " + QByteArray("relative").toBase64() + "\n", // path not absolute
        "AMBRELIS 1424 0 - extra\n",                                   // extra field
        "AMBRELIS 1424 1 %%%\n",                                       // bad base64
        "HELLO 1424 0 -\n",
        "AMBRELIS 1424 0 " + QByteArray(9000, 'A') + "\n", // too long
    };
    for (const QByteArray& line : rejected) {
        EXPECT_FALSE(DecodeInstanceMessage(line)) << line.left(40).constData();
    }
    EXPECT_EQ(DecodeInstanceAnswer(EncodeInstanceAnswer(TInstanceAnswer::Closing)), TInstanceAnswer::Closing);
    EXPECT_EQ(DecodeInstanceAnswer(EncodeInstanceAnswer(TInstanceAnswer::Taken)), TInstanceAnswer::Taken);
    EXPECT_FALSE(DecodeInstanceAnswer("AMBRELIS 1424 TAKEN"));
    EXPECT_FALSE(DecodeInstanceAnswer("AMBRELIS 1424 0 -\n"));
}

namespace {
// The hand-over of a second start to completion (or until ms have passed).
TInstanceHandOver::TOutcome HandOver(TSingleInstance& second, const TInstanceMessage& message,
                                     QList<TInstanceHandOver::TWait>* waits = nullptr, int ms = 20000) {
    TInstanceHandOver handOver(second, message);
    QObject::connect(&handOver, &TInstanceHandOver::Waiting,
                     [waits](TInstanceHandOver::TWait what) { waits ? waits->append(what) : void(); });
    handOver.Start();
    EXPECT_TRUE(testsupport::waitFor([&] { return handOver.Done(); }, ms)) << "the hand-over never ended";
    return handOver.Outcome();
}

// A process that holds the lock file the way an instance does (its number and program name in
// it) until it is killed: an instance busy closing, seen from another process.
class LockHolder {
public:
    explicit LockHolder(const QString& lockFile) {
        FProcess.start("sleep", {"600"});
        FStarted = FProcess.waitForStarted(10000);
        FStarted = FStarted &&
                   testsupport::writeFile(lockFile, QByteArray::number(FProcess.processId()) + "\nsleep\n" +
                                                        QSysInfo::machineHostName().toUtf8() + "\n");
    }
    ~LockHolder() { End(); }
    bool Started() const { return FStarted; }
    void End() {
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }

private:
    QProcess FProcess;
    bool FStarted = false;
};
} // namespace

TEST(SingleInstanceTest, SecondStartHandsItsArgumentToTheFirst) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/run";
    TSingleInstance first("adAMSem", folder);
    ASSERT_TRUE(first.CheckSingleInstance());
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    std::vector<TInstanceMessage> received;
    // A start that comes while the first is still starting is answered and kept for it.
    TSingleInstance early("adAMSem", folder);
    EXPECT_FALSE(early.CheckSingleInstance());
    QList<TInstanceHandOver::TWait> waits;
    EXPECT_EQ(HandOver(early, {0, {}}, &waits), TInstanceHandOver::TOutcome::Taken);
    EXPECT_TRUE(waits.isEmpty()) << "a hand-over that was answered at once showed a window";
    first.TakeMessages([&](const TInstanceMessage& m) { received.push_back(m); });
    ASSERT_EQ(received.size(), std::size_t(1));
    EXPECT_EQ(received[0].WParam, 0);

    TSingleInstance second("adAMSem", folder);
    EXPECT_FALSE(second.CheckSingleInstance());
    EXPECT_EQ(HandOver(second, {kInstanceShowDrive, "/media/u/STICK"}), TInstanceHandOver::TOutcome::Taken);
    ASSERT_EQ(received.size(), std::size_t(2));
    EXPECT_EQ(received[1].WParam, kInstanceShowDrive);
    EXPECT_EQ(received[1].Path, "/media/u/STICK");

    // Anything else on the socket is dropped.
    QLocalSocket hostile;
    hostile.connectToServer(first.ServerName());
    ASSERT_TRUE(hostile.waitForConnected(5000));
    hostile.write("AMBRELIS 1424 200 - ; rm -rf /\n");
    hostile.waitForBytesWritten(5000);
    QTRY_VERIFY_WITH_TIMEOUT(hostile.state() == QLocalSocket::UnconnectedState, 5000);
    EXPECT_EQ(received.size(), std::size_t(2));
}

// A start that comes while the running instance closes is not lost with it: the instance says it
// is closing and takes nothing, and the start goes on as the only instance once it has ended.
TEST(SingleInstanceTest, AStartWhileTheInstanceClosesWaitsForItsEndAndThenStarts) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/run";
    auto first = std::make_unique<TSingleInstance>("adAMSem", folder);
    ASSERT_TRUE(first->CheckSingleInstance());
    int taken = 0;
    first->TakeMessages([&](const TInstanceMessage&) { ++taken; });
    first->Closing = [] { return true; };

    TSingleInstance second("adAMSem", folder);
    ASSERT_FALSE(second.CheckSingleInstance());
    TInstanceHandOver handOver(second, {0, {}});
    QList<TInstanceHandOver::TWait> waits;
    QObject::connect(&handOver, &TInstanceHandOver::Waiting,
                     [&](TInstanceHandOver::TWait what) { waits.append(what); });
    handOver.Start();
    ASSERT_TRUE(testsupport::waitFor([&] { return !waits.isEmpty(); }));
    EXPECT_EQ(waits.last(), TInstanceHandOver::TWait::Close);
    EXPECT_FALSE(handOver.Done());
    EXPECT_EQ(taken, 0);

    first.reset();
    ASSERT_TRUE(testsupport::waitFor([&] { return handOver.Done(); }));
    EXPECT_EQ(handOver.Outcome(), TInstanceHandOver::TOutcome::OnlyInstance);
    // It holds the lock and takes the next start's message.
    TSingleInstance third("adAMSem", folder);
    EXPECT_FALSE(third.CheckSingleInstance());
    second.TakeMessages([&](const TInstanceMessage&) { ++taken; });
    EXPECT_EQ(HandOver(third, {0, {}}), TInstanceHandOver::TOutcome::Taken);
    EXPECT_EQ(taken, 1);
}

// An instance in another process that holds the lock and never answers (busy in its close, or
// stopped): the start waits for that process's end, however it ends.
TEST(SingleInstanceTest, AStartWaitsForAHolderThatNeverAnswersToEnd) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/run";
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    LockHolder holder(folder + "/adAMSem.lock");
    ASSERT_TRUE(holder.Started());

    TSingleInstance second("adAMSem", folder);
    ASSERT_FALSE(second.CheckSingleInstance());
    TInstanceHandOver handOver(second, {0, {}});
    bool waiting = false;
    QObject::connect(&handOver, &TInstanceHandOver::Waiting, [&] { waiting = true; });
    handOver.Start();
    ASSERT_TRUE(testsupport::waitFor([&] { return waiting; }));
    EXPECT_FALSE(handOver.Done());
    holder.End();
    ASSERT_TRUE(testsupport::waitFor([&] { return handOver.Done(); }));
    EXPECT_EQ(handOver.Outcome(), TInstanceHandOver::TOutcome::OnlyInstance);
}

TEST(SingleInstanceTest, LockOfACrashedInstanceDoesNotBlockANewStart) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/run";
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // A process that has ended leaves its lock file behind.
    QProcess gone;
    gone.start("/bin/true");
    gone.waitForStarted();
    const qint64 pid = gone.processId();
    gone.waitForFinished();
    testsupport::writeFile(folder + "/adAMSem.lock", QByteArray::number(pid) + "\nambrelis\n" +
                                                         QSysInfo::machineHostName().toUtf8() + "\n");
    testsupport::writeFile(folder + "/adAMSem.socket", "stale");
    TSingleInstance instance("adAMSem", folder);
    EXPECT_TRUE(instance.CheckSingleInstance());
    TSingleInstance second("adAMSem", folder);
    EXPECT_FALSE(second.CheckSingleInstance());
}
