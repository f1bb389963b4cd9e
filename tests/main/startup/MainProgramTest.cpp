// The main program: its start-up routine run here on libraries the tests build, and the built
// program started as a user would.
#include "main/startup/MainProgram.h"
#include "main/work/WorkerThread.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibRegistry.h"
#include "LibraryFixtures.h"
#include "ScriptedPrompter.h"
#include "StartedProgram.h"
#include "SteppedSearchDelay.h"
#include "common/PdfFixture.h"
#include "common/TestSupport.h"
#include "controls/RatingChanger.h"
#include "controls/VideoFixture.h"
#include "controls/grid/ThumbView.h"
#include "controls/players/LibVideoPlayer.h"
#include "controls/timeline/SelTime.h"
#include "controls/viewer/PicViewer.h"
#include "dialogs/properties/ObjectPropPicture.h"
#include "dialogs/slideshow/SlideShow.h"
#include "dialogs/viewer/PicFullScn.h"
#include "imaging/ImagingFixtures.h"
#include "imaging/PictImaging.h"
#include "imaging/PictThumbnailBuild.h"
#include "main/albumview/AlbumView.h"
#include "main/baseview/QuickSearch.h"
#include "main/explorer/ExplorerView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/ObjectPropMultiPics.h"
#include "main/frame/ObjectPropNone.h"
#include "platform/pdf/PdfDocControl.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest/QTest>

#include <stdexcept>
#include <thread>

namespace {
QProcessEnvironment PrivateEnvironment(const QTemporaryDir& home) {
    return testsupport::privateProgramEnvironment(home.path());
}
} // namespace

// Leaves build/artifacts/main-window.png: the main window on a new default library, under Xvfb.
TEST(MainProgramTest, OpensTheMainWindowOnANewDefaultLibraryUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    QTemporaryDir home;
    const auto run = testsupport::runProgramForScreenshot(PrivateEnvironment(home), "main-window.png");
    ASSERT_TRUE(run.finished) << run.errors.constData();
    EXPECT_EQ(run.exitCode, 0) << run.errors.constData();
    const QImage image(run.shot);
    EXPECT_EQ(image.size(), QSize(1280, 800));
    const QString library = home.path() + "/Documents/Corvane/My Photo Library";
    EXPECT_TRUE(QFileInfo(library + "/am_ndx.sq3").isFile());
    const QJsonObject& state = run.state;
    EXPECT_EQ(state["view"].toString(), "TFormAlbumView");
    EXPECT_TRUE(state["visible"].toBool() && state["exposed"].toBool());
    EXPECT_EQ(state["caption"].toString(), "Ambrelis:   " + library);
    EXPECT_EQ(state["grid"]["pictures"].toInt(-1), 0);
    EXPECT_EQ(state["status"][1].toString(), "0 Pics");
}

TEST(MainProgramTest, ASecondStartHandsOverAndEnds) {
    QTemporaryDir home;
    const QProcessEnvironment env = PrivateEnvironment(home);
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(testsupport::binDir() + "/ambrelis", {"-platform", "offscreen"});
    ASSERT_TRUE(first.waitForStarted());
    const QString socket = home.path() + "/run/ambrelis/adAMSem.socket";
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 60000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(testsupport::binDir() + "/ambrelis", {"-platform", "offscreen", home.path()});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(30000);
}

// ---- The start-up routine, run in this process on a library the test builds ------------------------

namespace {

// Counts the handlers a test can see: Qt's menus, tool buttons and action groups connect to an
// action's triggered signal themselves, one connection each.
struct TSignalPeek : QObject {
    using QObject::receivers;
};

int Receivers(const QObject* object, const char* signal) {
    return (object->*(&TSignalPeek::receivers))(signal);
}

bool HasHandler(const QAction* action) {
    int internal = action->actionGroup() ? 1 : 0;
    for (const QObject* user : action->associatedObjects()) {
        internal += qobject_cast<const QMenu*>(user) || qobject_cast<const QToolButton*>(user) ? 1 : 0;
    }
    return Receivers(action, SIGNAL(triggered(bool))) > internal ||
           Receivers(action, SIGNAL(toggled(bool))) > 0;
}

bool HasHandler(const QAbstractButton* button) {
    return Receivers(button, SIGNAL(clicked(bool))) > 0 || Receivers(button, SIGNAL(pressed())) > 0 ||
           Receivers(button, SIGNAL(released())) > 0 || Receivers(button, SIGNAL(toggled(bool))) > 0;
}

class MainProgramStartTest : public StartedProgramTest {
protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        QDir().mkpath(Dir.path() + "/elsewhere");
    }

