// Backups of a folder library on an injected clock: when one is due, names, purging, and
// restores that never leave a half-written index behind.
#include "admin/Backups.h"

#include "AdminFixtures.h"
#include "Library/Utils/DbTestSupport.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/lists/LibGuid.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/SQLite3.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/FormBackups.h"
#include "common/PersonClick.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Hashes the whole content, so equal digests mean byte-for-byte equal files. A file that can't be
// opened hashes like an empty one, so the comparison says something only where the file is known
// to exist.
QByteArray Digest(const QString& file) {
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class BackupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The library is made on disk with three rows through a local connection that ends with
        // SetUp. Tests that need more rows open the same folder again.
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(Dir.path() + "/lib", false);
        AddRows(db, 3);
        Backups.NdxFile = TAmDB::GetNdxFilename(Dir.path() + "/lib");
        Backups.BackupDir = Dir.path() + "/lib/NdxBackups";
        // The clock is read through the fixture on each call, so a test moves time by assigning
        // Clock, without touching Backups again.
        Backups.Now = [this] { return Clock; };
    }
    // Ids come from a counter shared by all calls, so rows added later don't clash with earlier
    // ones. The blank count is the length of the stored path and serves to make a database large.
    void AddRows(TAmDB& db, int count, int blank = 0) {
        for (int i = 0; i < count; ++i) {
            db.NdxDb->ExecSQL("insert into picture_dirs (picdir_id, picdir_path) values ('" +
                              QString::number(NextId++) + "', '" + QString(blank, u'x') + "')");
        }
    }
    // The watch-folder rows of a database file, read through a read-only connection of its own.
    static int Rows(const QString& file, const char* count = "select count(*) from picture_dirs") {
        const TSQLite3EntryPoints& api = SQLite3Api();
        sqlite3* db = nullptr;
        // Opening read-only means that counting can't create a missing file or change the one
        // whose digest is being compared.
        api.sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        // The -1 survives when the file can't be opened or has no such table, which keeps a broken
        // database apart from an empty one that counts 0.
        int rows = -1;
        if (api.Prepare(db, count, -1, &stmt, nullptr) == SQLITE_OK && api.sqlite3_step(stmt) == SQLITE_ROW) {
            rows = api.sqlite3_column_int(stmt, 0);
        }
        // The statement goes first because SQLite refuses to close a connection that still has
        // one. Finalizing a null statement is allowed, so a failed prepare needs no branch.
        api.sqlite3_finalize(stmt);
        api.sqlite3_close(db);
        return rows;
    }
    // The file is empty, which is enough for due dates, listing and purging since they go by the
    // name. An existing file of that name is cut to nothing.
    void Touch(const QString& name) {
        QDir().mkpath(Backups.BackupDir);
        QFile f(Backups.BackupDir + "/" + name);
        f.open(QIODevice::WriteOnly);
    }

    QTemporaryDir Dir;
    TBackups Backups;
    // This date is the source of the 03152026 found in the expected names, which are written
    // month, day, year.
    QDateTime Clock{QDate(2026, 3, 15), QTime(10, 0)};
    int NextId = 1;
};

TEST_F(BackupsTest, WhenABackupIsDue) {
    struct Case {
        const char* what;
        bool enabled;
        QStringList files;
        QDateTime now;
        bool due;
    };
    // With an interval of 7, the backup of 15 March counts from midnight of that day. Exactly
    // seven days later it is not yet due, and 60 seconds after that it is, so the limit itself
    // still counts as in time.
    const QDateTime day7(QDate(2026, 3, 22), QTime(0, 0));
    const Case cases[] = {
        {"disabled", false, {}, Clock, false},
        {"none yet", true, {}, Clock, true},
        {"made today", true, {"corvane_03152026.bak"}, Clock, false},
        {"seventh day at midnight", true, {"corvane_03152026.bak"}, day7, false},
        {"seventh day after midnight", true, {"corvane_03152026.bak"}, day7.addSecs(60), true},
        {"only an unreadable name", true, {"corvane_xx.bak"}, Clock, true},
    };
    for (const Case& c : cases) {
        // The folder is emptied for each case, since a dated file left by the case before would
        // decide the answer.
        QDir(Backups.BackupDir).removeRecursively();
        for (const QString& f : c.files) {
            Touch(f);
        }
        Backups.Enabled = c.enabled;
        Backups.Interval = 7;
        Clock = c.now;
        EXPECT_EQ(Backups.GetIsBackupNeeded(), c.due) << c.what;
    }
}

