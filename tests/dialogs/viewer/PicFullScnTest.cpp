// The full-screen viewer on a library in memory with generated pictures: the strip and navigation,
// zoom, window modes, the message and PDF pages, the raw-codec notice, video, and the commands with
// their write-back into the view's records.
#include "dialogs/viewer/PicFullScn.h"
#include "common/PersonClick.h"

#include "DialogFixtures.h"
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/PicFormatList.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "common/PackedField.h"
#include "common/PdfFixture.h"
#include "controls/ALStatusBar.h"
#include "controls/CvHtmlMemo.h"
#include "controls/RatingChanger.h"
#include "controls/VideoFixture.h"
#include "controls/players/LibVideoPlayer.h"
#include "controls/viewer/PicViewer.h"
#include "imaging/LibImageBox.h"
#include "imaging/PictThumbnailBuild.h"
#include "platform/pdf/PdfDocControl.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using dialogfixtures::AlbumLibrary;
using dialogfixtures::ScriptedBoxes;

namespace {

// Runs the full-screen viewer on real files in a temporary directory and a library in memory, and
// checks what it shows and what it sends back. The host hooks replace the main window: they find
// the view's records, count saves and collect metadata writes, deletions and the final report. A
// test adds pictures, calls Show, which waits for the window and runs the display handler, and
// then triggers commands. The viewer works on copies, so changes are checked on the library's
// records, which the ViewRecord hook supplies for the write-back.
class PicFullScnTest : public ::testing::Test {
protected:
    void SetUp() override {
        TViewerHost& host = Viewer.Host;
        host.HasCurrentView = [] { return true; };
        // Looks the record up by id, which is how a change made to the viewer's copy finds the
        // library's own record.
        host.ViewRecord = [this](const TGUID& id) { return Lib.Library.GetPictList().LocatePicById(id); };
        host.SelectDisplayedPic = [this](int start, int last, bool changed) {
            Selected.push_back({start, last, changed});
        };
        host.SaveChanges = [this] { ++Saves; };
        host.QueueMetadataWrite = [this](TPict* record) { Queued.push_back(record); };
        host.IsReadOnly = [this](const QString& file) { return ReadOnly.contains(file); };
        // A declined deletion stops at the first operand, so the file stays on disk.
        host.DeleteFile = [this](const QString& file) { return DeleteAccepted && QFile::remove(file); };
        host.DeletePic = [this](const QString& file) { Deleted << file; };
    }
    void TearDown() override {
        // Selected, Queued and the other recorders are declared after Viewer and so destroyed
        // before it. Closing here makes the viewer's last report arrive while they still exist.
        if (Viewer.isVisible()) {
            Viewer.close();
        }
    }

    TPict& Photo(const QString& name, const QString& format = "JPEG") {
        const QString file = Dir.filePath(name);
        QImage image(320, 200, QImage::Format_RGB32);
        // The hue moves by 50 degrees with each picture in the library, for example 0, 50, 100, so
        // neighbours differ in colour.
        image.fill(QColor::fromHsv(int(Lib.Library.GetPictList().Count()) * 50 % 360, 150, 220));
        EXPECT_TRUE(image.save(file, format.toLatin1()));
        // The library owns the record; the pointer stays usable for as long as Lib holds the
        // picture.
        TPict* pict = Lib.Library.AddNewPic(TPict::CreateWithInit(file), true);
        // The record is filled in by hand because no import runs here: it is marked online and
        // gets the file's size and the format belonging to its extension.
        pict->FOnline = true;
        pict->SetFilesize(QFileInfo(file).size());
        pict->SetPicFormat(TPicFormatEnum(PicFormatList->LookupPicFormatByExt(pict->GetFileExtension())));
        return *pict;
    }
    TPict& Missing(const QString& name) {
        // The record is added without a file behind it, so the viewer has to fall back on its
        // message page.
        TPict* pict = Lib.Library.AddNewPic(TPict::CreateWithInit(Dir.filePath(name)), true);
        return *pict;
    }
    std::vector<TPict*> Photos(int n) {
        std::vector<TPict*> list;
        for (int i = 0; i < n; ++i) {
            list.push_back(&Photo(QString("p%1.jpg").arg(i)));
        }
        return list;
    }
    // Starts on the list and lets the posted showing and the display timer run.
    void Show(const std::vector<TPict*>& list, int start = 0, TCvGroup* group = nullptr) {
        Viewer.StartFullScn(list, &Lib.Library, group, start);
        // A failed ASSERT leaves this helper alone; the test that called it carries on.
        ASSERT_TRUE(testsupport::waitFor([&] { return Viewer.isVisible(); }, 5000));
        Viewer.TimerDisplayTimer();
        // At fit the full image follows the reduced one from a worker.
        if (Viewer.ActivePage() == TFormPicFullScn::pgImage) {
            ASSERT_TRUE(testsupport::waitFor([&] { return Viewer.FullImageLoaded(); }, 5000));
        }
    }
    // A photo and a two-second clip after it.
    std::vector<TPict*> PhotoThenClip() {
        const QString clip = videofixture::MakeClip(Dir, "clip.mp4", 2.0);
        std::vector<TPict*> list = Photos(1);
        list.push_back(Lib.Library.AddNewPic(TPict::CreateWithInit(clip), true));
        return list;
    }
    void Step(bool next) {
        // Moving and displaying are separate steps, so the handler is run by hand and the new
        // picture is there on return.
        next ? Viewer.OnNextPicture() : Viewer.OnPreviousPicture();
        Viewer.TimerDisplayTimer();
    }

    // One report to the view: where the show started, where it ended, and whether records were
    // changed.
    struct TSelected {
        int Start;
        int Last;
        bool Changed;
    };
    AlbumLibrary Lib;
    ScriptedBoxes Boxes;
    QTemporaryDir Dir;
    TFormPicFullScn Viewer;
    std::vector<TSelected> Selected;
    std::vector<TPict*> Queued;
    QStringList ReadOnly;
    QStringList Deleted;
    // The answer to the deletion question; a test that sets it to false puts it back afterwards.
    bool DeleteAccepted = true;
    int Saves = 0;
};

} // namespace

// ---- Showing and navigation ---------------------------------------------------------------------

