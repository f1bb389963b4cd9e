/*
 * Exercises the background work of the base view against a real library index: queuing pictures to
 * be read, taking back built thumbnails, applying what a folder scan found, asking about removed
 * published files and finding duplicates by CRC. The fixture joins one view, one index and one
 * worker, and replaces the view's callbacks with lambdas that count or record. The tests turn the
 * worker by hand, one ExecutePass at a time, so its results can be checked right after the call.
 * Records are prepared first, then a view method runs, and the same records are read again through
 * the references kept from Add.
 */
#include "main/baseview/BaseView.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "LibraryFixtures.h"
#include "admin/AmPrefs.h"
#include "common/PackedField.h"
#include "common/TestSupport.h"
#include "main/work/ScanTask.h"
#include "main/work/ThumbViewThread.h"

#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A view with the background operations of the base, over a library and workers the test owns.
class TWorkView : public TFormBaseView {
public:
    // The view only borrows these pointers. A null worker or CRC queue is a valid set-up: the
    // first test swaps the worker for null halfway through to see what is still done without one.
    void Use(TCvIndexFile* index, TThumbViewThread* worker, TImageCRCThread* crc = nullptr) {
        FIndexFile = index;
        FThumbThread = worker;
        FImageCrcThread = crc;
    }
    // Keeps the order of the calls, so that a test can compare it with the order in which the
    // pictures were built.
    void OnNewThumbnail(TPict* pict) override { NewThumbnails.push_back(pict); }
    // Lets the fixture's save callback start the count again from inside the test class; the quiet
    // save depends on that count.
    void ResetNumGenerated() { FNumGenerated = 0; }
    bool NeedsRefresh() const { return FNeedsRefresh; }
    std::vector<TPict*> NewThumbnails;
};

class BaseViewWorkTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the view goes before the worker and the index it
    // points to, and the folder on disk goes last. Keep the view below both.
    QTemporaryDir dir;
    TPictureModule module;
    TCvIndexFile index;
    TThumbViewThread worker;
    TWorkView view;
    TPicDir* watch = nullptr;
    QStringList status;
    int saves = 0;

    void SetUp() override {
        InitializeAmPrefs();
        worker.IdleWaitMs = 0;
        // One decoder keeps the builds in sequence: Drain appends to a plain list without a lock,
        // and the tests compare the order of its names.
        worker.DecoderThreads = 1;
        watch = AddWatchFolder("P1", "w");
        view.Use(&index, &worker);
        view.CurrentBaseView = [this] { return &view; };
        view.IsLibraryWritable = [] { return true; };
        view.ShowThreadStatus = [this](const QString& text) { status << text; };
        // A save sets the count back to zero, so the next one is due only after a full new run of
        // thumbnails.
        view.SaveQuietly = [this] {
            ++saves;
            view.ResetNumGenerated();
        };
    }
    void TearDown() override { FinalizeAmPrefs(); }

    TPicDir* AddWatchFolder(const QString& id, const QString& relative) {
        return fixtures::AddWatchFolder(index, id, dir.path() + "/" + relative);
    }
    // Joins without a separator, so FPath has to end in one. The name may hold subfolders, as in
    // "sub/in.jpg".
    QString Path(const QString& name) const { return watch->FPath + name; }
    TPict& Add(const QString& name, bool shown, bool parsed = false) {
        return fixtures::AddPicture(index, Path(name), shown, parsed);
    }
    QString Jpeg(const QString& name) { return fixtures::WriteJpeg(Path(name)); }

    // The worker's thumbnail queue, in order, as file names.
    QStringList Drain() {
        QStringList built;
        // Replaces the real build step, so no file is decoded and the pictures need not exist on
        // disk.
        worker.Ops.BuildThumbnail = [&](TPict& p, int) { built << ExtractFileName(p.FileName()); };
        while (worker.ThumbQueueCount() > 0) {
            EXPECT_TRUE(worker.ExecutePass());
        }
        return built;
    }
};

