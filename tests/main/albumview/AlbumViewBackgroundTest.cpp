// The album view's side of its workers on a library built here: stopping and restarting the
// work, thumbnails asked for and received, metadata writes reaching the files, automatic
// keywords, the video creator's setup, and backups and reverts.
#include "main/albumview/AlbumView.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "LibraryFixtures.h"
#include "admin/AmPrefs.h"
#include "common/PackedField.h"
#include "common/TestSupport.h"
#include "main/frame/FormMainFrm.h"
#include "main/work/ThumbViewThread.h"
#include "platform/registry/RegistryStore.h"

#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

// The album view with workers the test can swap for ones it steps itself.
class TTestAlbumView : public TFormAlbumView {
public:
    // Only the pointers change. The fixture passes its own members here, so the view must be gone
    // before they are.
    void UseWorkers(TThumbViewThread* worker, TImageCRCThread* crc) {
        FThumbThread = worker;
        FImageCrcThread = crc;
    }
    TThumbViewThread* Worker() const { return FThumbThread; }
    TPicFilter& ViewFilter() { return *FViewFilter; }
    int Rescans = 0;
    // Requests are counted and no folder is scanned, which lets the revert test check that a whole
    // selection asks for exactly one rescan.
    void RescanPictureDir() override { ++Rescans; }
};

class AlbumViewBackgroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path());
        fixtures::OpenLibraryIn(Dir.path());
        View = std::make_unique<TTestAlbumView>();
        View->IsWatchDirAvail = [] { return true; };
        // Title and text are joined as "Warning: Unable to ...", so a test can compare a whole
        // message box as one string.
        View->ShowMessage = [this](const QString& text, const QString& title, bool) {
            Messages << title + ": " + text;
        };
        // Questions land in the same list as messages but without their title. The reply is
        // whatever Answer holds at that moment, so a test can decline first and accept later.
        View->AskOkCancel = [this](const QString& text, const QString&) {
            Messages << text;
            return Answer;
        };
        Watch = fixtures::AddWatchFolder(Index(), "P1", Dir.path() + "/w");
        Stepped.IdleWaitMs = 0;
        Stepped.DecoderThreads = 1;
    }
    void TearDown() override {
        // The view goes first, while the program state it was built on is still up and while
        // Stepped and Crc, which it may point to, still exist; the fixture's members are destroyed
        // only after TearDown.
        View.reset();
        fixtures::TearDownProgramState();
    }

    TCvIndexFile& Index() { return *View->IndexFile(); }
    QString Path(const QString& name) const { return Watch->FPath + name; }

    // The name is relative to the watch folder. Tests that need real bytes on disk write them with
    // Jpeg before adding the record.
    TPict& Add(const QString& name, bool shown = true, bool parsed = false) {
        return fixtures::AddPicture(Index(), Path(name), shown, parsed);
    }
    // The full path is returned, while Add puts the folder in front itself; that is why callers
    // cut the result down to its file name before passing it on.
    QString Jpeg(const QString& name, QColor colour = Qt::darkCyan) {
        return fixtures::WriteJpeg(Path(name), colour);
    }

    // The test steps this worker itself; callbacks then run on the test's thread.
    void UseSteppedWorker() {
        // The swap comes before the binding, so that the view's callbacks are attached to the
        // stepped worker and not to the one it replaces.
        View->UseWorkers(&Stepped, &Crc);
        View->BindBackgroundWork();
    }

    QTemporaryDir Dir;
    TPictureModule Module;
    std::unique_ptr<TTestAlbumView> View;
    TPicDir* Watch = nullptr;
    TThumbViewThread Stepped;
    TImageCRCThread Crc;
    QStringList Messages;
    bool Answer = true;
};