TEST_F(BackupsTest, ThreeInADayAreNumberedAndListNewestFirst) {
    QStringList made;
    // The clock stands still, so all three backups get the same date and the later two have to be
    // told apart by a number. The first one carries none.
    for (int i = 0; i < 3; ++i) {
        made << QFileInfo(Backups.BackupCurNdx()).fileName();
    }
    EXPECT_EQ(made,
              QStringList({"corvane_03152026.bak", "corvane_03152026_1.bak", "corvane_03152026_2.bak"}));
    // As text this name would sort above the March ones, since 12 comes after 03; being from the
    // year before, it has to be listed below them.
    Touch("corvane_12312025.bak");
    Touch("corvane_bad.bak");
    Backups.LoadBackupList();
    EXPECT_EQ(Backups.Files,
              QStringList({"corvane_03152026_2.bak", "corvane_03152026_1.bak", "corvane_03152026.bak",
                           "corvane_12312025.bak", "corvane_bad.bak"}));
    EXPECT_EQ(Backups.GetBackupDate(3), QDate(2025, 12, 31));
    // A name without a readable date is still listed, last of all, and gives an invalid date.
    EXPECT_FALSE(Backups.GetBackupDate(4).isValid());
    // Each is a sound copy of the library.
    EXPECT_NO_THROW(VerifyLibraryDatabase(Backups.BackupDir + "/" + made[0]));
    EXPECT_EQ(Rows(Backups.BackupDir + "/" + made[0]), 3);
}

TEST_F(BackupsTest, PurgeKeepsTheNewestByTheDateInTheirNames) {
    // The December file has the highest name but the oldest date. Going by name it would be kept;
    // going by date it is purged.
    for (const char* name : {"corvane_01022026.bak", "corvane_12302025.bak", "corvane_01012026_1.bak"}) {
        Touch(name);
    }
    Backups.NumberKept = 2;
    // No purge is called for here, as making a backup does it. Of the four files the two newest
    // dates stay, today's and 2 January.
    Backups.BackupCurNdx(); // the fourth, today's
    Backups.LoadBackupList();
    EXPECT_EQ(Backups.Files, QStringList({"corvane_03152026.bak", "corvane_01022026.bak"}));
}

TEST_F(BackupsTest, RestoreReplacesTheIndexByteForByteAndKeepsAReplacedCopy) {
    // The backup holds the three rows from SetUp. The two added afterwards bring the library to
    // five, so 3 and 5 tell the restored index from the copy of what it replaced.
    const QString backup = Backups.BackupCurNdx();
    const QString thumbs = Dir.path() + "/lib/" + kThumbsFileName;
    const QByteArray thumbsBefore = Digest(thumbs);
    {
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(Dir.path() + "/lib", false);
        AddRows(db, 2);
    }
    const QByteArray before = Digest(Backups.NdxFile);
    // A restore copy of the same day is there already: it is replaced, and counts as sequence 0.
    Touch("corvane_03152026_R.bak");
    Backups.RestoreBackupFile(backup);
    // A digest is compared and not just a row count, because the file itself is to be replaced as
    // a whole.
    EXPECT_EQ(Digest(Backups.NdxFile), Digest(backup));
    EXPECT_EQ(Rows(Backups.NdxFile), 3);
    // The thumbnails are a separate file beside the index and have to come through a restore
    // unchanged.
    EXPECT_EQ(Digest(thumbs), thumbsBefore);
    const QString safety = Backups.BackupDir + "/corvane_03152026_R.bak";
    // Five rows show that the kept copy was taken before the index was replaced, and that it took
    // the place of the empty file put there above.
    EXPECT_EQ(Rows(safety), 5);
    Q_UNUSED(before);
    Backups.LoadBackupList();
    EXPECT_EQ(Backups.Files, QStringList({"corvane_03152026.bak", "corvane_03152026_R.bak"}));
    Backups.NumberKept = 1;
    // The restore copy counts towards the limit like any other backup, so keeping one out of two
    // leaves a single file.
    Backups.PurgeExcess();
    Backups.LoadBackupList();
    EXPECT_EQ(Backups.Files.size(), 1);
}