TEST_F(BaseViewWorkTest, ParseWorkQueuesShownPicturesFirstThenTheLibrarysEachOnce) {
    TImageCRCThread crc;
    view.Use(&index, &worker, &crc);
    TPict& shownNew = Add("a.jpg", true);
    Add("b.jpg", true, true);
    TPict& failed = Add("d.jpg", true);
    // Eleven failures with the last attempt far in the past: the number of failures, not a recent
    // attempt, has to be what keeps this picture out of the queue.
    failed.SetBuildFailures(11);
    failed.SetLastBuildAttempt(1);
    Add("e.jpg", true).SetDeleted(true);
    TPict& hiddenNew = Add("c.jpg", false);
    TPict& rebuild = Add("f.jpg", false, true);
    rebuild.rebuild_sw = true;
    TPict& edited = Add("h.jpg", false, true);
    edited.exif_upd_req = true;

    view.AddParseWorkToBackgroundList(true, QString());
    EXPECT_EQ(shownNew.exists, "Y");
    EXPECT_TRUE(shownNew.IsWaitingToBuild());
    EXPECT_TRUE(hiddenNew.IsWaitingToBuild());
    EXPECT_FALSE(rebuild.IsWaitingToBuild()) << "its valid thumbnail stays until the new one arrives";
    EXPECT_FALSE(failed.IsWaitingToBuild());
    EXPECT_EQ(worker.ExifQueueCount(), 1);
    // Seven is the number of records added above, so the CRC queue also takes the parsed, the
    // failed and the deleted one, each of them once.
    EXPECT_EQ(crc.QueueCount(), 7);
    EXPECT_EQ(status, QStringList({"Building..."}));
    // a.jpg leads because it is shown; c.jpg and f.jpg follow from the library. The library holds
    // a.jpg as well, yet it is not queued a second time.
    EXPECT_EQ(Drain(), QStringList({"a.jpg", "c.jpg", "f.jpg"}));

    // Without a worker the marks are still set.
    view.Use(&index, nullptr);
    // The first call left the waiting mark in this field. Zero makes the picture new again, so the
    // second call has something to mark.
    shownNew.Data.parsed_dt = 0;
    view.AddParseWorkToBackgroundList(true, QString());
    EXPECT_EQ(shownNew.exists, "Y");
    EXPECT_TRUE(shownNew.IsWaitingToBuild());
    EXPECT_EQ(worker.ThumbQueueCount(), 0);
}

TEST_F(BaseViewWorkTest, ParseWorkForOneFolderTakesOnlyThatFolderOutsideTheShownPictures) {
    // One picture directly in the watch folder and one a level below, both hidden, so only the
    // folder given can decide between them.
    Add("top.jpg", false);
    Add("sub/in.jpg", false);
    view.AddParseWorkToBackgroundList(false, Path("sub"));
    EXPECT_EQ(Drain(), QStringList({"in.jpg"}));
}

TEST_F(BaseViewWorkTest, BuiltThumbnailsReachTheLibraryAndTheViewAndTheQuietSaveFollowsTheCount) {
    AmPrefs->NumBetweenSave = 2;
    // The worker's result goes straight into the view. The build step is not replaced in this
    // test, hence the real JPEG files below.
    worker.OnGenerated = [this](TPict& built) { view.OnGenerated(built); };
    std::vector<TPict*> picts;
    for (const QString& name : QStringList({"a.jpg", "b.jpg", "c.jpg"})) {
        Jpeg(name);
        picts.push_back(&Add(name, true));
    }
    // Only one of the three is selected, so the signal has to come once, not once per thumbnail.
    picts[1]->FSelected = true;
    int selectedChanged = 0;
    QObject::connect(&view, &TFormBaseView::SelectedPicsDataChanged, [&] { ++selectedChanged; });
    view.AddParseWorkToBackgroundList(true, QString());
    // With NumBetweenSave at 2 the count goes 1, 2, 3, and the save comes when it passes 2, not
    // when it reaches it. The save callback then resets it, which is why NumGenerated ends at 0.
    const std::vector<int> savesAfter = {0, 0, 1};
    for (std::size_t i = 0; i < picts.size(); ++i) {
        ASSERT_TRUE(worker.ExecutePass());
        EXPECT_EQ(saves, savesAfter[i]) << "after thumbnail " << i + 1;
        EXPECT_GT(Unpacked(picts[i]->Data.parsed_dt), 1.0);
        EXPECT_GT(Unpacked(picts[i]->Data.width), 0);
        EXPECT_TRUE(picts[i]->HasThumbnailLoaded());
    }
    EXPECT_EQ(view.NewThumbnails, picts);
    EXPECT_EQ(view.NumGenerated(), 0);
    EXPECT_EQ(selectedChanged, 1);
}