TEST_F(AlbumViewBackgroundTest, MetadataWriteReachesTheFileAndAFailedOneStaysQueuedWhileTheNextIsWritten) {
    // No worker is swapped in here: the view's own one runs by itself, so the results are waited
    // for instead of stepped to.
    View->BindBackgroundWork();
    TThumbViewThread& worker = *View->Worker();
    TPict& failing = Add(QFileInfo(Jpeg("fail.jpg")).fileName(), true, true);
    TPict& edited = Add(QFileInfo(Jpeg("edit.jpg", Qt::darkRed)).fileName(), true, true);
    failing.SetCaption("Harbour at dawn");
    edited.SetCaption("Harbour at dusk");
    bool refuse = true;
    // The real writer is copied out before it is replaced, and the lambda holds that copy by
    // value; going through the member again would make the replacement call itself. The refuse
    // flag is held by reference, so clearing it later takes effect.
    const auto write = worker.Ops.WriteMetadataToFile;
    worker.Ops.WriteMetadataToFile = [&, write](TPict& p, const TPicSettings& settings,
                                                const QString& backup) {
        // Only fail.jpg is refused, and it is queued first, so edit.jpg can be written only if the
        // failure does not end the round.
        if (refuse && p.FileName().endsWith("fail.jpg")) {
            throw std::runtime_error("No space left on device");
        }
        return write(p, settings, backup);
    };
    View->AddPictureToExifUpdateList(&failing);
    View->AddPictureToExifUpdateList(&edited);
    // Both conditions are needed: the flag shows that the second picture was written, the message
    // that the failure of the first was reported.
    ASSERT_TRUE(testsupport::waitFor([&] { return !edited.exif_upd_req && !Messages.isEmpty(); }));
    EXPECT_TRUE(testsupport::readFile(edited.FileName()).contains("Harbour at dusk"));
    // Writing metadata can change the length of the file, so the size held in the library has to
    // follow it.
    EXPECT_EQ(Unpacked(edited.Data.filesize), QFileInfo(edited.FileName()).size());
    EXPECT_TRUE(failing.exif_upd_req);
    EXPECT_TRUE(Index().HasPendingMetadataUpdates());
    EXPECT_EQ(Messages, QStringList({"Warning: Unable to update metadata on 1 image(s).\r\n"
                                     "Ensure you have enough free space in your watch folders."}));

    // The next round of work queues it again.
    refuse = false;
    // The failed picture is not added again by hand. Its exif_upd_req flag is still set, and the
    // restart queues it from there.
    View->RestartAllBackgroundTasks();
    ASSERT_TRUE(testsupport::waitFor([&] { return !failing.exif_upd_req; }));
    EXPECT_TRUE(testsupport::readFile(failing.FileName()).contains("Harbour at dawn"));
    EXPECT_FALSE(Index().HasPendingMetadataUpdates());
}

// The caption changed while the worker wrote the one before into the file: the file gets the
// new one in the next round, and until then the picture still owes it.
TEST_F(AlbumViewBackgroundTest, AnEditMadeWhileItsMetadataWasWrittenIsWrittenInTheNextRound) {
    UseSteppedWorker();
    QDateTime now(QDate(2026, 5, 1), QTime(12, 0), QTimeZone::utc());
    // The lambda reads the local variable by reference, so moving it on changes the program's
    // time; otherwise the clock stands still.
    SetClockForTesting([&] { return now; });
    // The guard restores the real clock even when an ASSERT leaves the test early; the replaced
    // clock refers to a local variable that would be gone by then.
    const auto realClock = qScopeGuard([] { SetClockForTesting({}); });
    TPict& pict = Add(QFileInfo(Jpeg("edit.jpg")).fileName(), true, true);
    pict.SetCaption("Harbour at dawn");
    const auto write = Stepped.Ops.WriteMetadataToFile;
    bool editDuringWrite = true;
    Stepped.Ops.WriteMetadataToFile = [&, write](TPict& p, const TPicSettings& settings,
                                                 const QString& backup) {
        if (editDuringWrite) {
            // Cleared before the edit, so that only the first write is disturbed. Otherwise the
            // second round would meet a new edit too and the picture would never be up to date.
            editDuringWrite = false;
            // The clock moves on before the second edit, so a time taken from it for this edit
            // differs from that of the first; with a standing clock the two would be equal.
            now = now.addSecs(5);
            // The edit goes to the library's picture, not to the one handed to the writer, which
            // still carries the caption it was queued with; the file therefore gets "dawn" in this
            // round.
            pict.SetCaption("Harbour at dusk");
        }
        return write(p, settings, backup);
    };
    View->AddPictureToExifUpdateList(&pict);
    ASSERT_TRUE(Stepped.ExecutePass());
    EXPECT_TRUE(testsupport::readFile(pict.FileName()).contains("Harbour at dawn"));
    EXPECT_TRUE(pict.exif_upd_req) << "the newer caption is still to be written";
    // The size is taken over although the picture stays flagged: the file did change in this
    // round, even if not to the newest caption.
    EXPECT_EQ(Unpacked(pict.Data.filesize), QFileInfo(pict.FileName()).size());

    View->RestartAllBackgroundTasks();
    // One entry, made by the restart from the flag that was left set.
    ASSERT_EQ(Stepped.ExifQueueCount(), 1);
    ASSERT_TRUE(Stepped.ExecutePass());
    EXPECT_TRUE(testsupport::readFile(pict.FileName()).contains("Harbour at dusk"));
    EXPECT_FALSE(pict.exif_upd_req);
}

