// The folder explorer view and the copying of picture files between the views, in the program
// started by its start-up routine: the Explorer button, the clipboard between the album grid and
// the explorer, and drops of the grid's files onto the folder tree.
#include "main/ExplorerView.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictList.h"
#include "LibraryFixtures.h"
#include "ModalDialogs.h"
#include "StartedProgram.h"
#include "common/TestSupport.h"
#include "controls/ThumbView.h"
#include "main/AlbumView.h"
#include "main/FormMainFrm.h"
#include "main/MainActions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QMenu>
#include <QMimeData>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Runs the program on a small library and passes picture files between the album grid, the
// explorer and the folder tree. The library holds a.jpg in the watch folder, with a caption and a
// keyword; c.jpg lies in a second folder that is no watch folder and is the one the explorer opens
// on. Tests trigger real commands or mouse events, then compare three places: the disk, the
// library's picture list and the pictures a view shows. The actions have to be refreshed after a
// change of selection or focus, before their enabled state is read.
class ExplorerViewTest : public StartedProgramTest {
protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        // The folder and its picture exist before the program starts, since the preferences name
        // this folder as the last one explored.
        QDir().mkpath(Out);
        fixtures::WriteJpeg(Out + "/c.jpg", Qt::darkRed);
        BuildLibraryWith({.pictures =
                              [&](TCvIndexFile& index) {
                                  TPict* pict = index.AddNewPic(
                                      TPict::CreateWithInit(fixtures::WriteJpeg(Pics + "a.jpg")), false);
                                  // The caption and keyword mark this picture, so the paste test
                                  // can tell a copy that carries its data from a bare new entry.
                                  pict->SetCaption("Beach");
                                  pict->FKeywordList = QStringList{"Sea"};
                              },
                          .prefs = [&](TAmPrefs& prefs) { prefs.LastExpPath = Out; }});
        Start();
        Settle();
    }

    TFormMainFrm& Frm() { return Program->MainFrm(); }
    TMainActions& Actions() { return *Frm().MainActions; }
    QAction* A(const char* name) { return Actions().Action(QLatin1String(name)); }
    TFormAlbumView& Album() { return *Program->AlbumView(); }
    TFormExplorerView& Explorer() { return *Frm().findChild<TFormExplorerView*>(); }
    TPictList& List() { return Album().IndexFile()->GetPictList(); }
    TPict* Pict(const QString& file) { return List().LocatePicByName(file); }
    void Settle() {
        // A failed ASSERT leaves just this helper. Called from SetUp it still stops the test,
        // because GoogleTest skips the body after a fatal failure there.
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                int state = 0, progress = 0;
                Album().BackgroundStatus(state, progress);
                TPict* a = Pict(Pics + "a.jpg");
                return state == bsIdle && a && a->HasThumbnailLoaded();
            },
            10000));
    }
    void ShowExplorer() {
        A("ActionChangeViewExplorer")->trigger();
        ASSERT_EQ(Frm().GetCurrentBaseView(), static_cast<TMainFrameView*>(&Explorer()));
    }
    // Compares whole paths, so a.jpg in the watch folder and a.jpg in the second folder count as
    // different pictures.
    bool Shows(TFormBaseView& view, const QString& file) {
        for (TPict* pict : view.ShownPicts()) {
            if (pict->FileName() == file) {
                return true;
            }
        }
        return false;
    }
    // A click on the picture's cell in the view's real grid.
    void ClickCell(TFormBaseView& view, const QString& file) {
        // The file must already be in the library's list, as the cell is looked up by its TPict.
        TThumbView& grid = *view.ThumbView();
        QRect cell;
        ASSERT_TRUE(grid.LocateJpegRect(Pict(file), cell)) << file.toStdString();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        Actions().UpdateActions();
    }

    // Has no closing slash, unlike Pics: files are named Out + "/c.jpg" but Pics + "a.jpg".
    QString Out = Dir.path() + "/out";
};

TEST_F(ExplorerViewTest, OpensOnTheLastFolderShowsItsPicturesAndMakesItAWatchFolder) {
    ShowExplorer();
    TFormExplorerView& view = Explorer();
    EXPECT_EQ(view.CurFolderShown(), Out);
    EXPECT_EQ(view.GetCurFolder(), Out);
    ASSERT_TRUE(testsupport::waitFor([&] { return Shows(view, Out + "/c.jpg"); }, 5000));
    EXPECT_FALSE(Shows(view, Pics + "a.jpg"));
    // The same questions are asked again after the folder is added, and each answer must flip:
    // outside or not, toolbar shown or not, add or remove.
    EXPECT_TRUE(view.IsOutsideWatchFolders());
    EXPECT_TRUE(view.ToolbarExplorerPics->isVisibleTo(&view));
    EXPECT_EQ(view.WatchDirCommandCaption(), "Add to watchdirs");
    ASSERT_TRUE(view.OkToAddOrRemoveCurFolderAsWatchFolder());

    // The watch-folder window comes up for the folder; its OK adds it.
    EXPECT_EQ(modal::Count<QDialog>([&] { view.AddOrRemoveCurFolderAsWatchFolder(); },
                                    [](QDialog& dialog) { dialog.accept(); }),
              1);
    EXPECT_TRUE(Album().IndexFile()->IsPathAWatchDir(Out));
    EXPECT_FALSE(view.IsOutsideWatchFolders());
    EXPECT_FALSE(view.ToolbarExplorerPics->isVisibleTo(&view));
    EXPECT_EQ(view.WatchDirCommandCaption(), "Remove from watchdirs");
    // Becoming a watch folder must not empty the view, so the picture is looked for a second time.
    EXPECT_TRUE(testsupport::waitFor([&] { return Shows(view, Out + "/c.jpg"); }, 5000));
}