TEST_F(PicFullScnTest, AnEmptyListShowsNothingAndTellsTheViewNothing) {
    Viewer.StartFullScn({}, &Lib.Library, nullptr, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Viewer.isVisible());
    EXPECT_TRUE(Selected.empty());
}

TEST_F(PicFullScnTest, StripAndNavigationFollowTheListSizeAndCycling) {
    struct TCase {
        int N;
        bool Cycle;
        int Start;
        bool PrevShown, NextShown;
        int AfterNext;
        bool PrevAfter, NextAfter;
    };
    // The columns are the count, cycling, the start, the strips before the step, the index after
    // it and the strips after it. With two pictures only the next strip appears, even when
    // cycling. Without cycling the last of three stays at 2, while with cycling it wraps to 0.
    const TCase cases[] = {
        {1, false, 0, false, false, 0, false, false}, {1, true, 0, false, false, 0, false, false},
        {2, false, 0, false, true, 1, false, false},  {2, true, 1, false, true, 0, false, true},
        {3, false, 0, false, true, 1, true, true},    {3, false, 2, true, false, 2, true, false},
        {3, true, 2, true, true, 0, true, true},
    };
    std::vector<TPict*> all = Photos(3);
    for (const TCase& c : cases) {
        SCOPED_TRACE(QString("n=%1 cycle=%2 start=%3").arg(c.N).arg(c.Cycle).arg(c.Start).toStdString());
        Viewer.Prefs.CycleSlideShow = c.Cycle;
        // Takes the first N pictures, so the records are shared by all rows.
        Show({all.begin(), all.begin() + c.N}, c.Start);
        EXPECT_EQ(Viewer.StripShows(false), c.PrevShown);
        EXPECT_EQ(Viewer.StripShows(true), c.NextShown);
        EXPECT_EQ(Viewer.LbCount->text(), QString("%1 of %2").arg(c.Start + 1).arg(c.N));
        // The key reaches the next picture even where no strip is shown, as in the rows with one
        // picture.
        QTest::keyClick(&Viewer, Qt::Key_PageDown);
        Viewer.TimerDisplayTimer();
        EXPECT_EQ(Viewer.CurrentIndex(), c.AfterNext);
        EXPECT_EQ(Viewer.DisplayedFile(), all[std::size_t(c.AfterNext)]->FileName())
            << "shown again at an end";
        EXPECT_EQ(Viewer.StripShows(false), c.PrevAfter);
        EXPECT_EQ(Viewer.StripShows(true), c.NextAfter);
        Viewer.CloseShow();
        // The view is told the index at which the viewer was closed, not the one it started with.
        EXPECT_EQ(Selected.back().Last, c.AfterNext);
    }
    // Two pictures at the second without cycling: the previous command still works.
    Viewer.Prefs.CycleSlideShow = false;
    Show({all[0], all[1]}, 1);
    Step(false);
    EXPECT_EQ(Viewer.CurrentIndex(), 0);
}

TEST_F(PicFullScnTest, ArrowKeysNavigateAndRepeatedKeysAreDropped) {
    Show(Photos(3), 0);
    QTest::keyClick(&Viewer, Qt::Key_Right);
    EXPECT_EQ(Viewer.CurrentIndex(), 1);
    // The last argument marks the event as auto-repeat, which keyClick cannot do.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&Viewer, &repeat);
    EXPECT_EQ(Viewer.CurrentIndex(), 1);
    QTest::keyClick(&Viewer, Qt::Key_Up);
    EXPECT_EQ(Viewer.CurrentIndex(), 0);
}

TEST_F(PicFullScnTest, StatusBarAndBarsDescribeTheShownPicture) {
    TPict& pict = Photo("bars.jpg");
    // Photo sets no dimensions on the record, and the status text has to begin with them.
    pict.Data.width = 320;
    pict.Data.height = 200;
    pict.SetCaption("Quay at noon");
    // The hook is set before Show, so the two bars are already as wanted when the window appears.
    Viewer.Host.LoadPrefs = [](TFullScnPrefs& prefs) {
        prefs.DispCaptionBar = true;
        prefs.DispFilenameBar = false;
    };
    Show({&pict});
    EXPECT_EQ(Viewer.ActivePage(), TFormPicFullScn::pgImage);
    EXPECT_EQ(Viewer.StatusText(0), "1 of 1");
    EXPECT_TRUE(Viewer.StatusText(2).startsWith("320x200 ")) << Viewer.StatusText(2).toStdString();
    EXPECT_EQ(Viewer.StatusText(4), pict.FileName());
    EXPECT_TRUE(Viewer.HtmlPicCaption->isVisible());
    EXPECT_FALSE(Viewer.HtmlPicFilename->isVisible());
}

TEST_F(PicFullScnTest, TheWheelNavigatesOrZoomsAsThePreferenceSays) {
    struct TCase {
        int Setting;
        Qt::KeyboardModifiers Held;
        bool Zooms;
    };
    std::vector<TPict*> list = Photos(3);
    // Setting 0 navigates and zooms with Ctrl held; setting 1 zooms and navigates with Shift held.
    for (const TCase& c : {TCase{0, Qt::NoModifier, false}, TCase{0, Qt::ControlModifier, true},
                           TCase{1, Qt::NoModifier, true}, TCase{1, Qt::ShiftModifier, false}}) {
        SCOPED_TRACE(QString("FSMouseWheel %1, held %2").arg(c.Setting).arg(int(c.Held)).toStdString());
        Viewer.Host.LoadPrefs = [&](TFullScnPrefs& prefs) { prefs.FSMouseWheel = c.Setting; };
        Show(list, 0);
        // The zoom at fit depends on the window's size, so it is read here and the result compared
        // as a ratio.
        const double zoom = Viewer.Zoom();
        // An angle of -120 is one notch towards the user: a step forward when navigating, a factor
        // of 0.8 when zooming.
        QWheelEvent down(QPointF(50, 50), Viewer.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                         Qt::NoButton, c.Held, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&Viewer, &down);
        EXPECT_EQ(Viewer.CurrentIndex(), c.Zooms ? 0 : 1);
        if (c.Zooms) {
            EXPECT_DOUBLE_EQ(Viewer.Zoom(), zoom * 0.8);
        }
        Viewer.CloseShow();
    }
}