    // The library in Dir/lib as a run of the program left it: one watch folder of JPEG files
    // taken in March and September of each year, thumbnails built, the folder stored as the
    // library's place; the photo timeline shown and an album-tree node chosen when asked.
    void BuildLibrary(int firstYear, int lastYear, bool dateBarShown = false, const QString& node = {}) {
        int hue = 0;
        BuildLibraryWith(
            [&](TCvIndexFile& index) {
                for (int year = firstYear; year <= lastYear; ++year) {
                    for (int month : {3, 9}) {
                        const QString file = Pics + QString("%1-%2.jpg").arg(year).arg(month);
                        fixtures::WriteJpeg(file, QColor::fromHsv((hue += 37) % 360, 150, 225));
                        AddBuilt(index, file)->SetPictDate(EncodeDate(year, month, 10));
                    }
                }
            },
            dateBarShown, node);
    }

    // A picture of the library with its thumbnail built.
    static TPict* AddBuilt(TCvIndexFile& index, const QString& file) {
        TPict* pict = index.AddNewPic(TPict::CreateWithInit(file), false);
        BuildThumbnail(*pict, 160, 160);
        return pict;
    }

    // The same with the pictures the test adds to the watch folder Dir/pics.
    void BuildLibraryWith(const std::function<void(TCvIndexFile&)>& addPictures, bool dateBarShown = false,
                          const QString& node = {}) {
        StartedProgramTest::BuildLibraryWith({.pictures = addPictures, .prefs = [&](TAmPrefs& prefs) {
                                                  prefs.ShowDateBar = dateBarShown;
                                                  prefs.AVSelectedPath = node;
                                              }});
    }

    TPict* Pict(const QString& file) {
        return Program->AlbumView()->IndexFile()->GetPictList().LocatePicByName(file);
    }
    void ClickCell(TPict* pict, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        TThumbView& grid = *Program->AlbumView()->AlbumThumbview;
        QRect cell;
        ASSERT_TRUE(grid.LocateJpegRect(pict, cell));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, cell.center());
    }
    QString Status(int panel) { return Program->MainFrm().StatusPanels[panel]->text(); }
    int Shown() { return Program->AlbumView()->IndexFile()->GetPictList().FilteredCount(); }
};

} // namespace

TEST_F(MainProgramStartTest, GridSelectionReachesTheStatusBarAndTheDateBarFilters) {
    BuildLibrary(2019, 2021);
    TFormMainFrm& frm = Start({});
    EXPECT_EQ(Prompter->Shown, QStringList());
    TFormAlbumView& view = *Program->AlbumView();

    // Clicks on the grid reach the view and the status bar.
    TPict* march = Pict(Pics + "2020-3.jpg");
    TPict* september = Pict(Pics + "2020-9.jpg");
    ClickCell(march);
    EXPECT_EQ(*view.GetSelectedList(), std::vector<TPict*>{march});
    EXPECT_EQ(Status(1), "6 Pics: 1 Selected");
    EXPECT_EQ(Status(5), march->FileName());
    ClickCell(september, Qt::ControlModifier);
    EXPECT_TRUE(Status(1).startsWith("6 Pics: 2 Selected (")) << Status(1).toStdString();
    EXPECT_EQ(Status(5), "");

    // The photo timeline, switched on, counts the shown pictures' dates; dragging across 2020
    // shows that year's.
    EXPECT_TRUE(frm.ToolbarDate->isHidden());
    frm.ActViewDateBar->trigger();
    ASSERT_TRUE(frm.ToolbarDate->isVisible());
    EXPECT_TRUE(AmPrefs->ShowDateBar);
    QCoreApplication::processEvents();
    TSelTime& timeline = *frm.SelTimePic;
    EXPECT_EQ(timeline.VisibleYears(), (QStringList{"2019", "2020", "2021"}));
    const auto monthOf2020 = [&](int month) -> const TSelTimeMonth& {
        for (const auto& year : timeline.Years()) {
            if (year->Year == 2020) {
                return *year->Months[std::size_t(month - 1)];
            }
        }
        throw std::out_of_range("2020 is not on the date bar");
    };
    const int y = timeline.AxisY() - 3;
    QTest::mousePress(&timeline, Qt::LeftButton, Qt::NoModifier, QPoint(monthOf2020(1).Left + 1, y));
    QTest::mouseMove(&timeline, QPoint(monthOf2020(12).Right - 1, y));
    QTest::mouseRelease(&timeline, Qt::LeftButton, Qt::NoModifier, QPoint(monthOf2020(12).Right - 1, y));
    EXPECT_EQ(Shown(), 2);
    EXPECT_TRUE(Status(1).startsWith("2 Pics")) << Status(1).toStdString();
    EXPECT_EQ(timeline.VisibleYears(), (QStringList{"2019", "2020", "2021"})) << "the other years stay";

    // "Clear" on its left shows everything again.
    QTest::mouseClick(&timeline, Qt::LeftButton, Qt::NoModifier, QPoint(timeline.LeftMargin() / 2, y));
    EXPECT_EQ(Shown(), 6);
    EXPECT_TRUE(Status(1).startsWith("6 Pics")) << Status(1).toStdString();
}