TEST_F(AlbumViewBackgroundTest, MetadataIsWrittenThroughALinkOnlyWhenItLeadsIntoAWatchFolder) {
    const QString savedLog = LogFileName;
    // The log is redirected into the temporary folder, so the test can read what was logged about
    // the refused picture.
    LogFileName = Dir.path() + "/test.log";
    View->BindBackgroundWork();
    QDir().mkpath(Dir.path() + "/elsewhere");
    QDir().mkpath(Path("sub"));
    const QString outside = fixtures::WriteJpeg(Dir.path() + "/elsewhere/real.jpg", Qt::darkRed);
    const QString inside = fixtures::WriteJpeg(Path("sub/real.jpg"));
    // The bytes are kept from before the write, so that any change to the file outside the watch
    // folder shows, not just a missing caption.
    const QByteArray outsideBytes = testsupport::readFile(outside);
    ASSERT_TRUE(QFile::link(outside, Path("away.jpg")));
    ASSERT_TRUE(QFile::link(inside, Path("near.jpg")));
    TPict& away = Add("away.jpg", true, true);
    TPict& near = Add("near.jpg", true, true);
    away.SetCaption("Harbour at dawn");
    near.SetCaption("Harbour at dusk");
    View->AddPictureToExifUpdateList(&away);
    View->AddPictureToExifUpdateList(&near);
    // The flag clears for the refused link as well: the refusal is final and the picture is not
    // queued again, unlike a write that failed or lacked its backup.
    ASSERT_TRUE(testsupport::waitFor([&] { return !away.exif_upd_req && !near.exif_upd_req; }));
    EXPECT_EQ(testsupport::readFile(outside), outsideBytes);
    // Only the file goes without the caption; the library keeps it.
    EXPECT_EQ(away.caption, "Harbour at dawn");
    EXPECT_TRUE(QString::fromUtf8(testsupport::readFile(LogFileName))
                    .contains("Metadata not written into " + away.FileName() +
                              ": it leads through a symbolic link to " + outside));
    EXPECT_TRUE(testsupport::readFile(inside).contains("Harbour at dusk"));
    // The caption went into the file the link leads to, and the link itself was not replaced by an
    // ordinary file.
    EXPECT_TRUE(QFileInfo(Path("near.jpg")).isSymLink());
    LogFileName = savedLog;
}

// Every command that rewrites a picture (the rotations, the full-screen viewer's turn, a tool
// that edits in place) asks for the backup first: a link to a file elsewhere is refused there.
TEST_F(AlbumViewBackgroundTest, ABackupBeforeARewriteIsRefusedForALinkToAFileElsewhere) {
    QDir().mkpath(Dir.path() + "/elsewhere");
    const QString outside = fixtures::WriteJpeg(Dir.path() + "/elsewhere/real.jpg", Qt::darkRed);
    ASSERT_TRUE(QFile::link(outside, Path("away.jpg")));
    // With originals kept, the folder does ask for a backup, so the refusal below comes from the
    // link and not from a setting that needs none.
    Watch->FSaveOrig = true;
    TPict& away = Add("away.jpg", true, true);
    TPict& own = Add(QFileInfo(Jpeg("own.jpg")).fileName(), true, true);
    // The false result is what tells the caller not to go on with the rewrite; the user gets one
    // message with the reason.
    EXPECT_FALSE(View->SavePicBackup(away.FileName()));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains("The file " + away.FileName() +
                                     " was not changed: it leads through a symbolic link to " + outside))
        << Messages[0].toStdString();
    // An ordinary file in the same folder, under the same setting, is the counterpart that must
    // succeed.
    EXPECT_TRUE(View->SavePicBackup(own.FileName()));
    EXPECT_TRUE(QFile::exists(Index().GetPicBackupFilename(&own)));
    EXPECT_FALSE(QFile::exists(Index().GetPicBackupFilename(&away)));
}

