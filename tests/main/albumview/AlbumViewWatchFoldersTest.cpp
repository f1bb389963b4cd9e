// The album view's watch folders on a library built here, with a worker the test steps itself
// (its callbacks run on the test's thread): adding, checking, moving and removing watch folders,
// the "Watch Folders" branch, folder nodes and the rescans that change notifications start.
#include "SteppedAlbumView.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/AmPrefs.h"
#include "common/PackedField.h"
#include "common/TestSupport.h"
#include "controls/grid/ThumbView.h"
#include "main/albumview/WatchFolderGroups.h"
#include "main/frame/FormMainFrm.h"
#include "main/work/ShellChangeNotifier.h"
#include "main/work/ThumbViewThread.h"
#include "platform/registry/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

// Runs the album view's watch folders against real files in a temporary folder, with a worker that
// moves on only when a test steps it. A test changes the disk or the library, lets Scan or single
// passes carry the work out, and then compares the records, the database rows and the "Watch
// Folders" branch. Questions the view asks are answered from Answer, which is set before the call,
// and their texts collect in Messages. The derived fixture further down adds real mouse clicks, to
// show that a rescan leaves the user's choice alone.
class AlbumViewWatchFoldersTest : public SteppedAlbumViewTest {
protected:
    void SetUp() override {
        // The base class goes first: it provides the view, the index and the open database used in
        // the next lines.
        SteppedAlbumViewTest::SetUp();
        Index().SetupDefaultTree(*LibraryDb->NdxDb);
        Index().SetupSystemAlbums(false);
        // The default record: pictures that lie in no watch folder.
        Default = Index().GetPicDirs().AddPicDir("P9", ComputerName);
        // Offline, so this record does not count among the online watch folders. It does count in
        // GetPicDirs().GetCount(), which is why tests with one watch folder expect 2.
        Default->FOnline = false;
        Default->AddToDb(*LibraryDb->NdxDb);
    }

    // Writes a small real PNG below the test's folder, making the folders on the way, and returns
    // its full path. An existing file is overwritten, which a later test uses as an edit.
    QString Picture(const QString& relative) {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QDir().mkpath(QFileInfo(Path(relative)).path());
        EXPECT_TRUE(image.save(Path(relative), "PNG"));
        return Path(relative);
    }

    // Creates the folder if needed and registers it, but scans nothing; a test calls Scan for
    // that. The result is null when the view declines the folder.
    TPicDir* Add(const QString& relative) {
        QDir().mkpath(Path(relative));
        return View->AddWatchDirAndImportOldDataIfPossible(Path(relative), true, false, false, ComputerName,
                                                           false, true);
    }

    // This name hides the base class's overload, so the base version has to be called with its
    // class name.
    int RowCount(const QString& sql) { return SteppedAlbumViewTest::RowCount(*LibraryDb->NdxDb, sql); }

    // The tree is rebuilt first, so that a group made a moment ago has a node to go to. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void Select(const TCvGroup& group) {
        View->RefreshTreeView(true);
        View->ChangeToNode(group.Id);
        ASSERT_EQ(View->GetSelectedGroup(), &group);
    }

    TPicDir* Default = nullptr;
};

TEST_F(AlbumViewWatchFoldersTest, AddingWritesTheMarkerAndTakesOverDefaultFolderPictures) {
    TPict* loose = Index().AddNewPic(TPict::CreateWithInit(Picture("w/loose.png")), false);
    // The picture's file lies in "w" before "w" is watched, so it starts out under the default
    // record and can be seen to move.
    loose->picdir_id = Default->FPicDirId;

    TPicDir* dir = Add("w");
    ASSERT_NE(dir, nullptr);
    // The stored path ends in a slash even though it was given without one.
    EXPECT_EQ(dir->FPath, Path("w/"));
    // The marker file in the folder holds the record's id, which is how the folder can be
    // recognised later under another path.
    EXPECT_EQ(GetPicDirIdFromFile(GetPicDirIdFileName(dir->FPath)), dir->FPicDirId);
    EXPECT_EQ(loose->picdir_id, dir->FPicDirId);
    EXPECT_EQ(RowCount("select count(*) from picture_dirs where picdir_id = '" + dir->FPicDirId + "'"), 1);

    // Inside an existing watch folder nothing is added; the same folder again adds nothing new.
    EXPECT_EQ(Add("w/inner"), nullptr);
    EXPECT_EQ(Add("w"), nullptr);
    // The default record and "w": the two refused calls left no record behind.
    EXPECT_EQ(Index().GetPicDirs().GetCount(), 2);
    EXPECT_THROW(View->AddWatchDirAndImportOldDataIfPossible("", true, false, false, "", false, true),
                 std::exception);
}