TEST_F(MainProgramStartTest, TypingInTheQuickSearchShowsThePicturesFound) {
    BuildLibrary(2019, 2021);
    TFormMainFrm& frm = Start({});
    QTest::keyClicks(frm.EditQuickSearch, "2020-");
    EXPECT_TRUE(frm.TimerQuickSearch->isActive()) << "searches once typing pauses";
    frm.TimerQuickSearchTimer();
    EXPECT_EQ(Shown(), 2);
    QTest::keyClick(frm.EditQuickSearch, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(frm.EditQuickSearch, Qt::Key_Delete);
    frm.TimerQuickSearchTimer();
    EXPECT_EQ(Shown(), 6);
}

// The real program's search field on the clock of the test.
TEST_F(MainProgramStartTest, QuickSearchWaitsForTheLastKeyClearsAndIsBackAtTheNextStart) {
    BuildLibrary(2019, 2021);
    TFormMainFrm* frm = &Start({});
    SteppedSearchDelay* clock = nullptr;
    const auto useClock = [&] {
        auto delay = std::make_unique<SteppedSearchDelay>();
        clock = delay.get();
        frm->QuickSearch->SetDelay(std::move(delay));
    };
    const auto type = [&](const QString& text) {
        for (const QChar key : text) {
            QTest::keyClick(frm->EditQuickSearch, key.toLatin1());
            clock->Advance(50);
        }
    };
    useClock();

    // Five fast keys: one search, 400 ms after the last.
    type("2020-");
    clock->Advance(349);
    EXPECT_EQ(Shown(), 6);
    clock->Advance(1);
    EXPECT_EQ(Shown(), 2);
    EXPECT_EQ(clock->Fired, 1);

    // With no field chosen the text matches nothing and every picture shows.
    TQuickSearch& search = *frm->QuickSearch;
    for (int i = 0; i < TQuickSearch::FieldCount; ++i) {
        if (search.Item(i)->isChecked()) {
            search.Item(i)->trigger();
        }
    }
    EXPECT_EQ(AmPrefs->QuickFlds, 0);
    clock->Advance(400);
    EXPECT_EQ(Shown(), 6);
    search.Item(4)->trigger(); // "Filename (With path)" alone
    EXPECT_EQ(AmPrefs->QuickFlds, 16);
    clock->Advance(400);
    EXPECT_EQ(Shown(), 2);

    // The clear button empties the field and searches nothing; the pictures come back.
    const int searches = clock->Fired;
    search.ClearButton()->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(frm->EditQuickSearch->text(), "");
    EXPECT_EQ(Shown(), 6);
    clock->Advance(1000);
    EXPECT_EQ(clock->Fired, searches);

    // Showing a view clears the search.
    type("2021-");
    clock->Advance(400);
    EXPECT_EQ(Shown(), 2);
    frm->ChangeDisplayMode(TFormMainFrm::viewAlbum, true);
    EXPECT_EQ(frm->EditQuickSearch->text(), "");
    EXPECT_EQ(Shown(), 6);

    // The text at close searches again at the next start, with the fields chosen.
    type("2019-");
    clock->Advance(400);
    EXPECT_EQ(Shown(), 2);
    frm->close();
    Program.reset();
    ExitRequest = false;
    ShuttingDown = false;
    frm = &Start({});
    EXPECT_EQ(frm->EditQuickSearch->text(), "2019-");
    EXPECT_EQ(Shown(), 2);
    EXPECT_EQ(frm->QuickSearch->CheckedFields(), 16);
}

// A double click on a thumbnail starts the viewer on every shown picture from that one; until the
// viewer is part of the program that picture opens with the desktop's program.
TEST_F(MainProgramStartTest, ADoubleClickOnAThumbnailStartsTheViewerOnTheShownPictures) {
    BuildLibrary(2020, 2021);
    Start({});
    TFormAlbumView& view = *Program->AlbumView();
    TThumbView& grid = *view.AlbumThumbview;
    TPict* pict = Pict(Pics + "2021-3.jpg");
    QRect cell;
    ASSERT_TRUE(grid.LocateJpegRect(pict, cell));
    // The first click of a double click selects the picture.
    ClickCell(pict);
    std::vector<TPict*> list;
    int start = -1;
    view.Windows.StartFullScn = [&](std::vector<TPict*>& shown, TCvIndexFile*, TCvGroup*, int first) {
        list = shown;
        start = first;
    };
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(list, view.ShownPicts());
    ASSERT_GE(start, 0);
    EXPECT_EQ(list[std::size_t(start)], pict);
}

// The property stack follows the grid's selection: several pictures show the multi-picture pane,
// none the no-picture pane.
TEST_F(MainProgramStartTest, GridSelectionShowsTheMultiPictureAndNoPicturePanes) {
    BuildLibrary(2020, 2021);
    TFormMainFrm& frm = Start({});
    frm.ShowObjectProperties();
    ClickCell(Pict(Pics + "2020-3.jpg"));
    ClickCell(Pict(Pics + "2021-9.jpg"), Qt::ControlModifier);
    ASSERT_EQ(frm.pcfObjectProperty->currentWidget(), frm.FormMultiObjectProp);
    const auto& multi = static_cast<TFormObjectPropMultiPics&>(*frm.FormMultiObjectProp);
    EXPECT_EQ(multi.LblHeader->text(), "2 pictures selected.");
    EXPECT_EQ(multi.Pictures().size(), 2u);

    // A click on the grid's empty space below the last row.
    TThumbView& grid = *Program->AlbumView()->AlbumThumbview;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(grid.viewport()->width() / 2, grid.viewport()->height() - 5));
    ASSERT_TRUE(Program->AlbumView()->GetSelectedList()->empty());
    ASSERT_EQ(frm.pcfObjectProperty->currentWidget(), frm.FormNoObjectProp);
    EXPECT_EQ(static_cast<TFormObjectPropNone&>(*frm.FormNoObjectProp).LblMessage->text(),
              "No pictures selected.\nTo view or change a picture,\nclick on the thumbnail.");
    EXPECT_TRUE(multi.Pictures().empty()) << "the pane left behind lets go of the pictures";
    EXPECT_EQ(Prompter->Shown, QStringList());
}