TEST_F(AlbumViewBackgroundTest, MetadataIsNotWrittenWhenTheBackupItsFolderAsksForCannotBeMade) {
    const QString savedLog = LogFileName;
    LogFileName = Dir.path() + "/test.log";
    View->BindBackgroundWork();
    // The picture's watch folder is recorded for another computer, where it keeps originals;
    // here its path is unknown, so no backup can be named.
    TPicDir* theirs = Index().GetPicDirs().AddPicDir("P9", "OTHER-COMPUTER");
    theirs->FPath = Dir.path() + "/theirs/";
    theirs->FSaveOrig = true;
    QDir().mkpath(theirs->FPath);
    TPict& pict = fixtures::AddPicture(Index(), fixtures::WriteJpeg(theirs->FPath + "t.jpg"), true, true);
    // The picture is tied to the other computer's folder by its id; the name of its backup is
    // looked up through that folder.
    pict.SetPicDirId("P9");
    // The two lookups answer differently when no name can be made: this one returns an empty
    // string, the required one throws, so a caller of the latter cannot go on without a backup by
    // mistake.
    EXPECT_EQ(Index().GetPicBackupFilename(&pict), "");
    EXPECT_THROW(Index().GetRequiredPicBackupFilename(pict), std::exception);
    const QByteArray before = testsupport::readFile(pict.FileName());
    pict.SetCaption("Harbour at dawn");
    View->AddPictureToExifUpdateList(&pict);
    // The flag stays set in this case and cannot signal the end of the attempt, so the test waits
    // for the log line instead.
    ASSERT_TRUE(testsupport::waitFor([&] {
        return QString::fromUtf8(testsupport::readFile(LogFileName))
            .contains("Metadata not written into picture");
    }));
    EXPECT_TRUE(QString::fromUtf8(testsupport::readFile(LogFileName)).contains("keeps originals"));
    // The file is compared byte for byte, since the write must be given up before anything in it
    // is touched.
    EXPECT_EQ(testsupport::readFile(pict.FileName()), before);
    EXPECT_TRUE(pict.exif_upd_req) << "a later round tries again";
    LogFileName = savedLog;
}

TEST_F(AlbumViewBackgroundTest, MetadataQueueTakesRewritableFormatsOnce) {
    UseSteppedWorker();
    TPict& jpeg = Add("a.jpg");
    TPict& png = Add("b.png");
    View->AddPictureToExifUpdateList(&jpeg);
    // The same picture is asked for a second time, now at the front. It must not gain a second
    // entry, so the three requests of this test leave a count of 1.
    View->AddPictureToExifUpdateListFront(&jpeg);
    View->AddPictureToExifUpdateList(&png);
    EXPECT_EQ(Stepped.ExifQueueCount(), 1);
    EXPECT_TRUE(jpeg.exif_upd_req);
    // A refused format is not flagged either; a flag left set would make the library owe a write
    // that never happens.
    EXPECT_FALSE(png.exif_upd_req);
}

TEST_F(AlbumViewBackgroundTest, StopEmptiesTheQueuesAndForbidsRescansUntilTheRestart) {
    UseSteppedWorker();
    TPict& waiting = Add("a.jpg");
    TPict& edited = Add("b.jpg");
    // A parse date and a size make b.jpg count as already built, so the restart queues only a.jpg
    // for a thumbnail, while b.jpg takes part only through its metadata.
    edited.Data.parsed_dt = 45000;
    edited.Data.width = edited.Data.height = 10;
    View->RestartAllBackgroundTasks();
    View->AddPictureToExifUpdateList(&edited);
    EXPECT_TRUE(View->RescansAllowed());
    EXPECT_TRUE(waiting.IsWaitingToBuild());
    EXPECT_EQ(Stepped.ThumbQueueCount(), 1);

    View->StopAllBackgroundTasks();
    // This holds beyond the call: rescans stay forbidden until the restart further down allows
    // them again.
    EXPECT_FALSE(View->RescansAllowed());
    EXPECT_EQ(Stepped.ThumbQueueCount(), 0);
    EXPECT_EQ(Stepped.ExifQueueCount(), 0);
    EXPECT_FALSE(waiting.IsWaitingToBuild()) << "no longer waiting for a thumbnail that will not come";
    EXPECT_TRUE(Crc.Paused());

    View->RestartAllBackgroundTasks();
    EXPECT_TRUE(View->RescansAllowed());
    EXPECT_FALSE(Crc.Paused());
    // Both queues are filled anew from the state of the pictures, not from a saved copy of the
    // queues: a.jpg still lacks a thumbnail and b.jpg still has its flag set.
    EXPECT_EQ(Stepped.ThumbQueueCount(), 1);
    EXPECT_EQ(Stepped.ExifQueueCount(), 1) << "the edit is still to be written";
}

