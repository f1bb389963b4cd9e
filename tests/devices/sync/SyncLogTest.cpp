// The device's sync log: entries appended per sync, after a clearing, and never an error.
#include "SyncFixture.h"

#include "Library/Utils/objects/LibXML.h"
#include "devices/sync/SyncLog.h"

#include <QProcess>
#include <QRegularExpression>

using namespace synctest;

namespace {

QString ReadLog(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST_F(SyncTest, SyncLogGainsAnEntryPerSync) {
    MakeBackupDevice();
    AddPic("a.jpg", 1);
    ASSERT_TRUE(Sync());
    const QString log = Root + "/Backup/Ndx/SyncLog.xml";
    QString text = ReadLog(log);
    EXPECT_EQ(text.count("<Synced "), 1);
    EXPECT_TRUE(text.contains("DidDisp=\"F\" DidBackup=\"T\"")) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("SyncHost=\"\\\\\\\\[^\"]+\""))) << text.toStdString();
    // A day number with "." as separator, written now.
    const QRegularExpressionMatch date = QRegularExpression("Date=\"([0-9]+(\\.[0-9]+)?)\"").match(text);
    ASSERT_TRUE(date.hasMatch()) << text.toStdString();
    EXPECT_NEAR(date.captured(1).toDouble(), NowLocal(), 1.0 / 24);
    EXPECT_TRUE(XmlWellFormed(log));

    // A run that fails in the device phase still adds its entry.
    QFile::remove(Library.GetPictList().GetPict(0)->FileName());
    AddPic("b.jpg", 2);
    QFile::remove(Library.GetPictList().GetPict(1)->FileName());
    EXPECT_FALSE(Sync());
    EXPECT_EQ(ReadLog(log).count("<Synced "), 2);

    // Clearing leaves one Cleared entry; the next sync follows it.
    Device.ClearDevice();
    text = ReadLog(log);
    EXPECT_EQ(text.count("<Cleared "), 1);
    EXPECT_EQ(text.count("<Synced "), 0);
    EXPECT_TRUE(XmlWellFormed(log));
    AppendSyncLogEntry(log, false, true);
    text = ReadLog(log);
    EXPECT_LT(text.indexOf("<Cleared "), text.indexOf("<Synced "));
    EXPECT_TRUE(XmlWellFormed(log));
}

TEST_F(SyncTest, SyncLogFailuresOnlyReachTheErrorLog) {
    // No index folder yet.
    AppendSyncLogEntry(Root + "/missing/Ndx/SyncLog.xml", true, false);
    EXPECT_FALSE(QFileInfo::exists(Root + "/missing"));
    // A log that is not XML stays as it was.
    QDir().mkpath(Root + "/Ndx");
    QFile bad(Root + "/Ndx/SyncLog.xml");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<SyncLog><Synced");
    bad.close();
    AppendSyncLogEntry(Root + "/Ndx/SyncLog.xml", true, false);
    EXPECT_EQ(ReadLog(Root + "/Ndx/SyncLog.xml"), "<SyncLog><Synced");
    EXPECT_EQ(ReadLog(LogFileName).count("Error with AddToSyncLog: "), 2)
        << ReadLog(LogFileName).toStdString();
}
