// The main road, end to end: a new library, a watch folder of generated pictures (a JPEG with
// an EXIF orientation, a PNG, a video made by FFmpeg's test source), the scan that finds them,
// the thumbnails built and saved, the grid that shows them; then files changed, moved between
// watch folders, deleted and restored, each reconciled by the next rescan. The worker is stepped
// by the test, so its callbacks run here and nothing waits on time.
//
// AMBRELIS_ROAD_SCREENSHOT=<file> (run under xvfb-run with QT_QPA_PLATFORM=xcb) also saves a
// screenshot of the album view after the first scan.
#include "SteppedAlbumView.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/AmPrefs.h"
#include "common/PackedField.h"
#include "common/TestSupport.h"
#include "controls/grid/ThumbView.h"
#include "controls/grid/ThumbViewSeams.h"
#include "main/albumview/WatchFolderGroups.h"
#include "main/frame/FormMainFrm.h"
#include "main/work/ScanTask.h"
#include "main/work/ThumbViewThread.h"
#include "platform/registry/RegistryStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

class MainRoadTest : public SteppedAlbumViewTest {
protected:
    void SetUp() override {
        SteppedAlbumViewTest::SetUp();
        AmPrefs->NumBetweenSave = 1;
        View->resize(1280, 800);
    }

    TPict* Pict(const QString& relative) { return Index().GetPictList().LocatePicByName(Path(relative)); }

    // A rescan, stepped until its results were taken and every thumbnail asked for was built.
    void RescanAndBuild() {
        const int before = Scans;
        View->RescanPictureDir();
        for (int pass = 0; pass < 500 && (Scans == before || Stepped->ThumbQueueCount() > 0); ++pass) {
            ASSERT_TRUE(Stepped->ExecutePass());
        }
        ASSERT_GT(Scans, before);
        for (int pass = 0; pass < 3; ++pass) {
            ASSERT_TRUE(Stepped->ExecutePass());
        }
    }

    // Steps the worker until the scan asked for by the load was handed back and every thumbnail
    // asked for was built.
    void Settle() {
        const int before = Scans;
        for (int pass = 0; pass < 500 && (Scans == before || Stepped->ThumbQueueCount() > 0); ++pass) {
            ASSERT_TRUE(Stepped->ExecutePass());
        }
        ASSERT_GT(Scans, before) << "no scan";
        for (int pass = 0; pass < 3; ++pass) {
            ASSERT_TRUE(Stepped->ExecutePass());
        }
    }

    int Batches() { return RowCount(*LibraryDb->NdxDb, "select count(*) from batches"); }

    void MakePictures(const QString& folder) {
        QDir().mkpath(Path(folder));
        // Whole blocks of 16 pixels both ways, so that a lossless turn fits; an old file.
        QImage photo(320, 208, QImage::Format_RGB32);
        photo.fill(QColor(200, 120, 40));
        ASSERT_TRUE(photo.save(Path(folder + "/rotated.jpg"), "JPEG"));
        ASSERT_TRUE(RunTool("/usr/bin/exiftool",
                            {"-overwrite_original", "-n", "-Orientation=6", Path(folder + "/rotated.jpg")}));
        ASSERT_TRUE(RunTool("/usr/bin/touch", {"-d", "2012-03-04 05:06:07", Path(folder + "/rotated.jpg")}));
        QImage drawing(200, 160, QImage::Format_ARGB32);
        drawing.fill(QColor(40, 90, 200));
        ASSERT_TRUE(drawing.save(Path(folder + "/drawing.png"), "PNG"));
        ASSERT_TRUE(RunTool("/usr/bin/ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                                "testsrc=duration=1:size=160x120:rate=10", "-pix_fmt",
                                                "yuv420p", Path(folder + "/clip.mp4")}));
    }
};

