/*
 * Checks the operations that rebuild or rearrange a library: loading a folder tree as albums and
 * groups, copying through a filter, merging a picture with its counterpart, moving folders, and
 * handling watch folders that several computers share. The loading tests work on real files below
 * the library's tree folder, while most others add pictures by path alone. Tests that look at rows
 * save the index first, run the operation and then compare memory with the database, since the two
 * must agree. Some open a second connection, either to see what was really committed or to act as
 * another computer.
 */
#include "Library/Utils/library/LibraryContainer.h"

#include "Library/Utils/LibraryTestSupport.h"
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "common/PackedField.h"
#include "common/UnprivilegedRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

using namespace librarytest;

namespace {

// Stands for a different computer. It has to differ from ComputerName, or the folders meant to be
// foreign would count as local.
const QString kRestructureOther = QStringLiteral("OTHERBOX");

QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}

class LibraryRestructureTest : public ::testing::Test {
protected:
    TCvDB& Ndx() { return Library.Ndx(); }
    QString Tree(const QString& name) const { return Library.File("tree/" + name); }

    // A file of the tree (folders made as needed).
    QString MakeFile(const QString& name, const QByteArray& bytes = "data") {
        const QString path = Tree(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    TPict* AddPicture(const QString& fileName) {
        auto pict = TPict::CreateWithInit(fileName);
        pict->SetFilesize(100);
        return Index.AddNewPic(std::move(pict), false);
    }

    // The sync mode decides what a merge does with memberships the counterpart lacks: with 1 they
    // stay, with the default 0 they are dropped.
    TCvAlbum* AddAlbum(const QString& name, quint8 syncMode = 0) {
        TCvAlbum* album = Index.FAlbums->Add();
        album->SetName(name);
        album->AddRootGroup(name, gtAll, -1);
        album->sync_mode = syncMode;
        return album;
    }

    // The host may be this computer, another one, empty for a shared folder, or carry the <DEL>_
    // prefix of a removed folder. The scan host is this computer in each case.
    TPicDir* AddFolder(const QString& id, const QString& host, const QString& path) {
        TPicDir* dir = Index.FPicDirs->AddPicDir(id, host);
        dir->FPath = path;
        dir->FScanHost = ComputerName;
        return dir;
    }

    QStringList Names() const {
        QStringList names;
        for (const auto& pict : Index.FPictList->Picts()) {
            names << pict->FileName();
        }
        return Sorted(names);
    }

    QStringList AlbumNames() const {
        QStringList names;
        for (int i = 0; i < Index.FAlbums->GetCount(); ++i) {
            names << Index.FAlbums->GetAlbum(i)->album_name;
        }
        return names;
    }

    // A row comes back as id and host joined by '|'. Ids are ordered as text, so P10 stands before
    // P5.
    QStringList DirRows() {
        return Rows(Ndx(), "select picdir_id, hostname from picture_dirs order by 1, 2");
    }

    TTestLibrary Library;
    TCvIndexFileBC Index;
};

// ---- Folders into albums --------------------------------------------------------------------------

TEST_F(LibraryRestructureTest, FoldersBecomeAlbumsAndGroupsWithoutFollowingLinksOrHiddenEntries) {
    const QString a = MakeFile("Trips/a.jpg", "12345");
    const QString b = MakeFile("Trips/Paris/b.JPG");
    const QString clip = MakeFile("Trips/Paris/clip.mp4");
    MakeFile("Trips/Paris/notes.txt");
    MakeFile("Trips/.hidden/c.jpg");
    MakeFile("Trips/.d.jpg");
    const QString top = MakeFile("top.png");
    QDir().mkpath(Tree("Empty"));
    // A link up the tree: a walk that follows it never ends.
    ASSERT_TRUE(QFile::link(Tree(""), Tree("Trips/Paris/up")));
    ASSERT_TRUE(QFile::link(a, Tree("Trips/linked.jpg")));

    Index.LoadFromFolderAndFiles(nullptr, Tree(""), true);

    // Hidden entries, the text file and both links are left out, while b.JPG is taken despite its
    // capital extension. Folders directly below the root become albums, even an empty one, and
    // deeper folders become groups. The picture in the root itself gets no album.
    EXPECT_EQ(Names(), Sorted({a, b, clip, top}));
    EXPECT_EQ(AlbumNames(), QStringList({"Empty", "Trips"}));
    TCvAlbum* trips = Index.FAlbums->FindAlbum("Trips");
    TCvGroup* paris = trips->GetAllGroup()->FindGroup("Paris");
    ASSERT_NE(paris, nullptr);
    EXPECT_EQ(paris->GroupType, gtUserGrp);
    EXPECT_EQ(trips->GetAllGroup()->ChildCount(), 1); // no group for the link or hidden folder

    TPict* pa = Index.FPictList->LocatePicByName(a);
    EXPECT_TRUE(pa->IsInAlbum(trips->AlbumId()));
    EXPECT_EQ(pa->FUserGrps.GetCount(), 0); // the All group is no membership
    EXPECT_EQ(pa->GetAlbumSeq(trips->AlbumId()), -1);
    // The fields of Data are packed and EXPECT_EQ takes its arguments by reference, so the value
    // is copied out first.
    EXPECT_EQ(Unpacked(pa->Data.filesize), 5);
    EXPECT_EQ(pa->exists, "Y");
    EXPECT_NEAR(pa->Data.filedate, GetFileWriteTimeUtc(a), 1e-6);
    TPict* pb = Index.FPictList->LocatePicByName(b);
    EXPECT_TRUE(pb->IsInAlbum(trips->AlbumId()));
    EXPECT_TRUE(pb->IsInGroup(paris->Id));
    EXPECT_EQ(Index.FPictList->LocatePicByName(top)->FAlbumIds.GetCount(), 0);
}

TEST_F(LibraryRestructureTest, FolderItselfBecomesTheAlbumOrGroupAndAnEmptyFolderDoesNothing) {
    QDir().mkpath(Tree("Nothing"));
    // With no target group and true, the folder itself would become the album, but one without
    // pictures creates nothing. This differs from LoadFromFolderAndFiles, where an empty subfolder
    // still gives an album.
    Index.LoadFolderAsGroup(nullptr, Tree("Nothing"), true);
    EXPECT_EQ(Index.FAlbums->GetCount(), 0);

    const QString x = MakeFile("Holiday/Beach/x.jpg");
    const QString y = MakeFile("Holiday/y.jpg");
    Index.LoadFolderAsGroup(nullptr, Tree("Holiday"), true);
    EXPECT_EQ(AlbumNames(), QStringList({"Holiday"}));
    TCvAlbum* holiday = Index.FAlbums->FindAlbum("Holiday");
    EXPECT_TRUE(holiday->NeedsInsert);
    TCvGroup* beach = holiday->GetAllGroup()->FindGroup("Beach");
    ASSERT_NE(beach, nullptr);
    EXPECT_TRUE(Index.FPictList->LocatePicByName(x)->IsInGroup(beach->Id));
    EXPECT_TRUE(Index.FPictList->LocatePicByName(y)->IsInAlbum(holiday->AlbumId()));

    // Into a group: the folder becomes its child, found again on a second run.
    TCvAlbum* target = AddAlbum("Target");
    Index.LoadFolderAsGroup(target->GetAllGroup(), Tree("Holiday"), true);
    // The second run has to find the child group Holiday by name. Without that lookup the target
    // would end up with two children of the same name.
    Index.LoadFolderAsGroup(target->GetAllGroup(), Tree("Holiday"), true);
    ASSERT_EQ(target->GetAllGroup()->ChildCount(), 1);
    TCvGroup* inTarget = target->GetAllGroup()->FindGroup("Holiday");
    ASSERT_NE(inTarget->FindGroup("Beach"), nullptr);
    EXPECT_TRUE(Index.FPictList->LocatePicByName(x)->IsInGroup(inTarget->FindGroup("Beach")->Id));
    EXPECT_EQ(Index.FPictList->Count(), 2);
}

// A file is matched to its picture by path, so loading updates the existing entry instead of
// adding another. The id and the place 5100 in Kept survive, the album of the folder is added, and
// the deleted mark goes because the file is there.
TEST_F(LibraryRestructureTest, PictureFoundAgainKeepsGuidAndMembershipsAndLosesItsDeletedMark) {
    const QString a = MakeFile("Trips/a.jpg");
    TCvAlbum* kept = AddAlbum("Kept");
    TPict* pict = AddPicture(a);
    const TGUID id = pict->Data.picture_id;
    pict->AddToAlbum(kept->AlbumId(), 5100);
    pict->SetDeleted(true);

    Index.LoadFromFolderAndFiles(nullptr, Tree(""), false);

    ASSERT_EQ(Index.FPictList->Count(), 1);
    EXPECT_EQ(Unpacked(pict->Data.picture_id), id);
    EXPECT_EQ(pict->GetAlbumSeq(kept->AlbumId()), 5100);
    EXPECT_TRUE(pict->IsInAlbum(Index.FAlbums->FindAlbum("Trips")->AlbumId()));
    EXPECT_EQ(Unpacked(pict->Data.deleted), 0);
}

TEST_F(LibraryRestructureTest, SystemFoldersAndPseudoFileSystemsAreSkipped) {
    MakeFile("Temporary Internet Files/t.jpg");
    MakeFile("Keep/k.jpg");
    // With false the folder gives no album of its own and its subfolders become the albums. This
    // call passes over the system folder by name, while LoadFromFolderAndFiles below takes the
    // same folder in.
    Index.LoadFolderAsGroup(nullptr, Tree(""), false);
    EXPECT_EQ(AlbumNames(), QStringList({"Keep"}));
    Index.LoadFromFolderAndFiles(nullptr, Tree(""), false); // asked to walk them
    EXPECT_EQ(AlbumNames(), QStringList({"Keep", "Temporary Internet Files"}));

    TCvIndexFileBC other;
    for (const char* folder : {"/proc", "/sys/", "/dev"}) {
        other.LoadFromFolderAndFiles(nullptr, QString::fromLatin1(folder), false);
        other.LoadFolderAsGroup(nullptr, QString::fromLatin1(folder), true);
    }
    EXPECT_EQ(other.FAlbums->GetCount(), 0);
    EXPECT_EQ(other.FPictList->Count(), 0);
}

TEST_F(LibraryRestructureTest, FolderThatCannotBeListedIsReportedNotTakenAsEmpty) {
    const QString message =
        dbtest::Message([&] { Index.LoadFromFolderAndFiles(nullptr, Tree("missing"), false); });
    EXPECT_TRUE(message.startsWith("CvIndexFileBC.LoadFromFolderAndFiles: Unable to list the folder(s): "))
        << message.toStdString();
    const QString file = MakeFile("plain.jpg"); // ENOTDIR
    EXPECT_TRUE(dbtest::Message([&] { Index.LoadFolderAsGroup(nullptr, file, true); }).contains(file));
    const QString ok = MakeFile("Fine/ok.jpg");
    MakeFile("Locked/hidden.jpg");
    // Root reads every folder.
    const auto run = testsupport::RunAsUnprivilegedUser(Library.File(""), [&] {
        // Leaves the owner neither read nor execute permission, so listing the folder fails for an
        // ordinary user.
        ASSERT_TRUE(QFile::setPermissions(Tree("Locked"), QFileDevice::WriteOwner));
        const QString locked =
            dbtest::Message([&] { Index.LoadFromFolderAndFiles(nullptr, Tree(""), false); });
        // Permissions come back before the checks, so that the folder can be read and deleted
        // again whatever they find.
        QFile::setPermissions(Tree("Locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_TRUE(locked.contains(Tree("Locked/"))) << locked.toStdString();
        EXPECT_EQ(Names(), Sorted({ok, file})); // what could be read is kept
    });
    EXPECT_TRUE(run.Passed) << run.Failures;
}

// ---- Copying ------------------------------------------------------------------------------------

class CopyUsingFilterTest : public LibraryRestructureTest {
protected:
    // Picture 1 is in album A, picture 2 in B and its group Sub, and picture 3 in C but offline. S
    // is a smart album without pictures. The online flags are set by hand because no files exist,
    // and one deleted picture is already on record, so that a copy can be seen to carry it over.
    void SetUp() override {
        AddFolder("P1", ComputerName, Tree("pics/"));
        A = AddAlbum("A");
        B = AddAlbum("B");
        C = AddAlbum("C");
        S = AddAlbum("S");
        S->is_smart = true;
        Group = B->GetAllGroup()->CreateChildGroup("Sub", -1);
        P1 = AddPicture(Tree("pics/1.jpg"));
        P2 = AddPicture(Tree("pics/2.jpg"));
        P3 = AddPicture(Tree("elsewhere/3.jpg")); // offline
        P1->AddToAlbum(A->AlbumId(), 5100);
        P2->AddToAlbum(B->AlbumId(), 5100);
        P2->AddToGroup(Group->Id);
        P3->AddToAlbum(C->AlbumId(), 5100);
        P1->FOnline = P2->FOnline = true;
        Index.FAlbums->ModDt = 45000.25;
        Index.AddDeletedObject("P", GuidFromInt(9), nullptr, "gone.jpg");
    }

    QStringList TargetAlbums(TCvIndexFileBC& target) const {
        QStringList names;
        for (int i = 0; i < target.FAlbums->GetCount(); ++i) {
            names << target.FAlbums->GetAlbum(i)->album_name;
        }
        return names;
    }

    // Gives type and name, such as A:C for the album C, sorted so that the order of recording does
    // not matter.
    QStringList Deleted(TCvIndexFileBC& target) const {
        QStringList names;
        for (int i = 0; i < target.FDeletedObjects.GetCount(); ++i) {
            names << target.GetDeletedObject(i)->FObjType + ":" + target.GetDeletedObject(i)->FObjName;
        }
        names.sort();
        return names;
    }

    TCvAlbum *A, *B, *C, *S;
    TCvGroup* Group;
    TPict *P1, *P2, *P3;
};

TEST_F(CopyUsingFilterTest, WithoutAlbumCriterionCopiesUsedAlbumsAndRecordsTheOthersAsDeleted) {
    TPicFilter all;
    TCvIndexFileBC used;
    // The offline picture 3 is not copied, so no copied picture uses C or S. Both are left out and
    // recorded as deleted, next to the record carried over from the source. With the flags
    // reversed further down, the four albums are copied and no album is recorded as deleted.
    Index.CopyUsingFilter(used, all, true, false);
    EXPECT_EQ(used.FPictList->Count(), 2);
    ASSERT_NE(used.FPictList->LocatePicById(Unpacked(P2->Data.picture_id)), nullptr);
    EXPECT_TRUE(used.FPictList->LocatePicById(P2->Data.picture_id)->IsInGroup(Group->Id));
    EXPECT_EQ(TargetAlbums(used), QStringList({"A", "B"}));
    EXPECT_NE(used.FAlbums->FindGroupById(Group->Id), nullptr);
    EXPECT_EQ(Deleted(used), QStringList({"A:C", "A:S", "P:gone.jpg"}));
    EXPECT_EQ(used.FAlbums->ModDt, 45000.25);

    TCvIndexFileBC every;
    Index.CopyUsingFilter(every, all, false, true);
    EXPECT_EQ(TargetAlbums(every), QStringList({"A", "B", "C", "S"}));
    EXPECT_EQ(Deleted(every), QStringList({"P:gone.jpg"}));
}

TEST_F(CopyUsingFilterTest, AlbumCriterionPicksAlbumsByTheirOwnOrTheirGroupsGuids) {
    TPicFilter byGroup;
    byGroup.AddIdCriteria(fdcAlbumGroup, fdoIs, Group->Id);
    TCvIndexFileBC target;
    // The filter names the group Sub, and that is enough to bring its album B along. The last flag
    // is true, as in the call that copied every album, yet with an album criterion the albums
    // outside it are left out and recorded as deleted.
    Index.CopyUsingFilter(target, byGroup, true, true);
    EXPECT_EQ(target.FPictList->Count(), 1);
    EXPECT_EQ(TargetAlbums(target), QStringList({"B"}));
    EXPECT_EQ(Deleted(target), QStringList({"A:A", "A:C", "A:S", "P:gone.jpg"}));
}

// ---- Merging ------------------------------------------------------------------------------------

TEST_F(LibraryRestructureTest, MergeKeepsPicturesInAlbumsThatSyncAndTakesTheCounterpartsValues) {
    // The counterpart below belongs to Theirs only, so the memberships in Syncing and Plain are
    // both missing there. The sync mode decides: Syncing stays with its place 5300, Plain goes,
    // and the groups SG and PG follow their albums.
    TCvAlbum* syncing = AddAlbum("Syncing", 1);
    TCvAlbum* plain = AddAlbum("Plain", 0);
    TCvAlbum* theirs = AddAlbum("Theirs", 0);
    TCvGroup* syncGroup = syncing->GetAllGroup()->CreateChildGroup("SG", -1);
    TCvGroup* plainGroup = plain->GetAllGroup()->CreateChildGroup("PG", -1);
    TPict* pict = AddPicture("/lib/a.jpg");
    pict->AddToAlbum(syncing->AlbumId(), 5300);
    pict->AddToAlbum(plain->AlbumId(), 5100);
    pict->AddToGroup(syncGroup->Id);
    pict->AddToGroup(plainGroup->Id);
    pict->gps_altitude = 12;
    pict->exif_save_dt = 40000;
    pict->Data.mod_dt = 41000;

    TPict other;
    other.SetUniqueId(GuidFromInt(3));
    other.SetFileName("/device/DCIM/a.jpg");
    other.caption = "from device";
    other.SetRating(4);
    other.AssignKeywords({"sea", "sun"});
    other.gps_latitude = 48.5;
    other.gps_altitude = 99;
    other.picdir_id = "P7";
    other.AddToAlbum(theirs->AlbumId(), 5100);

    Index.UpdatePicFromMerge(*pict, other);

    EXPECT_EQ(Unpacked(pict->Data.picture_id), GuidFromInt(3));
    // The id has changed, so the lookup by id has to be brought up to date as well, or the picture
    // could not be found under its new one.
    EXPECT_EQ(Index.FPictList->LocatePicById(GuidFromInt(3)), pict);
    EXPECT_EQ(pict->caption, "from device");
    EXPECT_EQ(pict->GetRating(), 4);
    EXPECT_EQ(pict->FKeywordList, QStringList({"sea", "sun"}));
    EXPECT_EQ(pict->gps_latitude, 48.5);
    // The picture's own altitude of 12 wins over the counterpart's 99, whereas the latitude, not
    // set here, is taken over.
    EXPECT_EQ(pict->gps_altitude, 12);
    EXPECT_EQ(pict->exif_save_dt, 40000);
    EXPECT_EQ(pict->GetOrigFilename(), "/device/DCIM/a.jpg");
    EXPECT_EQ(pict->FileName(), "/lib/a.jpg");
    EXPECT_EQ(pict->picdir_id, "P7");
    EXPECT_EQ(Unpacked(pict->Data.mod_dt), 41000);
    EXPECT_TRUE(pict->GetModified());

    EXPECT_EQ(pict->GetAlbumSeq(theirs->AlbumId()), 5100);
    EXPECT_EQ(pict->GetAlbumSeq(syncing->AlbumId()), 5300);
    EXPECT_FALSE(pict->IsInAlbum(plain->AlbumId()));
    EXPECT_TRUE(pict->IsInGroup(syncGroup->Id));
    EXPECT_FALSE(pict->IsInGroup(plainGroup->Id));
}

// ---- Moving folders -----------------------------------------------------------------------------

TEST_F(LibraryRestructureTest, MovingAFolderMovesExactlyItsPicturesAndKeepsLongNamesWhole) {
    AddFolder("P0", ComputerName, ""); // pictures outside every watch folder belong to it
    const QString longRest = QString(300, u'n') + "/" + QString(200, u'm') + ".jpg";
    TPict* a = AddPicture("/x/Pics/a.jpg");
    TPict* b = AddPicture("/x/Pics/sub/b.jpg");
    TPict* lower = AddPicture("/x/pics/c.jpg"); // another folder on Linux
    // Starts with the same text as /x/Pics but is a different folder, so the comparison has to end
    // at a separator.
    TPict* near = AddPicture("/x/PicsOld/d.jpg");
    TPict* deep = AddPicture("/x/Pics/" + longRest);
    AddPicture("/y/New/a.jpg"); // in the way: removed first
    AddPicture("/y/New/old.jpg");
    Index.SaveChangesToDb(Ndx());

    // Each pair names one folder in two spellings: with a trailing slash, with backslashes, or
    // through "..". Pictures already in the target are removed before a move, so a move onto
    // itself that went unnoticed would delete the very pictures it should keep. The count stays at
    // 7.
    for (const auto& [from, to] : {std::pair{"/x/Pics", "/x/Pics/"}, std::pair{"\\x\\Pics\\", "/x/Pics"},
                                   std::pair{"/x/Pics/sub/..", "/x/Pics"}}) {
        Index.ChangePicDir(from, to, true, &Ndx());
        EXPECT_EQ(Index.FPictList->Count(), 7) << from;
    }

    // The two pictures already in /y/New are removed first, which leaves 5 of 7, and the moved
    // a.jpg can take the name that was in use.
    Index.ChangePicDir("/x/Pics", "/y/New", true, &Ndx());
    EXPECT_EQ(a->FileName(), "/y/New/a.jpg");
    EXPECT_EQ(b->FileName(), "/y/New/sub/b.jpg");
    EXPECT_EQ(deep->FileName(), "/y/New/" + longRest);
    EXPECT_EQ(lower->FileName(), "/x/pics/c.jpg");
    EXPECT_EQ(near->FileName(), "/x/PicsOld/d.jpg");
    EXPECT_EQ(Index.FPictList->Count(), 5);
    EXPECT_EQ(Index.FPictList->LocatePicByName("/y/New/old.jpg"), nullptr);
    EXPECT_EQ(Rows(Ndx(), "select count(*) from pictures"), QStringList({"5"}));
}

TEST_F(LibraryRestructureTest, RemovalsAreCommittedWhenALaterStepFails) {
    AddFolder("P0", ComputerName, "");
    for (const char* name : {"/old/1.jpg", "/old/bad.jpg", "/old/3.jpg", "/old/4.jpg"}) {
        AddPicture(QString::fromLatin1(name));
    }
    Index.SaveChangesToDb(Ndx());
    // Makes the database refuse one deletion in the middle of the run. SQLite's abort undoes the
    // failing statement but keeps earlier changes of the transaction, so the rows deleted before
    // it can still be committed.
    Ndx().ExecSQL("create trigger refuse before delete on pictures when old.filename like '%bad%' "
                  "begin select raise(abort, 'refused'); end");

    const QString message = dbtest::Message([&] { Index.RemoveDefaultPicsForPath("/old", &Ndx()); });
    EXPECT_TRUE(message.startsWith("TCvIndexFileBC.RemoveDefaultPicsForPath failed: "))
        << message.toStdString();
    EXPECT_FALSE(Ndx().InTransaction());
    // The rows of the pictures that left the list are gone for every connection.
    auto again = Library.OpenAgain();
    // Pictures 4 and 3 are gone and 1 was not reached, so the removal runs from the end of the
    // list. File names are stored with backslashes in the database.
    EXPECT_EQ(Rows(*again->NdxDb, "select filename from pictures order by 1"),
              QStringList({"\\old\\1.jpg", "\\old\\bad.jpg"}));
    EXPECT_EQ(Names(), QStringList({"/old/1.jpg", "/old/bad.jpg"}));
}

// A picture goes only if it belongs to P0 and lies inside the path. /newer/c.jpg merely begins
// with the same letters, and /watched/new/d.jpg belongs to P1. Without a database the call removes
// nothing.
TEST_F(LibraryRestructureTest, DefaultFolderPicturesInsideANewWatchFolderAreDropped) {
    AddFolder("P0", ComputerName, "");
    AddFolder("P1", ComputerName, "/watched/");
    AddPicture("/new/a.jpg");
    AddPicture("/new/sub/b.jpg");
    AddPicture("/newer/c.jpg");
    AddPicture("/watched/new/d.jpg"); // in P1
    Index.SaveChangesToDb(Ndx());

    Index.RemoveDefaultPicsForPath("/new", nullptr);
    EXPECT_EQ(Index.FPictList->Count(), 4);
    Index.RemoveDefaultPicsForPath("/new", &Ndx());
    EXPECT_EQ(Names(), QStringList({"/newer/c.jpg", "/watched/new/d.jpg"}));
    EXPECT_EQ(Rows(Ndx(), "select count(*) from pictures"), QStringList({"2"}));
}

// ---- Watch folders shared between computers ------------------------------------------------------

TEST_F(LibraryRestructureTest, RemovingAWatchFolderMarksOnlyItsOwnRowsAndTakesPicturesOffline) {
    TPicDir* mine = AddFolder("P1", ComputerName.toLower(), "/data/pics/");
    TPicDir* gone = AddFolder("P2", "<DEL>_" + ComputerName, "/data/pics");
    TPicDir* theirs = AddFolder("P3", kRestructureOther, "/data/pics/");
    TPicDir* other = AddFolder("P4", ComputerName, "/data/other/");
    // Shares its id with the first folder, so the update has to select rows by id and host
    // together; by id alone it would mark the other computer's row too.
    AddFolder("P1", kRestructureOther, "/data/pics/"); // an older library's id shared across computers
    Index.FPicDirs->SaveToDb(Ndx());
    TPict* pict = AddPicture("/data/pics/a.jpg");
    TPict* kept = AddPicture("/data/other/b.jpg");
    pict->FOnline = kept->FOnline = true;
    ASSERT_EQ(pict->picdir_id, "P1");

    auto readOnly = Library.OpenAgain(true);
    Index.RemoveWatchDir("/data/pics", *readOnly->NdxDb);
    EXPECT_EQ(mine->FHostName, ComputerName.toLower());

    Index.RemoveWatchDir("/data/pics", Ndx());
    EXPECT_EQ(mine->FHostName, "<DEL>_" + ComputerName.toLower());
    EXPECT_EQ(gone->FHostName, "<DEL>_" + ComputerName); // not marked twice
    EXPECT_EQ(theirs->FHostName, kRestructureOther);
    EXPECT_FALSE(mine->FOnline || gone->FOnline);
    EXPECT_TRUE(other->FOnline);
    EXPECT_FALSE(pict->FOnline);
    EXPECT_TRUE(kept->FOnline);
    EXPECT_EQ(DirRows(),
              Sorted({"P1|<DEL>_" + ComputerName.toLower(), "P1|" + kRestructureOther,
                      "P2|<DEL>_" + ComputerName, "P3|" + kRestructureOther, "P4|" + ComputerName}));
}

// The new id comes from FMarkerPicDirId, and a refusal must leave the rows untouched. An id is a
// capital P with digits: p12 fails on its letter, P00012 and P12345 on having five digits. P3 is
// taken by another computer and P4 by a removed folder. P5 exists in the database alone, so
// checking the list in memory is not enough.
TEST_F(LibraryRestructureTest, FolderIdChangeRefusesHostileAndTakenIds) {
    TPicDir* mine = AddFolder("P1", ComputerName, "/data/pics/");
    AddFolder("P1", kRestructureOther, "/theirs/");
    AddFolder("P3", kRestructureOther, "/theirs/3/");
    AddFolder("P4", "<DEL>_" + kRestructureOther, "/theirs/4/");
    Index.FPicDirs->SaveToDb(Ndx());
    AddPicture("/data/pics/a.jpg");
    Index.SaveChangesToDb(Ndx());
    // A row another computer added after this library was read.
    Library.OpenAgain()->NdxDb->ExecSQL(
        "insert into picture_dirs (picdir_id, hostname) values ('P5', 'LATE')");
    const QStringList rows = DirRows();

    const struct {
        const char* id;
        const char* error;
    } refused[] = {
        {"P1' or '1'='1", "Invalid watch-folder id: "},    {"../../etc", "Invalid watch-folder id: "},
        {"P00012", "Invalid watch-folder id: "},           {"p12", "Invalid watch-folder id: "},
        {"P12345", "Invalid watch-folder id: "},           {"P3", "The watch-folder id is already in use: "},
        {"P4", "The watch-folder id is already in use: "}, {"P5", "The watch-folder id is already in use: "}};
    for (const auto& c : refused) {
        mine->FMarkerPicDirId = QString::fromLatin1(c.id);
        EXPECT_EQ(dbtest::Message([&] { Index.UpdatePicDirIdInDb(*mine, Ndx()); }),
                  "CvIndexFileBC.UpdatePicDirIdInDb: " + QString::fromLatin1(c.error) + c.id);
        EXPECT_EQ(DirRows(), rows) << c.id;
    }
    mine->FMarkerPicDirId.clear();
    Index.UpdatePicDirIdInDb(*mine, Ndx());
    EXPECT_EQ(DirRows(), rows);

    mine->FMarkerPicDirId = "P77";
    Index.UpdatePicDirIdInDb(*mine, Ndx());
    // Of the two rows with id P1 only this computer's becomes P77, and the picture's row follows
    // so that it still points at its folder.
    EXPECT_EQ(DirRows(), Sorted({"P1|" + kRestructureOther, "P3|" + kRestructureOther,
                                 "P4|<DEL>_" + kRestructureOther, "P5|LATE", "P77|" + ComputerName}));
    EXPECT_EQ(Rows(Ndx(), "select picdir_id from pictures"), QStringList({"P77"}));
}

TEST_F(LibraryRestructureTest, FoldersOfAnotherComputerWithTheirMarkerHereAreTakenOver) {
    dbtest::TempFolder disk;
    // Creates the folder on disk and its entry in the list. The marker is written through a
    // separate TPicDir, so its id can differ from the entry's, and an empty marker writes no file.
    const auto folder = [&](const QString& id, const QString& host, const QString& sub,
                            const QString& marker) {
        QDir().mkpath(disk.File(sub));
        TPicDir* dir = AddFolder(id, host, disk.File(sub + "/"));
        if (!marker.isEmpty()) {
            TPicDir writer(nullptr);
            writer.FPicDirId = marker;
            writer.FPath = dir->FPath;
            writer.WriteIdFile();
        }
        return dir;
    };
    TPicDir* moved = folder("P5", kRestructureOther, "moved", "P5");
    TPicDir* foreign = folder("P6", kRestructureOther, "foreign", "P9");
    TPicDir* unmarked = folder("P7", kRestructureOther, "unmarked", "");
    TPicDir* removed = folder("P8", "<DEL>_" + kRestructureOther, "removed", "P8");
    TPicDir* shared = folder("P10", "", "shared", "P10");
    AddFolder("P11", kRestructureOther, disk.File("absent/"));
    Index.FPicDirs->SaveToDb(Ndx());
    Ndx().ExecSQL("insert into picture_dirs (picdir_id, hostname) values ('P5', '<DEL>_OLDBOX')");

    // A folder is taken over only if it belongs to another computer, is not marked as removed, and
    // holds a marker with its own id. That is P5 alone: P6 has the marker of P9, P7 has none, P8
    // is removed, P10 is shared and P11 has no folder on disk. The old <DEL>_OLDBOX row of P5 must
    // stay as it is.
    Index.FixupNonLocalPicDirs(Ndx(), ComputerName);

    EXPECT_EQ(moved->FHostName, ComputerName);
    EXPECT_EQ(foreign->FHostName, kRestructureOther);
    EXPECT_EQ(unmarked->FHostName, kRestructureOther);
    EXPECT_EQ(removed->FHostName, "<DEL>_" + kRestructureOther);
    EXPECT_EQ(shared->FHostName, "");
    EXPECT_EQ(DirRows(), Sorted({"P10|", "P11|" + kRestructureOther, "P5|" + ComputerName, "P5|<DEL>_OLDBOX",
                                 "P6|" + kRestructureOther, "P7|" + kRestructureOther,
                                 "P8|<DEL>_" + kRestructureOther}));
}

} // namespace