// A picture edited while its first build waited keeps the edit: the values the build read from
// the file fill only what the edit left empty. So does one edited before the build was queued
// whose edit the file has not been given yet. One not edited takes the file's values.
TEST_F(BaseViewWorkTest, AnEditMadeWhileTheBuildWaitedIsNotUndoneByTheFilesValues) {
    // A precondition: under another import setting the file's values might not replace the
    // record's, and the checks on untouched would say nothing about edits.
    ASSERT_TRUE(PicSettings && PicSettings->psImportMethod3) << "values read from files replace the record's";
    worker.OnGenerated = [this](TPict& built) { view.OnGenerated(built); };
    QDateTime now(QDate(2026, 5, 1), QTime(12, 0), QTimeZone::utc());
    SetClockForTesting([&] { return now; });
    // Puts the real clock back even when an ASSERT leaves the test early; the replacement refers
    // to the local variable now and must not outlive it.
    const auto realClock = qScopeGuard([] { SetClockForTesting({}); });
    Jpeg("a.jpg");
    Jpeg("b.jpg");
    Jpeg("c.jpg");
    TPict& edited = Add("a.jpg", true);
    TPict& untouched = Add("b.jpg", true);
    TPict& unwritten = Add("c.jpg", true);
    // Setting the caption raises exif_upd_req, which is what shows that the file does not have
    // this edit yet. The other two pictures are queued without it.
    unwritten.SetCaption("mine, not yet in the file");
    ASSERT_TRUE(unwritten.exif_upd_req);
    view.AddParseWorkToBackgroundList(true, QString());
    ASSERT_EQ(worker.ThumbQueueCount(), 3);
    // The clock stands still unless moved. Five seconds put the edit after the queuing; otherwise
    // both would carry the same time and could not be told apart.
    now = now.addSecs(5);
    edited.AssignKeywords({"Harbour"});
    edited.SetCaption("mine");
    // Gives the same values to all three pictures, so any difference in the results comes from
    // when each record was edited.
    worker.Ops.BuildThumbnail = [](TPict& p, int) {
        p.Data.width = 64;
        p.Data.height = 48;
        p.AssignKeywords({"travel", "snow"});
        p.SetCaption("from the file");
        p.SetAuthor("Ann");
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(worker.ExecutePass());
    }
    EXPECT_EQ(edited.KeywordsAsString(), "Harbour");
    EXPECT_EQ(edited.caption, "mine");
    EXPECT_EQ(edited.author, "Ann") << "what the edit left empty comes from the file";
    EXPECT_EQ(Unpacked(edited.Data.width), 64);
    EXPECT_EQ(untouched.KeywordsAsString(), "travel,snow");
    EXPECT_EQ(untouched.caption, "from the file");
    EXPECT_EQ(unwritten.caption, "mine, not yet in the file");
    EXPECT_EQ(unwritten.author, "Ann");
    EXPECT_TRUE(unwritten.exif_upd_req) << "the edit is still to be written";
}