TEST_F(BackupsTest, ADamagedOrForeignBackupChangesNothing) {
    const QByteArray before = Digest(Backups.NdxFile);
    QDir().mkpath(Backups.BackupDir);
    const QString damaged = Backups.BackupDir + "/corvane_01012026.bak";
    QFile::copy(Backups.NdxFile, damaged);
    {
        QFile f(damaged);
        f.open(QIODevice::ReadWrite);
        f.seek(f.size() / 2);
        // The damage is in the middle, with the header at the start left intact, so the file still
        // looks like a database and a closer check is needed to turn it down.
        f.write(QByteArray(4096, '\xff'));
    }
    const QString foreign = Backups.BackupDir + "/corvane_01022026.bak";
    QFile(foreign).open(QIODevice::WriteOnly); // an empty database holds no library tables
    for (const QString& file : {damaged, foreign, Backups.BackupDir + "/missing.bak"}) {
        try {
            Backups.RestoreBackupFile(file);
            // Reached only when no exception came, which for these three files is the failure.
            ADD_FAILURE() << file.toStdString();
        } catch (const std::exception& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("TBackups.RestoreBackupFile: ")) << e.what();
        }
        // Compared after every file, so a change is pinned on the backup that caused it.
        EXPECT_EQ(Digest(Backups.NdxFile), before);
    }
    // No copy of the current library was made either, so a backup is turned down before the
    // restore starts to write.
    EXPECT_FALSE(QFile::exists(Backups.BackupDir + "/corvane_03152026_R.bak"));
}

TEST_F(BackupsTest, ARestoreCutShortByAFullDiskLeavesTheLibraryAsItWas) {
    // A backup much larger than the library: the file size limit stops its copy part-way.
    {
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(Dir.path() + "/lib", false);
        // 400 rows with paths of 2000 characters come to at least 800000 bytes, which puts the
        // backup well above the limit set below.
        AddRows(db, 400, 2000);
    }
    const QString big = Backups.BackupCurNdx();
    {
        TAmDB db(dbSQLite);
        db.ConnectToDatabases(Dir.path() + "/lib", false);
        db.NdxDb->ExecSQL("delete from picture_dirs");
        // Deleting rows leaves their pages in the file; vacuum rebuilds it at its smaller size,
        // which the limit is based on.
        db.NdxDb->ExecSQL("vacuum");
    }
    const QByteArray before = Digest(Backups.NdxFile);
    // The margin of 64 KB leaves room for a copy of the small library but not for the large
    // backup. The assertion below makes sure of the second part, without which the test would
    // prove nothing.
    const qint64 limit = QFileInfo(Backups.NdxFile).size() + 64 * 1024;
    ASSERT_LT(limit, QFileInfo(big).size());
    // Writing past the limit raises this signal, which ends the process by default. Ignored, it
    // lets the write fail with an error that the restore can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. An ordinary process can raise that again, but not a hard
    // limit once it has been cut.
    rlimit cut = old;
    cut.rlim_cur = rlim_t(limit);
    setrlimit(RLIMIT_FSIZE, &cut);
    EXPECT_THROW(Backups.RestoreBackupFile(big), std::exception);
    // The limit holds for the whole process, so it is lifted before the checks; a test report
    // being written could run into it too.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(Digest(Backups.NdxFile), before);
    EXPECT_EQ(Rows(Backups.NdxFile), 0);
    // No temporary file is left in the library folder.
    EXPECT_EQ(QDir(Dir.path() + "/lib").entryList({".am-*"}, QDir::Files | QDir::Hidden), QStringList());
}