TEST_F(AlbumViewWatchFoldersTest, AddingAFolderThatHoldsTwoWatchFoldersLeavesOne) {
    TPicDir* a = Add("top/a");
    TPicDir* b = Add("top/b");
    ASSERT_TRUE(a && b);
    // The new folder covers both existing ones. Their records are given up so that no file belongs
    // to two watch folders.
    TPicDir* top = Add("top");
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(a->IsDeleted());
    EXPECT_TRUE(b->IsDeleted());
    EXPECT_EQ(Index().GetPicDirs().OnlinePicDirCount(ComputerName), 1);
    // Removed records stay in the database as rows whose host name begins with <DEL>, so "a" and
    // "b" are still found there.
    EXPECT_EQ(RowCount("select count(*) from picture_dirs where hostname like '<DEL>%'"), 2);
}

TEST_F(AlbumViewWatchFoldersTest, ACopiedFolderWithAMarkerAsksBeforeMovingItsWatchFolder) {
    TPicDir* dir = Add("old");
    ASSERT_NE(dir, nullptr);
    TPict* pict = Index().AddNewPic(TPict::CreateWithInit(Picture("old/p.png")), false);
    ASSERT_TRUE(QDir().mkpath(Path("new")));
    // Copying the marker gives "new" the id of the watch folder at "old", just as copying the
    // whole folder in a file manager would.
    ASSERT_TRUE(QFile::copy(GetPicDirIdFileName(Path("old/")), GetPicDirIdFileName(Path("new/"))));
    Picture("new/p.png");

    Answer = false;
    EXPECT_EQ(View->AddWatchDirAndImportOldDataIfPossible(Path("new"), true, false, false, ComputerName,
                                                          false, true),
              nullptr);
    // A refusal leaves the record where it was, and the call returns null.
    EXPECT_EQ(dir->FPath, Path("old/"));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(
        Messages[0].startsWith("Are you sure you wish to change the path for an existing watch folder?"));

    Answer = true;
    EXPECT_EQ(View->AddWatchDirAndImportOldDataIfPossible(Path("new"), true, false, false, ComputerName,
                                                          false, true),
              dir);
    // The same record now has the new path, and the picture's full name follows because it belongs
    // to that record. The count stays at 2: the folder was moved, not added.
    EXPECT_EQ(dir->FPath, Path("new/"));
    EXPECT_EQ(pict->FileName(), Path("new/p.png"));
    EXPECT_EQ(Index().GetPicDirs().GetCount(), 2);
}

TEST_F(AlbumViewWatchFoldersTest, ValidationRefusesWarnsOrCreatesInOrder) {
    Add("w");
    Add("outer/inner");
    struct Case {
        QString path;
        bool answer;
        bool expected;
        QString messageStart;
    };
    // The first two cases are refused although the answer would be yes, since they are errors and
    // not questions. For "outer" the answer decides. For "missing" a no still passes validation;
    // it only means that the folder is not created.
    const Case cases[] = {
        {Path("w/sub"), true, false,
         "Error: Unable to add watch folder: " + Path("w/sub") + "\r\nThat path resides"},
        {Dir.path(), true, false,
         "Error: Unable to add watch folder: " + Dir.path() + "\r\nThat path contains your"},
        {Path("outer"), false, false, "That path contains other existing watch folder(s)."},
        {Path("outer"), true, true, "That path contains other existing watch folder(s)."},
        {Path("missing"), false, true, "Folder " + Path("missing") + " does not exist."},
    };
    for (const Case& c : cases) {
        Messages.clear();
        Answer = c.answer;
        EXPECT_EQ(View->ValidateNewWatchFolder(c.path), c.expected) << c.path.toStdString();
        // Exactly one message per call: the first rule that applies ends the questions.
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_TRUE(Messages[0].startsWith(c.messageStart)) << Messages[0].toStdString();
    }
    // Checked before the answer changes to yes, which makes the next call create its folder.
    EXPECT_FALSE(QFileInfo::exists(Path("missing")));
    Answer = true;
    EXPECT_TRUE(View->ValidateNewWatchFolder(Path("created")));
    EXPECT_TRUE(QFileInfo(Path("created")).isDir());
}