TEST_F(PicFullScnTest, CopyPutsTheFileOnTheClipboardForFileManagers) {
    TPict& pict = Photo("copied.jpg");
    Show({&pict});
    Viewer.Viewer->setFocus();
    Viewer.CopyFileToClipboard();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(pict.FileName())});
    // Besides the plain URL list, file managers of the GNOME family read this format, whose first
    // line says whether the files are to be copied or cut.
    EXPECT_EQ(data->data("x-special/gnome-copied-files"),
              "copy\n" + QUrl::fromLocalFile(pict.FileName()).toEncoded());
}

TEST_F(PicFullScnTest, PreferencesChangedWhileShownAreAppliedAtOnce) {
    bool statusBar = true;
    // The flag is captured by reference, so OnPrefsChanged sees the new value when it loads the
    // preferences again.
    Viewer.Host.LoadPrefs = [&](TFullScnPrefs& prefs) { prefs.ShowFSStatus = statusBar; };
    Show(Photos(1));
    EXPECT_TRUE(Viewer.StatusBar->isVisible());
    statusBar = false;
    Viewer.OnPrefsChanged();
    EXPECT_FALSE(Viewer.StatusBar->isVisible());
}

TEST_F(PicFullScnTest, ARestoredArchivePictureIsShownAndNoLongerDeleted) {
    TPict& archived = Missing("restored.jpg");
    // With an archive id and no file on disk the message becomes a link that can be clicked.
    archived.AddArchiveId("{11111111-2222-3333-4444-555555555555}");
    archived.SetDeleted(true);
    // Stands for the archive: it writes a small picture under the record's own name and reports
    // whether that worked.
    Viewer.Host.RestoreFromArchive = [&](TPict& pict) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        return image.save(pict.FileName(), "JPEG");
    };
    Show({&archived});
    ASSERT_TRUE(Viewer.ArchiveClickable());
    // The click restores the file and displays it in the same call, so the page can be checked
    // without waiting.
    QTest::mouseClick(Viewer.lbArchiveMsg, Qt::LeftButton);
    EXPECT_EQ(Viewer.ActivePage(), TFormPicFullScn::pgImage);
    EXPECT_EQ(Viewer.DisplayedFile(), archived.FileName());
    EXPECT_EQ(Unpacked(archived.Data.deleted), 0) << "the view's record takes the restore";
    EXPECT_GE(Saves, 1);
}

// ---- Zoom -----------------------------------------------------------------------------------------

TEST_F(PicFullScnTest, ZoomStopsAtItsLimits) {
    Show(Photos(1));
    struct TCase {
        double From;
        bool In;
        double To;
    };
    // A step in multiplies by 1.25 and a step out by 0.8. From 35 that would be 43.75, cut to 40;
    // from 0.06 it would be 0.048, raised to 0.05; 0.05 stays; 1.0 becomes 1.25 with no limit in
    // play.
    for (const TCase& c : {TCase{35.0, true, 40.0}, TCase{0.06, false, 0.05}, TCase{0.05, false, 0.05},
                           TCase{1.0, true, 1.25}}) {
        Viewer.SetZoomForTest(c.From);
        c.In ? Viewer.ZoomIn() : Viewer.ZoomOut();
        EXPECT_DOUBLE_EQ(Viewer.Zoom(), c.To) << c.From;
        // After a step the second entry of the box is selected and carries the rounded percentage,
        // for example "Custom (125)".
        EXPECT_EQ(Viewer.cbZoom->currentIndex(), 1);
        EXPECT_EQ(Viewer.cbZoom->itemText(1), QString("Custom (%1)").arg(std::lround(c.To * 100)));
    }
}

TEST_F(PicFullScnTest, AtFitAReducedDecodeComesFirstAndTheFullImageFollows) {
    const QString file = Dir.filePath("large.jpg");
    QImage large(4000, 3000, QImage::Format_RGB32);
    large.fill(Qt::darkYellow);
    ASSERT_TRUE(large.save(file, "JPEG"));
    TPict* pict = Lib.Library.AddNewPic(TPict::CreateWithInit(file), true);
    // Show is not used here, because it waits for the full image and the reduced one would be gone
    // by then.
    Viewer.StartFullScn({pict}, &Lib.Library, nullptr, 0);
    ASSERT_TRUE(testsupport::waitFor([&] { return Viewer.isVisible(); }, 5000));
    Viewer.TimerDisplayTimer();
    EXPECT_LT(Viewer.Viewer->ImageBox().ImageWidth(), 4000) << "the first paint is a reduced decode";
    // The full decode arrives from a worker, so the event loop has to run until it has been taken
    // over.
    ASSERT_TRUE(testsupport::waitFor([&] { return Viewer.FullImageLoaded(); }, 10000));
    EXPECT_EQ(Viewer.Viewer->ImageBox().ImageWidth(), 4000);
    // The zoom must have been computed anew: a value that fitted the reduced image would be wrong
    // for one 4000 pixels wide.
    EXPECT_DOUBLE_EQ(Viewer.Zoom(), Viewer.Viewer->ComputeAutoFitZoom()) << "fit is the full image's";
    Viewer.Action("ActionZoom100")->trigger();
    EXPECT_DOUBLE_EQ(Viewer.Viewer->CurrentZoom(), 1.0);
}