TEST_F(AlbumViewBackgroundTest, StatusBarSeesTheWorkersStateIdleAndStoppedByAnError) {
    UseSteppedWorker();
    int state = -1, progress = -1;
    View->BackgroundStatus(state, progress);
    EXPECT_EQ(state, bsIdle);
    // The build does nothing and succeeds, so the only error in the pass comes from the callback
    // below.
    Stepped.Ops.BuildThumbnail = [](TPict&, int) {};
    // This replaces the view's own callback. The exception does not reach the test: the pass
    // catches it, returns false and leaves the worker in the error state that the status bar then
    // reads.
    Stepped.OnGenerated = [](TPict&) { throw std::runtime_error("the view failed"); };
    Stepped.AddThumbnailRequest(Add("a.jpg"), false);
    EXPECT_FALSE(Stepped.ExecutePass());
    View->BackgroundStatus(state, progress);
    EXPECT_EQ(state, bsError);
}

TEST_F(AlbumViewBackgroundTest, LibraryIsSavedQuietlyOnceMoreThumbnailsArrivedThanTheCount) {
    // The save comes when the count is exceeded, not when it is reached: with 2, the first two
    // thumbnails give counts of 1 and 2 and leave the library modified, and the third saves it and
    // sets the count back to 0.
    AmPrefs->NumBetweenSave = 2;
    std::vector<TPict*> picts;
    for (const QString& name : QStringList({"a.jpg", "b.jpg", "c.jpg"})) {
        picts.push_back(&Add(QFileInfo(Jpeg(name)).fileName()));
    }
    for (std::size_t i = 0; i < picts.size(); ++i) {
        // The result arrives in a TPict of its own, as from the worker, and OnGenerated has to
        // carry it over to the library's picture.
        TPict built;
        built.AssignForThumbThread(*picts[i]);
        built.Data.parsed_dt = 45000;
        built.Data.width = 64;
        built.Data.height = 48;
        View->OnGenerated(built);
        EXPECT_EQ(View->NumGenerated(), i < 2 ? int(i) + 1 : 0) << "after thumbnail " << i + 1;
        EXPECT_EQ(Index().GetModified(), i < 2) << "after thumbnail " << i + 1;
    }
}

TEST_F(AlbumViewBackgroundTest, GridAsksForThumbnailsThatMayBeBuiltAtTheFrontOfTheQueue) {
    UseSteppedWorker();
    TPict& queued = Add("queued.jpg");
    TPict& first = Add("first.jpg");
    TPict& deleted = Add("deleted.jpg");
    deleted.SetDeleted(true);
    TPict& failed = Add("failed.jpg");
    // Eleven recorded failures, together with the attempt noted below, keep GetThumbnail from
    // asking for this picture again.
    failed.SetBuildFailures(11);
    failed.SetLastBuildAttempt(1);
    // This request goes to the worker before the grid asks for anything, so if the grid's requests
    // were merely appended, queued.jpg would be built first.
    Stepped.AddThumbnailRequest(queued, false);
    for (TPict* p : {&first, &deleted, &failed}) {
        View->GetThumbnail(p);
    }
    EXPECT_TRUE(first.IsWaitingToBuild());
    EXPECT_FALSE(deleted.IsWaitingToBuild());
    EXPECT_FALSE(failed.IsWaitingToBuild());
    QStringList built;
    Stepped.Ops.BuildThumbnail = [&](TPict& p, int) { built << ExtractFileName(p.FileName()); };
    // Each pass builds one picture here, and the two passes show the order: first.jpg, asked for
    // later, overtakes queued.jpg.
    ASSERT_TRUE(Stepped.ExecutePass());
    ASSERT_TRUE(Stepped.ExecutePass());
    EXPECT_EQ(built, QStringList({"first.jpg", "queued.jpg"}));
}

