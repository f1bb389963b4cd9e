/*
 * Runs TPictList against real SQLite files in a temporary folder and compares the list in memory
 * with the rows on disk. Insert writes rows through TPict, Load gives the list its folder lookup
 * and reads them, and the tests then change the list, save it and query the tables directly. Tests
 * of saving call AfterLoadCleanup first, so that only their own changes count as modifications.
 */
#include "Library/Utils/pict/list/PictList.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/db/AmDBSchema.h"

#include "Library/Utils/PictTestSupport.h"
#include "common/PackedField.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace picttest;

namespace {

// Load gives a path for the first folder only. Rows under the second one stand for pictures whose
// watch folder this computer does not have.
const QString kKnownDir = QStringLiteral("{00000000-0000-0000-0000-0000000000AA}");
const QString kUnknownDir = QStringLiteral("{00000000-0000-0000-0000-0000000000BB}");

class PictListDbTest : public ::testing::Test {
protected:
    // The tables come from the program's own schema, so a column added there is present here
    // without a change to the tests.
    void SetUp() override {
        Db.SetFilename(Dir.filePath("am_ndx.sq3"));
        Db.SetConnected(true);
        const TSchemaTable& pictures = SchemaTable("pictures");
        Db.ExecSQL(SqliteCreateTableSql(pictures));
        Thumbs.SetFilename(Dir.filePath("Am_Thumbs.sq3"));
        Thumbs.SetConnected(true);
        Thumbs.ExecSQL(SqliteCreateTableSql(SchemaTable("thumbnails")));
    }

    // A stored row: the relative name under a watch folder.
    void Insert(int n, const QString& picDir, const QString& relativeName) {
        // The number sets the GUID, the size and the caption, so a test can find a row by any of
        // them: row 2 has Guid(2), size 1002 and caption "row 2". A failed ASSERT leaves only this
        // helper, and the test itself goes on.
        TPict p;
        p.SetUniqueId(Guid(n));
        p.picdir_id = picDir;
        p.SetFileName(relativeName);
        p.SetFilesize(1000 + n);
        p.Data.parsed_dt = 45000;
        p.caption = QStringLiteral("row %1").arg(n);
        ASSERT_TRUE(p.SaveToDb(Db));
    }

    // Loads the table into the list; only the first watch folder is known on this computer.
    void Load(TPictList& list) {
        // Has to be set before the load, which uses it to turn stored relative names into full
        // ones. An empty result means that the folder is unknown.
        list.OnGetPicDirPath = [](const QString& id, bool) {
            return id == kKnownDir ? QStringLiteral("/home/ann/Pictures/") : QString();
        };
        list.LoadAllFromDb(Db, QString());
    }

    // The condition is appended as it stands, so it must bring its own "where".
    int Rows(const QString& where = QString()) {
        return GetStrValFromSQL(&Db, "select count(*) from pictures " + where).toInt();
    }

    // Asks the database and not the list, so it shows what was really saved.
    QString Caption(int n) {
        return GetStrValFromSQL(&Db, "select caption from pictures where picture_id = " +
                                         QuotedString(GuidToString(Guid(n))));
    }

    // Declared before the databases and therefore destroyed after them: the folder goes only when
    // both objects that use files in it are gone.
    QTemporaryDir Dir;
    TCvDB Db{dbSQLite};
    TCvDB Thumbs{dbSQLite};
};

TEST_F(PictListDbTest, LoadBuildsFullNamesIndexesAndCleansUp) {
    Insert(1, kKnownDir, "2020\\a.jpg");
    Insert(2, kKnownDir, "2020\\b.jpg");
    TPictList list;
    Load(list);
    ASSERT_EQ(list.Count(), 2);
    // The stored name "2020\a.jpg" is joined to the folder path and its backslash becomes a slash.
    TPict* a = list.LocatePicByName("/home/ann/Pictures/2020/a.jpg");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Owner(), &list);
    EXPECT_EQ(list.LocatePicById(Guid(2)), list.LocatePicByName("/home/ann/Pictures/2020/b.jpg"));
    EXPECT_EQ(list.LocateFirstPicsBySize(1002)->Obj, list.LocatePicById(Guid(2)));
    EXPECT_EQ(a->caption, "row 1");