TEST_F(BaseViewWorkTest, ThumbnailThatCouldNotBeBuiltIsMarkedUnreadableOrDeleted) {
    struct Case {
        const char* name;
        bool fileExists;
        qint64 librarySize;
        int copyFailures;
        bool deleted;
        bool unreadable;
        int failures;
        bool toldView;
    };
    // In "failed again" the copy's count of 3 is not taken over: the library's own record goes
    // from 0 to 1. In "empty file" the size of 0 in the library decides, although the file on disk
    // holds the six bytes of "broken".
    const Case cases[] = {
        {"unreadable", true, 10, 0, false, true, 0, true},
        {"failed again", true, 10, 3, false, true, 1, false},
        {"file gone", false, 10, 0, true, false, 0, false},
        {"empty file", true, 0, 0, true, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPict& pict = Add(QString(c.name) + ".jpg", true);
        if (c.fileExists) {
            testsupport::writeFile(pict.FileName(), "broken");
        }
        pict.SetFilesize(c.librarySize);
        pict.SetCrc(1234);
        pict.rebuild_sw = true;
        pict.Data.parsed_dt = -1; // queued: the grid shows the wait
        // Stands for the worker's own copy of the picture, which the view has to match with the
        // library's record. A width of 0 is how it reports that nothing was built.
        TPict copy;
        copy.AssignForThumbThread(pict);
        copy.Data.width = 0;
        copy.SetBuildFailures(c.copyFailures);
        copy.SetLastBuildAttempt(c.copyFailures > 0 ? 46000 : 0);
        // The cases share one view, so the notes of the previous case have to go before this one
        // is counted.
        view.NewThumbnails.clear();
        view.OnGenerated(copy);
        EXPECT_FALSE(pict.rebuild_sw);
        EXPECT_EQ(bool(pict.Data.deleted), c.deleted);
        EXPECT_EQ(pict.IsParsedDateOne(), c.unreadable);
        EXPECT_EQ(pict.BuildFailures(), c.failures);
        EXPECT_EQ(view.NewThumbnails.size(), c.toldView ? 1u : 0u);
        EXPECT_FALSE(pict.IsWaitingToBuild());
        if (c.unreadable) {
            // The 1234 set above is dropped along with the width: an unreadable picture keeps no
            // checksum from earlier content.
            EXPECT_EQ(pict.GetCrc(), 0);
            EXPECT_EQ(Unpacked(pict.Data.width), 0);
        }
    }
    // An unreadable picture is not queued again until its rebuild flag is set.
    view.AddParseWorkToBackgroundList(true, QString());
    EXPECT_EQ(worker.ThumbQueueCount(), 0);
}

// The library keeps that a file could not be read; showing it again after a restart must not
// read it again. A failure of this run is retried as usual, and a changed file is read again.
TEST_F(BaseViewWorkTest, PictureFoundUnreadableInAnEarlierRunIsNotReadAgainWhenShown) {
    // Builds the state in which the library stores an unreadable file: a parsed date of exactly 1
    // with no width or height, and no failures counted in this run.
    const auto unreadable = [this](const QString& name) -> TPict& {
        TPict& p = Add(name, true);
        testsupport::writeFile(p.FileName(), "broken");
        p.Data.parsed_dt = 1.0;
        p.Data.width = 0;
        p.Data.height = 0;
        return p;
    };
    TPict& earlier = unreadable("earlier.jpg");
    TPict& thisRun = unreadable("this-run.jpg");
    thisRun.SetBuildFailures(1);
    // Dates count in days, so this is eleven seconds ago, long enough for a picture with one
    // failure to be tried again.
    thisRun.SetLastBuildAttempt(NowLocal() - 11 / SecsPerDay);
    TPict& changed = unreadable("changed.jpg");
    changed.rebuild_sw = true;
    for (TPict* p : {&earlier, &thisRun, &changed}) {
        view.GetThumbnail(p);
    }
    // The picture asked for last is built first. earlier.jpg is missing because its stored state
    // alone, without a failure of this run, stops the request.
    EXPECT_EQ(Drain(), QStringList({"changed.jpg", "this-run.jpg"}));
    EXPECT_FALSE(earlier.IsWaitingToBuild());
}

TEST_F(BaseViewWorkTest, ChangedFilesAreTakenOverAsTheScanFoundThem) {
    TPict& moved5 = Add("five.jpg", true, true);
    TPict& moved10 = Add("ten.jpg", true, true);
    TPict& bigger = Add("bigger.jpg", true, true);
    TPict& back = Add("back.jpg", true, true);
    back.SetDeleted(true);
    TPict& renamed = Add("IMG.JPG", true, true);
    TPict& clash = Add("CLASH.JPG", true, true);
    Add("clash.jpg", true, true);
    for (TPict* p : {&moved5, &moved10, &bigger, &back, &renamed, &clash}) {
        // A common date and a lowered flag give each record the same start, so a raised rebuild_sw
        // can only come from HandleChangedPics.
        p->SetFileDate(45000.5);
        p->rebuild_sw = false;
    }
    std::vector<std::unique_ptr<TPict>> copies;
    // The copies play the part of the scan's findings: changing one leaves the library's record
    // alone until the view takes it over. Each is held by its own pointer, so the returned address
    // stays valid while the vector grows.
    const auto copyOf = [&](TPict& p) {
        copies.push_back(std::make_unique<TPict>());
        copies.back()->Assign(p);
        return copies.back().get();
    };
    copyOf(moved5)->SetFileDate(45000.5 + 5.0 / 86400);
    copyOf(moved10)->SetFileDate(45000.5 + 10.0 / 86400);
    copyOf(bigger)->SetFilesize(20);
    // Passed on without any change: being reported by the scan is enough to bring a deleted
    // picture back.
    copyOf(back);
    copyOf(renamed)->SetFileName(Path("img.jpg"));
    copyOf(clash)->SetFileName(Path("clash.jpg"));
    std::vector<TPict*> changed;
    for (const auto& c : copies) {
        changed.push_back(c.get());
    }
    view.HandleChangedPics(changed);
    // Five seconds count as the same time, so neither the flag nor the stored date changes; ten
    // seconds change both.
    EXPECT_FALSE(moved5.rebuild_sw);
    EXPECT_DOUBLE_EQ(moved5.Data.filedate, 45000.5);
    EXPECT_TRUE(moved10.rebuild_sw);
    EXPECT_DOUBLE_EQ(moved10.Data.filedate, 45000.5 + 10.0 / 86400);
    EXPECT_TRUE(bigger.rebuild_sw);
    EXPECT_EQ(Unpacked(bigger.Data.filesize), 20);
    EXPECT_FALSE(back.Data.deleted);
    EXPECT_TRUE(view.NeedsRefresh());
    EXPECT_EQ(renamed.FileName(), Path("img.jpg")) << "a change of case is a rename";
    EXPECT_EQ(clash.FileName(), Path("CLASH.JPG")) << "the name belongs to another picture";
}

TEST_F(BaseViewWorkTest, OfflinePictureFoundAgainComesBackUnderItsNewName) {
    auto offline = TPict::CreateWithInit("/elsewhere/old.jpg");
    TPict copy;
    // Copied before the move below, after which offline is empty. The copy keeps the picture's id,
    // the one thing that still links it to the record once its name has changed.
    copy.Assign(*offline);
    copy.SetFileName(Path("found.jpg"));
    index.GetOfflinePictList().AddPictToLists(std::move(offline));
    view.HandleChangedPics({&copy});
    TPict* back = index.GetPictList().LocatePicById(copy.Data.picture_id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->FileName(), Path("found.jpg"));
    EXPECT_EQ(back->picdir_id, "P1");
    EXPECT_TRUE(back->FOnline);
    EXPECT_EQ(index.GetOfflinePictList().Count(), 0);
    EXPECT_TRUE(view.NeedsRefresh());
}

TEST_F(BaseViewWorkTest, RemovedFilesAreDeletedButNotUnderAnUnreadableFolderOrAnOfflineWatchFolder) {
    testsupport::writeFile(Path("open/kept.jpg"), "x");
    testsupport::writeFile(Path("locked/b.jpg"), "x");
    Add("open/kept.jpg", true);
    TPict& locked = Add("locked/b.jpg", true);
    TPict& gone = Add("gone.jpg", true);
    gone.SetPublishedToWeb(1);
    // Ties gone.jpg to original.jpg, so that deleting the first makes the second count as new
    // again.
    gone.SetOrigFilename(Path("original.jpg"));
    testsupport::writeFile(Path("original.jpg"), "x");
    TPict& original = Add("original.jpg", false);
    TPicDir* away = AddWatchFolder("P2", "away");
    away->FOnline = false;
    TPict& offline = *index.AddNewPic(TPict::CreateWithInit(away->FPath + "x.jpg"), true);

    TScanTask task;
    TScanResults results;
    task.Kind = 1;
    task.Folder = watch->FPath;
    // The scan works on copies of the library's pictures, and those without a file end up in
    // MissingPicts. That is why a real scan runs here instead of a list written by hand.
    index.DuplicatePicList(task.KnownPicts);
    TFolderScanner scanner(task, results);
    // Refuses one folder by error code instead of by file permissions, which would not stop a test
    // run as root.
    scanner.OpenFolder = [](const QByteArray& path) {
        if (path.endsWith("/locked")) {
            errno = EACCES;
            return -1;
        }
        return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    };
    scanner.RunFolderTask();
    TPict offlineCopy;
    // The scan covers only the first watch folder, so the picture of the offline one is added by
    // hand to show that the view itself spares it.
    offlineCopy.Assign(offline);
    std::vector<TPict*> missing = results.MissingPicts;
    missing.push_back(&offlineCopy);

    view.HandleRemovedPics(missing);
    EXPECT_TRUE(gone.Data.deleted);
    EXPECT_FALSE(gone.IsNew());
    EXPECT_TRUE(original.IsNew());
    EXPECT_FALSE(locked.Data.deleted);
    EXPECT_FALSE(offline.Data.deleted);
    EXPECT_EQ(view.FRemovedSharedFiles, QStringList({gone.FileName()}));
    view.HandleRemovedPics(missing);
    EXPECT_EQ(view.FRemovedSharedFiles.size(), 1) << "listed once";
}

TEST_F(BaseViewWorkTest, SecondBatchWaitsWhileThePromptIsOpenAndIsAskedWhenItCloses) {
    TPict& first = Add("first.jpg", true);
    TPict& second = Add("second.jpg", true);
    bool open = false;
    QList<QStringList> asked;
    // Stands for the state of the real dialog; while it says open, OnFinishTasks must leave the
    // list for later.
    view.RemovedPicsPromptOpen = [&] { return open; };
    view.AskRemovedPics = [&](const QStringList& names) {
        asked << names;
        if (asked.size() == 1) {
            // A scan result arrives while the modal prompt runs its event loop.
            open = true;
            // The nested call finds the prompt open and returns without asking. The name stays in
            // the list and is asked about once the first answer is in, as a batch of its own.
            view.FRemovedSharedFiles << second.FileName();
            view.OnFinishTasks(false);
            EXPECT_EQ(index.NumDeletedObjects(nullptr), 0) << "the second batch was not taken as an answer";
            open = false;
            return true; // "Retrieve pictures" for the first
        }
        return false; // "Remove from website" for the second
    };
    view.FRemovedSharedFiles << first.FileName();
    view.OnFinishTasks(false);
    EXPECT_EQ(asked, QList<QStringList>({{first.FileName()}, {second.FileName()}}));
    EXPECT_TRUE(view.FRemovedSharedFiles.isEmpty());
    // Only the answer "Remove from website" records a deleted object, so there is one, for the
    // second picture, and none for the first.
    ASSERT_EQ(index.NumDeletedObjects(nullptr), 1);
    EXPECT_EQ(index.GetDeletedObject(0)->FObjId, Unpacked(second.Data.picture_id));
    EXPECT_EQ(index.GetDeletedObject(0)->FObjType, "P");
}

TEST_F(BaseViewWorkTest, DuplicateByCrcIsAnotherPictureOfTheSameSizeAndCrc) {
    TPict& a = Add("a.jpg", true, true);
    TPict& b = Add("b.jpg", true, true);
    TPict& lone = Add("lone.jpg", true, true);
    // Two pictures share 77. lone.jpg matches nothing but itself, which must not count as a
    // duplicate, and neither must b.jpg once it is deleted.
    a.SetCrc(77);
    b.SetCrc(77);
    lone.SetCrc(78);
    EXPECT_EQ(view.AttemptToLocateDupPicByCRC(a.FileName()), &b);
    EXPECT_EQ(view.AttemptToLocateDupPicByCRC(lone.FileName()), nullptr);
    b.SetDeleted(true);
    EXPECT_EQ(view.AttemptToLocateDupPicByCRC(a.FileName()), nullptr);
}

} // namespace