TEST_F(AlbumViewWatchFoldersTest, ScanFillsTheLibraryAndTheBranchMirrorsTheFolders) {
    TPicDir* dir = Add("w");
    Picture("w/a.png");
    Picture("w/2024/May/b.png");
    // Two empty folders whose names differ only in case. Each must get its own group, and a folder
    // needs no pictures to get one.
    QDir().mkpath(Path("w/Raw"));
    QDir().mkpath(Path("w/raw"));
    Scan();
    EXPECT_TRUE(View->FirstScanHandled());
    ASSERT_NE(Index().GetPictList().LocatePicByName(Path("w/a.png")), nullptr);
    const TPict* b = Index().GetPictList().LocatePicByName(Path("w/2024/May/b.png"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->picdir_id, dir->FPicDirId);
    const TPictureBatch* batch = Index().LocateBatchById(b->batch_id);
    ASSERT_NE(batch, nullptr);
    // Files that simply appear in a watch folder are gathered in a batch of this type, without an
    // import.
    EXPECT_EQ(batch->batch_type, "Manual Copy");

    TCvGroup* group = FindWatchFolderGroup(Branch(), Path("w"));
    ASSERT_NE(group, nullptr);
    std::vector<TCvGroup*> all;
    // The list includes the starting group itself, which is why "w" is among the expected paths.
    group->GenerateGroupList(all);
    QStringList paths;
    for (TCvGroup* g : all) {
        paths << FolderGroupPath(*g);
    }
    // Sorting takes the order of the groups out of the comparison. Capitals sort before small
    // letters, so "Raw" stands before "raw".
    paths.sort();
    EXPECT_EQ(paths,
              (QStringList{Path("w"), Path("w/2024"), Path("w/2024/May"), Path("w/Raw"), Path("w/raw")}));

    // A folder removed from disk leaves the branch with the next scan.
    ASSERT_TRUE(QDir(Path("w/Raw")).removeRecursively());
    // This only asks for the rescan; Scan then steps the worker through it.
    View->RescanPictureDir();
    Scan();
    // The group is looked up again, because a pointer from before the scan need not have survived
    // it.
    EXPECT_EQ(FindWatchFolderGroup(Branch(), Path("w"))->ChildCount(), 2) << "2024 and raw";
}

TEST_F(AlbumViewWatchFoldersTest, PicturesWhoseNamesCannotBeKeptAreLeftOutAndLogged) {
    const QString log = Path("ambrelis.log");
    const QString previousLog = LogFileName;
    // The log name is global, so it is pointed at a file of this test for the scan and put back
    // straight afterwards.
    LogFileName = log;
    Add("w");
    Picture("w/good.png");
    const QByteArray png = testsupport::readFile(Path("w/good.png"));
    for (const QByteArray& name : {QByteArray("caf\xe9.png"), QByteArray("a\\b.png")}) {
        // The first name holds a byte that is not valid UTF-8, which a QString cannot carry
        // faithfully. The file is therefore made with the C library from raw bytes.
        std::FILE* file = std::fopen((QFile::encodeName(Path("w/")) + name).constData(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(png.constData(), 1, size_t(png.size()), file), size_t(png.size()));
        std::fclose(file);
    }
    Scan();
    LogFileName = previousLog;
    QStringList names;
    for (const auto& p : Index().GetPictList().Picts()) {
        names << ExtractFileName(p->FileName());
    }
    EXPECT_EQ(names, QStringList({"good.png"}));
    const QByteArray text = testsupport::readFile(log);
    EXPECT_TRUE(text.contains("Scan skipped 2 files or folders")) << text.constData();
    // The log writes the unreadable byte as the four characters \xe9, so the line itself stays
    // readable text.
    EXPECT_TRUE(text.contains("caf\\xe9.png")) << text.constData();
    // Qt cannot name it to remove it with the temporary folder.
    ::unlink((QFile::encodeName(Path("w/")) + "caf\xe9.png").constData());
}

TEST_F(AlbumViewWatchFoldersTest, NewFilesOfDeletedPicturesAreUpdatedOrReplacedWithoutABatch) {
    Add("w");
    // Dates count in days, so adding 0.5 means noon.
    const TDateTime written = EncodeDate(2024, 5, 1) + 0.5;
    TPict& same = fixtures::AddPicture(Index(), Path("w/same.png"), false);
    TPict& changed = fixtures::AddPicture(Index(), Path("w/changed.png"), false);
    // Both records are marked deleted; the scan results below then bring their files back.
    for (TPict* p : {&same, &changed}) {
        p->SetFileDate(written);
        p->SetDeleted(true);
    }
    // The id is copied now, since the old record may be gone once the file is replaced.
    const TGUID changedId = changed.Data.picture_id;
    const int batches = Index().GetBatchCount();
    // Builds what a scan would report, with a chosen size and time, so no file has to exist.
    const auto record = [&](const QString& name, qint64 size, TDateTime date) {
        auto pict = TPict::CreateWithInit(Path(name));
        pict->SetFilesize(size);
        pict->SetFileDate(date);
        return pict;
    };
    std::vector<std::unique_ptr<TPict>> found;
    // The same file, its time read back from the library a little off.
    found.push_back(record("w/same.png", same.Data.filesize, written + 1e-11));
    found.push_back(record("w/changed.png", 99, written + 1));
    found.push_back(record("w/new.png", 7, written));
    View->HandleNewPics(found);

    TPictList& list = Index().GetPictList();
    // Same size and practically the same time: the old record itself is revived, as the equal
    // address shows.
    EXPECT_EQ(list.LocatePicByName(Path("w/same.png")), &same);
    const TPict* replaced = list.LocatePicByName(Path("w/changed.png"));
    ASSERT_NE(replaced, nullptr);
    // Another size and a time one day later make it a different picture, with a new record and a
    // new id under the old name.
    EXPECT_NE(Unpacked(replaced->Data.picture_id), changedId);
    EXPECT_TRUE(IsNullGuid(replaced->batch_id)) << "a file that came back is no new arrival";
    const TPict* arrived = list.LocatePicByName(Path("w/new.png"));
    ASSERT_NE(arrived, nullptr);
    // One batch more, for new.png alone; the two files that came back caused none.
    ASSERT_EQ(Index().GetBatchCount(), batches + 1);
    EXPECT_EQ(Index().LocateBatchById(arrived->batch_id)->batch_type, "Manual Copy");
}

TEST_F(AlbumViewWatchFoldersTest, AMissingRootMarksTheFolderOfflineAndDeletesNothing) {
    TPicDir* dir = Add("w");
    Picture("w/a.png");
    Scan();
    TPict* pict = Index().GetPictList().LocatePicByName(Path("w/a.png"));
    ASSERT_NE(pict, nullptr);

    // Moving the whole folder away looks to the scan like a drive that was unplugged.
    ASSERT_TRUE(QDir().rename(Path("w"), Path("elsewhere")));
    View->RescanPictureDir();
    Scan();
    // Folder, picture and group go offline and the picture is not marked deleted. Taking the
    // missing root for an empty folder would drop its pictures from the library.
    EXPECT_FALSE(dir->FOnline);
    EXPECT_FALSE(pict->Data.deleted);
    EXPECT_FALSE(pict->FOnline);
    EXPECT_TRUE(FindWatchFolderGroup(Branch(), Path("w"))->Offline);
}

TEST_F(AlbumViewWatchFoldersTest, RemovingAsksAndMarksTheFolderRemoved) {
    TPicDir* dir = Add("w");
    // The scan puts the folder's group into the branch, so that its disappearance can be checked
    // later.
    Scan();
    ASSERT_NE(FindWatchFolderGroup(Branch(), Path("w")), nullptr);

    // With a no, the question is asked and nothing else happens.
    Answer = false;
    View->RemoveWatchDir(Path("w/"), true);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith("You are attempting to remove your last watch folder!"));
    EXPECT_FALSE(dir->IsDeleted());

    Answer = true;
    View->RemoveWatchDir(Path("w/"), true);
    EXPECT_TRUE(dir->IsDeleted());
    // The group leaves the branch at once, without another scan; the record stays in the database
    // with its <DEL> mark.
    EXPECT_EQ(FindWatchFolderGroup(Branch(), Path("w")), nullptr);
    EXPECT_EQ(RowCount("select count(*) from picture_dirs where hostname like '<DEL>%'"), 1);
}

TEST_F(AlbumViewWatchFoldersTest, FolderNodesAreCreatedRenamedAndDeletedOnDisk) {
    Add("w");
    QDir().mkpath(Path("w/trip"));
    // The target lies outside the watch folder and is reached only through the link in "w/trip".
    ASSERT_TRUE(testsupport::writeFile(Path("target/keep.jpg"), "x"));
    ASSERT_TRUE(QFile::link(Path("target"), Path("w/trip/link")));
    Scan();
    TCvGroup* root = FindWatchFolderGroup(Branch(), Path("w"));
    ASSERT_NE(root, nullptr);
    // The node of the watch folder itself cannot be renamed in the tree; only the folders below it
    // can.
    EXPECT_FALSE(View->tvMainEditing(*root));

    // A new folder under the selected one takes the first free name.
    QDir().mkdir(Path("w/New Folder"));
    Select(*root);
    View->AddFolderToSelectedFolder();
    EXPECT_TRUE(QFileInfo(Path("w/New Folder (2)")).isDir());
    TCvGroup* made = root->FindGroup("New Folder (2)");
    ASSERT_NE(made, nullptr);

    // Hostile names are refused with the failure message; the folder stays.
    for (const QString& name : {QString(".."), QString("."), QString("../../escape"), QString("a/b")}) {
        Messages.clear();
        EXPECT_FALSE(View->tvMainEdited(*made, name)) << name.toStdString();
        EXPECT_EQ(Messages, QStringList{"Error: Unable to rename folder (files may be locked)."});
    }
    EXPECT_TRUE(QFileInfo(Path("w/New Folder (2)")).isDir());
    EXPECT_TRUE(View->tvMainEdited(*made, "Summer"));
    EXPECT_TRUE(QFileInfo(Path("w/Summer")).isDir());
    // The group is renamed along with the folder, so the node is right before any rescan.
    EXPECT_EQ(made->Name, "Summer");

    // Deleting a folder removes a link inside it, never what the link points at.
    TCvGroup* trip = root->FindGroup("trip");
    ASSERT_NE(trip, nullptr);
    Select(*trip);
    EXPECT_EQ(View->SelectedFolder(), Path("w/trip"));
    Messages.clear();
    // Answer is left as the fixture sets it, and the deletion goes ahead, so the default answer is
    // yes.
    View->RemoveSelectedFolder();
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains("This will erase: " + Path("w/trip")));
    EXPECT_FALSE(QFileInfo::exists(Path("w/trip")));
    EXPECT_TRUE(QFileInfo(Path("target/keep.jpg")).isFile());
    EXPECT_EQ(root->FindGroup("trip"), nullptr);
}