    // A parse date of -1 does not survive the cleanup: it becomes 0, and the modified flags of the
    // picture and the list are lowered.
    a->Data.parsed_dt = -1;
    a->SetModified(true);
    list.AfterLoadCleanup();
    EXPECT_FALSE(list.FListModified);
    EXPECT_FALSE(a->GetModified());
    EXPECT_EQ(Unpacked(a->Data.parsed_dt), 0);

    list.Clear();
    // The sizes are 1001 and 1002, so only the second row passes.
    list.LoadAllFromDb(Db, "where filesize > 1001");
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(PictListDbTest, LoadDeletesOnlyTrueDuplicatesAndEmptyNames) {
    Insert(1, kKnownDir, "a.jpg");
    Insert(2, kKnownDir, "A.JPG");   // another file on Linux
    Insert(3, kKnownDir, "a.jpg");   // the same file twice: deleted
    Insert(4, kKnownDir, "");        // no name: deleted
    Insert(5, kUnknownDir, "x.jpg"); // watch folder not on this computer
    Insert(6, kUnknownDir, "x.jpg"); // may be another folder's x.jpg: kept in the database
    TPictList list;
    Load(list);

    // Of six rows, 1, 2 and 5 reach the list. Rows 3 and 4 are deleted, which leaves four in the
    // table; row 6 stays there but is only counted as set aside.
    EXPECT_EQ(list.Count(), 3);
    EXPECT_NE(list.LocatePicById(Guid(2)), nullptr);
    EXPECT_NE(list.LocatePicById(Guid(5)), nullptr);
    EXPECT_EQ(list.RowsSetAsideDuringLoad(), 1);
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(Rows("where picture_id = " + QuotedString(GuidToString(Guid(6)))), 1);
    EXPECT_EQ(Rows("where picture_id = " + QuotedString(GuidToString(Guid(3)))), 0);
    EXPECT_EQ(Rows("where picture_id = " + QuotedString(GuidToString(Guid(4)))), 0);
}

TEST_F(PictListDbTest, ReadOnlyLibraryLoadsWithoutDeletingAnything) {
    Insert(1, kKnownDir, "a.jpg");
    Insert(2, kKnownDir, "a.jpg");
    Insert(3, kKnownDir, "");
    // Set after the inserts, which need to write.
    Db.SetReadOnly(true);
    TPictList list;
    Load(list);
    EXPECT_EQ(list.Count(), 1);
    // Neither the duplicate nor the nameless row can be deleted now, so both count as set aside.
    EXPECT_EQ(list.RowsSetAsideDuringLoad(), 2);
    Db.SetReadOnly(false);
    EXPECT_EQ(Rows(), 3);
}

TEST_F(PictListDbTest, SaveWritesNewAndChangedPicturesOnly) {
    Insert(1, kKnownDir, "a.jpg");
    Insert(2, kKnownDir, "b.jpg");
    TPictList list;
    Load(list);
    list.AfterLoadCleanup();
    EXPECT_FALSE(list.SaveChangesToDb(Db)) << "nothing changed";

    list.LocatePicById(Guid(1))->SetCaption("changed");
    auto made = std::make_unique<TPict>();
    made->SetUniqueId(Guid(3));
    made->picdir_id = kKnownDir;
    // The list works with full names while the table stores them relative to the watch folder, so
    // this one is saved as "c.jpg".
    made->SetFileName("/home/ann/Pictures/c.jpg");
    made->Data.parsed_dt = 45000;
    list.AddPictToLists(std::move(made));
    // Logging starts just before the save, so the log holds no lines from the inserts or the load.
    Db.SetDebugLevel(2);
    QStringList log;
    Db.OnLog = [&](const QString& line) { log << line; };

    EXPECT_TRUE(list.SaveChangesToDb(Db));
    EXPECT_FALSE(list.FListModified);
    EXPECT_EQ(Caption(1), "changed");
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(GetStrValFromSQL(&Db, "select filename from pictures where picture_id = " +
                                        QuotedString(GuidToString(Guid(3)))),
              "c.jpg");
    EXPECT_TRUE(log.join('\n').contains("Adding new picture: /home/ann/Pictures/c.jpg"));
    EXPECT_TRUE(log.join('\n').contains("Updating picture: /home/ann/Pictures/a.jpg"));
    // If the flag stayed up, the next save would treat the picture as new again although its row
    // exists.
    EXPECT_FALSE(list.LocatePicById(Guid(3))->NeedsInsert);
    EXPECT_FALSE(list.SaveChangesToDb(Db));
}

TEST_F(PictListDbTest, SaveCollectsFailuresAndClearsTheirFlags) {
    Insert(1, kKnownDir, "a.jpg");
    TPictList list;
    Load(list);
    list.AfterLoadCleanup();
    list.GetPict(0)->SetCaption("lost?");
    list.FListModified = true;
    // With the table gone, the update of the picture must fail.
    Db.ExecSQL("drop table pictures");

    const QString message = Message([&] { list.SaveChangesToDb(Db); });
    EXPECT_TRUE(
        message.startsWith("PictList.SaveChangesToDb: Error(s) occurred while saving picture changes !\r\n"
                           "Unable to save: /home/ann/Pictures/a.jpg\r\n Err: "))
        << message.toStdString();
    // After a failure only the list still counts as modified; the picture's own flag is down and
    // no longer tells which change was lost.
    EXPECT_TRUE(list.FListModified);
    EXPECT_FALSE(list.GetPict(0)->GetModified());
}

TEST_F(PictListDbTest, NewGuidsMoveRowsAndLaterUpdatesStillFindThem) {
    Insert(1, kKnownDir, "a.jpg");
    Insert(2, kKnownDir, "b.jpg");
    Thumbs.ExecSQL("insert into thumbnails (picture_id, thumbnail) values (" +
                   QuotedString(GuidToString(Guid(1))) + ", x'01')");
    TPictList list;
    Load(list);
    list.AfterLoadCleanup();

    list.ResetPicIds(&Db, &Thumbs);
    EXPECT_TRUE(list.FListModified);
    TPict* a = list.LocatePicByName("/home/ann/Pictures/a.jpg");
    ASSERT_NE(a, nullptr);
    // The reset replaced Guid(1), so the id has to be read from the record. It goes stale again at
    // the second reset below.
    const QString newId = QuotedString(GuidToString(a->Data.picture_id));
    EXPECT_EQ(list.LocatePicById(Unpacked(a->Data.picture_id)), a);
    EXPECT_EQ(Rows("where picture_id = " + newId), 1);
    EXPECT_EQ(GetStrValFromSQL(&Thumbs, "select count(*) from thumbnails where picture_id = " + newId), "1");

    // The update that follows finds the moved row: nothing is lost.
    a->SetCaption("after the move");
    EXPECT_TRUE(list.SaveChangesToDb(Db));
    EXPECT_EQ(GetStrValFromSQL(&Db, "select caption from pictures where picture_id = " + newId),
              "after the move");
    // Still two rows: each was moved to its new id, not copied.
    EXPECT_EQ(Rows(), 2);

    // Without databases the next save moves each row itself.
    list.ResetPicIds(nullptr, nullptr);
    EXPECT_TRUE(list.SaveChangesToDb(Db));
    EXPECT_EQ(Rows("where picture_id = " + QuotedString(GuidToString(Unpacked(a->Data.picture_id)))), 1);
    EXPECT_EQ(Rows(), 2);
}

TEST_F(PictListDbTest, MetadataLeftInTheDatabaseIsReadThroughTheList) {
    {
        // This picture is gone at the end of the block, so the metadata read below can only come
        // from the database.
        auto p = FullPicture();
        p->picdir_id = kKnownDir;
        ASSERT_TRUE(p->SaveToDb(Db));
    }
    TPictList list;
    Load(list);
    ASSERT_EQ(list.Count(), 1);
    TPict* p = list.GetPict(0);
    // Checked before ExifMetaData is called, because that call is what fetches the stored
    // metadata.
    EXPECT_TRUE(p->MetadataDeferred());
    EXPECT_EQ(list.StoredMetadataDb(), &Db);
    ASSERT_EQ(p->ExifMetaData().size(), 2u);
    EXPECT_EQ(p->ExifMetaData()[0].Value, "Canon");
}

} // namespace