TEST_F(PicFullScnTest, ZoomToARegionEndsInTheCustomEntryAtTheViewersZoom) {
    Show(Photos(1));
    Viewer.Action("ActionZoomRegion")->trigger();
    EXPECT_EQ(Viewer.Viewer->MouseMode(), pvmZoomSelect);
    EXPECT_TRUE(Viewer.Action("ActionZoomRegion")->isChecked());
    // A small region about the picture's middle.
    const QPoint middle = Viewer.Viewer->rect().center();
    // The drag spans 80 by 50 pixels about the centre, much less than the viewer, so filling the
    // viewer with it needs a zoom above 1.
    EXPECT_TRUE(testsupport::dragOn(Viewer.Viewer, middle - QPoint(40, 25), middle + QPoint(40, 25)));
    // Selecting a region is a one-time mode: after the drag the viewer pans again and the action
    // is no longer checked.
    EXPECT_EQ(Viewer.Viewer->MouseMode(), pvmPan);
    EXPECT_FALSE(Viewer.Action("ActionZoomRegion")->isChecked());
    EXPECT_EQ(Viewer.cbZoom->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(Viewer.Zoom(), Viewer.Viewer->CurrentZoom());
    EXPECT_GT(Viewer.Zoom(), 1.0) << "a small region fills the viewer";
}

TEST_F(PicFullScnTest, StartUpZoomFollowsThePreferenceAndTheLastZoomIsKept) {
    struct TCase {
        int Startup;
        int LastZoom;
        QString Entry;
        double Zoom;
    };
    std::vector<TPict*> list = Photos(1);
    int saved = 0;
    Viewer.Host.SavePrefs = [&](const TFullScnPrefs&) { ++saved; };
    // 0 means fit and 200 is taken as a percentage. -1 asks for the last zoom: 25 is an entry of
    // the box and is used, while 37 is not and falls back to 100.
    for (const TCase& c : {TCase{0, 100, "Fit to screen (Ctrl+F)", 0}, TCase{200, 100, "200", 2.0},
                           TCase{-1, 37, "100 (Ctrl+U)", 1.0}, TCase{-1, 25, "25", 0.25}}) {
        SCOPED_TRACE(c.Startup);
        Viewer.Host.LoadPrefs = [&](TFullScnPrefs& prefs) {
            prefs.FSStartupSize = c.Startup;
            prefs.LastZoom = c.LastZoom;
        };
        Show(list);
        EXPECT_EQ(Viewer.cbZoom->currentText(), c.Entry);
        // The fit zoom depends on the size of the window, so for that row the entry's text is the
        // whole check.
        if (c.Startup != 0) {
            EXPECT_DOUBLE_EQ(Viewer.Zoom(), c.Zoom);
        }
        Viewer.CloseShow();
    }
    // The last start kept -1: its zoom at close became the last zoom.
    Viewer.Host.LoadPrefs = [](TFullScnPrefs& prefs) { prefs.FSStartupSize = -1; };
    Show(list);
    Viewer.SetZoomForTest(1.5);
    // The counter is cleared after opening, so that it counts the save made by the close.
    saved = 0;
    Viewer.CloseShow();
    // The zoom of 1.5 is stored as a whole percentage.
    EXPECT_EQ(Viewer.Prefs.LastZoom, 150);
    EXPECT_EQ(saved, 1);
}

// ---- Window modes ---------------------------------------------------------------------------------

TEST_F(PicFullScnTest, WindowedBoundsSurviveModeSwitchesAndNarrowWidthsAreRefused) {
    // The default is three quarters of the screen, centred: 1600 * 3/4 = 1200 leaves 200 on either
    // side, and 1200 * 3/4 = 900 leaves 150 above and below.
    EXPECT_EQ(TFormPicFullScn::DefaultWindowedBounds(QSize(1600, 1200)), QRect(200, 150, 1200, 900));
    Show(Photos(1));
    EXPECT_TRUE(Viewer.FullScreen());
    Viewer.SetWindowMode(false);
    const QRect first = Viewer.geometry();
    EXPECT_EQ(first, Viewer.WindowedBounds());
    // The bounds differ from the default, so a return to the default after the switch would be
    // noticed.
    Viewer.setGeometry(100, 90, 900, 600);
    Viewer.SetWindowMode(true);
    EXPECT_EQ(Viewer.WindowedBounds(), QRect(100, 90, 900, 600)) << "full screen keeps the window's bounds";
    Viewer.SetWindowMode(false);
    EXPECT_EQ(Viewer.geometry(), QRect(100, 90, 900, 600));
    // A second round trip without touching the window shows that the bounds do not drift from one
    // switch to the next.
    Viewer.SetWindowMode(true);
    Viewer.SetWindowMode(false);
    EXPECT_EQ(Viewer.geometry(), QRect(100, 90, 900, 600));
    // A width of 400 is below the minimum, so the window stops at MinWidth.
    Viewer.resize(400, 600);
    EXPECT_EQ(Viewer.width(), TFormPicFullScn::MinWidth);
    // A maximise by the window manager means full screen.
    Viewer.showMaximized();
    // The change of window state arrives through events, so the test waits for it rather than
    // checking at once.
    EXPECT_TRUE(testsupport::waitFor([&] { return Viewer.FullScreen(); }, 2000));
}

// ---- Message pages, PDF, raw files, video ----------------------------------------------------------

TEST_F(PicFullScnTest, MissingFilesShowTheArchiveLinkOrTheirName) {
    // Neither file exists; the archive id alone decides between the restore link and the plain
    // message.
    TPict& archived = Missing("gone-to-disc.jpg");
    archived.AddArchiveId("{11111111-2222-3333-4444-555555555555}");
    TPict& lost = Missing("lost.jpg");
    Show({&archived, &lost});
    EXPECT_EQ(Viewer.ActivePage(), TFormPicFullScn::pgArchive);
    EXPECT_EQ(Viewer.ArchiveMessage(), "This picture is archived.  Click to restore from archive CD.");
    EXPECT_TRUE(Viewer.ArchiveClickable());
    Step(true);
    EXPECT_EQ(Viewer.ArchiveMessage(), "File not available: " + lost.FileName());
    // The link left by the picture before must be switched off again.
    EXPECT_FALSE(Viewer.ArchiveClickable());
}

TEST_F(PicFullScnTest, APdfLockedByAnotherProgramShowsTheBoxAndLeavesThePageAsItWas) {
    const QString first = pdffixture::WriteTwoPagePdf(Dir.filePath("first.pdf"));
    const QString locked = pdffixture::WriteTwoPagePdf(Dir.filePath("locked.pdf"));
    TPict* a = Lib.Library.AddNewPic(TPict::CreateWithInit(first), true);
    TPict* b = Lib.Library.AddNewPic(TPict::CreateWithInit(locked), true);
    Show({a, b});
    ASSERT_EQ(Viewer.ActivePage(), TFormPicFullScn::pgPdf);
    ASSERT_TRUE(Viewer.PdfControl);
    EXPECT_EQ(Viewer.PdfControl->FileName(), first);
    EXPECT_TRUE(Viewer.PdfControl->ShowToolbar());

    // The test opens the file itself to hold the lock. A flock lock belongs to the open file
    // description, so it also stands against a second open within the same process and can play
    // the other program.
    const int fd = ::open(locked.toLocal8Bit().constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // Drops any box from opening the viewer, so that the one about the lock stands alone.
    Boxes.Shown.clear();
    Step(true);
    ::close(fd);
    EXPECT_EQ(Boxes.Shown, QStringList{"File Open Error: Unable to open PDF file " + locked +
                                       " It is in use by another program."});
    // The refused file leaves the first document on its page, still loaded in the control.
    EXPECT_EQ(Viewer.ActivePage(), TFormPicFullScn::pgPdf);
    EXPECT_EQ(Viewer.PdfControl->FileName(), first);
    EXPECT_EQ(Viewer.StatusText(0), "1 of 2") << "the status bar is not updated";
}

TEST_F(PicFullScnTest, RawCodecNoticeAtMostOncePerRunAndNeverWhenSwitchedOff) {
    // With the setting on and the list of extensions empty, a raw file counts as needing a
    // decoder; the ASSERT below makes sure of that before the notices are counted.
    PicSettings->WICEnabled = true;
    PicSettings->WICExtensions.clear();
    QStringList notices;
    const auto raw = [&](const QString& name) {
        QFile file(Dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The content does not matter, as the need for a decoder is told without a readable
        // picture.
        file.write("not really a raw file");
        return Lib.Library.AddNewPic(TPict::CreateWithInit(file.fileName()), true);
    };
    std::vector<TPict*> list{raw("a.nef"), raw("b.cr2")};
    ASSERT_TRUE(list[0]->NeedsRawCodec());
    {
        // A viewer of its own with the notice switched off. It runs first, so a notice it had
        // wrongly used up would be lacking further down.
        TFormPicFullScn off;
        off.Host.ShowRawCodecNotice = [&](const QString& file) { notices << file; };
        off.Host.LoadPrefs = [](TFullScnPrefs& prefs) { prefs.DisplayCodecDlg = false; };
        off.StartFullScn(list, &Lib.Library, nullptr, 0);
        off.TimerDisplayTimer();
        off.close();
        EXPECT_TRUE(notices.isEmpty());
    }
    Viewer.Host.ShowRawCodecNotice = [&](const QString& file) { notices << file; };
    // The first raw file brings the notice; moving to the second and opening the same list again
    // must not add another.
    Show(list);
    Step(true);
    Viewer.CloseShow();
    Show(list);
    EXPECT_EQ(notices, QStringList{list[0]->FileName()});
    EXPECT_TRUE(Viewer.CodecNoticeShown());
}

TEST_F(PicFullScnTest, ClosingWhileAVideoPlaysFreesThePlayerAndTellsTheView) {
    // Without a way to play video on this machine the test skips and gives the reason.
    if (const QString reason = videofixture::NoPlaybackReason(); !reason.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    const std::vector<TPict*> list = PhotoThenClip();
    // The start index 1 opens the viewer directly on the clip.
    Show(list, 1);
    EXPECT_EQ(Viewer.ActivePage(), TFormPicFullScn::pgVideo);
    ASSERT_TRUE(Viewer.VideoPlayer);
    EXPECT_FALSE(Viewer.Action("ActionZoomIn")->isVisible()) << "zoom has no meaning for a video";
    // Esc takes the ordinary way out while the clip is on its page; the player must be gone when
    // the key press returns.
    QTest::keyClick(&Viewer, Qt::Key_Escape);
    EXPECT_FALSE(Viewer.isVisible());
    EXPECT_EQ(Viewer.VideoPlayer, nullptr);
    ASSERT_FALSE(Selected.empty());
    // The report names the clip at index 1 as the last picture, as for a photo.
    EXPECT_EQ(Selected.back().Last, 1);
}

// The window manager's close can reach the viewer while the player still waits in its open (it
// waits in an event loop): the player was freed under its own open and the program died or ran on
// freed memory. It now goes once the open has returned.
TEST_F(PicFullScnTest, AWindowCloseWhileTheVideoOpensFreesThePlayerAfterItsOpen) {
    if (const QString reason = videofixture::NoPlaybackReason(); !reason.isEmpty()) {
        GTEST_SKIP() << reason.toStdString();
    }
    const std::vector<TPict*> list = PhotoThenClip();
    // Show is not used, because the close event has to be in the queue before the display handler
    // opens the clip.
    Viewer.StartFullScn(list, &Lib.Library, nullptr, 1);
    ASSERT_TRUE(testsupport::waitFor([&] { return Viewer.isVisible(); }, 5000));
    // True until the display handler has returned; the slot below copies it to tell whether the
    // close came during the open or later.
    bool showing = true;
    bool closedWhileShowing = false;
    QObject::connect(&Viewer, &TFormPicFullScn::Closed, &Viewer, [&] { closedWhileShowing = showing; });
    // Posted now, it is delivered by the first event loop that runs: the one of the open's wait.
    QCoreApplication::postEvent(&Viewer, new QCloseEvent);
    Viewer.TimerDisplayTimer();
    showing = false;
    // Guards the checks that follow, which would say nothing if the close had arrived after the
    // open.
    ASSERT_TRUE(closedWhileShowing) << "the open ran no event loop: nothing here was closed during it";
    EXPECT_FALSE(Viewer.isVisible());
    EXPECT_EQ(Viewer.VideoPlayer, nullptr);
    // An object released with deleteLater goes when its DeferredDelete event is delivered, so
    // these events are sent before the children are looked at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Viewer.findChildren<TVideoPlayerCtl*>().isEmpty());
}

// ---- Commands and write-back -------------------------------------------------------------------------

TEST_F(PicFullScnTest, CommandsWriteBackIntoTheViewsRecord) {
    TCvAlbum* trips = Lib.AddAlbum("Trips");
    TCvGroup* tripsAll = trips->GetAllGroup();
    // Harbour is an ordinary group inside the album, smart a group by rating; the removal cases
    // below depend on that difference.
    TCvGroup* harbour = tripsAll->CreateChildGroup("Harbour", -1);
    TCvGroup* smart = trips->AddRootGroup("By rating", gtSmartRating, -1);
    struct TCase {
        const char* Name;
        std::function<void()> Run;
    };
    // Opens the viewer on one picture and then clears the records, so a case sees the effects of
    // its own command and not those of opening.
    const auto shown = [&](TPict& pict, TCvGroup* group = nullptr) {
        Show({&pict}, 0, group);
        Queued.clear();
        Saves = 0;
        Boxes.Shown.clear();
    };
    const TCase cases[] = {
        {"rating 3 on a picture rated 3 writes nothing back",
         [&] {
             TPict& pict = Photo("rated.jpg");
             // The rating is set before the viewer opens and makes its copy, so the key press asks
             // for the value already there.
             pict.SetRating(3);
             shown(pict);
             QTest::keyClick(&Viewer, Qt::Key_3, Qt::AltModifier);
             EXPECT_EQ(Saves, 0);
             EXPECT_TRUE(Queued.empty());
             EXPECT_EQ(Viewer.RatingChangerFullScn->Rating(), 3);
         }},
        {"a new rating reaches the record and the metadata queue",
         [&] {
             TPict& pict = Photo("new-rating.jpg");
             shown(pict);
             QTest::keyClick(&Viewer, Qt::Key_4, Qt::AltModifier);
             EXPECT_EQ(pict.GetRating(), 4);
             // What is queued is the library's own record, found by id, and not the viewer's copy.
             EXPECT_EQ(Queued, std::vector<TPict*>{&pict});
             EXPECT_EQ(Saves, 1);
             EXPECT_TRUE(Viewer.ViewRefreshNeeded());
         }},
        {"publishing a picture of no album: Cancel leaves it unpublished",
         [&] {
             TPict& pict = Photo("cancelled.jpg");
             int asked = 0;
             // The comma expression counts the question and then returns null, which is what
             // Cancel looks like to the viewer.
             Viewer.Host.GetAutoAddAlbum = [&]() -> TCvAlbum* { return ++asked, nullptr; };
             shown(pict);
             QTest::keyClick(&Viewer, Qt::Key_F7);
             EXPECT_EQ(asked, 1);
             EXPECT_EQ(Unpacked(pict.Data.published), 0);
         }},
        {"publishing a picture of no album: a chosen album takes it",
         [&] {
             TPict& pict = Photo("published.jpg");
             Viewer.Host.GetAutoAddAlbum = [&] { return trips; };
             shown(pict);
             QTest::keyClick(&Viewer, Qt::Key_F7);
             // Publishing needs an album, so the picture is first put into the chosen one and then
             // flagged.
             EXPECT_TRUE(pict.IsInAlbum(trips->Id));
             EXPECT_EQ(Unpacked(pict.Data.published), 1);
         }},
        {"setting none on a picture of no album asks for no album",
         [&] {
             TPict& pict = Photo("none.jpg");
             int asked = 0;
             Viewer.Host.GetAutoAddAlbum = [&]() -> TCvAlbum* { return ++asked, nullptr; };
             shown(pict);
             QTest::keyClick(&Viewer, Qt::Key_F6);
             EXPECT_EQ(asked, 0);
         }},
        {"rotating a read-only file asks first; declining leaves it untouched",
         [&] {
             TPict& pict = Photo("readonly.jpg");
             // The file's real permissions stay as they are; read-only is what the host hook
             // answers for this name.
             ReadOnly << pict.FileName();
             QFile file(pict.FileName());
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             // The bytes are kept for comparison, since a rewritten file could have the same size.
             const QByteArray before = file.readAll();
             file.close();
             shown(pict);
             // Answers the question with no. Boxes is shared by all cases, so the answer is put
             // back to yes directly after the call.
             Boxes.Ok = false;
             Viewer.RotateCurPic(0);
             Boxes.Ok = true;
             EXPECT_EQ(Boxes.Shown,
                       QStringList{"Overwrite file: The file is read-only, do you wish to overwrite "
                                   "anyway ?"});
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             EXPECT_EQ(file.readAll(), before);
             EXPECT_EQ(Saves, 0);
         }},
        {"a file the lossless transform cannot take: the box, and the file data re-read",
         [&] {
             TPict& pict = Photo("damaged.jpg");
             // The file is overwritten after Photo has made its record, so the record looks like a
             // normal JPEG while the content is not one.
             QFile damaged(pict.FileName());
             ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
             damaged.write("no JPEG data here");
             damaged.close();
             shown(pict);
             Viewer.RotateCurPic(0);
             {
                 EXPECT_EQ(Boxes.Shown, QStringList{"Error: Unable to transform picture.  This file may not "
                                                    "support a lossless transform."});
                 EXPECT_EQ(Saves, 1) << "FinishEdit writes the re-read data back";
             }
         }},
        {"a backup that cannot be written leaves the file alone",
         [&] {
             TPict& pict = Photo("nobackup.jpg");
             // A failing backup has to stop the rotation before the file is touched. The hook is
             // removed afterwards, as the viewer is shared with the cases that follow.
             Viewer.Host.SavePicBackup = [](const QString&) { return false; };
             shown(pict);
             Viewer.RotateCurPic(0);
             Viewer.Host.SavePicBackup = nullptr;
             EXPECT_EQ(Saves, 0);
         }},
        {"deleting and declining keeps the picture shown",
         [&] {
             std::vector<TPict*> two{&Photo("keep1.jpg"), &Photo("keep2.jpg")};
             // Two pictures are needed here, so this calls Show directly; Deleted and the count
             // are all that is checked.
             Show(two);
             DeleteAccepted = false;
             Viewer.DeleteCurrentPic();
             DeleteAccepted = true;
             EXPECT_EQ(Viewer.Count(), 2);
             EXPECT_TRUE(Viewer.isVisible());
             EXPECT_TRUE(Deleted.isEmpty());
         }},
        {"deleting the only picture closes the viewer and tells the view",
         [&] {
             TPict& pict = Photo("only.jpg");
             shown(pict);
             Viewer.DeleteCurrentPic();
             EXPECT_FALSE(Viewer.isVisible());
             EXPECT_EQ(Deleted, QStringList{pict.FileName()});
             ASSERT_FALSE(Selected.empty());
             // The report carries the changed flag, which tells the view that its list is out of
             // date.
             EXPECT_TRUE(Selected.back().Changed);
             // Emptied so that this deletion does not show up in a later case.
             Deleted.clear();
         }},
        {"removing from the group without a sub-album does nothing",
         [&] {
             TPict& pict = Photo("nogroup.jpg");
             Lib.Library.AddPicToAlbum(pict, *trips, 0, 0, false);
             // No group is passed, so the viewer was opened from the album as a whole and there is
             // nothing to remove the picture from.
             shown(pict);
             Viewer.RemoveCurrentPicFromGroup();
             EXPECT_TRUE(pict.IsInAlbum(trips->Id));
             EXPECT_EQ(Viewer.Count(), 1);
         }},
        {"removing from a smart sub-album while in another group of the album removes nothing",
         [&] {
             TPict& pict = Photo("smart.jpg");
             Lib.Library.AddPicToAlbum(pict, *trips, 0, 0, false);
             pict.AddToGroup(harbour->Id);
             // The picture is in both groups and the viewer is opened on the smart one, whose
             // content follows from the rating; removal must leave the picture in Harbour and in
             // the viewer's list.
             pict.AddToGroup(smart->Id);
             shown(pict, smart);
             Viewer.RemoveCurrentPicFromGroup();
             EXPECT_TRUE(pict.IsInGroup(harbour->Id));
             EXPECT_EQ(Viewer.Count(), 1);
         }},
        {"removing from a user sub-album takes the picture out of it and the list",
         [&] {
             std::vector<TPict*> two{&Photo("out.jpg"), &Photo("stays.jpg")};
             for (TPict* p : two) {
                 Lib.Library.AddPicToAlbum(*p, *trips, 0, 0, false);
                 p->AddToGroup(harbour->Id);
                 p->AddToGroup(smart->Id);
             }
             // Opened on the ordinary group, so removal takes effect; the second picture moves up
             // and the viewer stays open.
             Show(two, 0, harbour);
             Viewer.RemoveCurrentPicFromGroup();
             EXPECT_FALSE(two[0]->IsInGroup(harbour->Id));
             EXPECT_EQ(Viewer.Count(), 1);
             // Compared by id, because the viewer holds a copy and the pointers would differ.
             EXPECT_EQ(Viewer.GetCurPic()->GetId(), two[1]->GetId());
         }},
        {"Ctrl+5 with no tool of that digit does nothing",
         [&] {
             TPict& pict = Photo("tool.jpg");
             QList<int> asked;
             // Notes the digit and returns false, the answer for a digit that has no tool.
             Viewer.Host.RunToolByShortcut = [&](int digit, const QString&) { return asked << digit, false; };
             shown(pict);
             QTest::keyClick(&Viewer, Qt::Key_5, Qt::ControlModifier);
             EXPECT_EQ(asked, QList<int>{5});
             EXPECT_EQ(Saves, 0);
             EXPECT_TRUE(Boxes.Shown.isEmpty());
         }},
        {"keywords with their export off change the library, not the file",
         [&] {
             TPict& pict = Photo("keywords.jpg");
             // A global setting shared by the program, so it is set back to true as soon as the
             // command has run.
             PicSettings->psExportKeywords = false;
             shown(pict);
             Viewer.FinishedEditingKeywords({"sea", "sun"}, true, false);
             PicSettings->psExportKeywords = true;
             EXPECT_EQ(pict.KeywordsAsString(), "sea,sun");
             // The library is saved, but with the export off there is nothing to write into the
             // file.
             EXPECT_TRUE(Queued.empty());
             EXPECT_EQ(Saves, 1);
         }},
        {"a read-only file: the warning, and the record still takes the change",
         [&] {
             TPict& pict = Photo("locked.jpg");
             ReadOnly << pict.FileName();
             shown(pict);
             QTest::keyClick(&Viewer, Qt::Key_2, Qt::AltModifier);
             // The file cannot take the rating, so no metadata write is queued; the user is told
             // and the record is changed all the same.
             EXPECT_EQ(Boxes.Shown, QStringList{"Warning: Unable to update EXIF/IPTC (file is read-only)."});
             EXPECT_EQ(pict.GetRating(), 2);
             EXPECT_TRUE(Queued.empty());
         }},
        {"hidden flips the flag of the record",
         [&] {
             TPict& pict = Photo("hidden.jpg");
             shown(pict);
             Viewer.Action("ActionHidden")->setChecked(true);
             // setChecked does not emit triggered, so the command itself is called after the
             // action has been put into the matching state.
             Viewer.SetHidden(true);
             EXPECT_TRUE(pict.hidden);
         }},
        {"the worker's written record reaches the copy and clears both write-now flags",
         [&] {
             TPict& pict = Photo("worker.jpg");
             shown(pict);
             // The record changes behind the viewer's back, as it does when a worker has written
             // it; the copy still has the old rating until UpdateChangedPic is called.
             pict.SetRating(5);
             pict.FWriteNow = true;
             Viewer.UpdateChangedPic(pict);
             EXPECT_EQ(Viewer.GetCurPic()->GetRating(), 5);
             EXPECT_FALSE(pict.FWriteNow);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Run();
        // A case may have closed the viewer itself, as the deletion of the only picture does; the
        // others are closed here so the next one starts afresh.
        if (Viewer.isVisible()) {
            Viewer.CloseShow();
        }
    }
}

TEST_F(PicFullScnTest, CommandsOfWindowsNotYetConnectedAreDisabled) {
    Show(Photos(1));
    // The menu is opened before the states are read and opened again once a hook is set, so that
    // the actions are judged by the hooks present at that moment.
    Viewer.pmEditFullScn->popup(QPoint(0, 0));
    for (const char* name : {"ActionEditImage", "ActionPrint", "ActionSendEmail", "ActionStartSlideShow",
                             "ActionAssignLocation", "ActionAssignKeywords", "ActionTool1"}) {
        EXPECT_FALSE(Viewer.Action(name)->isEnabled()) << name;
    }
    Viewer.pmEditFullScn->hide();
    std::vector<TPict*> started;
    // The list is copied inside the hook, because it is passed by reference and belongs to the
    // caller.
    Viewer.Host.StartSlideShow = [&](std::vector<TPict*>& list, TCvIndexFile*, const QString&, int start) {
        started = list;
        EXPECT_EQ(start, 0);
    };
    Viewer.pmEditFullScn->popup(QPoint(0, 0));
    EXPECT_TRUE(Viewer.Action("ActionStartSlideShow")->isEnabled());
    Viewer.pmEditFullScn->hide();
    Viewer.Action("ActionStartSlideShow")->trigger();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], Viewer.GetCurPic()) << "the slide show takes the viewer's copies";

    // The "Tools" submenu lists the tools; an item runs its tool on the shown file.
    QList<QPair<int, QString>> ran;
    // One tool with the digit 2, which has to appear both in the item's shortcut and in the call
    // that runs it.
    Viewer.Host.ToolEntries = [] { return std::vector<std::pair<QString, int>>{{"Sharpen", 2}}; };
    Viewer.Host.RunToolByShortcut = [&](int digit, const QString& file) {
        return ran << qMakePair(digit, file), true;
    };
    auto* tools = Viewer.pmEditFullScn->findChild<QMenu*>("ToolsMenu");
    ASSERT_TRUE(tools);
    // The submenu is filled when it is about to show; sending the signal by hand fills it without
    // putting it on the screen.
    Q_EMIT tools->aboutToShow();
    ASSERT_EQ(tools->actions().size(), 1);
    // The text after the tab is drawn in the menu's shortcut column.
    EXPECT_EQ(tools->actions()[0]->text(), "Sharpen\tCtrl+2");
    tools->actions()[0]->trigger();
    EXPECT_EQ(ran, (QList<QPair<int, QString>>{{2, Viewer.GetCurPic()->FileName()}}));
}

// ---- Screenshots -------------------------------------------------------------------------------------

// The viewer's pages for people to look at (docs/screenshots), taken when
// AMBRELIS_DIALOG_SCREENSHOTS names a folder; run under Xvfb with QT_QPA_PLATFORM=xcb.
TEST_F(PicFullScnTest, Screenshots) {
    const QString folder = qEnvironmentVariable("AMBRELIS_DIALOG_SCREENSHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "AMBRELIS_DIALOG_SCREENSHOTS names no folder";
    }
    QDir().mkpath(folder);
    // Paints a scene whose colours derive from one hue and adds it to the library with the data
    // the status bar and strip show. For hue 280 the lower sky has (280 + 40) % 360 = 320 and the
    // sun (280 + 180) % 360 = 100.
    const auto scene = [&](const QString& name, int hue) {
        QImage image(1600, 1000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 1000);
        sky.setColorAt(0, QColor::fromHsv(hue, 120, 250));
        sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 120));
        painter.fillRect(image.rect(), sky);
        painter.setBrush(QColor::fromHsv((hue + 180) % 360, 180, 200));
        painter.drawEllipse(QPoint(1100, 350), 180, 180);
        painter.setBrush(QColor(40, 60, 40));
        painter.drawPolygon(QPolygon({QPoint(0, 1000), QPoint(500, 500), QPoint(900, 1000)}));
        // The painter lets go of the image before it is saved.
        painter.end();
        const QString file = Dir.filePath(name);
        EXPECT_TRUE(image.save(file, "JPEG"));
        TPict* pict = Lib.Library.AddNewPic(TPict::CreateWithInit(file), true);
        pict->FOnline = true;
        pict->SetFilesize(QFileInfo(file).size());
        // The dimensions are entered by hand, matching the painted image, as no import reads them
        // from the file.
        pict->Data.width = 1600;
        pict->Data.height = 1000;
        pict->SetPicFormat(TPicFormatEnum(PicFormatList->LookupPicFormatByExt(pict->GetFileExtension())));
        // The strip pictures come from the record's thumbnail, so it is built here in place of the
        // import.
        BuildThumbnail(*pict, 160, 160);
        return pict;
    };
    std::vector<TPict*> list{scene("dawn.jpg", 20), scene("harbour.jpg", 200), scene("dusk.jpg", 280)};
    list[1]->SetCaption("Harbour at dawn");
    list[1]->SetRating(4);
    list[1]->SetPictDate(EncodeDate(2023, 7, 1) + EncodeTime(6, 12, 0));
    // Set once and used by every later Show, so all the pictures share the dark background, the
    // side panel and both bars.
    Viewer.Host.LoadPrefs = [](TFullScnPrefs& prefs) {
        prefs.FSBackgroundColor = 0x202020;
        prefs.ShowFSObject = true;
        prefs.FSObjectPropSize = 300;
        prefs.DispCaptionBar = true;
        prefs.DispFilenameBar = true;
        prefs.SSFont.Size = 14;
    };
    const auto save = [&](const QString& name) {
        // Twenty rounds of 20 ms give the posted layouts, the strip and the video about 400 ms to
        // settle before the grab.
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
        EXPECT_TRUE(Viewer.grab().save(folder + "/" + name, "PNG")) << name.toStdString();
    };
    Viewer.SetWindowMode(true);
    // Starts on the middle one of three scenes, so there is a neighbour on either side.
    Show(list, 1);
    testsupport::waitFor([&] { return Viewer.FullImageLoaded(); }, 10000);
    save("viewer-image.png");

    Viewer.SetWindowMode(false);
    Viewer.setGeometry(Viewer.WindowedBounds());
    Viewer.ClosePictureProperties();
    // The page area has changed with the window and the closed panel, so the picture is displayed
    // again and the handler run by hand before the grab.
    Viewer.RedisplayPic(true);
    Viewer.TimerDisplayTimer();
    save("viewer-window.png");
    Viewer.CloseShow();

    // No file is written for this record, which brings up the message page.
    TPict& lost = Missing("lost.jpg");
    Show({&lost});
    save("viewer-message.png");
    Viewer.CloseShow();

    // The video picture is left out where nothing can be played, while the others have already
    // been saved by then.
    if (videofixture::NoPlaybackReason().isEmpty()) {
        const QString clip = videofixture::MakeClip(Dir, "clip.mp4", 3.0);
        TPict* video = Lib.Library.AddNewPic(TPict::CreateWithInit(clip), true);
        video->SetCaption("Waves");
        video->SetFilesize(QFileInfo(clip).size());
        video->SetPictDate(EncodeDate(2024, 5, 4) + EncodeTime(17, 40, 0));
        Show({video});
        save("viewer-video.png");
        Viewer.CloseShow();
    }
}
