/*
 * Checks the container that holds a picture library in memory and moves it to and from its
 * database, along with its albums, watch folders, batches, archives and deletion records. The
 * fixture starts each test with a fresh library whose three watch folders are already stored.
 * AddPicture puts pictures into a container, and Open loads a container from a database, folders
 * first because they decide which pictures are online. Tests typically change one container, save
 * it, and then compare SQL rows or a second container loaded from the same database. Some open a
 * further connection to play another computer or a read-only user.
 */
#include "Library/Utils/library/LibraryContainer.h"

#include "Library/Utils/LibraryTestSupport.h"
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "common/PackedField.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

using namespace librarytest;

namespace {

const QString kOther = QStringLiteral("OTHERBOX");

// A library with three watch folders: this computer's, a shared one and another computer's.
class LibraryContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // P1 is told from the shared P2 by its host name alone, so an empty computer name would
        // make the two alike.
        ASSERT_FALSE(ComputerName.isEmpty());
        Pics = Library.File("pics/");
        Shared = Library.File("shared/");
        QDir().mkpath(Pics);
        QDir().mkpath(Shared);
        AddFolders(Index);
        // The rows are stored right away because Open takes its folders from the database, not
        // from Index.
        Index.FPicDirs->SaveToDb(Ndx());
    }

    TCvDB& Ndx() { return Library.Ndx(); }

    // The order matters, since tests address the folders by index: 0 is P1, 1 is P2 and 2 is P3.
    // P1 alone gets a scan host, which is what keeps the pictures of P2 out of the scan copies
    // tested further down.
    void AddFolders(TCvIndexFileBC& index) {
        TPicDir* mine = index.FPicDirs->AddPicDir("P1", ComputerName);
        mine->FPath = Pics;
        mine->FScanHost = ComputerName;
        TPicDir* shared = index.FPicDirs->AddPicDir("P2", "");
        shared->FPath = Shared;
        TPicDir* theirs = index.FPicDirs->AddPicDir("P3", kOther);
        theirs->FPath = "/theirs/";
    }

    // The container takes ownership, and the returned pointer is good as long as the picture stays
    // in it. Pictures added with the defaults share size and checksum, so a test that looks
    // pictures up by content passes its own values.
    TPict* AddPicture(TCvIndexFileBC& index, const QString& fileName, qint64 size = 1000, qint32 crc = 7) {
        auto pict = TPict::CreateWithInit(fileName);
        pict->SetFilesize(size);
        pict->SetCrc(crc);
        return index.AddNewPic(std::move(pict), false);
    }

    // Opens the library the way the album view does.
    void Open(TCvIndexFileBC& index, TCvDB& db) {
        // Emptying the container first lets a test call Open again on one that is already loaded.
        index.CloseIndexFiles();
        index.Clear();
        // Both where clauses below are built from the folder list, so the folders have to be
        // loaded before any picture.
        index.LoadPicDirs(db, {}, false);
        const QString where = index.FPicDirs->PicDirIdsAsWhereClause(true);
        index.LoadAllFromDb(db, where);
        // With false the clause picks the rows the first one left out: those of another computer's
        // folder and those whose folder id is unknown.
        index.LoadOfflinePictList(db, index.FPicDirs->PicDirIdsAsWhereClause(false));
    }

    // Declared before Index and so destroyed after it: the databases outlive the container that
    // works on them.
    TTestLibrary Library;
    QString Pics;
    QString Shared;
    TCvIndexFileBC Index;
};

