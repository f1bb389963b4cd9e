// The folder explorer's tool bars and folder tree in the program started by its start-up
// routine: outside the watch folders its own pictures' tool bar (import, assign location) stands
// in for the main edit tool bar and nothing can be changed; the tree keeps a width of 191 to 499
// pixels however the window grows, the splitter is dragged or the program restarts.
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "LibraryFixtures.h"
#include "ModalDialogs.h"
#include "StartedProgram.h"
#include "common/TestSupport.h"
#include "controls/grid/ThumbView.h"
#include "dialogs/properties/FrameEditKeywords.h"
#include "main/albumview/AlbumView.h"
#include "main/explorer/ExplorerView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class ExplorerToolbarsTest : public StartedProgramTest {
protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        QDir().mkpath(Out);
        fixtures::WriteJpeg(Out + "/c.jpg", Qt::darkRed);
        BuildLibraryWith({.pictures =
                              [&](TCvIndexFile& index) {
                                  index.AddNewPic(TPict::CreateWithInit(fixtures::WriteJpeg(Pics + "a.jpg")),
                                                  false);
                              },
                          .prefs = [&](TAmPrefs& prefs) { prefs.LastExpPath = Out; }});
    }

    TFormMainFrm& Frm() { return Program->MainFrm(); }
    QAction* A(const char* name) { return Frm().MainActions->Action(QLatin1String(name)); }
    TFormExplorerView& Explorer() { return *Frm().findChild<TFormExplorerView*>(); }
    TPict* Pict(const QString& file) {
        return Program->AlbumView()->IndexFile()->GetPictList().LocatePicByName(file);
    }
    void ShowExplorer() {
        A("ActionChangeViewExplorer")->trigger();
        ASSERT_EQ(Frm().GetCurrentBaseView(), static_cast<TMainFrameView*>(&Explorer()));
    }
    // A click on the picture's cell of the explorer's grid.
    void ClickCell(const QString& file, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        TThumbView& grid = *Explorer().ThumbViewExplorer;
        QRect cell;
        ASSERT_TRUE(
            testsupport::waitFor([&] { return Pict(file) && grid.LocateJpegRect(Pict(file), cell); }, 5000))
            << file.toStdString();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, cell.center());
        Frm().MainActions->UpdateActions();
    }
    static QByteArray Bytes(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Drags the splitter's handle to x (in the splitter's coordinates).
    static void DragSplitterTo(QSplitter& splitter, int x) {
        QSplitterHandle* handle = splitter.handle(1);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, handle->mapFromParent(QPoint(x, handle->y() + grip.y())));
        QTest::mouseRelease(handle, Qt::LeftButton, {},
                            handle->mapFromParent(QPoint(x, handle->y() + grip.y())));
    }

    QString Out = Dir.path() + "/out";
};

TEST_F(ExplorerToolbarsTest, OutsideTheWatchFoldersPicturesAreImportedNotEdited) {
    TFormMainFrm& frm = Start();
    ShowExplorer();
    TFormExplorerView& view = Explorer();
    ASSERT_EQ(view.GetCurFolder(), Out);
    ASSERT_TRUE(view.IsOutsideWatchFolders());
    EXPECT_TRUE(view.ToolbarExplorerPics->isVisibleTo(&frm));
    EXPECT_FALSE(frm.ToolbarEdit->isVisibleTo(&frm)) << "the main edit tool bar gives way";
    const QList<QAction*> tools = view.ToolbarExplorerPics->actions();
    EXPECT_TRUE(tools.contains(A("ActionImport")));
    EXPECT_TRUE(tools.contains(A("ActionAssignLocation")));
    EXPECT_EQ(view.LblImportInfo->text(), "   Pictures must be imported to modify.");
    EXPECT_TRUE(view.LblImportInfo->isVisibleTo(&frm));

    // A picture of the folder cannot be rotated: its file stays as it is.
    const QByteArray before = Bytes(Out + "/c.jpg");
    ClickCell(Out + "/c.jpg");
    EXPECT_FALSE(A("ActionRotateRight")->isEnabled());
    A("ActionRotateRight")->trigger();
    EXPECT_EQ(Bytes(Out + "/c.jpg"), before);

    // Only shown, never the library's: the album view does not list it and a restart forgets it.
    EXPECT_TRUE(Pict(Out + "/c.jpg")->Browsed);
    A("ActionViewAll")->trigger();
    EXPECT_EQ(Program->AlbumView()->ShownPicts(), std::vector<TPict*>{Pict(Pics + "a.jpg")});
    Start();
    EXPECT_EQ(Pict(Out + "/c.jpg"), nullptr);
    ShowExplorer();
    ClickCell(Out + "/c.jpg");

    // Made a watch folder, the folder's pictures are the library's: the edit tool bar returns.
    TFormMainFrm& again = Frm();
    TFormExplorerView& shown = Explorer();
    QAction* watch = A("ActionAddWatchFolderFromCurFolder");
    ASSERT_TRUE(watch->isEnabled());
    EXPECT_EQ(modal::Count<QDialog>([&] { watch->trigger(); }, [](QDialog& dialog) { dialog.accept(); }), 1);
    ASSERT_FALSE(shown.IsOutsideWatchFolders());
    EXPECT_FALSE(shown.ToolbarExplorerPics->isVisibleTo(&again));
    EXPECT_TRUE(again.ToolbarEdit->isVisibleTo(&again));
    ClickCell(Out + "/c.jpg");
    EXPECT_TRUE(A("ActionRotateRight")->isEnabled());
    EXPECT_FALSE(Pict(Out + "/c.jpg")->Browsed) << "adopted by the new watch folder";
    Start();
    EXPECT_NE(Pict(Out + "/c.jpg"), nullptr) << "kept by the library";
}