// The rescan clock ticks only while a change waits: at rest the view wakes nobody.
TEST_F(AlbumViewWatchFoldersTest, TheRescanClockRunsOnlyWhileAChangeWaits) {
    Add("w");
    Scan();
    View->Initialize();
    // A tick that finds no change stops the timer.
    View->TimerRescanTimer();
    EXPECT_FALSE(View->TimerRescan->isActive()) << "nothing waits";
    // Watching has to begin before the file is written, or the notifier would have nothing to
    // report.
    View->WatchPicDir();
    Picture("w/new.png");
    // The test reads the events itself instead of waiting for an event loop to deliver them.
    View->PicDirNotifier()->ReadEvents();
    EXPECT_TRUE(View->TimerRescan->isActive()) << "the change wakes the clock";
    View->DisableWatchDirRescan();
    View->TimerRescanTimer();
    EXPECT_TRUE(View->TimerRescan->isActive()) << "the change still waits while rescans are held";
    // Gives the worker several chances to run while rescans are held.
    for (int pass = 0; pass < 5; ++pass) {
        EXPECT_TRUE(Stepped->ExecutePass());
    }
    View->EnableWatchDirRescan();
    // The first tick after the release takes up the waiting change: the flag is cleared and the
    // timer can stop.
    View->TimerRescanTimer();
    EXPECT_FALSE(View->WatchDirChangeSeen());
    EXPECT_FALSE(View->TimerRescan->isActive());
}