TEST_F(LibraryContainerTest, ContainerToDatabaseAndBackGivesTheSameContainer) {
    TPict* a = AddPicture(Index, Pics + "2009/IMG.JPG");
    TPict* b = AddPicture(Index, Pics + "2009/img.jpg"); // another picture on Linux
    TPict* c = AddPicture(Index, Shared + "c.png", 2000, 9);
    a->SetCaption("it's a caption");
    EXPECT_EQ(a->picdir_id, "P1");
    EXPECT_EQ(c->picdir_id, "P2");

    TCvAlbum* album = Index.FAlbums->Add();
    album->SetName("Trips");
    album->AddRootGroup("Trips", gtAll, -1);
    Index.AddPicToAlbum(*a, *album, 80, 2, false);
    Index.AddPicToAlbum(*b, *album, 80, 2, false);
    Index.AddSampleSmartAlbums();

    TPictureBatch* batch = Index.AddNewBatch(Ndx(), "REMDRIVE", "/media/card", 45000.5);
    // Writing the field directly goes past any setter, so the change is flagged by hand.
    c->batch_id = batch->batch_id;
    c->MarkModified();
    TArchiveObject* archive = Index.AddArchiveObject("DISC1", "first disc", 45001);
    b->AddArchiveId(archive->FArchiveId);
    // Given a database, this writes the row at once and doesn't wait for the save.
    Index.AddDeletedObject("P", GuidFromInt(5), &Ndx(), "gone.jpg");
    Index.GetUser().UserId = "{11111111-2222-3333-4444-555555555555}";
    Index.GetUser().Password = "pw";
    Index.GetUser().AddUpdInDb(Ndx());

    Index.SaveChangesToDb(Ndx());
    // The archives have a save call of their own.
    Index.SaveAllArchiveInfo(Ndx());
    EXPECT_FALSE(Index.GetPictList().FListModified);

    // A separate container, so whatever it holds must have come from the database and not from
    // objects still in memory.
    TCvIndexFileBC loaded;
    Open(loaded, Ndx());
    TPictList& list = loaded.GetPictList();
    ASSERT_EQ(list.Count(), 3);
    const TPict* la = list.LocatePicByName(Pics + "2009/IMG.JPG");
    const TPict* lb = list.LocatePicByName(Pics + "2009/img.jpg");
    const TPict* lc = list.LocatePicByName(Shared + "c.png");
    ASSERT_TRUE(la && lb && lc);
    EXPECT_EQ(la->caption, "it's a caption");
    EXPECT_EQ(Unpacked(la->Data.picture_id), Unpacked(a->Data.picture_id));
    EXPECT_EQ(lc->picdir_id, "P2");
    EXPECT_TRUE(la->FOnline);
    // Album names are found without regard to case, while the two picture names above differ in
    // nothing but case and stay apart.
    TCvAlbum* trips = loaded.GetAlbums().FindAlbumByName("trips");
    ASSERT_NE(trips, nullptr);
    // Sequence numbers grow by 100 from a base of 5000, so the first picture added has 5100 and
    // the second 5200, and loading must not renumber them.
    EXPECT_EQ(la->GetAlbumSeq(trips->AlbumId()), 5100);
    EXPECT_EQ(lb->GetAlbumSeq(trips->AlbumId()), 5200);
    EXPECT_EQ(loaded.GetAlbums().GetCount(), Index.GetAlbums().GetCount());
    ASSERT_NE(loaded.GetAlbums().FindAlbumByName("Videos"), nullptr);
    EXPECT_TRUE(loaded.GetAlbums().FindAlbumByName("Videos")->is_smart);
    ASSERT_EQ(loaded.GetBatchCount(), 1);
    EXPECT_EQ(loaded.GetBatch(0)->source, "/media/card");
    EXPECT_EQ(lc->batch_id, batch->batch_id);
    ASSERT_EQ(loaded.GetArchiveCount(), 1);
    EXPECT_EQ(loaded.GetArchive(0)->FVolumeName, "DISC1");
    EXPECT_EQ(lb->FArchiveIds.GetStrItem(0), archive->FArchiveId);
    EXPECT_EQ(loaded.NumDeletedObjects(&Ndx()), 1);
    // The name was recorded as gone.jpg, so this lookup ignores case as well.
    EXPECT_TRUE(loaded.WasNameDeleted(Ndx(), "GONE.JPG"));
    EXPECT_EQ(loaded.GetUser().Password, "pw");
    ASSERT_EQ(loaded.FPicDirs->GetCount(), 3);
    EXPECT_EQ(loaded.FPicDirs->GetPicDir(0)->FPath, Pics);
    EXPECT_TRUE(loaded.FPicDirs->GetPicDir(0)->FOnline);
    EXPECT_FALSE(loaded.FPicDirs->GetPicDir(2)->FOnline); // another computer's

    // Nothing changed: nothing is written and no stamp moves.
    const QStringList stamps = Rows(Ndx(), "select mod_type, mod_dt from last_mods order by mod_type");
    loaded.SaveChangesToDb(Ndx());
    EXPECT_EQ(Rows(Ndx(), "select mod_type, mod_dt from last_mods order by mod_type"), stamps);
}

TEST_F(LibraryContainerTest, WholeLibraryIntoAFreshDatabaseLeavesOutTheSkippedTreeNodes) {
    TPict* a = AddPicture(Index, Pics + "a.jpg");
    a->GetThumbnailStream().buffer() = QByteArray("thumbnail bytes");
    a->FThumbnailChanged = false; // stored already: the copy must still write it
    AddPicture(Index, Shared + "b.jpg");
    TPicFilter videos;
    videos.AddCriteria(fdcFileType, fdoIs, "2");
    Index.AddSmartAlbumIfNew("Clips", "", atPicDate, atNone, &videos);
    Index.FAlbums->AddStarterAlbumNode(nullptr, "Batches", nullptr, 0, 1, fntSystem, 1, atBatch, fasManual,
                                       true);
    Index.FAlbums->AddStarterAlbumNode(nullptr, "Dates", nullptr, 0, 1, fntSystem, 2, atPicDate, fasManual,
                                       true);
    Index.AddNewBatch(Ndx(), "WIA", "cam", 45000);
    Index.AddArchiveObject("VOL", "", 45000);

    // A second library with databases of its own, empty until the calls below fill it.
    TTestLibrary device;
    Index.SaveDbFromScratch(device.Ndx());
    Index.SaveAllArchiveInfo(device.Ndx());
    Index.CopyThumbnailsToDb(device.Thumbs(), nullptr, {});
    // The mask names what to leave behind: the node made with atBatch is skipped and the one made
    // with atPicDate is copied.
    Index.CopyAlbumTreeToDb(device.Ndx(), PictAttrBit(atBatch));
    Index.CopyBatchesToDb(device.Ndx());

    EXPECT_EQ(Rows(device.Ndx(), "select count(*) from pictures"), QStringList{"2"});
    EXPECT_EQ(Rows(device.Ndx(), "select album_name from albums"), QStringList{"Clips"});
    // The criterion belongs to the smart album's filter and has to travel with the album.
    EXPECT_EQ(Rows(device.Ndx(), "select count(*) from filter_criteria"), QStringList{"1"});
    EXPECT_EQ(Rows(device.Ndx(), "select name from album_tree"), QStringList{"Dates"});
    EXPECT_EQ(Rows(device.Ndx(), "select source from batches"), QStringList{"cam"});
    EXPECT_EQ(Rows(device.Ndx(), "select archive_name from archives"), QStringList{"VOL"});
    // The other picture has no thumbnail bytes, so a single row arrives.
    EXPECT_EQ(Rows(device.Thumbs(), "select picture_id from thumbnails"), QStringList{a->GetIdStr()});
    EXPECT_FALSE(a->FThumbnailChanged);
}