// A picture given on the command line opens in its folder in the explorer and in the full-screen
// viewer; one outside the watch folders is only shown: the library's views never list it and no
// record of it outlives the run. A picture of the library opens the same way, without a new record.
TEST_F(MainProgramStartTest, AFileArgumentOpensInTheExplorerAndTheViewerWithoutJoiningTheLibrary) {
    BuildLibrary(2020, 2020);
    const QString extra = fixtures::WriteJpeg(Dir.path() + "/elsewhere/extra.jpg");
    const struct {
        const char* Name;
        QString File;
    } cases[] = {{"outside", extra}, {"library", Pics + "2020-9.jpg"}};
    for (const auto& c : cases) {
        TFormMainFrm& frm = Start({c.File});
        EXPECT_EQ(Prompter->Shown, QStringList()) << c.Name;
        EXPECT_EQ(frm.CurViewIndex, int(TFormMainFrm::viewExplorer)) << c.Name;
        ASSERT_TRUE(FormPicFullScn && testsupport::waitFor([] { return FormPicFullScn->isVisible(); }, 10000))
            << c.Name;
        ASSERT_NE(FormPicFullScn->GetCurPic(), nullptr) << c.Name;
        EXPECT_EQ(FormPicFullScn->GetCurPic()->FileName(), c.File) << c.Name;
        FormPicFullScn->close();
        frm.ChangeDisplayMode(TFormMainFrm::viewAlbum, true);
        EXPECT_EQ(Shown(), 2) << c.Name << ": the library's views show the library's pictures";
    }
    // The explorer's visit left no record: the next run knows only the library's pictures.
    Start({});
    EXPECT_EQ(Pict(extra), nullptr);
    EXPECT_EQ(Program->AlbumView()->IndexFile()->GetPictList().Count(), 2);
}