TEST_F(AlbumViewWatchFoldersTest, ChangesStartARescanOnlyWhileRescansAreAllowed) {
    Add("w");
    Scan();
    View->WatchPicDir();
    ASSERT_NE(View->PicDirNotifier(), nullptr);
    Picture("w/new.png");
    View->PicDirNotifier()->ReadEvents();
    EXPECT_TRUE(View->WatchDirChangeSeen());

    // Forbidden (an import holds the work stopped): the change stays flagged, nothing is scanned.
    View->DisableWatchDirRescan();
    View->TimerRescanTimer();
    // If the tick had started a scan in spite of the hold, these passes would bring the new
    // picture into the library.
    for (int pass = 0; pass < 5; ++pass) {
        EXPECT_TRUE(Stepped->ExecutePass());
    }
    EXPECT_EQ(Index().GetPictList().LocatePicByName(Path("w/new.png")), nullptr);
    EXPECT_TRUE(View->WatchDirChangeSeen());

    View->EnableWatchDirRescan();
    View->TimerRescanTimer();
    // The flag is cleared when the rescan starts, not when it ends; the picture arrives only with
    // the Scan that follows.
    EXPECT_FALSE(View->WatchDirChangeSeen());
    Scan();
    EXPECT_NE(Index().GetPictList().LocatePicByName(Path("w/new.png")), nullptr);
}

} // namespace