TEST_F(LibraryContainerTest, LoadKeepsRowsWhoseFolderIsUnknownAndNamesThatDifferInCase) {
    AddPicture(Index, Pics + "A.jpg");
    AddPicture(Index, Pics + "a.jpg");
    // The next two rows are inserted by SQL because AddNewPic would work out the folder from the
    // path, and these need folder ids of their own.
    auto foreign = TPict::CreateWithInit("x.jpg");
    foreign->picdir_id = "P3";
    Ndx().ExecSQL(foreign->GetSQLInsert(Ndx()));
    auto unknown = TPict::CreateWithInit("y.jpg");
    unknown->picdir_id = "P99";
    Ndx().ExecSQL(unknown->GetSQLInsert(Ndx()));
    Index.SaveChangesToDb(Ndx());

    TCvIndexFileBC loaded;
    Open(loaded, Ndx());
    EXPECT_EQ(loaded.GetPictList().Count(), 2);
    // P3 belongs to another computer and P99 has no folder row. Both pictures go to the offline
    // list, and the save must leave their rows in the table.
    EXPECT_EQ(loaded.GetOfflinePictList().Count(), 2);
    EXPECT_EQ(Rows(Ndx(), "select count(*) from pictures"), QStringList{"4"});
}

TEST_F(LibraryContainerTest, AMergedPictureReplacesItsOfflineTwinAndReloadKeepsSystemAlbums) {
    AddPicture(Index, Pics + "a.jpg");
    auto twin = TPict::CreateWithInit("twin.jpg");
    twin->picdir_id = "P3";
    const TGUID twinId = twin->Data.picture_id;
    Ndx().ExecSQL(twin->GetSQLInsert(Ndx()));
    Index.GetAlbums().Add()->SetName("Stored");
    Index.SaveChangesToDb(Ndx());

    TCvIndexFileBC index;
    Open(index, Ndx());
    ASSERT_EQ(index.GetOfflinePictList().Count(), 1);
    TPict* merged = index.GetPictList().GetPict(0);
    merged->SetUniqueId(twinId); // it took the offline picture's identity
    merged->MarkModified();
    // Drops each offline picture whose id a picture in the main list now holds, and deletes its
    // row. The merged picture has not been saved under the new id yet, so the query below would
    // still find the twin's row if it had been left.
    index.CleanupOfflinePictList(Ndx());
    EXPECT_EQ(index.GetOfflinePictList().Count(), 0);
    EXPECT_EQ(
        Rows(Ndx(), "select count(*) from pictures where picture_id = " + QuotedString(GuidToString(twinId))),
        QStringList{"0"});

    TCvAlbum* system = index.GetAlbums().Add();
    system->SetName("System");
    system->IsSystemAlbum = true;
    index.GetAlbums().Add()->SetName("Unsaved");
    // The reload brings back Stored from the table and spares System for its flag. Unsaved has
    // neither a row nor the flag, so it is lost.
    index.ReloadAllFromDb(Ndx(), true, index.FPicDirs->PicDirIdsAsWhereClause(true), false);
    QStringList names;
    for (int i = 0; i < index.GetAlbums().GetCount(); ++i) {
        names << index.GetAlbums().GetAlbum(i)->album_name;
    }
    // Sorted because the order of the albums after a reload is not what is tested.
    names.sort();
    EXPECT_EQ(names, QStringList({"Stored", "System"}));
}

TEST_F(LibraryContainerTest, TwoConnectionsActAsTwoComputersThroughTheChangeStamps) {
    AddPicture(Index, Pics + "a.jpg");
    Index.SaveChangesToDb(Ndx());

    // Another connection to the same databases, standing for the second computer.
    auto second = Library.OpenAgain();
    TCvIndexFileBC mine;
    TCvIndexFileBC theirs;
    Open(mine, Ndx());
    Open(theirs, *second->NdxDb);
    // Loading takes in the current stamps, so a check straight afterwards finds nothing new.
    EXPECT_FALSE(mine.CheckForDBChanges(Ndx()));
    EXPECT_FALSE(theirs.CheckForDBChanges(*second->NdxDb));

    theirs.GetPictList().GetPict(0)->SetCaption("changed there");
    theirs.SaveChangesToDb(*second->NdxDb);
    EXPECT_FALSE(theirs.CheckForDBChanges(*second->NdxDb)); // its own change
    // A change is reported once: the first call notes the new stamp and the second returns false.
    // A caller that drops the true result is not told again.
    EXPECT_TRUE(mine.CheckForDBChanges(Ndx()));
    EXPECT_FALSE(mine.CheckForDBChanges(Ndx()));

    mine.GetAlbums().Add()->SetName("New");
    mine.SaveChangesToDb(Ndx());
    EXPECT_TRUE(theirs.CheckForDBChanges(*second->NdxDb));
    // The check answers yes or no; it is the reload that is relied on to bring the new album in.
    Open(theirs, *second->NdxDb);
    EXPECT_NE(theirs.GetAlbums().FindAlbumByName("New"), nullptr);
}