TEST_F(MainProgramStartTest, AFileThatIsNoPictureIsReportedAndStartupGoesOn) {
    BuildLibrary(2020, 2020);
    const QString notes = Dir.path() + "/elsewhere/notes.txt";
    ASSERT_TRUE(testsupport::writeFile(notes, "shopping list"));
    TFormMainFrm& frm = Start({notes});
    EXPECT_TRUE(frm.Initialized);
    ASSERT_EQ(Prompter->Shown.size(), 1);
    EXPECT_TRUE(Prompter->Shown[0].startsWith("Error: Unable to open " + notes))
        << Prompter->Shown[0].toStdString();
    EXPECT_EQ(Program->AlbumView()->IndexFile()->GetPictList().Count(), 2);
}

// The imaging layer's error box and the write-back's debug boxes (raised on the worker thread)
// reach the user through the program's prompter.
TEST_F(MainProgramStartTest, PictureErrorBoxesGoThroughTheProgramsPrompter) {
    BuildLibrary(2020, 2020);
    Start({});
    ShowPictErrorBox("Error", "on this thread");
    std::thread worker([] { ShowPictErrorBox("Retry fixed", "from the worker"); });
    worker.join();
    ASSERT_TRUE(testsupport::waitFor([&] { return Prompter->Shown.size() == 2; }, 5000));
    EXPECT_EQ(Prompter->Shown, (QStringList{"Error: on this thread", "Retry fixed: from the worker"}));
}

// No control of the running program does nothing when clicked: every enabled action and button
// has a handler of its own (a menu or a pop-up whose choice its caller reads counts as one).
TEST_F(MainProgramStartTest, EveryEnabledActionAndButtonHasAHandler) {
    BuildLibrary(2020, 2020);
    TFormMainFrm& frm = Start({});
    frm.RefreshDbHistoryMenu(); // the library menu's items are made when it opens
    TFormAlbumView& view = *Program->AlbumView();
    const auto* explorer = frm.findChild<TFormExplorerView*>();
    ASSERT_TRUE(explorer);
    const QList<const QObject*> popups = {view.pmCopyPasteMode, view.AlbumThumbview->DropMenu(),
                                          explorer->ThumbViewExplorer->DropMenu()};
    // Qt's own parts of a composite widget (the calendar's month menu, for one) answer through
    // that widget.
    const auto internal = [&frm](const QObject* object) {
        for (; object && object != &frm; object = object->parent()) {
            if (object->objectName().startsWith("qt_") || object->objectName().startsWith("_q_")) {
                return true;
            }
        }
        return false;
    };
    QStringList idle;
    int checked = 0;
    for (const QAction* action : frm.findChildren<QAction*>()) {
        // A widget's place on a toolbar is an action too; the widget is what is clicked. An action
        // placed in no menu, bar or window only keeps a state that others read.
        if (!action->isEnabled() || action->isSeparator() || action->menu() || internal(action) ||
            popups.contains(action->parent()) || qobject_cast<const QWidgetAction*>(action) ||
            action->associatedObjects().isEmpty()) {
            continue;
        }
        ++checked;
        if (!HasHandler(action)) {
            idle << "action " + action->text();
        }
    }
    for (const QAbstractButton* button : frm.findChildren<QAbstractButton*>()) {
        const auto* tool = qobject_cast<const QToolButton*>(button);
        // A check box keeps a state that is read where it matters.
        if (!button->isEnabled() || internal(button) || button->isCheckable() ||
            (tool && (tool->defaultAction() || tool->menu()))) {
            continue;
        }
        ++checked;
        if (!HasHandler(button)) {
            idle << "button " + button->text();
        }
    }
    EXPECT_GT(checked, 10);
    EXPECT_EQ(idle, QStringList());
    // The device view is not yet part of the program and cannot be chosen.
    EXPECT_FALSE(frm.ActionViews[TFormMainFrm::viewDevice]->isEnabled());
    EXPECT_TRUE(frm.ActionViews[TFormMainFrm::viewExplorer]->isEnabled());
}