TEST_F(AlbumViewBackgroundTest, BuiltThumbnailJoinsTheShownPicturesWhenItPassesTheViewFilter) {
    UseSteppedWorker();
    View->ViewFilter().AddCriteria(fdcRating, fdoIs, "5");
    // Both pictures start outside the shown list, so whatever is in it at the end was put there by
    // OnNewThumbnail.
    TPict& rated = Add("rated.jpg", false);
    rated.SetRating(5);
    TPict& plain = Add("plain.jpg", false);
    View->OnNewThumbnail(&rated);
    View->OnNewThumbnail(&plain);
    // The same picture is announced twice, as after a rebuild; it must still be listed only once.
    View->OnNewThumbnail(&rated);
    const auto& shown = Index().GetPictList().FilteredPicts();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), &rated), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), &plain), 0);
}

TEST_F(AlbumViewBackgroundTest, RotationByTheWorkerGetsTheBackupNameOfThePicturesWatchFolder) {
    UseSteppedWorker();
    Stepped.FAutoRotate = true;
    // The picture comes out of the build on its side, and the stub for the file's own orientation
    // agrees, so the worker has a reason to turn it.
    Stepped.Ops.BuildThumbnail = [](TPict& p, int) { p.SetOrientation(6); };
    Stepped.Ops.IsEditable = [](const TPict&) { return true; };
    Stepped.Ops.FileOrientation = [](const QString&) { return 6; };
    QStringList calls;
    // Both steps only note their call and leave the files alone. One shared list shows the order
    // too: the backup has to come before the rotation.
    Stepped.Ops.SaveBackupFile = [&](TPict&, const QString& backup) { calls << "backup " + backup; };
    Stepped.Ops.AutoRotateFile = [&](const QString& source, const QString&) { calls << "rotate " + source; };
    TPict& kept = Add(QFileInfo(Jpeg("kept.jpg")).fileName());
    View->GetThumbnail(&kept);
    ASSERT_TRUE(Stepped.ExecutePass());
    // The backup is named after the picture's id, not its file name, in the OrigImages folder
    // below its watch folder.
    EXPECT_EQ(calls, QStringList({"backup " + Watch->FPath + "OrigImages/" + kept.GetIdStr() + ".orig",
                                  "rotate " + kept.FileName()}));
    // A watch folder that keeps no originals gives no backup name, and the file is not rotated.
    calls.clear();
    Watch->FSaveOrig = false;
    TPict& plain = Add(QFileInfo(Jpeg("plain.jpg")).fileName());
    View->GetThumbnail(&plain);
    ASSERT_TRUE(Stepped.ExecutePass());
    EXPECT_TRUE(calls.isEmpty());
}