TEST_F(MainRoadTest, NewLibraryWatchFolderScanThumbnailsGridAndReconciledChanges) {
    if (!QFileInfo::exists("/usr/bin/exiftool") || !QFileInfo::exists("/usr/bin/ffmpeg")) {
        GTEST_SKIP() << "exiftool and ffmpeg make the fixtures";
    }
    // A new library on the folder of the pictures: its tree, system albums and first watch folder.
    TCvDB& db = *LibraryDb->NdxDb;
    MakePictures("Photos");
    QDir().mkpath(Path("Other"));
    View->LoadAllNdxData(Path("Photos"));
    TPicDir* photos = Index().GetPicDirs().DeterminePicDirFromPath(Path("Photos/"), ComputerName, false);
    if (!photos || photos->FPath.isEmpty()) {
        photos = View->AddWatchDirAndImportOldDataIfPossible(Path("Photos"), true, false, false, ComputerName,
                                                             false, true);
    }
    TPicDir* other = View->AddWatchDirAndImportOldDataIfPossible(Path("Other"), true, false, false,
                                                                 ComputerName, false, true);
    ASSERT_TRUE(photos && other);
    // The user looks at the "Watch Folders" node while the scan runs.
    TCvAlbum* branch = nullptr;
    for (int i = 0; i < Index().GetAlbums().GetCount(); ++i) {
        if (IsWatchFolderAlbum(*Index().GetAlbums().GetAlbum(i))) {
            branch = Index().GetAlbums().GetAlbum(i);
        }
    }
    ASSERT_NE(branch, nullptr);
    View->RefreshTreeView(true);
    View->ChangeToNode(branch->GetAllGroup()->Id);
    View->RestartAllBackgroundTasks();
    RescanAndBuild();

    // Found, thumbnails built, and saved. Turning files found in place follows the import's
    // auto-rotation setting, on by default: the JPEG is turned upright, losslessly, keeping its
    // date, after its unchanged copy went to the watch folder's backup folder.
    for (const QString name : {"Photos/rotated.jpg", "Photos/drawing.png", "Photos/clip.mp4"}) {
        const TPict* pict = Pict(name);
        ASSERT_NE(pict, nullptr) << name.toStdString();
        EXPECT_TRUE(pict->HasThumbnailLoaded()) << name.toStdString();
        EXPECT_EQ(pict->picdir_id, photos->FPicDirId);
    }
    const TPict* rotated = Pict("Photos/rotated.jpg");
    EXPECT_EQ(rotated->GetOrientation(), 1);
    EXPECT_EQ(QSize(rotated->Data.width, rotated->Data.height), QSize(208, 320));
    EXPECT_EQ(QFileInfo(Path("Photos/rotated.jpg")).lastModified().date(), QDate(2012, 3, 4));
    EXPECT_TRUE(QFileInfo::exists(StoredPathToOsPath(Index().GetPicBackupFilename(rotated))));
    EXPECT_EQ(Index().GetPictList().Count(), 3);

    EXPECT_EQ(RowCount(db, "select count(*) from pictures"), 3) << "the quiet save after the scan";

    // The grid of the watch folder's node shows all three.
    TCvGroup* group = FindWatchFolderGroup(*branch, Path("Photos"));
    ASSERT_NE(group, nullptr);
    View->RefreshTreeView(true);
    View->ChangeToNode(group->Id);
    View->RefreshDisplayedPics();
    ASSERT_NE(View->AlbumThumbview->PictList, nullptr);
    EXPECT_EQ(View->AlbumThumbview->PictList->FilteredCount(), 3);

    const QString shot = qEnvironmentVariable("AMBRELIS_ROAD_SCREENSHOT");
    if (!shot.isEmpty()) {
        View->show();
        QApplication::processEvents();
        QScreen* screen = View->screen();
        const QPixmap pixmap = screen && QGuiApplication::platformName() == QLatin1String("xcb")
                                   ? screen->grabWindow(View->winId())
                                   : View->grab();
        EXPECT_TRUE(pixmap.save(shot, "PNG"));
    }

    // Changed: a new size and date are taken over.
    const TGUID pngId = Pict("Photos/drawing.png")->Data.picture_id;
    QImage bigger(400, 300, QImage::Format_ARGB32);
    bigger.fill(Qt::darkMagenta);
    ASSERT_TRUE(bigger.save(Path("Photos/drawing.png"), "PNG"));
    // Moved to the other watch folder: the same picture under its new name.
    const TGUID clipId = Pict("Photos/clip.mp4")->Data.picture_id;
    ASSERT_TRUE(QFile::rename(Path("Photos/clip.mp4"), Path("Other/clip.mp4")));
    // Deleted: marked deleted, not forgotten.
    const QByteArray jpeg = testsupport::readFile(Path("Photos/rotated.jpg"));
    ASSERT_TRUE(QFile::remove(Path("Photos/rotated.jpg")));
    RescanAndBuild();

    // The backup folder, there since the turn, is none of the user's folders.
    ASSERT_TRUE(QFileInfo(Path("Photos/OrigImages")).isDir());
    ASSERT_NE(FindWatchFolderGroup(*branch, Path("Photos")), nullptr);
    EXPECT_EQ(FindWatchFolderGroup(*branch, Path("Photos"))->ChildCount(), 0);
    EXPECT_EQ(FindWatchFolderGroup(*branch, Path("Photos/OrigImages")), nullptr);

    const TPict* png = Pict("Photos/drawing.png");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(Unpacked(png->Data.picture_id), pngId);
    EXPECT_EQ(Unpacked(png->Data.filesize), QFileInfo(Path("Photos/drawing.png")).size());
    EXPECT_EQ(Pict("Photos/clip.mp4"), nullptr);
    const TPict* moved = Pict("Other/clip.mp4");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(Unpacked(moved->Data.picture_id), clipId);
    EXPECT_EQ(moved->picdir_id, other->FPicDirId);
    ASSERT_NE(Pict("Photos/rotated.jpg"), nullptr);
    EXPECT_TRUE(Pict("Photos/rotated.jpg")->Data.deleted);

    // Restored: the same file back undeletes the picture.
    ASSERT_TRUE(testsupport::writeFile(Path("Photos/rotated.jpg"), jpeg));
    RescanAndBuild();
    ASSERT_NE(Pict("Photos/rotated.jpg"), nullptr);
    EXPECT_FALSE(Pict("Photos/rotated.jpg")->Data.deleted);
    EXPECT_EQ(Index().GetPictList().Count(), 3);
}