// A click on a thumbnail fills the picture pane beside the grid: its pages and its preview of
// the picture, the video or the PDF's first page. An edit made there reaches the record before
// the next picture is shown.
TEST_F(MainProgramStartTest, ClickingAThumbnailFillsThePicturePane) {
    QString clipFile;
    BuildLibraryWith([&](TCvIndexFile& index) {
        QDir().mkpath(Pics);
        const QString jpeg = fixtures::WritePicture(Pics + "harbour.jpg", fixtures::DetailedImage(160, 120));
        fixtures::EditMetadata(jpeg, [](Exiv2::Image& image) {
            image.exifData()["Exif.Image.Make"] = "Maker";
            image.exifData()["Exif.Image.Model"] = "Model 7";
        });
        TPict* photo = AddBuilt(index, jpeg);
        photo->SetCaption("Harbour at dawn");
        photo->AssignKeywordsFromString("harbour,boats");
        photo->SetRating(4);
        photo->SetAuthor("Ann");
        QImage png(120, 90, QImage::Format_ARGB32);
        png.fill(Qt::darkMagenta);
        ASSERT_TRUE(png.save(Pics + "drawing.png"));
        AddBuilt(index, Pics + "drawing.png");
        AddBuilt(index, pdffixture::WriteTwoPagePdf(Pics + "leaflet.pdf"));
        QTemporaryDir clipDir;
        clipFile = videofixture::MakeClip(clipDir, "clip.mp4");
        if (!clipFile.isEmpty() && QFile::copy(clipFile, Pics + "clip.mp4")) {
            clipFile = Pics + "clip.mp4";
            AddBuilt(index, clipFile);
        } else {
            clipFile.clear();
        }
    });
    TFormMainFrm& frm = Start({});
    TFormObjectPropPicture& pane = *frm.FormObjectPropPicture;
    if (!frm.ActShowProperties->isChecked()) {
        frm.ActShowProperties->trigger();
    }
    ASSERT_TRUE(frm.PanelRHS->isVisible());
    QTest::mouseClick(pane.BtnPreview, Qt::LeftButton);
    ASSERT_TRUE(pane.IsPreviewVisible());

    TPict* photo = Pict(Pics + "harbour.jpg");
    ClickCell(photo);
    EXPECT_EQ(frm.pcfObjectProperty->currentWidget(), &pane);
    EXPECT_EQ(pane.CurPict(), photo);
    EXPECT_EQ(pane.MemoCaption->toPlainText(), "Harbour at dawn");
    EXPECT_EQ(pane.MemoKeywords->toPlainText(), "harbour,boats");
    EXPECT_EQ(pane.EditAuthor->text(), "Ann");
    EXPECT_EQ(pane.RatingCtl->Rating(), 4);
    EXPECT_TRUE(pane.TimerPreview->isActive());
    pane.TimerPreviewPic();
    EXPECT_TRUE(pane.Viewer->isVisible());
    EXPECT_EQ(pane.Viewer->FileName(), photo->FileName());
    pane.ShowPage(TFormObjectPropPicture::pgFile, true);
    EXPECT_EQ(pane.EditFilename->text(), "harbour.jpg");
    pane.ShowPage(TFormObjectPropPicture::pgMetadata, true);
    EXPECT_TRUE(pane.MetadataLines().contains("\tModel\tModel 7"))
        << pane.MetadataLines().join(" | ").toStdString();
    pane.ShowPage(TFormObjectPropPicture::pgAlbums, true);
    EXPECT_TRUE(pane.RbTree->isChecked());
    pane.ShowPage(TFormObjectPropPicture::pgGeneral, true);

    // A comment typed and not yet applied reaches the record when the next picture is clicked.
    pane.MemoComment->setPlainText("From the pier");
    TPict* drawing = Pict(Pics + "drawing.png");
    ClickCell(drawing);
    EXPECT_EQ(photo->comment, "From the pier");
    EXPECT_EQ(pane.CurPict(), drawing);
    pane.TimerPreviewPic();
    EXPECT_EQ(pane.Viewer->FileName(), drawing->FileName());

    TPict* leaflet = Pict(Pics + "leaflet.pdf");
    ClickCell(leaflet);
    pane.TimerPreviewPic();
    EXPECT_FALSE(pane.Viewer->isVisible());
    ASSERT_NE(pane.DocControl(), nullptr);
    EXPECT_TRUE(pane.DocControl()->isVisible());
    EXPECT_EQ(pane.DocControl()->PageCount(), 2);
    EXPECT_EQ(pane.DocControl()->CurrentPage(), 0);

    if (!clipFile.isEmpty() && videofixture::NoPlaybackReason().isEmpty()) {
        pane.Settings.AutoStartVideo = false;
        ClickCell(Pict(clipFile));
        pane.TimerPreviewPic();
        ASSERT_NE(pane.VideoPreview(), nullptr);
        EXPECT_TRUE(pane.VideoPreview()->Player()->FileOpened());
        EXPECT_FALSE(pane.DocControl()->isVisible());
    }

    // Another view or library lets go of the picture, its edits applied.
    ClickCell(photo);
    pane.MemoComment->setPlainText("From the harbour wall");
    frm.ApplyPropertyChanges();
    EXPECT_EQ(photo->comment, "From the harbour wall");
    EXPECT_EQ(pane.CurPict(), nullptr);
}

// A suite of its own, so its process has started no program before (ctest runs a suite per
// process).
class MainProgramFirstUseTest : public MainProgramStartTest {};