// Another computer read a new picture of a folder this computer scans before this one built it,
// and refused to turn it: the reload brings the record in read and on its side, which no parse
// pass reads again. It is queued all the same and turned here, once; a sideways picture read
// before this run began is left as it is.
TEST_F(AlbumViewBackgroundTest, APictureAnotherComputerReadDuringThisRunIsTurnedHereOnce) {
    UseSteppedWorker();
    Stepped.FAutoRotate = true;
    Stepped.Ops.IsEditable = [](const TPict&) { return true; };
    QStringList upright;
    // The list plays the part of the disk: a file counts as orientation 6 until it has been
    // turned, then as 1. Build and file check both ask here, so they cannot disagree.
    const auto onFile = [&](const QString& file) { return upright.contains(file) ? 1 : 6; };
    Stepped.Ops.BuildThumbnail = [&](TPict& p, int) {
        p.Data.width = 64;
        p.Data.height = 48;
        p.SetOrientation(onFile(p.FileName()));
    };
    Stepped.Ops.FileOrientation = onFile;
    QStringList calls;
    Stepped.Ops.SaveBackupFile = [&](TPict& p, const QString&) { calls << "backup " + p.FileName(); };
    Stepped.Ops.AutoRotateFile = [&](const QString& source, const QString&) {
        calls << "rotate " + source;
        // Noting the file as turned makes a later read find it upright; without this the worker
        // would keep seeing a picture on its side.
        upright << source;
    };
    // As the view's own worker hands its results back.
    Stepped.OnGenerated = [&](TPict& built) { View->OnGenerated(built); };
    // The record looks as it does after a reload: already parsed, on its side, and with a parse
    // date chosen by the caller, the only thing besides the name in which the two pictures differ.
    const auto sideways = [&](const QString& name, TDateTime parsed) -> TPict& {
        TPict& p = Add(QFileInfo(Jpeg(name)).fileName(), true, true);
        p.SetOrientation(6);
        p.Data.parsed_dt = parsed;
        return p;
    };
    TPict& readThere = sideways("there.jpg", NowUtc());
    // TDateTime counts in days, so this picture was read a day ago, before the run began.
    sideways("older.jpg", NowUtc() - 1);
    View->AddParseWorkToBackgroundList(false, QString());
    // The loop ends at the first pass that returns false and after four at the latest, so a
    // picture queued over and over would fail the check below instead of hanging the test.
    for (int i = 0; i < 4 && Stepped.ExecutePass(); ++i) {
    }
    EXPECT_EQ(calls, QStringList({"backup " + readThere.FileName(), "rotate " + readThere.FileName()}));
    // The upright orientation got into the library's own record through OnGenerated.
    EXPECT_EQ(readThere.GetOrientation(), 1);
    // Read again after another reload, it is not queued again.
    readThere.Data.parsed_dt = NowUtc();
    View->AddParseWorkToBackgroundList(false, QString());
    EXPECT_EQ(Stepped.ThumbQueueCount(), 0);
}

TEST_F(AlbumViewBackgroundTest, AutomaticKeywordsFollowTheAlbumsAndStayWhereAnotherAlbumGivesThem) {
    UseSteppedWorker();
    // The automatic keywords belong to the root group, so a picture added to the album with no
    // sub-album gets them.
    const auto album = [&](const QString& name, const QString& keys) {
        TCvAlbum* a = Index().GetAlbums().Add();
        a->SetName(name);
        a->AddRootGroup(name, gtAll, -1);
        a->GetAllGroup()->AutoKeys = keys;
        return a;
    };
    TCvAlbum* boats = album("Boats", "Travel,Harbour");
    TCvAlbum* trips = album("Trips", "Travel");
    TPict& onlyBoats = Add("a.jpg");
    TPict& both = Add("b.jpg");
    TPict& deleted = Add("c.jpg");
    onlyBoats.AssignKeywordsFromString("Family");
    for (TPict* p : {&onlyBoats, &both, &deleted}) {
        p->AddToAlbum(boats->AlbumId(), 1);
    }
    both.AddToAlbum(trips->AlbumId(), 1);
    deleted.SetDeleted(true);

    EXPECT_TRUE(View->UpdateAutoKeywords({&onlyBoats, &both, &deleted}, QString()));
    // The picture's own keyword stays in front and the album's are added behind it.
    EXPECT_EQ(onlyBoats.KeywordsAsString(), "Family,Travel,Harbour");
    // Both albums give "Travel", but it is entered only once.
    EXPECT_EQ(both.KeywordsAsString(), "Travel,Harbour");
    EXPECT_TRUE(deleted.FKeywordList.isEmpty());
    EXPECT_EQ(Stepped.ExifQueueCount(), 2) << "changed keywords are written into the files";

    // "Travel" taken off the Boats album: kept where Trips gives it too.
    boats->GetAllGroup()->AutoKeys = "Harbour";
    // The second argument lists the keywords the album gave before the change. Only these may be
    // taken off: "Travel" goes from onlyBoats, which no album gives it any more, while "Family" is
    // not in the list and stays.
    EXPECT_TRUE(View->PerformAutoKeywordUpdate(Index(), "Travel,Harbour"));
    EXPECT_EQ(onlyBoats.KeywordsAsString(), "Family,Harbour");
    EXPECT_EQ(both.KeywordsAsString(), "Travel,Harbour");
    EXPECT_FALSE(View->PerformAutoKeywordUpdate(Index(), "Harbour")) << "nothing left to change";
}

