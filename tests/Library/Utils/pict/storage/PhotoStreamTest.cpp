/*
 * Checks how TPhotoStream finds the iCloud client, starts it, and reads its folders and on/off
 * switch. Nothing real is touched: Install writes the registry value that says where the client
 * is, MakeClientDb builds the SQLite file it would have left, and RecordLaunches swaps the program
 * starter for a list. A test sets up as many of these as its case needs and then calls the static
 * functions or LoadFolders. The launcher and the database file outlive a single call, so TearDown
 * clears both.
 */
#include "Library/Utils/pict/storage/PhotoStream.h"

#include "Library/Utils/RegistryFixture.h"
#include "Library/Utils/db/LibSQLite.h"
#include "common/TestSupport.h"
#include "platform/registry/RegistryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

class PhotoStreamTest : public RegistryFixture {
protected:
    void TearDown() override {
        // The launcher set by RecordLaunches captures this fixture, so it has to go before the
        // fixture object does.
        TPhotoStream::SetLauncherForTesting({});
        QFile::remove(TPhotoStream::GetLocalDbFilename());
        RegistryFixture::TearDown();
    }
    // The client's machine-wide registry value.
    void Install(const QString& installDir) {
        RegistryFile machine;
        machine.SetValue("Software\\Apple Inc.\\Internet Services", "InstallDir",
                         RegistryValue::FromString(installDir));
        // A failing ASSERT in a helper leaves the helper, not the test that called it; the test
        // goes on and is still reported as failed.
        ASSERT_TRUE(testsupport::writeFile(MachineFile(), machine.Serialize()));
    }
    // The client's database with the given rows of (enabled, downloadPath, uploadPath).
    void MakeClientDb(const QStringList& rows) {
        // Each row is pasted into the SQL as it stands, so callers put their own quotes around the
        // paths. An empty list still creates the table, just without rows.
        const QString file = TPhotoStream::GetLocalDbFilename();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        QString sql =
            "create table Library (enabled INTEGER, downloadPath TEXT, uploadPath TEXT, other TEXT);";
        for (const QString& row : rows) {
            sql += "insert into Library (enabled, downloadPath, uploadPath) values (" + row + ");";
        }
        ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    QStringList Launched;
    void RecordLaunches() {
        TPhotoStream::SetLauncherForTesting([this](const QString& program) { Launched << program; });
    }
};

} // namespace

TEST_F(PhotoStreamTest, WithoutTheClientNothingIsInstalledOrStarted) {
    RecordLaunches();
    EXPECT_FALSE(TPhotoStream::IsICloudInstalled());
    EXPECT_EQ(TPhotoStream::GetICloudInstallDir(), "");
    EXPECT_FALSE(TPhotoStream::LaunchICloud());
    EXPECT_FALSE(TPhotoStream::IsPhotoStreamEnabled());
    QString down = "x", up = "y";
    EXPECT_FALSE(TPhotoStream::GetFolders(down, up));
    TPhotoStream stream;
    EXPECT_FALSE(stream.LoadFolders());
    EXPECT_TRUE(Launched.isEmpty());
    try {
        TPhotoStream::OpenLocalDb();
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "ICloud not installed on this computer");
    }

    // An InstallDir that exists but is empty counts as no client at all.
    Install("");
    EXPECT_FALSE(TPhotoStream::IsICloudInstalled());
    EXPECT_FALSE(TPhotoStream::LaunchICloud());
    EXPECT_TRUE(Launched.isEmpty());
}

TEST_F(PhotoStreamTest, InstalledClientIsStartedEvenWhenItsProgramIsMissing) {
    RecordLaunches();
    Install("/opt/client");
    EXPECT_TRUE(TPhotoStream::IsICloudInstalled());
    // The separator missing from the registry value is added, so "/opt/client" plus the program
    // name gives "/opt/client/icloud.exe".
    EXPECT_EQ(TPhotoStream::GetICloudInstallDir(), "/opt/client/");
    // The launcher is called once, yet the result is false, because no such program exists at that
    // path.
    EXPECT_FALSE(TPhotoStream::LaunchICloud());
    EXPECT_EQ(Launched, QStringList({"/opt/client/icloud.exe"}));
    EXPECT_FALSE(TPhotoStream::LocalDbExists());
    try {
        TPhotoStream::OpenLocalDb();
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "ICloud media database not found.");
    }
}

TEST_F(PhotoStreamTest, FoldersAndSwitchComeFromTheLastRow) {
    Install("/opt/client");
    EXPECT_TRUE(TPhotoStream::GetLocalDbFilename().endsWith("/Apple Computer/MediaStream/local.db"));
    MakeClientDb({"1, '/data/down1', '/data/up1/'", "0, '/data/down2', ''"});
    const QByteArray before = testsupport::readFile(TPhotoStream::GetLocalDbFilename());
    EXPECT_TRUE(TPhotoStream::LocalDbExists());
    EXPECT_FALSE(TPhotoStream::IsPhotoStreamEnabled()); // the second row says off
    QString down, up;
    ASSERT_TRUE(TPhotoStream::GetFolders(down, up));
    // A stored path gains its closing slash, but an empty one stays empty instead of turning into
    // "/".
    EXPECT_EQ(down, "/data/down2/");
    EXPECT_EQ(up, "");
    TPhotoStream stream;
    ASSERT_TRUE(stream.LoadFolders());
    EXPECT_EQ(stream.DownloadPath, "/data/down2/");
    EXPECT_EQ(stream.UploadPath, "");
    EXPECT_EQ(testsupport::readFile(TPhotoStream::GetLocalDbFilename()), before); // never written
}

TEST_F(PhotoStreamTest, EnabledClientAndEmptyTable) {
    Install("/opt/client");
    // The last row holds 2, so a switch value other than 0 counts as on, not just 1.
    MakeClientDb({"0, '', ''", "2, '/d', '/u'"});
    EXPECT_TRUE(TPhotoStream::IsPhotoStreamEnabled());
    // MakeClientDb runs "create table" again, which would fail if the first file were still there.
    QFile::remove(TPhotoStream::GetLocalDbFilename());
    MakeClientDb({});
    EXPECT_FALSE(TPhotoStream::IsPhotoStreamEnabled());
    QString down = "x", up = "y";
    // A table without rows is a successful read: the result is true and the old "x" and "y" are
    // overwritten with empty strings.
    ASSERT_TRUE(TPhotoStream::GetFolders(down, up));
    EXPECT_EQ(down, "");
    EXPECT_EQ(up, "");
}

TEST_F(PhotoStreamTest, DamagedDatabaseGivesFalse) {
    Install("/opt/client");
    const QString file = TPhotoStream::GetLocalDbFilename();
    ASSERT_TRUE(testsupport::writeFile(file, QByteArray("this is not a database")));
    // A file that is not a database ends in a plain false here, without an exception reaching the
    // caller.
    EXPECT_FALSE(TPhotoStream::IsPhotoStreamEnabled());
    QString down, up;
    EXPECT_FALSE(TPhotoStream::GetFolders(down, up));
}