// A SQL Server library has no file here: its backup is a SQLite library written from memory.
TEST_F(BackupsTest, ASqlServerLibraryIsBackedUpFromMemoryUnderItsOwnIdentity) {
    TPictureModule module;
    TCvIndexFile index;
    TPicDir* dir = index.GetPicDirs().AddPicDir("P1", ComputerName);
    dir->FPath = Dir.path() + "/pics/";
    for (const char* name : {"a.jpg", "b.jpg"}) {
        index.AddNewPic(TPict::CreateWithInit(dir->FPath + name), false);
    }
    index.AddArchiveObject("VOL", "", 45000);
    // Stands in for the server's library: only its identity row is read.
    TAmDB server(dbSQLite);
    server.ConnectToDatabases(Dir.path() + "/server", false);
    server.LibraryName = "Microsoft Sql Server Library Photos";
    // With the server set and NdxFile cleared, the backup is built from this index and not copied
    // from a file.
    Backups.SqlServerDb = &server;
    Backups.SqlServerIndex = &index;
    Backups.NdxFile.clear();
    Backups.NumberKept = 1;
    Touch("corvane_03012026.bak");

    // The one backup there is dates from 1 March, two weeks before the fixture's clock.
    ASSERT_TRUE(Backups.GetIsBackupNeeded());
    const QString made = Backups.BackupCurNdx();
    EXPECT_EQ(QFileInfo(made).fileName(), "corvane_03152026.bak");
    EXPECT_NO_THROW(VerifyLibraryDatabase(made));
    // These counts match what was put into the index above: two pictures, one folder and one
    // archive. The server's own tables were given none of them.
    EXPECT_EQ(Rows(made, "select count(*) from pictures"), 2);
    EXPECT_EQ(Rows(made), 1);
    EXPECT_EQ(Rows(made, "select count(*) from archives"), 1);
    // Name and id are tested in one query, so a row that has one right and the other wrong doesn't
    // count.
    const QByteArray identity = "select count(*) from db_info where library_name = "
                                "'Microsoft Sql Server Library Photos' and database_id = '" +
                                GuidToString(server.DatabaseId).toUtf8() + "'";
    EXPECT_EQ(Rows(made, identity.constData()), 1);
    EXPECT_FALSE(Backups.GetIsBackupNeeded());
    // The older backup was purged, and the work folder and thumbnails left nothing behind.
    EXPECT_EQ(QDir(Backups.BackupDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"corvane_03152026.bak"});
}