TEST_F(ExplorerViewTest, CopyInTheAlbumGridPasteInTheExplorerAddsAPictureWithItsOwnGuid) {
    ClickCell(Album(), Pics + "a.jpg");
    ASSERT_TRUE(A("ActionEditCopy")->isEnabled());
    A("ActionEditCopy")->trigger();
    // Starts as true so that the false expected below proves the call wrote it: a copy must not be
    // read as a cut.
    bool cut = true;
    EXPECT_EQ(TThumbView::FilesFromMimeData(QApplication::clipboard()->mimeData(), &cut),
              QStringList{Pics + "a.jpg"});
    EXPECT_FALSE(cut);

    ShowExplorer();
    // Focus moves to the explorer's grid before the refresh, so Paste is judged with that grid as
    // the target.
    Explorer().ThumbView()->setFocus();
    Actions().UpdateActions();
    ASSERT_TRUE(A("ActionEditPaste")->isEnabled());
    A("ActionEditPaste")->trigger();

    // Read without a wait: the file, its library entry, caption, keywords and thumbnail must all
    // be there when the command returns.
    ASSERT_TRUE(QFileInfo::exists(Out + "/a.jpg"));
    EXPECT_TRUE(QFileInfo::exists(Pics + "a.jpg"));
    TPict* source = Pict(Pics + "a.jpg");
    TPict* copy = Pict(Out + "/a.jpg");
    ASSERT_TRUE(source && copy);
    EXPECT_NE(copy, source);
    // Two entries sharing one id could not be told apart, so the copy needs its own although the
    // other data is equal.
    EXPECT_NE(copy->Data.picture_id, source->Data.picture_id);
    EXPECT_EQ(copy->caption, "Beach");
    EXPECT_EQ(copy->FKeywordList, QStringList{"Sea"});
    EXPECT_TRUE(copy->HasThumbnailLoaded());
    EXPECT_TRUE(testsupport::waitFor([&] { return Shows(Explorer(), Out + "/a.jpg"); }, 5000));
}

TEST_F(ExplorerViewTest, AGridDragOntoATreeFolderMovesTheFiles) {
    ShowExplorer();
    TFormExplorerView& view = Explorer();
    ASSERT_TRUE(testsupport::waitFor([&] { return Shows(view, Out + "/c.jpg"); }, 5000));
    ClickCell(view, Out + "/c.jpg");

    // The grid's own drag, dropped on the watch folder's node of the tree.
    QTreeView& tree = *view.JamShellTree1;
    TThumbView& grid = *view.ThumbView();
    // Takes the place of the grid's drag and performs the drop at once, inside the mouse move sent
    // below. It deletes the mime data itself, so nothing may use that data after the drop, and it
    // returns MoveAction as the outcome of the drag.
    grid.StartDrag = [&](QMimeData* data, Qt::DropActions actions) {
        // The tree shows a proxy model, so the folder's index in the file system model has to be
        // mapped before the tree can use it.
        const QModelIndex node = view.TreeModel->mapFromSource(
            static_cast<QFileSystemModel*>(view.TreeModel->sourceModel())->index(Dir.path() + "/pics"));
        EXPECT_TRUE(node.isValid());
        // Scrolling opens the parent nodes and brings the node into view; visualRect has no usable
        // rectangle for a node under a closed parent.
        tree.scrollTo(node);
        const QPoint at = tree.visualRect(node).center();
        QDropEvent drop(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        drop.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(tree.viewport(), &drop);
        delete data;
        return Qt::MoveAction;
    };
    QRect cell;
    ASSERT_TRUE(grid.LocateJpegRect(Pict(Out + "/c.jpg"), cell));
    QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    // Built by hand so that it carries the left button as held. The shift of 30 and 30 pixels has
    // a Manhattan length of 60, well over Qt's usual drag distance of 10.
    QMouseEvent move(QEvent::MouseMove, cell.center() + QPoint(30, 30),
                     grid.viewport()->mapToGlobal(cell.center()), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &move);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center() + QPoint(30, 30));

    EXPECT_TRUE(QFileInfo::exists(Pics + "c.jpg"));
    EXPECT_FALSE(QFileInfo::exists(Out + "/c.jpg"));
    // The library must follow the disk: an entry under the new path and none left under the old
    // one.
    EXPECT_TRUE(Pict(Pics + "c.jpg"));
    EXPECT_FALSE(Pict(Out + "/c.jpg"));
}

} // namespace