// Outside the watch folders "Location" only shows where one picture was taken: it needs exactly
// one picture with a position. Inside a watch folder any selection may be given a location.
TEST_F(ExplorerToolbarsTest, LocationOutsideTheWatchFoldersNeedsOnePictureWithAPosition) {
    fixtures::WriteJpeg(Out + "/d.jpg", Qt::darkBlue);
    Start();
    ShowExplorer();
    ASSERT_TRUE(Explorer().IsOutsideWatchFolders());
    QAction* location = A("ActionAssignLocation");
    ASSERT_TRUE(testsupport::waitFor([&] { return Pict(Out + "/d.jpg") != nullptr; }, 5000));
    // As the file's metadata would give it.
    Pict(Out + "/d.jpg")->gps_latitude = 59.91;
    Pict(Out + "/d.jpg")->gps_longitude = 10.75;
    ClickCell(Out + "/c.jpg");
    EXPECT_FALSE(location->isEnabled()) << "no position to show";
    ClickCell(Out + "/d.jpg");
    EXPECT_TRUE(location->isEnabled());
    EXPECT_TRUE(A("ActionAssignLocationMi")->isEnabled());
    ClickCell(Out + "/c.jpg", Qt::ControlModifier);
    ASSERT_EQ(Explorer().GetSelectedList()->size(), 2u);
    EXPECT_FALSE(location->isEnabled()) << "two pictures";

    QAction* watch = A("ActionAddWatchFolderFromCurFolder");
    ASSERT_TRUE(watch->isEnabled());
    EXPECT_EQ(modal::Count<QDialog>([&] { watch->trigger(); }, [](QDialog& dialog) { dialog.accept(); }), 1);
    ASSERT_FALSE(Explorer().IsOutsideWatchFolders());
    ClickCell(Out + "/c.jpg");
    EXPECT_TRUE(location->isEnabled()) << "a picture of the library";
}

// Inside a watch folder the edit tool bar's keyword panel edits the explorer's selection, and the
// library keeps what it chose.
TEST_F(ExplorerToolbarsTest, KeywordsChosenInTheExplorerReachTheLibrary) {
    Start();
    ShowExplorer();
    ClickCell(Out + "/c.jpg");
    QAction* watch = A("ActionAddWatchFolderFromCurFolder");
    ASSERT_TRUE(watch->isEnabled());
    EXPECT_EQ(modal::Count<QDialog>([&] { watch->trigger(); }, [](QDialog& dialog) { dialog.accept(); }), 1);
    ASSERT_FALSE(Explorer().IsOutsideWatchFolders());
    ClickCell(Out + "/c.jpg");
    TFormMainFrm& frm = Frm();
    QWidget* button = frm.ToolbarEdit->widgetForAction(frm.ActionAssignKeywords);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    TFormEditKeywords& panel = *frm.FormEditKeywords;
    ASSERT_TRUE(panel.isVisible());
    QTest::mouseClick(panel.RbAddKeywords, Qt::LeftButton, {}, QPoint(8, panel.RbAddKeywords->height() / 2));
    ASSERT_TRUE(panel.RbAddKeywords->isChecked());
    QTest::keyClicks(panel.EditNewKeyword, "Harbour");
    QTest::mouseClick(panel.BtnAdd, Qt::LeftButton);
    QTest::mouseClick(panel.BtnOk, Qt::LeftButton);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(Pict(Out + "/c.jpg")->KeywordsAsString(), "Harbour");
    Start();
    ASSERT_NE(Pict(Out + "/c.jpg"), nullptr);
    EXPECT_EQ(Pict(Out + "/c.jpg")->KeywordsAsString(), "Harbour") << "saved with the library";
}

TEST_F(ExplorerToolbarsTest, TheFolderTreeKeepsItsWidthBetween191And499Pixels) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first start" : "after a restart");
        TFormMainFrm& frm = Start();
        frm.resize(1590, 900);
        ShowExplorer();
        TFormExplorerView& view = Explorer();
        ASSERT_TRUE(testsupport::waitFor([&] { return view.Splitter->width() > 1200; }, 5000));
        EXPECT_GE(view.PanelLHS->width(), 191);
        EXPECT_LE(view.PanelLHS->width(), 499);
        DragSplitterTo(*view.Splitter, 1360);
        EXPECT_LE(view.PanelLHS->width(), 499) << "dragged wide";
        DragSplitterTo(*view.Splitter, 40);
        EXPECT_GE(view.PanelLHS->width(), 191) << "dragged narrow";
        DragSplitterTo(*view.Splitter, 1360);
        // Leaving the explorer remembers the width the next start restores.
        A("ActionViewAll")->trigger();
    }
}

} // namespace