// A SQL Server library is restored on the server: the library as it is kept first (from memory,
// as its backups are), then the album view lets go of it, then every table is emptied and the
// backup's library written in one transaction; a load that fails is rolled back whole.
TEST_F(BackupsTest, ASqlServerRestoreKeepsACopyFirstAndLoadsInOneTransaction) {
    TPictureModule module;
    TCvIndexFile index;
    TPicDir* dir = index.GetPicDirs().AddPicDir("P1", ComputerName);
    dir->FPath = Dir.path() + "/pics/";
    for (const char* name : {"a.jpg", "b.jpg"}) {
        index.AddNewPic(TPict::CreateWithInit(dir->FPath + name), false);
    }
    TAmDB server(dbADO, "srv", "Photos", "", "");
    // The connection records the statements sent to it, so the order of the restore can be checked
    // without a server.
    dbtest::RecordingOdbcConnection* recorder = dbtest::ConnectRecorder(*server.NdxDb);
    server.LibraryName = "Microsoft Sql Server Library Photos";
    NewGuid(server.DatabaseId);
    // Kept because the id changes after the backup; after a restore the server object has to carry
    // this one again.
    const TGUID backupId = server.DatabaseId;
    Backups.SqlServerDb = &server;
    Backups.SqlServerIndex = &index;
    Backups.NdxFile.clear();
    const QString made = Backups.BackupCurNdx();
    {
        // A backup may hold saved map places (one of a folder library does).
        TCvDB backup(dbSQLite);
        backup.SQDB->FileName = made;
        backup.SQDB->Connect();
        backup.ExecSQL("insert into saved_locations (location_id, location_name, latitude, longitude, zoom) "
                       "values ('{6B0D0000-0000-4000-8000-000000000001}', 'Lake', 46.5, 7.25, 12)");
    }
    // Work done since the backup: a picture and another identity.
    index.AddNewPic(TPict::CreateWithInit(dir->FPath + "c.jpg"), false);
    NewGuid(server.DatabaseId);
    const TGUID laterId = server.DatabaseId;
    const QString copy = Backups.BackupDir + "/corvane_03152026_R.bak";

    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString failingStatement; // the server refuses the first statement that contains it
        bool copyKept;
        bool loaded;
    };
    // In the last case a folder with something in it takes the place of the copy's file, so no
    // copy can be written there.
    const std::vector<Case> cases = {
        {"restored", {}, {}, true, true},
        {"a load that fails", {}, "into pictures", true, false},
        {"no copy can be kept", [&] { QDir().mkpath(copy + "/taken"); }, {}, false, false},
    };
    for (const Case& c : cases) {
        // The path may hold a folder or a file, depending on the case before, so both are cleared.
        QDir(copy).removeRecursively();
        QFile::remove(copy);
        // A restore that worked leaves the backup's id behind, so each case starts again from the
        // later one.
        server.DatabaseId = laterId;
        recorder->Statements.clear();
        // The reply throws for the chosen statement and otherwise reports zero rows affected. It
        // captures the loop's case by reference and is set anew each time round.
        recorder->Reply = [&](const QString& sql) -> OdbcExecResult {
            if (!c.failingStatement.isEmpty() && sql.contains(c.failingStatement, Qt::CaseInsensitive)) {
                throw ECvPlainError("the server refuses");
            }
            OdbcExecResult nothingChanged;
            nothingChanged.RowsAffected = 0;
            return nothingChanged;
        };
        if (c.prepare) {
            c.prepare();
        }
        int closed = 0;
        const QString message = dbtest::Message([&] {
            Backups.RestoreBackupFile(made, [&] {
                // The callback is where the album view would let go of the library. The checks
                // inside fix its place: after the copy is on disk and before a single statement,
                // the opening of the transaction included.
                ++closed;
                EXPECT_TRUE(QFileInfo(copy).isFile()) << c.name << ": the copy comes first";
                EXPECT_TRUE(recorder->Statements.isEmpty()) << c.name;
            });
        });
        EXPECT_EQ(message.isEmpty(), c.loaded) << c.name << message.toStdString();
        if (!c.loaded) {
            EXPECT_TRUE(message.startsWith("TBackups.RestoreBackupFile: "))
                << c.name << message.toStdString();
        }
        EXPECT_EQ(QFileInfo(copy).isFile(), c.copyKept) << c.name;
        if (c.copyKept) {
            // Three pictures, the later one among them, show that the copy holds the library as it
            // stood just before the restore.
            EXPECT_EQ(Rows(copy, "select count(*) from pictures"), 3) << c.name;
        }
        // Without a kept copy the view isn't asked to let go, so a refusal at that stage disturbs
        // nothing.
        EXPECT_EQ(closed, c.copyKept ? 1 : 0) << c.name;
        const QStringList& sent = recorder->Statements;
        if (!c.copyKept) {
            EXPECT_TRUE(message.contains("Unable to keep a copy of the library")) << message.toStdString();
            EXPECT_TRUE(sent.isEmpty()) << c.name;
            EXPECT_EQ(server.DatabaseId, laterId);
            // The remaining checks are about the transaction, and here none was opened.
            continue;
        }
        ASSERT_FALSE(sent.isEmpty()) << c.name;
        // One begin at the front and the commit or rollback at the very end mean that no statement
        // falls outside the transaction, the emptying of tables included.
        EXPECT_EQ(sent.first(), "<begin>") << c.name;
        EXPECT_EQ(sent.count("<begin>"), 1) << c.name;
        EXPECT_TRUE(sent.contains("truncate table pictures")) << c.name;
        EXPECT_EQ(sent.last(), c.loaded ? "<commit>" : "<rollback>") << c.name;
        EXPECT_EQ(sent.count("<commit>"), c.loaded ? 1 : 0) << c.name;
        // The id in memory has to follow the outcome: after a rollback it must still be the later
        // one, matching what the server kept.
        EXPECT_EQ(server.DatabaseId, c.loaded ? backupId : laterId) << c.name;
        if (c.loaded) {
            const QStringList pictures = sent.filter("into pictures", Qt::CaseInsensitive);
            EXPECT_EQ(pictures.size(), 2);
            EXPECT_TRUE(pictures.filter("c.jpg").isEmpty()) << "work since the backup is gone";
            EXPECT_EQ(sent.filter(GuidToString(backupId)).size(), 1) << "the identity row is the backup's";
            EXPECT_EQ(sent.filter("into saved_locations").size(), 1);
        }
    }
}