// The libraries only some commands use are not mapped by a start: Qt Multimedia and Qt PDF are
// modules opened by the first player and the first document control, the others are bound on
// their first call. The first PDF shown in the picture pane opens its module and shows its pages,
// and the first video opens the multimedia module and plays.
TEST_F(MainProgramFirstUseTest, TheStartMapsNoFirstUseLibraryAndTheFirstPdfAndVideoShownOpenTheirModules) {
    QString clipFile;
    BuildLibraryWith([&](TCvIndexFile& index) {
        QDir().mkpath(Pics);
        AddBuilt(index, pdffixture::WriteTwoPagePdf(Pics + "leaflet.pdf"));
        QTemporaryDir clipDir;
        clipFile = videofixture::MakeClip(clipDir, "clip.mp4");
        if (!clipFile.isEmpty() && QFile::copy(clipFile, Pics + "clip.mp4")) {
            clipFile = Pics + "clip.mp4";
            AddBuilt(index, clipFile);
        } else {
            clipFile.clear();
        }
    });
    TFormMainFrm& frm = Start({});
    for (const char* library :
         {"libQt6Multimedia.so", "libammovie.so", "libQt6Pdf.so", "libampdfview.so", "libsecret-1.so"}) {
        EXPECT_FALSE(LibraryMapped(library)) << library;
    }
    TFormObjectPropPicture& pane = *frm.FormObjectPropPicture;
    if (!frm.ActShowProperties->isChecked()) {
        frm.ActShowProperties->trigger();
    }
    QTest::mouseClick(pane.BtnPreview, Qt::LeftButton);
    ASSERT_TRUE(pane.IsPreviewVisible());

    ClickCell(Pict(Pics + "leaflet.pdf"));
    pane.TimerPreviewPic();
    ASSERT_NE(pane.DocControl(), nullptr);
    EXPECT_EQ(pane.DocControl()->PageCount(), 2);
    EXPECT_TRUE(LibraryMapped("libampdfview.so"));
    EXPECT_TRUE(LibraryMapped("libQt6Pdf.so"));

    if (clipFile.isEmpty()) {
        GTEST_SKIP() << "ffmpeg is not installed; it makes the test clip";
    }
    pane.Settings.AutoStartVideo = false;
    ClickCell(Pict(clipFile));
    pane.TimerPreviewPic();
    ASSERT_NE(pane.VideoPreview(), nullptr);
    EXPECT_TRUE(LibraryMapped("libammovie.so"));
    EXPECT_TRUE(LibraryMapped("libQt6Multimedia.so"));
    if (videofixture::NoPlaybackReason().isEmpty()) {
        EXPECT_TRUE(pane.VideoPreview()->Player()->FileOpened())
            << pane.VideoPreview()->Player()->ErrorTexts().join(" ").toStdString();
    }
}

// Leaves build/artifacts/main-window-timeline.png: the program started as a user would, under
// Xvfb, on a library of four years of pictures.
TEST_F(MainProgramStartTest, ScreenshotOfTheDateBarUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    BuildLibrary(2018, 2021, true);
    const auto run = testsupport::runProgramForScreenshot(testsupport::privateProgramEnvironment(Dir.path()),
                                                          "main-window-timeline.png", {});
    ASSERT_TRUE(run.finished) << run.errors.constData();
    EXPECT_EQ(run.exitCode, 0) << run.errors.constData();
    EXPECT_EQ(QImage(run.shot).size(), QSize(1280, 800));
}