TEST_F(LibraryContainerTest, FailedSaveIsReportedLeavesTheDatabaseAsItWasAndTheLibraryReadOnly) {
    struct Case {
        const char* name;
        QString breakIt;
    };
    const std::vector<Case> cases = {
        {"a statement fails",
         "create trigger failing before insert on albums begin select raise(fail, 'forced'); end"},
        {"the file refuses writes", "pragma query_only = 1"},
    };
    for (const Case& c : cases) {
        // Each case needs its own library because a failed save leaves the connection read-only.
        TTestLibrary library;
        TCvIndexFileBC index;
        AddFolders(index);
        index.FPicDirs->SaveToDb(library.Ndx());
        AddPicture(index, Pics + "kept.jpg");
        index.SaveChangesToDb(library.Ndx());
        const QStringList before = Rows(library.Ndx(), "select picture_id, caption from pictures");

        // A changed row, a new row and a new album are pending together. The trigger stops the
        // album alone, so picture changes written before it must be undone too.
        index.GetPictList().GetPict(0)->SetCaption("lost?");
        AddPicture(index, Pics + "new.jpg");
        index.GetAlbums().Add()->SetName("Album");
        library.Ndx().ExecSQL(c.breakIt);
        const QString message = dbtest::Message([&] { index.SaveChangesToDb(library.Ndx()); });
        EXPECT_TRUE(message.startsWith("IndexFileBC.SaveChangesToDb: ")) << c.name << message.toStdString();
        EXPECT_TRUE(index.FSaveFailed) << c.name;
        EXPECT_TRUE(library.Ndx().ReadOnly) << c.name;
        // Were the transaction still open, the queries below would see its uncommitted changes, as
        // they use the same connection.
        EXPECT_FALSE(library.Ndx().InTransaction()) << c.name;

        // Lifted so that in the second case it is the failed state, not SQLite, that keeps the
        // later save from writing.
        library.Ndx().ExecSQL("pragma query_only = 0");
        EXPECT_EQ(Rows(library.Ndx(), "select picture_id, caption from pictures"), before) << c.name;
        EXPECT_EQ(Rows(library.Ndx(), "select count(*) from albums"), QStringList{"0"}) << c.name;
        // Later saves of the run write nothing.
        EXPECT_EQ(dbtest::Message([&] { index.SaveChangesToDb(library.Ndx()); }), "");
    }
}

TEST_F(LibraryContainerTest, SaveMovesPicturesIntoAWatchFolderAddedBelowTheirs) {
    TPict* nested = AddPicture(Index, Pics + "sub/a.jpg");
    AddPicture(Index, Pics + "b.jpg");
    Index.SaveChangesToDb(Ndx());
    // The picture is unmodified from here on, so the second save must notice by itself that a
    // closer folder now covers it and write the row again.
    EXPECT_FALSE(nested->GetModified());

    TPicDir* sub = Index.FPicDirs->AddPicDir("P5", ComputerName);
    sub->FPath = Pics + "sub/";
    // The list becomes P5, P2, P3, P1. P5 must win as the closer folder for sub/a.jpg and still
    // leave b.jpg to P1.
    std::swap(Index.FPicDirs->FDirList.front(), Index.FPicDirs->FDirList.back()); // it is met first
    Index.SaveChangesToDb(Ndx());
    EXPECT_EQ(nested->picdir_id, "P5");
    // The filename column holds no absolute path; picdir_id and that folder's own path supply the
    // rest.
    EXPECT_EQ(Rows(Ndx(), "select picdir_id, filename from pictures order by filename"),
              QStringList({"P5|a.jpg", "P1|b.jpg"}));
}

TEST_F(LibraryContainerTest, SaveInsideTheCallersTransactionLeavesItOpen) {
    AddPicture(Index, Pics + "a.jpg");
    Ndx().StartTransaction();
    // The save works within the transaction it finds and must not commit it, since the caller may
    // have more to write or may want to roll back.
    Index.SaveChangesToDb(Ndx());
    EXPECT_TRUE(Ndx().InTransaction());
    Ndx().Commit();
    EXPECT_EQ(Rows(Ndx(), "select count(*) from pictures"), QStringList{"1"});
}

TEST_F(LibraryContainerTest, APictureSavedAtOnceIsStoredWithItsThumbnailOrLeftForTheNextSave) {
    auto second = Library.OpenAgain();
    TCvIndexFileBC theirs;
    Open(theirs, *second->NdxDb);
    // A clean starting point: a true answer further down must then come from the stamp set in
    // between.
    EXPECT_FALSE(theirs.CheckForDBChanges(*second->NdxDb));
    TPict* first = AddPicture(Index, Pics + "a.jpg");
    QImage thumb(16, 12, QImage::Format_RGB888);
    thumb.fill(Qt::red);
    first->UpdateThumbnailBitmap(thumb);
    Ndx().StartTransaction();
    EXPECT_TRUE(Index.SavePictNow(*first, Ndx(), &Library.Thumbs()));
    EXPECT_FALSE(first->GetModified());
    // Storing one picture and stamping the change are separate calls. The stamp is made before the
    // commit so that other connections see the row and the stamp together.
    Index.StampPicturesChanged(Ndx());
    Ndx().Commit();
    EXPECT_EQ(Rows(Ndx(), "select filename from pictures"), QStringList{"a.jpg"});
    EXPECT_EQ(Rows(Library.Thumbs(), "select count(*) from thumbnails"), QStringList{"1"});
    EXPECT_TRUE(theirs.CheckForDBChanges(*second->NdxDb)) << "another computer learns of it";

    // A write that fails leaves the record as it was; the next save stores it.
    TPict* next = AddPicture(Index, Pics + "b.jpg");
    Ndx().ExecSQL("create trigger failing before insert on pictures begin select raise(fail, 'forced'); end");
    // Failure comes back as false and not as an error. Unlike a failed SaveChangesToDb it leaves
    // the connection writable, as the save below shows.
    EXPECT_FALSE(Index.SavePictNow(*next, Ndx(), nullptr));
    Ndx().ExecSQL("drop trigger failing");
    EXPECT_TRUE(next->GetModified());
    Index.SaveChangesToDb(Ndx());
    EXPECT_EQ(Rows(Ndx(), "select filename from pictures order by filename"),
              QStringList({"a.jpg", "b.jpg"}));
}