TEST_F(BackupsTest, DialogCreatesRemovesAndChoosesABackup) {
    // No answers are loaded yet, so each question in the dialog is confirmed unless the test says
    // otherwise.
    adminfixtures::Scripted<TAdminUi> ui;
    TFormBackups form(Backups, ui);
    form.show();
    EXPECT_FALSE(form.BtnRemoveAll->isEnabled());
    EXPECT_TRUE(testsupport::clickOn(form.BtnCreateNow));
    // A second backup on the same day gets the name ending in _1 and, being newer, goes to the top
    // of the list.
    EXPECT_TRUE(testsupport::clickOn(form.BtnCreateNow));
    ASSERT_EQ(form.lvBackups->topLevelItemCount(), 2);
    EXPECT_EQ(form.lvBackups->topLevelItem(1)->text(1), "03/15/2026");
    // Removing needs a selected row, and filling the list doesn't select one.
    EXPECT_FALSE(form.BtnRemove->isEnabled());
    form.lvBackups->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(form.BtnRestore->isEnabled());
    // A single refusal is queued. The first Remove uses it up and changes nothing, and the second
    // finds the queue empty and goes through.
    ui.Answers = {false};
    EXPECT_TRUE(testsupport::clickOn(form.BtnRemove));
    EXPECT_EQ(form.lvBackups->topLevelItemCount(), 2);
    // The row is selected again here, so the test doesn't depend on whether the refused removal
    // kept the selection.
    form.lvBackups->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(testsupport::clickOn(form.BtnRemove));
    EXPECT_EQ(form.lvBackups->topLevelItemCount(), 1);
    form.lvBackups->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(testsupport::clickOn(form.BtnRestore));
    // The removal took the top row, the _1 file, so the plain name is what remains. The dialog
    // only notes the choice in RestoreFile; the restore itself is left to its caller.
    EXPECT_EQ(form.RestoreFile, Backups.BackupDir + "/corvane_03152026.bak");
    EXPECT_EQ(ui.Shown.last(), "Restore from backup: Are you sure you wish to restore from this backup?\n\r"
                               "WARNING!  All work done since this backup will be lost!");
    // The restore closed the dialog; it is opened again for the rest.
    EXPECT_FALSE(form.isVisible());
    form.show();
    EXPECT_TRUE(testsupport::clickOn(form.BtnRemoveAll));
    EXPECT_EQ(form.lvBackups->topLevelItemCount(), 0);
    form.cbMaintain->setChecked(false);
    // The frequency counts only while backups are kept up, so its field follows the check box.
    EXPECT_FALSE(form.EditFreq->isEnabled());
}

} // namespace