namespace {

TEST_F(AlbumViewWatchFoldersTest, TheFirstNewMovieFileRunsTheQuickTimeCheckOnce) {
    Add("w");
    int checks = 0;
    View->CheckQuickTime = [&] { ++checks; };
    // Captured by reference, so setting it to false later changes what the view is told.
    bool portable = true;
    View->IsPortableDriveMode = [&] { return portable; };
    // Hands the view a found picture directly, with neither a file on disk nor a scan.
    const auto arrive = [&](const QString& name) {
        std::vector<std::unique_ptr<TPict>> found;
        found.push_back(TPict::CreateWithInit(Path(name)));
        View->HandleNewPics(found);
    };
    // The movie that arrives in portable-drive mode does not use up the single check, which is
    // still made for clip2 below.
    arrive("w/clip1.MOV");
    EXPECT_EQ(checks, 0) << "not in portable-drive mode";
    portable = false;
    arrive("w/photo.jpg");
    EXPECT_EQ(checks, 0) << "only movie files";
    arrive("w/clip2.mov");
    // A second movie, with its extension in capitals, must not run the check again.
    arrive("w/clip3.MOV");
    EXPECT_EQ(checks, 1);
}

} // namespace

namespace {

// Drives the view as a user does, with clicks on tree nodes and thumbnails, and steps the worker
// to the very end of a rescan.
class AlbumViewKeepsNodeTest : public AlbumViewWatchFoldersTest {
protected:
    // The worker's closing check of all watch folders, which every rescan ends with.
    void StepUntilAllChecked() {
        int checks = 0;
        // The view's own handler is kept and called first inside the wrapper. When the loop ends,
        // the view has already reacted to the check, which is the moment the test wants to look
        // at.
        const auto check = Stepped->OnFinishPicDirAllOnlineCheck;
        Stepped->OnFinishPicDirAllOnlineCheck = [&] {
            check();
            ++checks;
        };
        // The limit of 100 passes turns a check that never comes into a failure instead of an
        // endless loop.
        for (int pass = 0; pass < 100 && checks == 0; ++pass) {
            ASSERT_TRUE(Stepped->ExecutePass());
        }
        Stepped->OnFinishPicDirAllOnlineCheck = check;
        ASSERT_EQ(checks, 1);
    }
    // Searches the model depth first and leaves the selection untouched, because the selection is
    // what this test watches. The path has to match exactly, case included.
    QStandardItem* Item(const QString& path) {
        auto* model = static_cast<QStandardItemModel*>(View->tvMain->model());
        std::function<QStandardItem*(QStandardItem*)> find = [&](QStandardItem* parent) -> QStandardItem* {
            for (int row = 0; row < parent->rowCount(); ++row) {
                QStandardItem* child = parent->child(row);
                if (GetAlbumNodePath(child, true) == path) {
                    return child;
                }
                if (QStandardItem* found = find(child)) {
                    return found;
                }
            }
            return nullptr;
        };
        return find(model->invisibleRootItem());
    }
    void ClickNode(const QString& path) {
        QStandardItem* item = Item(path);
        ASSERT_NE(item, nullptr) << path.toStdString();
        // Scrolls the node into view first, since visualRect gives a useful position for the click
        // only when the row is laid out and visible.
        View->tvMain->scrollTo(item->index());
        QTest::mouseClick(View->tvMain->viewport(), Qt::LeftButton, Qt::NoModifier,
                          View->tvMain->visualRect(item->index()).center());
    }
    void ClickCell(const QString& relative) {
        QRect cell;
        // Fills in the picture's rectangle and fails when the picture is not on display, so the
        // click cannot go to a random place.
        ASSERT_TRUE(View->AlbumThumbview->LocateJpegRect(
            Index().GetPictList().LocatePicByName(Path(relative)), cell));
        QTest::mouseClick(View->AlbumThumbview->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
};

TEST_F(AlbumViewKeepsNodeTest, TheCheckAfterAnEditKeepsTheNodeAndTheSelectionTheUserChose) {
    Add("w");
    Picture("w/a.png");
    Picture("w/b.png");
    Picture("w/sub/c.png");
    Scan();
    // A watch folder's node is named by its full path and a subfolder's by its own name. The
    // absolute path brings its own leading slash, so two slashes follow "Watch Folders".
    const QString lastRun = "Watch Folders/" + Path("w") + "/sub";
    const QString chosen = "Watch Folders/" + Path("w");
    // Set before the restart, so that the new view finds it as the node of the last run.
    AmPrefs->AVSelectedPath = lastRun;
    Restart();
    View->resize(1000, 700);
    View->show();
    // The clicks need a window with its final layout, so the test waits until it is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    View->Initialize();
    View->RescanPictureDir();
    StepUntilAllChecked();
    // Opens the branch, so that the node to be clicked is visible.
    View->tvMain->expandAll();
    EXPECT_EQ(View->GetSelectedPath(), lastRun) << "before any choice the node of the last run";

    // The chosen node differs from that of the last run. A check that restored the saved node
    // again would jump back to "sub" and be noticed.
    ClickNode(chosen);
    ASSERT_EQ(View->GetSelectedPath(), chosen);
    ClickCell("w/b.png");
    ASSERT_EQ(View->AlbumThumbview->GetSelectedPicCount(), 1);
    // An edit (keyword, location, rotation, rename, revert, import) changes files in the watch
    // folder; the rescan of the change ends with the check of all watch folders.
    for (const char* edited : {"w/b.png", "w/a.png", "w/new.png"}) {
        Picture(edited);
        View->RescanPictureDir();
        StepUntilAllChecked();
        EXPECT_EQ(View->GetSelectedPath(), chosen) << edited;
        QStringList selected;
        View->AlbumThumbview->GetSelectedFnames(selected, true);
        // The selection is compared by file name after each rescan, and must hold even when the
        // selected file itself was the one rewritten.
        EXPECT_EQ(selected, QStringList{Path("w/b.png")}) << edited;
    }
}

} // namespace