// The slide show of the running program: started by the main window on the pictures the view
// shows, told of new preferences while it plays, and handing its last picture back to the view.
TEST_F(MainProgramStartTest, TheSlideShowPlaysTheShownPicturesAndTheViewSelectsTheLastOne) {
    BuildLibrary(2019, 2020);
    TFormMainFrm& frm = Start({});
    ASSERT_NE(FormSlideShow, nullptr);
    TFormAlbumView& view = *Program->AlbumView();
    const std::vector<TPict*> shown = view.ShownPicts();
    ASSERT_EQ(shown.size(), 4u);
    ClickCell(shown[1]);

    int played = 0;
    bool ended = false;
    FormSlideShow->RunModal = [&](TFormSlideShow& show) {
        QTimer::singleShot(0, &show, [&] {
            played = show.Count();
            EXPECT_EQ(show.CurrentIndex(), 1) << "from the selected picture";
            AmPrefs->FSBackgroundColor = 0x203040; // $00BBGGRR
            frm.OnPrefsChanged();
            EXPECT_EQ(show.Viewer->palette().color(QPalette::Window), QColor(0x40, 0x30, 0x20));
            show.OnNextPicture();
            show.OnNextPicture();
            show.StopSlideShow();
            ended = true;
        });
        show.exec();
    };
    frm.StartSlideShow();
    ASSERT_TRUE(testsupport::waitFor([&] { return ended; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(played, 4);
    EXPECT_EQ(*view.GetSelectedList(), std::vector<TPict*>{shown[3]});
    EXPECT_FALSE(FormSlideShow->isVisible());
}

TEST_F(MainProgramStartTest, MinusSStartsTheSlideShowWhenTheWindowFirstShows) {
    BuildLibrary(2019, 2019);
    Program = std::make_unique<TMainProgram>(QStringList{"-S"}, Prompter);
    ASSERT_TRUE(Program->Start());
    ASSERT_NE(FormSlideShow, nullptr);
    int started = -1;
    FormSlideShow->RunModal = [&started](TFormSlideShow& show) {
        started = show.Count();
        show.StopSlideShow();
    };
    ASSERT_TRUE(testsupport::waitFor([&] { return started >= 0; }, 5000));
    EXPECT_TRUE(Program->MainFrm().isVisible());
    EXPECT_EQ(started, 2);
}

namespace {

// The libraries only some commands use.
const char* const kFirstUseLibraries[] = {
    "libQt6WebEngine", "libQt6Multimedia.so", "libQt6Pdf.so",  "libavformat.so",    "libavcodec.so",
    "libswscale.so",   "libsane.so",          "libgphoto2.so", "libburn.so",        "libisofs.so",
    "libodbc.so",      "libsecret-1.so",      "libsodium.so",  "libcpp-httplib.so", "libvips.so",
    "libvips-cpp.so",  "libraw_r.so"};

} // namespace

// The program file needs none of the libraries only some commands use: they are opened on first
// use, so a start leaves them to the loader's later work.
TEST(MainProgramFileTest, NeedsNoFirstUseLibraryAtStart) {
    QProcess ldd;
    ldd.start("ldd", {testsupport::binDir() + "/ambrelis"});
    ASSERT_TRUE(ldd.waitForFinished(60000));
    const QString needed = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(needed.contains("libQt6Widgets.so")) << needed.toStdString();
    for (const char* library : kFirstUseLibraries) {
        EXPECT_FALSE(needed.contains(library)) << library;
    }
}

// The program started as a user starts it, from its start until it is idle (the start report then
// closes it), loads none of them: the loader's log of the whole run names each object it loaded,
// those opened later by the program too.
TEST(MainProgramFileTest, AStartLoadsNoFirstUseLibraryUntilItIsIdle) {
    QTemporaryDir home;
    QProcessEnvironment env = PrivateEnvironment(home);
    env.insert("AMBRELIS_START_REPORT", home.filePath("start.txt"));
    env.insert("LD_DEBUG", "files");
    env.insert("LD_DEBUG_OUTPUT", home.filePath("loader"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(testsupport::binDir() + "/ambrelis", {"-platform", "offscreen"});
    ASSERT_TRUE(program.waitForStarted());
    const qint64 pid = program.processId();
    ASSERT_TRUE(program.waitForFinished(120000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
    ASSERT_TRUE(testsupport::readFile(home.filePath("start.txt")).contains("idle "));
    const QByteArray log = testsupport::readFile(home.filePath("loader.%1").arg(pid));
    ASSERT_TRUE(log.contains("file=libQt6Widgets.so")) << "the loader logs the objects it loads";
    for (const char* library : kFirstUseLibraries) {
        EXPECT_FALSE(log.contains(QByteArray("file=") + library)) << library;
    }
}

TEST_F(MainProgramStartTest, AnExitWhileALibraryIsOpenEndsWithItsOwnCode) {
    // A fork of a process with Qt's threads is not safe: the child runs the test again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    BuildLibrary(2020, 2020);
    // As the web engine does when it ends the process, and Qt when the display goes. The workers
    // were still running then and used the static objects exit() was destroying: no worker may be
    // running when the first handler registered with atexit runs (this one, registered last).
    EXPECT_EXIT(
        {
            Start();
            if (TWorkerThread::RunningCount() == 0) {
                std::_Exit(98); // nothing running: nothing would be shown below
            }
            std::atexit([] {
                if (TWorkerThread::RunningCount() > 0) {
                    std::_Exit(99);
                }
            });
            std::exit(5);
        },
        ::testing::ExitedWithCode(5), "");
}