TEST_F(LibraryContainerTest, RewritesThroughLinksMustEndInsideAWatchFolder) {
    const QString elsewhere = Library.File("elsewhere/");
    QDir().mkpath(elsewhere);
    for (const QString& file : {Pics + "real.jpg", Shared + "s.jpg", elsewhere + "x.jpg"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const struct {
        QString link;   // made when target is set
        QString target; // what the link leads to
        // What counts is where a link ends, not where it lies: other.jpg may lead from one watch
        // folder into another, but out.jpg may not leave them. The dangling gone.jpg is refused
        // even though its target path lies in a watch folder.
        bool allowed;
    } cases[] = {
        {Pics + "real.jpg", {}, true},
        {elsewhere + "x.jpg", {}, true}, // no link: not this rule's business
        {Pics + "in.jpg", Pics + "real.jpg", true},
        {Pics + "other.jpg", Shared + "s.jpg", true},
        {Pics + "out.jpg", elsewhere + "x.jpg", false},
        {Pics + "gone.jpg", Pics + "missing.jpg", false},
        {Pics + "folder", elsewhere, false},
        {Library.File("pics-link"), Pics, true}, // a watch folder reached through a link
    };
    for (const auto& c : cases) {
        if (!c.target.isEmpty()) {
            // The trailing slash marks a directory in the table and is taken off for the link
            // itself.
            ASSERT_TRUE(QFile::link(QDir::cleanPath(c.target), c.link));
        }
    }
    for (const auto& c : cases) {
        // For a linked directory the file tested lies below the link: folder/x.jpg really ends in
        // elsewhere and is refused, while pics-link/real.jpg ends in the watch folder and is
        // allowed.
        const QString file = c.target.endsWith('/') ? c.link + (c.allowed ? "/real.jpg" : "/x.jpg") : c.link;
        EXPECT_EQ(Index.IsRewriteInsideWatchDirs(file), c.allowed) << file.toStdString();
    }
}

TEST_F(LibraryContainerTest, PicturesGetTheirWatchFolderAndBackupNames) {
    TPict* inside = AddPicture(Index, Pics + "sub/a.jpg");
    EXPECT_EQ(Index.PathBelowPicDir(*inside), "sub/");
    // The name is built from the picture's id and not its file name, so an a.jpg in another
    // subfolder gets a different backup name.
    EXPECT_EQ(Index.GetPicBackupFilename(inside), Pics + "OrigImages/" + inside->GetIdStr() + ".orig");
    EXPECT_EQ(Index.GetRequiredPicBackupFilename(*inside), Index.GetPicBackupFilename(inside));
    // With saving of originals off, both calls return an empty name, which a caller has to take as
    // no backup.
    Index.FPicDirs->GetPicDir(0)->FSaveOrig = false;
    EXPECT_EQ(Index.GetPicBackupFilename(inside), "");
    EXPECT_EQ(Index.GetRequiredPicBackupFilename(*inside), "");

    TPict* outside = AddPicture(Index, Library.File("elsewhere/b.jpg"));
    EXPECT_EQ(outside->picdir_id, "");
    // A picture in no watch folder has nothing to cut off, so its full file name comes back.
    EXPECT_EQ(Index.PathBelowPicDir(*outside), outside->FileName());
    Index.FPicDirs->AddPicDir("P4", ComputerName); // the pathless default folder
    // The folder is worked out again when the name changes. No folder path covers this file, so it
    // falls to the pathless P4 that exists by now.
    Index.ChangeFilename(*outside, Library.File("elsewhere/c.jpg"));
    EXPECT_EQ(outside->picdir_id, "P4");

    TPict* wrongCase = AddPicture(Index, Library.File("PICS/x.jpg"));
    EXPECT_EQ(wrongCase->picdir_id, "P4"); // /…/PICS is not /…/pics on Linux

    EXPECT_TRUE(Index.IsFileInsideWatchDirs(Pics + "a/b.jpg"));
    EXPECT_FALSE(Index.IsFileInsideWatchDirs(Library.File("PICS/b.jpg")));
    EXPECT_TRUE(Index.IsPathAWatchDir(Shared));
    // P4 has an empty path, yet an empty path must not pass for a watch folder.
    EXPECT_FALSE(Index.IsPathAWatchDir(""));
    EXPECT_FALSE(Index.NoWatchFoldersForHost(kOther));
    EXPECT_FALSE(Index.NoWatchFoldersForHost(""));
    Index.RecomputePicDirStats();
    // Just sub/a.jpg lies in P1; the other two pictures went to P4.
    EXPECT_EQ(Index.FPicDirs->GetPicDir(0)->FPicCount, 1);
}

TEST_F(LibraryContainerTest, NoWatchFoldersForHostIgnoresPathlessAndDeletedFolders) {
    TCvIndexFileBC index;
    index.FPicDirs->AddPicDir("P1", "HOSTA");
    index.FPicDirs->AddPicDir("P2", "<DEL>_HOSTA")->FPath = "/old/";
    // Neither folder counts: P1 has no path, and the host name of P2 carries the deletion mark.
    EXPECT_TRUE(index.NoWatchFoldersForHost("hosta"));
    index.FPicDirs->AddPicDir("P3", "HostA")->FPath = "/new/";
    // HostA answers to hosta, so host names are compared without regard to case, unlike folder
    // paths.
    EXPECT_FALSE(index.NoWatchFoldersForHost("hosta"));
}

TEST_F(LibraryContainerTest, ScanCopiesHoldThePicturesOfTheFoldersThisComputerScans) {
    TPict* mine = AddPicture(Index, Pics + "a.jpg", 500, 11);
    mine->SetDeleted(true);                // deleted pictures are compared too: their files may come back
    AddPicture(Index, Shared + "b.jpg");   // no computer scans it yet
    AddPicture(Index, "/elsewhere/c.jpg"); // in no watch folder
    TPictList indexed;
    std::vector<std::unique_ptr<TPict>> loose;
    // Both overloads must choose the same pictures. The first fills a list that can be searched by
    // name, the second a plain vector that owns its copies.
    Index.DuplicatePicList(indexed);
    Index.DuplicatePicList(loose);
    ASSERT_EQ(indexed.Count(), 1);
    ASSERT_EQ(loose.size(), 1u);
    for (const TPict* copy : {indexed.GetPict(0), loose[0].get()}) {
        // The copies are objects of their own, yet keep the id, so a result found on a copy can be
        // traced back to the original.
        EXPECT_NE(copy, mine);
        EXPECT_EQ(Unpacked(copy->Data.picture_id), Unpacked(mine->Data.picture_id));
        EXPECT_EQ(copy->FileName(), mine->FileName());
        EXPECT_EQ(Unpacked(copy->Data.filesize), 500);
        EXPECT_EQ(copy->GetCrc(), 11);
        EXPECT_TRUE(copy->Data.deleted);
    }
    // The list's name lookup has to cover the copies as well, not just access by position.
    EXPECT_EQ(indexed.LocatePicByName(Pics + "a.jpg"), indexed.GetPict(0));
}

TEST_F(LibraryContainerTest, LocateByCrcUsesTheSizeHashAndItsSkips) {
    TPict* first = AddPicture(Index, Pics + "a.jpg", 500, 11);
    TPict* second = AddPicture(Index, Pics + "b.jpg", 500, 11);
    // The search goes through the size, so size 0 finds nothing even though the checksum matches.
    EXPECT_EQ(Index.LocatePicByCRC(11, false, 0, false), nullptr);
    TPict* found = Index.LocatePicByCRC(11, false, 500, false);
    // Both pictures have the same size and checksum, and which one comes first is left open.
    ASSERT_TRUE(found == first || found == second);
    found->SetDeleted(true);
    // With true as the second argument deleted pictures are passed over, so the twin must turn up.
    TPict* other = Index.LocatePicByCRC(11, true, 500, false);
    EXPECT_NE(other, found);
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(Index.LocatePicByCRC(12, false, 500, false), nullptr);
}

TEST_F(LibraryContainerTest, WatchFolderRowsLoadOnceAndMoveUnderANewRoot) {
    TCvIndexFileBC index;
    index.LoadPicDirs(Ndx(), {}, false);
    // Changed in memory and not saved, so the text survives just because the second load leaves
    // folders it already knows alone.
    index.FPicDirs->GetPicDir(0)->FDescr = "kept";
    index.LoadPicDirs(Ndx(), {}, false);
    ASSERT_EQ(index.FPicDirs->GetCount(), 3);
    EXPECT_EQ(index.FPicDirs->GetPicDir(0)->FDescr, "kept");

    // Joined to the new root, this id would climb out of it.
    Ndx().ExecSQL(
        "insert into picture_dirs (picdir_id, hostname, picdir_path) values ('../x', '', '/evil/')");
    TCvIndexFileBC moved;
    // Under a new root each folder's path becomes the root plus its id: P3 moves from /theirs/ to
    // /media/disc/P3/, and FOrigPath keeps the old path.
    moved.LoadPicDirs(Ndx(), "/media/disc", true);
    ASSERT_EQ(moved.FPicDirs->GetCount(), 4);
    EXPECT_EQ(moved.FPicDirs->GetPicDir(2)->FPath, "/media/disc/P3/");
    EXPECT_EQ(moved.FPicDirs->GetPicDir(2)->FOrigPath, "/theirs/");
    EXPECT_EQ(moved.FPicDirs->GetPicDir(3)->FPath, ""); // an id that is no folder name
}

TEST_F(LibraryContainerTest, AlbumSequencesSmartAlbumsAndFilterCleanup) {
    TCvAlbum* album = Index.FAlbums->Add();
    album->SetName("Plain");
    TPict* a = AddPicture(Index, Pics + "a.jpg");
    TPict* b = AddPicture(Index, Pics + "b.jpg");
    // An album without pictures reports the base, from which the first picture gets 5100.
    EXPECT_EQ(Index.GetLastAlbumSeq(*album), 5000);
    Index.AddPicToAlbum(*a, *album, 80, 2, false);
    Index.AddPicToAlbum(*b, *album, 80, 2, false);
    EXPECT_EQ(a->GetAlbumSeq(album->AlbumId()), 5100);
    EXPECT_EQ(b->GetAlbumSeq(album->AlbumId()), 5200);

    // Auto publishing leaves a published picture alone.
    album->SetWebMode(1);
    TPict* published = AddPicture(Index, Pics + "p.jpg");
    published->SetPublishedToWeb(2);
    published->SetWebReduce(5);
    Index.AddPicToAlbum(*published, *album, 70, 1, true);
    EXPECT_EQ(Unpacked(published->Data.published), 2);
    EXPECT_EQ(Unpacked(published->Data.web_reduce), 5);
    TPict* fresh = AddPicture(Index, Pics + "f.jpg");
    // The two numbers are the web compression and the web reduction. This picture was not
    // published before, so it takes 70 and 1 and ends up with the album's web mode.
    Index.AddPicToAlbum(*fresh, *album, 70, 1, true);
    EXPECT_EQ(Unpacked(fresh->Data.published), 1);
    EXPECT_EQ(Unpacked(fresh->Data.web_reduce), 1);
    EXPECT_EQ(Unpacked(fresh->Data.web_compression), 70);

    // The name is taken, apart from case, so the existing album comes back and isn't turned into a
    // smart one.
    EXPECT_EQ(Index.AddSmartAlbumIfNew("plain", "x", atPicDate, atNone, nullptr), album);
    EXPECT_FALSE(album->is_smart);
    Index.AddSampleSmartAlbums();
    const int count = Index.GetAlbums().GetCount();
    // The sample names exist by now, so a second call must not add them again.
    Index.AddSampleSmartAlbums();
    EXPECT_EQ(Index.GetAlbums().GetCount(), count);

    TPicFilter filter;
    // A filter without criteria selects every album.
    EXPECT_TRUE(Index.IsAlbumSelectedWithFilter(filter, *album, true));
    filter.AddIdCriteria(fdcAlbumGroup, fdoIs, album->AlbumId());
    filter.AddCriteria(fdcAlbumGroup, fdoIsNotDefined, "");
    EXPECT_TRUE(Index.IsAlbumSelectedWithFilter(filter, *album, false));
    Index.RemoveAlbum(album);
    EXPECT_EQ(a->FAlbumIds.GetCount(), 0);
    // Only the criterion that names the removed album goes. The one for pictures in no album names
    // no album, so it stays valid.
    Index.CleanupFilter(filter);
    ASSERT_EQ(filter.CriteriaCount(), 1);
    EXPECT_EQ(filter.GetCriteria(0)->Operation, fdoIsNotDefined);
}

TEST_F(LibraryContainerTest, GroupsAreSelectedByThemselvesTheirAncestorsOrTheirAlbum) {
    TCvAlbum* album = Index.FAlbums->Add();
    album->SetName("Family");
    TCvGroup* all = album->GetAllGroup();
    TCvGroup* kids = all->CreateChildGroup("Kids", -1);
    TCvGroup* ann = kids->CreateChildGroup("Ann", -1);
    kids->GroupType = gtUserGrp;
    ann->GroupType = gtUserGrp;
    TCvAlbum* other = Index.FAlbums->Add();
    other->SetName("Other");

    const auto filterOn = [](TFilterFldType field, const TGUID& id) {
        auto filter = std::make_unique<TPicFilter>();
        filter->AddIdCriteria(field, fdoIs, id);
        return filter;
    };
    struct Case {
        const char* name;
        std::unique_ptr<TPicFilter> filter;
        const TCvGroup* group;
        bool ancestors;
        bool expected;
    };
    // Filled one by one because a Case owns its filter through a unique_ptr, and a braced list
    // would have to copy it.
    std::vector<Case> cases;
    cases.push_back({"no criteria", std::make_unique<TPicFilter>(), ann, false, true});
    cases.push_back({"its own GUID", filterOn(fdcGroup, kids->Id), kids, false, true});
    cases.push_back({"a descendant without ancestors", filterOn(fdcGroup, kids->Id), ann, false, false});
    cases.push_back({"a descendant", filterOn(fdcGroup, kids->Id), ann, true, true});
    // With ancestors on, the match runs both ways along the branch All, Kids, Ann: a filter on
    // Kids selects Ann, and a filter on Ann selects Kids. The All group is the exception, since it
    // lies above every group and would otherwise be selected each time.
    cases.push_back({"an ancestor of the operand", filterOn(fdcGroup, ann->Id), kids, true, true});
    cases.push_back({"the All group is no ancestor", filterOn(fdcGroup, ann->Id), all, true, false});
    cases.push_back(
        {"the album stands for its All group", filterOn(fdcAlbumGroup, album->AlbumId()), ann, true, true});
    for (Case& c : cases) {
        EXPECT_EQ(Index.IsGroupSelectedWithFilter(*c.filter, *c.group, c.ancestors), c.expected) << c.name;
    }

    const auto byGroup = filterOn(fdcAlbumGroup, kids->Id);
    // A group of the album selects the album itself only when the last argument is true, and an
    // album without that group stays out either way.
    EXPECT_TRUE(Index.IsAlbumSelectedWithFilter(*byGroup, *album, true));
    EXPECT_FALSE(Index.IsAlbumSelectedWithFilter(*byGroup, *album, false));
    EXPECT_FALSE(Index.IsAlbumSelectedWithFilter(*byGroup, *other, true));

    // Removing a group takes its whole branch out of every picture.
    TPict* p = AddPicture(Index, Pics + "a.jpg");
    p->AddToGroup(kids->Id);
    p->AddToGroup(ann->Id);
    // The caller receives the whole branch, so kids and ann stay alive as long as removed does.
    std::unique_ptr<TCvGroup> removed = Index.RemoveGroup(kids);
    EXPECT_EQ(removed.get(), kids);
    EXPECT_EQ(p->FUserGrps.GetCount(), 0);
    EXPECT_EQ(all->ChildCount(), 0);
}

TEST_F(LibraryContainerTest, BatchesArchivesAndDeletionRecords) {
    TPictureBatch* late = Index.AddNewBatch(Ndx(), "WIA", "cam", 45002);
    TPictureBatch* early = Index.AddNewBatch(Ndx(), "WIA", "cam", 45001);
    // The later batch was added first, so sorting by date has to swap the two.
    Index.SortBatches();
    EXPECT_EQ(Index.GetBatch(0), early);
    // With two batches, index 2 is the first one out of range, and it raises an error instead of
    // returning null.
    EXPECT_EQ(dbtest::Message([&] { Index.GetBatch(2); }), "GetBatch (Ndx out of range: 2)");
    TPict* p = AddPicture(Index, Pics + "a.jpg");
    p->batch_id = late->batch_id;
    // Setting batch_id doesn't touch the counts, so they are worked out here before they are read.
    Index.ComputeBatchCounts();
    EXPECT_EQ(Index.GetBatchPicCount(*late), 1);
    EXPECT_EQ(Index.GetBatchPicCount(*early), 0);
    std::unique_ptr<TPictureBatch> removed = Index.DeleteBatch(early, &Ndx());
    EXPECT_EQ(removed.get(), early);
    EXPECT_EQ(Rows(Ndx(), "select count(*) from batches"), QStringList{"1"});

    TArchiveObject* archive = Index.AddArchiveObject("VOL1", "d", 45000);
    p->AddArchiveId(archive->FArchiveId);
    EXPECT_EQ(Index.LocateArchiveByName("vol1"), archive);
    // Archive names match without regard to case, ids only exactly.
    EXPECT_EQ(Index.LocateArchiveById(archive->FArchiveId.toLower()), nullptr);
    TCvIndexFileBC target;
    Index.CopyArchiveInfo(target);
    ASSERT_EQ(target.GetArchiveCount(), 1);
    // The copy keeps its id, so archive ids noted on pictures still lead to it.
    EXPECT_EQ(target.GetArchive(0)->FArchiveId, archive->FArchiveId);
    // Removal also takes the id off the pictures. This was the picture's one archive, so it no
    // longer counts as archived.
    std::unique_ptr<TArchiveObject> gone = Index.RemoveArchive(archive);
    EXPECT_FALSE(p->GetArchived());

    const TGUID id = GuidFromInt(3);
    // Without a deletion record the answer is false, even for date 0.
    EXPECT_FALSE(Index.WasDeletedAfter(id, 0));
    Index.AddDeletedObject("A", id, &Ndx(), "Album one");
    // A second record for the same id replaces the first in memory, so one remains, with type P.
    // The table gets a row for each call and ends up with two.
    Index.AddDeletedObject("P", id, &Ndx(), "renamed");
    EXPECT_EQ(Index.NumDeletedObjects(nullptr), 1);
    EXPECT_EQ(Index.GetDeletedObject(0)->FObjType, "P");
    EXPECT_EQ(Rows(Ndx(), "select count(*) from deleted_objects"), QStringList{"2"});
    // The bound is inclusive: the record's own deletion date still counts as deleted after it.
    EXPECT_TRUE(Index.WasDeletedAfter(id, Index.GetDeletedObject(0)->FDeleteDate));
    Index.RemoveFromDeletedList(id);
    EXPECT_EQ(Index.NumDeletedObjects(nullptr), 0);

    // The table is read once per container, also after Clear.
    TCvIndexFileBC other;
    EXPECT_EQ(other.NumDeletedObjects(&Ndx()), 2);
    other.Clear();
    EXPECT_EQ(other.NumDeletedObjects(&Ndx()), 0);
    Index.RemoveAllDeletedList(&Ndx());
    EXPECT_EQ(Rows(Ndx(), "select count(*) from deleted_objects"), QStringList{"0"});
}

TEST_F(LibraryContainerTest, NothingIsDeletedThroughAReadOnlyConnection) {
    AddPicture(Index, Pics + "a.jpg");
    TPictureBatch* batch = Index.AddNewBatch(Ndx(), "WIA", "cam", 45001);
    Index.AddDeletedObject("P", GuidFromInt(1), &Ndx(), "x");
    Index.SaveChangesToDb(Ndx());

    auto readOnly = Library.OpenAgain(true);
    TCvDB& db = *readOnly->NdxDb;
    ASSERT_TRUE(db.ReadOnly);
    // The three calls succeed and take their objects out of the container, but a read-only
    // connection must keep its rows, so memory and table differ afterwards.
    Index.RemovePicByFilename(Pics + "a.jpg", &db);
    // The returned owner is dropped here, so batch must not be used after this call.
    Index.DeleteBatch(batch, &db);
    Index.RemoveAllDeletedList(&db);
    EXPECT_EQ(Index.GetPictList().Count(), 0);
    // Counted through the writable connection, which would see a row deleted by the other one.
    EXPECT_EQ(Rows(Ndx(), "select count(*) from pictures"), QStringList{"1"});
    EXPECT_EQ(Rows(Ndx(), "select count(*) from batches"), QStringList{"1"});
    EXPECT_EQ(Rows(Ndx(), "select count(*) from deleted_objects"), QStringList{"1"});
}

TEST_F(LibraryContainerTest, AccessorsRefuseOnceDestructionBegan) {
    TCvIndexFileBC index;
    index.FNdxFlag = QChar(0);
    EXPECT_EQ(dbtest::Message([&] { index.GetPictList(); }), "GetPictList: NDX flag Invalid");
    // The offline list reports under the same name as the main list, so the message doesn't tell
    // which of the two was asked for.
    EXPECT_EQ(dbtest::Message([&] { index.GetOfflinePictList(); }), "GetPictList: NDX flag Invalid");
    EXPECT_EQ(dbtest::Message([&] { index.GetAlbums(); }),
              "TCvIndexFileBC.GetAlbums failed: GetAlbums: NDX flag Invalid");
    // Set again before index goes out of scope, so that its destructor doesn't start with the
    // zeroed flag.
    index.FNdxFlag = u'D';
}

} // namespace