TEST_F(AlbumViewBackgroundTest, BackupBeforeAnEditIsKeptAndRevertCopiesItBackOrOnlyRebuildsTheThumbnail) {
    const QString edited = Jpeg("edited.jpg");
    const QByteArray original = testsupport::readFile(edited);
    TPict& withBackup = Add("edited.jpg");
    View->SavePicBackup(edited);
    ASSERT_TRUE(testsupport::writeFile(edited, "first edit"));
    View->SavePicBackup(edited); // the backup of the unchanged file stays
    ASSERT_TRUE(testsupport::writeFile(edited, "second edit"));
    // The library names the backup as a stored path, which has to be turned into one of this
    // system before the file can be opened.
    const QString backup = StoredPathToOsPath(Index().GetPicBackupFilename(&withBackup));
    EXPECT_EQ(testsupport::readFile(backup), original);
    TPict& without = Add(QFileInfo(Jpeg("plain.jpg")).fileName());
    const QByteArray plainBytes = testsupport::readFile(without.FileName());

    // With the question declined nothing may happen: the backup stays and no rescan is asked for.
    Answer = false;
    View->RevertSelectedFiles({&withBackup, &without});
    // The question is the only entry, so the backups made above showed no message. It counts both
    // selected pictures, including the one without a backup.
    EXPECT_EQ(Messages,
              QStringList({"Are you sure you wish to restore the currently selected images?\r\n2 images will "
                           "be restored.  You will not be able to undo this operation!"}));
    EXPECT_TRUE(QFile::exists(backup));
    EXPECT_EQ(View->Rescans, 0);

    Answer = true;
    View->RevertSelectedFiles({&withBackup, &without});
    EXPECT_EQ(testsupport::readFile(edited), original);
    // A revert uses the backup up, so the next edit can store a new one.
    EXPECT_FALSE(QFile::exists(backup));
    EXPECT_EQ(testsupport::readFile(without.FileName()), plainBytes);
    EXPECT_TRUE(withBackup.rebuild_sw);
    // The picture without a backup keeps its bytes and is only marked for a new thumbnail, just
    // like the restored one.
    EXPECT_TRUE(without.rebuild_sw);
    EXPECT_EQ(View->Rescans, 1);
}

TEST_F(AlbumViewBackgroundTest, VideoCreatorIsUsedOnlyWithATimeLimitAndTheProgram) {
    UseSteppedWorker();
    const QString folder = Dir.path() + "/bin";
    QDir().mkpath(folder);
    View->VideoProgramFolder = [folder] { return folder; };
    struct Case {
        int seconds;
        bool program;
        bool used;
    };
    for (const Case& c : {Case{15, true, true}, Case{0, true, false}, Case{15, false, false}}) {
        // The program left by the case before is removed first; otherwise the last case would find
        // it.
        QFile::remove(folder + "/cvvideo");
        if (c.program) {
            testsupport::writeFile(folder + "/cvvideo", "#!/bin/sh\n");
            // The file is made executable and is never run here; only its presence matters to the
            // setup.
            QFile::setPermissions(folder + "/cvvideo", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        AmPrefs->MaxVideoThumbSecs = c.seconds;
        View->SetupVideoThumbCreator();
        // The worker is the same in all three cases, so the second also checks that the path set
        // by the first is cleared again when the time limit is 0.
        EXPECT_EQ(Stepped.FVideoProgram, c.used ? folder + "/cvvideo" : QString()) << c.seconds << c.program;
        // The limit is set in seconds but held as a part of a day: 15 seconds become 15 / 86400,
        // about 0.00017.
        EXPECT_DOUBLE_EQ(Stepped.FVideoTimeLimit, c.used ? 15.0 / 86400 : 0.0);
    }
}

TEST_F(AlbumViewBackgroundTest, ImageSignatureComputedByTheWorkerIsStoredInTheLibrarysPicture) {
    UseSteppedWorker();
    TPict& pict = Add(QFileInfo(Jpeg("sig.jpg")).fileName());
    // The signature is worked out by the other worker, which is not stepped but runs by itself
    // once started, hence the wait; the value has to arrive in this very picture.
    Crc.AddPicture(pict, false);
    Crc.RestartCrcWork();
    ASSERT_TRUE(testsupport::waitFor([&] { return pict.image_crc != 0; }));
    // The work is stopped before TearDown takes away the view and the library whose picture it was
    // given.
    Crc.StopCrcWork();
}

} // namespace
