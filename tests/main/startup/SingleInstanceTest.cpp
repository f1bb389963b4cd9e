#include "main/startup/SingleInstance.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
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
}

TEST(SingleInstanceTest, SecondStartHandsItsArgumentToTheFirst) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/run";
    TSingleInstance first("adAMSem", folder);
    ASSERT_TRUE(first.CheckSingleInstance());
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    std::vector<TInstanceMessage> received;
    first.OnInstanceMessage = [&](const TInstanceMessage& m) { received.push_back(m); };

    TSingleInstance second("adAMSem", folder);
    EXPECT_FALSE(second.CheckSingleInstance());
    EXPECT_TRUE(second.PostToRunningInstance({kInstanceShowDrive, "/media/u/STICK"}));
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), std::size_t(1), 5000);
    EXPECT_EQ(received[0].WParam, kInstanceShowDrive);
    EXPECT_EQ(received[0].Path, "/media/u/STICK");

    // Anything else on the socket is dropped.
    QLocalSocket hostile;
    hostile.connectToServer(first.ServerName());
    ASSERT_TRUE(hostile.waitForConnected(5000));
    hostile.write("AMBRELIS 1424 200 - ; rm -rf /\n");
    hostile.waitForBytesWritten(5000);
    QTRY_VERIFY_WITH_TIMEOUT(hostile.state() == QLocalSocket::UnconnectedState, 5000);
    EXPECT_EQ(received.size(), std::size_t(1));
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