// The quiet save after NumBetweenSave thumbnails writes them. Disabled: a thumbnail handed back
// by the worker does not mark its picture modified, so the library counts as unchanged and
// neither the quiet save nor SaveChanges writes the thumbnails or the parsed sizes and dates.
TEST_F(MainRoadTest, QuietSaveAfterTheCountWritesTheThumbnails) {
    MakePictures("Photos");
    View->LoadAllNdxData(Path("Photos"));
    if (!Index().GetPicDirs().IsWatchFolderPath(Path("Photos"))) {
        View->AddWatchDirAndImportOldDataIfPossible(Path("Photos"), true, false, false, ComputerName, false,
                                                    true);
    }
    for (int i = 0; i < Index().GetAlbums().GetCount(); ++i) {
        if (IsWatchFolderAlbum(*Index().GetAlbums().GetAlbum(i))) {
            View->RefreshTreeView(true);
            View->ChangeToNode(Index().GetAlbums().GetAlbum(i)->GetAllGroup()->Id);
        }
    }
    View->RestartAllBackgroundTasks();
    RescanAndBuild();
    EXPECT_GE(RowCount(*LibraryDb->ThumbsDb, "select count(*) from thumbnails"), 2)
        << "saved once the count was passed";
    EXPECT_GT(RowCount(*LibraryDb->NdxDb, "select count(*) from pictures where width > 0"), 1);
}

// The first scan of a new library is asked for while the library is set up, and saves follow
// (the setup's own, an edit): a save that cuts the scan short must not lose it.
TEST_F(MainRoadTest, ASaveDuringTheFirstScanOfANewLibraryDoesNotLoseTheScan) {
    QDir().mkpath(Path("Photos"));
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        fixtures::WriteJpeg(Path("Photos/") + name);
    }
    int saves = 0;
    const auto checked = Stepped->OnFinishPicDirOnlineCheck;
    Stepped->OnFinishPicDirOnlineCheck = [&, checked](TPicDir& dir) {
        checked(dir);
        if (saves++ == 0) {
            Index().GetAlbums().UpdateModDt();
            Index().GetAlbums().GetAlbum(0)->UserChangedAlbum();
            ASSERT_TRUE(Index().GetModified());
            View->SaveChanges();
        }
    };
    View->LoadAllNdxData(Path("Photos"));
    Settle();
    EXPECT_GE(saves, 1);
    EXPECT_EQ(Index().GetPictList().Count(), 3);
    EXPECT_EQ(LastNew, 3);
}

// Each start rescans the watch folders against the pictures the library holds: an unchanged
// folder brings nothing new, and a file deleted while the program was closed is marked missing.
TEST_F(MainRoadTest, EachStartRescansAgainstTheLibrarysPictures) {
    QDir().mkpath(Path("Photos"));
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        fixtures::WriteJpeg(Path("Photos/") + name);
    }
    View->LoadAllNdxData(Path("Photos"));
    Settle();
    ASSERT_EQ(Index().GetPictList().Count(), 3);
    const int batches = Batches();

    Restart();
    Settle();
    EXPECT_EQ(LastNew, 0);
    EXPECT_EQ(LastMissing, 0);
    EXPECT_EQ(Batches(), batches);

    ASSERT_TRUE(QFile::remove(Path("Photos/b.jpg")));
    Restart();
    Settle();
    EXPECT_EQ(LastNew, 0);
    EXPECT_EQ(LastMissing, 1);
    ASSERT_NE(Pict("Photos/b.jpg"), nullptr);
    EXPECT_TRUE(Pict("Photos/b.jpg")->Data.deleted);
    EXPECT_FALSE(Pict("Photos/a.jpg")->Data.deleted);
}

// A zero-byte file named like a picture cannot become one; restarts must not file it again as
// a new arrival each time.
TEST_F(MainRoadTest, AnEmptyPictureFileAddsNoImportBatchAtEachStart) {
    QDir().mkpath(Path("Photos"));
    fixtures::WriteJpeg(Path("Photos/a.jpg"));
    ASSERT_TRUE(testsupport::writeFile(Path("Photos/empty.jpg"), QByteArray()));
    View->LoadAllNdxData(Path("Photos"));
    Settle();
    const int batches = Batches();
    for (int start = 0; start < 4; ++start) {
        Restart();
        Settle();
        EXPECT_EQ(LastNew, 0) << "start " << start;
    }
    EXPECT_EQ(Batches(), batches);
    EXPECT_EQ(RowCount(*LibraryDb->NdxDb, "select count(*) from pictures"), 2);
}

} // namespace
