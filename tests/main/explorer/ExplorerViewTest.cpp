// The folder explorer view and the copying of picture files between the views, in the program
// started by its start-up routine: the Explorer button, the clipboard between the album grid and
// the explorer, and drops of the grid's files onto the folder tree.
#include "main/explorer/ExplorerView.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "LibraryFixtures.h"
#include "ModalDialogs.h"
#include "StartedProgram.h"
#include "common/PackedField.h"
#include "common/Photograph.h"
#include "common/TestSupport.h"
#include "controls/grid/ThumbView.h"
#include "controls/timeline/SelTime.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QMenu>
#include <QMimeData>
#include <QStandardPaths>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Each test runs the whole program on two folders. Pics belongs to the library and holds a.jpg and
// d.jpg; Out is outside the watch folders and holds c.jpg and another d.jpg, which the library
// does not know at the start. Tests act through actions, clicks and drop events, then compare the
// files on disk, the library's records (Pict) and what a view lists (Shows). Scans and thumbnails
// run in the background, so a test waits for a picture to appear before it uses its record or
// cell.
class ExplorerViewTest : public StartedProgramTest {
protected:
    // The files, the library and the last explorer folder must exist before Start, which reads
    // them. Settle comes last: if it fails fatally here, gtest does not run the test body.
    void SetUp() override {
        StartedProgramTest::SetUp();
        QDir().mkpath(Out);
        fixtures::WriteJpeg(Out + "/c.jpg", Qt::darkRed);
        fixtures::WriteJpeg(Out + "/d.jpg", Qt::darkGreen);
        BuildLibraryWith(
            {.pictures =
                 [&](TCvIndexFile& index) {
                     TPict* pict =
                         index.AddNewPic(TPict::CreateWithInit(fixtures::WriteJpeg(Pics + "a.jpg")), false);
                     // The caption and keyword mark this record, so that tests can tell whether a
                     // copied or moved picture kept its data.
                     pict->SetCaption("Beach");
                     pict->FKeywordList = QStringList{"Sea"};
                     // Has the same name as the picture in Out, which gives the replacing move an
                     // existing file to meet.
                     index.AddNewPic(TPict::CreateWithInit(fixtures::WriteJpeg(Pics + "d.jpg")), false)
                         ->SetCaption("Old");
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
    // Waits for both conditions: the idle state alone could be seen before the work has begun, and
    // a.jpg's thumbnail alone while other work is still running.
    void Settle() {
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                int state = 0, progress = 0;
                Album().BackgroundStatus(state, progress);
                TPict* a = Pict(Pics + "a.jpg");
                return state == bsIdle && a && a->HasThumbnailLoaded();
            },
            10000));
    }
    // The view has changed when the action returns, but the folder's pictures may come later.
    // Callers that need one wait for it with Shows.
    void ShowExplorer() {
        A("ActionChangeViewExplorer")->trigger();
        ASSERT_EQ(Frm().GetCurrentBaseView(), static_cast<TMainFrameView*>(&Explorer()));
    }
    // Looks at what the view lists now, after its folder and filter. Pict searches the whole
    // library list, so a picture can be found there and still not be shown here.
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
        // The picture must already have a cell in this grid, otherwise there is no place to click.
        // The actions are updated after the click so that a caller can read their enabled state at
        // once.
        TThumbView& grid = *view.ThumbView();
        QRect cell;
        ASSERT_TRUE(grid.LocateJpegRect(Pict(file), cell)) << file.toStdString();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        Actions().UpdateActions();
    }

    // Dir belongs to the base class and is therefore constructed before this initializer uses it.
    QString Out = Dir.path() + "/out";
};

// Follows one folder from outside the watch folders to inside: the tool bar, the command's caption
// and the tree icon must all change with it. The second half covers creating and renaming
// subfolders.
TEST_F(ExplorerViewTest, OpensOnTheLastFolderShowsItsPicturesAndMakesItAWatchFolder) {
    ShowExplorer();
    TFormExplorerView& view = Explorer();
    EXPECT_EQ(view.CurFolderShown(), Out);
    EXPECT_EQ(view.GetCurFolder(), Out);
    ASSERT_TRUE(testsupport::waitFor([&] { return Shows(view, Out + "/c.jpg"); }, 5000));
    // The picture is in the library list, but its folder is not the one shown.
    EXPECT_FALSE(Shows(view, Pics + "a.jpg"));
    EXPECT_TRUE(view.IsOutsideWatchFolders());
    EXPECT_TRUE(view.ToolbarExplorerPics->isVisibleTo(&view));
    EXPECT_EQ(view.WatchDirCommandCaption(), "Add to watchdirs");
    ASSERT_TRUE(view.OkToAddOrRemoveCurFolderAsWatchFolder());
    // The tree's popup holds the main window's command, which follows the current folder.
    QAction* watch = A("ActionAddWatchFolderFromCurFolder");
    EXPECT_TRUE(view.pmExplorerTree->actions().contains(watch));
    EXPECT_TRUE(view.pmExplorerTree->actions().contains(A("ActionImport")));
    Actions().UpdateActions();
    ASSERT_TRUE(watch->isEnabled());

    // The watch-folder window comes up for the folder; its OK adds it.
    EXPECT_EQ(modal::Count<QDialog>([&] { watch->trigger(); }, [](QDialog& dialog) { dialog.accept(); }), 1);
    EXPECT_TRUE(Album().IndexFile()->IsPathAWatchDir(Out));
    EXPECT_FALSE(view.IsOutsideWatchFolders());
    EXPECT_FALSE(view.ToolbarExplorerPics->isVisibleTo(&view));
    EXPECT_EQ(view.WatchDirCommandCaption(), "Remove from watchdirs");
    EXPECT_TRUE(testsupport::waitFor([&] { return Shows(view, Out + "/c.jpg"); }, 5000));
    // The tree shows the watch folder with its own icon, any other folder with the system's.
    const auto iconOf = [&](const QString& folder) {
        // The tree shows a proxy model, so the folder is looked up by path in the file system
        // model underneath and its index mapped to the proxy.
        const QModelIndex node = view.TreeModel->mapFromSource(
            static_cast<QFileSystemModel*>(view.TreeModel->sourceModel())->index(folder));
        // Icons and pixmaps have no comparison by content, so both sides are turned into images of
        // the same size.
        return qvariant_cast<QIcon>(view.TreeModel->data(node, Qt::DecorationRole)).pixmap(16).toImage();
    };
    const QImage watchIcon = QIcon(QStringLiteral(":/EXP_VIEW_WATCHDIR.png")).pixmap(16).toImage();
    // A missing resource would give a null image, and two null images compare equal.
    ASSERT_FALSE(watchIcon.isNull());
    EXPECT_EQ(iconOf(Out), watchIcon);
    // The parent folder is the counter-check: without it, a tree giving every folder the watch
    // icon would pass.
    EXPECT_NE(iconOf(Dir.path()), watchIcon);
    // A folder inside a watch folder that is not one itself can be neither added nor removed.
    QDir().mkpath(Out + "/inner");
    view.ChangeDir(Out + "/inner");
    Actions().UpdateActions();
    EXPECT_FALSE(watch->isEnabled());
    view.ChangeDir(Out);

    // "Create Subfolder" makes a free "New Folder"; names that leave the folder are refused.
    const QString made = view.CreateSubfolder();
    EXPECT_EQ(made, Out + "/New Folder");
    view.ChangeDir(Out); // the new folder was chosen for naming
    // "New Folder" exists by now, so the next free name gets a number.
    EXPECT_EQ(view.CreateSubfolder(), Out + "/New Folder (2)");
    // CreateSubfolder leaves the new folder current, so this is the node of "New Folder (2)", the
    // one renamed below.
    const QModelIndex node = view.JamShellTree1->currentIndex();
    // The first two name the parent and the folder itself, and the third is a path into another
    // folder. The check after the loop shows that the refusals left the folder on disk as it was.
    for (const char* name : {"..", ".", "a/b"}) {
        EXPECT_FALSE(view.TreeModel->setData(node, QString(name), Qt::EditRole)) << name;
    }
    EXPECT_TRUE(QFileInfo(Out + "/New Folder (2)").isDir());
    // The same node takes an ordinary name, and the folder on disk is renamed with it.
    EXPECT_TRUE(view.TreeModel->setData(node, QStringLiteral("Trips"), Qt::EditRole));
    EXPECT_TRUE(QFileInfo(Out + "/Trips").isDir());
}

TEST_F(ExplorerViewTest, CopyInTheAlbumGridPasteInTheExplorerAddsAPictureWithItsOwnGuid) {
    ClickCell(Album(), Pics + "a.jpg");
    ASSERT_TRUE(A("ActionEditCopy")->isEnabled());
    A("ActionEditCopy")->trigger();
    // Starts as true, so that the false expected below must have been written by the call.
    bool cut = true;
    EXPECT_EQ(TThumbView::FilesFromMimeData(QApplication::clipboard()->mimeData(), &cut),
              QStringList{Pics + "a.jpg"});
    EXPECT_FALSE(cut);

    ShowExplorer();
    // The focus moves to the explorer's grid before the actions are updated, so that Paste is
    // judged for this view.
    Explorer().ThumbView()->setFocus();
    Actions().UpdateActions();
    ASSERT_TRUE(A("ActionEditPaste")->isEnabled());
    A("ActionEditPaste")->trigger();

    // Checked without waiting: the file is copied when the paste action returns. Only the view's
    // list may follow later, as the wait at the end allows.
    ASSERT_TRUE(QFileInfo::exists(Out + "/a.jpg"));
    EXPECT_TRUE(QFileInfo::exists(Pics + "a.jpg"));
    TPict* source = Pict(Pics + "a.jpg");
    TPict* copy = Pict(Out + "/a.jpg");
    ASSERT_TRUE(source && copy);
    EXPECT_NE(copy, source);
    // The copy is a record of its own. It takes over caption, keywords and thumbnail, but sharing
    // the id would make two files one picture to the library.
    EXPECT_NE(Unpacked(copy->Data.picture_id), Unpacked(source->Data.picture_id));
    EXPECT_EQ(copy->caption, "Beach");
    EXPECT_EQ(copy->FKeywordList, QStringList{"Sea"});
    EXPECT_TRUE(copy->HasThumbnailLoaded());
    EXPECT_TRUE(testsupport::waitFor([&] { return Shows(Explorer(), Out + "/a.jpg"); }, 5000));
}

// The explorer was last on Out and is not opened here, so the command itself must both switch the
// view and change the folder.
TEST_F(ExplorerViewTest, LocateInExplorerOpensTheExplorerOnThePicturesFolder) {
    ClickCell(Album(), Pics + "a.jpg");
    Actions().UpdateActions();
    ASSERT_TRUE(A("ActionLocateInExplorer")->isEnabled());
    A("ActionLocateInExplorer")->trigger();
    EXPECT_EQ(Frm().GetCurrentBaseView(), static_cast<TMainFrameView*>(&Explorer()));
    EXPECT_TRUE(testsupport::waitFor([&] { return Shows(Explorer(), Pics + "a.jpg"); }, 5000));
}

TEST_F(ExplorerViewTest, AGridDragOntoATreeFolderMovesTheFiles) {
    ShowExplorer();
    TFormExplorerView& view = Explorer();
    ASSERT_TRUE(testsupport::waitFor([&] { return Shows(view, Out + "/c.jpg"); }, 5000));
    ClickCell(view, Out + "/c.jpg");

    // The grid's own drag, dropped on the watch folder's node of the tree.
    QTreeView& tree = *view.JamShellTree1;
    TThumbView& grid = *view.ThumbView();
    // Stands in for the system's drag loop, which would wait for a real mouse. The grid supplies
    // the data and the allowed actions; the lambda plays the target by sending the tree the events
    // of a drag in their real order: enter, move, drop.
    grid.StartDrag = [&](QMimeData* data, Qt::DropActions actions) {
        const QModelIndex node = view.TreeModel->mapFromSource(
            static_cast<QFileSystemModel*>(view.TreeModel->sourceModel())->index(Dir.path() + "/pics"));
        EXPECT_TRUE(node.isValid());
        // A node scrolled out of sight or under a closed parent has an empty rectangle, and the
        // drop would miss it.
        tree.scrollTo(node);
        const QPoint at = tree.visualRect(node).center();
        // Events go to the viewport, because that is the widget on which a Qt item view receives
        // its drops.
        QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &enter);
        QDragMoveEvent over(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &over);
        QDropEvent drop(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        // Fixes the drop as a move, whatever action Qt would propose for the allowed ones.
        drop.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(tree.viewport(), &drop);
        // The data belongs to this function, as it would to a QDrag, and is freed after the last
        // event that points to it.
        delete data;
        return Qt::MoveAction;
    };
    QRect cell;
    ASSERT_TRUE(grid.LocateJpegRect(Pict(Out + "/c.jpg"), cell));
    QTest::mousePress(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    // Built by hand so that it reports the left button as held. The step of 30 pixels each way is
    // well beyond the distance at which Qt usually lets a drag begin.
    QMouseEvent move(QEvent::MouseMove, cell.center() + QPoint(30, 30),
                     grid.viewport()->mapToGlobal(cell.center()), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &move);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center() + QPoint(30, 30));

    // File and record must move together: the new path exists on disk and in the list, the old one
    // in neither.
    EXPECT_TRUE(QFileInfo::exists(Pics + "c.jpg"));
    EXPECT_FALSE(QFileInfo::exists(Out + "/c.jpg"));
    EXPECT_TRUE(Pict(Pics + "c.jpg"));
    EXPECT_FALSE(Pict(Out + "/c.jpg"));
}

TEST_F(ExplorerViewTest, ARightButtonDropOnTheTreeAsksAndTheMenuFinishesTheMove) {
    ShowExplorer();
    TFormExplorerView& view = Explorer();
    QString menuShownWith;
    // Replaces the popup, which would wait for the user, and notes which entry would have been the
    // default.
    view.ShowCopyPasteMenu = [&](const QPoint&) {
        menuShownWith = view.pmCopyPasteMode->defaultAction()->text();
    };
    QTreeView& tree = *view.JamShellTree1;
    const QModelIndex node = view.TreeModel->mapFromSource(
        static_cast<QFileSystemModel*>(view.TreeModel->sourceModel())->index(Dir.path() + "/pics"));
    ASSERT_TRUE(node.isValid());
    tree.scrollTo(node);
    const QPoint at = tree.visualRect(node).center();
    QMimeData* data = TThumbView::MakeFileMimeData({Out + "/c.jpg"}, 1);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    // The right button is named in all three events; it is what makes the view ask instead of
    // acting on the drop.
    QDragEnterEvent enter(at, actions, data, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &enter);
    QDragMoveEvent over(at, actions, data, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &over);
    QDropEvent drop(at, actions, data, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &drop);
    // Freed before the menu is answered, as happens after a real drop. The waiting request must
    // therefore hold its own list of files and not this object.
    delete data;

    EXPECT_EQ(menuShownWith, "Move Here");
    EXPECT_TRUE(QFileInfo::exists(Out + "/c.jpg")); // nothing happens before the answer
    view.miMoveMode->trigger();
    EXPECT_FALSE(QFileInfo::exists(Out + "/c.jpg"));
    EXPECT_TRUE(QFileInfo::exists(Pics + "c.jpg"));
}

// A file that turns up with the name, size and date of a known picture is taken as that picture
// moved, but only when it lies inside the watch folders.
TEST_F(ExplorerViewTest, FilesMovedWithinTheWatchFoldersKeepTheirRecords) {
    QDir().mkpath(Pics + "sub");
    ShowExplorer();
    TFormExplorerView& view = Explorer();
    TPict* a = Pict(Pics + "a.jpg");
    ASSERT_TRUE(a);
    const TGUID id = a->Data.picture_id;
    // The folder scan reports a file of a.jpg's name, date and size in another folder.
    const auto report = [&](const QString& folder) {
        // The folder's own scan must be finished first, so that its results do not mix with the
        // report made by hand below.
        view.ChangeDir(folder);
        EXPECT_TRUE(testsupport::waitFor(
            [&] {
                int state = 0, progress = 0;
                Album().BackgroundStatus(state, progress);
                return state == bsIdle;
            },
            5000));
        std::vector<std::unique_ptr<TPict>> found;
        // No such file is written to disk. The record gets its name from the path, and its size
        // and date from a's record, which makes the two match.
        found.push_back(TPict::CreateWithInit(folder + "/a.jpg"));
        found.back()->SetFilesize(a->Data.filesize);
        found.back()->SetFileDate(a->Data.filedate);
        // The view may take records out of the vector, so the result is looked up in the library
        // list and not in found.
        view.HandleNewPics(found);
        return Pict(folder + "/a.jpg");
    };
    // Inside the watch folders it is the same picture, moved.
    TPict* moved = report(Pics + "sub");
    // The same object, not an equal one: pointers held elsewhere stay valid, and the id and
    // caption remain.
    ASSERT_EQ(moved, a);
    EXPECT_EQ(Unpacked(moved->Data.picture_id), id);
    EXPECT_EQ(moved->caption, "Beach");
    EXPECT_FALSE(Pict(Pics + "a.jpg"));
    // Outside them it is another file.
    TPict* other = report(Out);
    ASSERT_TRUE(other);
    // Name, size and date match here too, so only the folder makes the difference. The first
    // picture keeps its place in sub.
    EXPECT_NE(other, a);
    EXPECT_EQ(Pict(Pics + "sub/a.jpg"), a);
}

TEST_F(ExplorerViewTest, TheTimelineRangeFiltersTheFolderAndClearingTheFilterEndsIt) {
    TFormExplorerView& view = Explorer();
    // Makes the timeline count as visible, and is set before the explorer opens.
    view.DateToolbarVisible = [] { return true; };
    ShowExplorer();
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            TPict* pict = Pict(Out + "/c.jpg");
            return Shows(view, Out + "/c.jpg") && pict && pict->HasThumbnailLoaded();
        },
        5000));
    TSelTime& timeline = *view.MainTimeline();
    EXPECT_FALSE(timeline.Years().empty()); // the dates of the pictures as their thumbnails come

    // Dates are day numbers in which 1970-01-01 is 25569. Twenty years with five leap days add
    // 7305, which gives 32874.
    timeline.SetStartDate(32874); // 1990-01-01 .. 02: long before the pictures
    timeline.SetEndDate(32875);
    // Called directly after the two setters, in place of a user's change on the timeline, to apply
    // the range to the list.
    view.SelTimePicChangedDates();
    EXPECT_FALSE(Shows(view, Out + "/c.jpg"));

    view.ClearFilter();
    // A start date of 0 means that no range is set.
    EXPECT_EQ(timeline.StartDate(), 0);
    EXPECT_TRUE(Shows(view, Out + "/c.jpg"));
}

TEST_F(ExplorerViewTest, DropModesFollowTheEffectAndTheRightButtonAsks) {
    TFormExplorerView& view = Explorer();
    QString menuShownWith;
    view.ShowCopyPasteMenu = [&](const QPoint&) {
        menuShownWith = view.pmCopyPasteMode->defaultAction()->text();
    };
    // The effect is a mask of what the source offers, passedOn what the call leaves of it.
    // Offering 1|2 with the left button leaves 2, a move done at once. With the right button it
    // leaves 2 as well, but the call returns false and the menu opens on "Move Here". An empty
    // menuDefault means that no menu opened.
    struct Case {
        int effect;
        bool rightButton;
        int passedOn;
        bool copy;
        bool processNow;
        const char* menuDefault;
    };
    // 1 copy, 2 move, 4 link.
    const Case cases[] = {
        {1 | 2 | 4, false, 4, true, true, ""},  {1 | 2, false, 2, false, true, ""},
        {1, false, 1, true, true, ""},          {1 | 2, true, 2, false, false, "Move Here"},
        {1, true, 1, true, false, "Copy Here"},
    };
    for (const Case& c : cases) {
        // The label joins both inputs: effect 3 with the right button reads 31.
        SCOPED_TRACE(c.effect * 10 + c.rightButton);
        menuShownWith.clear();
        // The button is given beforehand, because SetupCopyPasteMode has no parameter for it.
        view.SetupDropButtonState(c.rightButton ? Qt::RightButton : Qt::LeftButton);
        int effect = c.effect;
        EXPECT_EQ(view.SetupCopyPasteMode(Qt::NoModifier, QPoint(5, 5), effect), c.processNow);
        EXPECT_EQ(effect, c.passedOn);
        // The request is reached through the class, not through a view, so it outlives the call. A
        // right-button case leaves it unanswered, and it must be ended before the next case.
        EXPECT_EQ(TFormBaseView::Request().Copy, c.copy);
        EXPECT_EQ(menuShownWith, c.menuDefault);
        view.EndCopyPasteRequest();
    }
    // A drop onto another program that reports a move it did not do itself deletes nothing.
    Album().OnAfterDrop({Pics + "a.jpg"}, 2, false);
    view.OnAfterDrop({Pics + "a.jpg"}, 2, false);
    EXPECT_TRUE(QFileInfo::exists(Pics + "a.jpg"));
}

TEST_F(ExplorerViewTest, MovingOntoALibraryPictureReplacesItsRecord) {
    ShowExplorer();
    TFormExplorerView& view = Explorer();
    // The record of d.jpg exists only once the folder has been read, and the next line uses it
    // without a check.
    ASSERT_TRUE(testsupport::waitFor([&] { return Shows(view, Out + "/d.jpg"); }, 5000));
    // Both ids are copied now, because the move removes one of the two records and changes the
    // path of the other.
    const TGUID moved = Pict(Out + "/d.jpg")->Data.picture_id;
    const TGUID old = Pict(Pics + "d.jpg")->Data.picture_id;
    AmPrefs->CopyMoveMode = 1; // replace existing files
    view.DropOnFolder({Out + "/d.jpg"}, Dir.path() + "/pics", false);

    EXPECT_FALSE(QFileInfo::exists(Out + "/d.jpg"));
    ASSERT_TRUE(Pict(Pics + "d.jpg"));
    // The picture that was moved wins: its id now stands at the target path, and the replaced
    // picture can no longer be found by its id.
    EXPECT_EQ(Unpacked(Pict(Pics + "d.jpg")->Data.picture_id), moved);
    EXPECT_FALSE(List().LocatePicById(old));
    EXPECT_FALSE(Pict(Out + "/d.jpg"));
}

TEST_F(ExplorerViewTest, PhotographsTheExplorer) {
    // Without a folder for the pictures there is nothing to do, so an ordinary run skips this
    // test.
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by ExplorerViewUnderXvfb";
    }
    ShowExplorer();
    TFormExplorerView& view = Explorer();
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            TPict* pict = Pict(Out + "/c.jpg");
            return Shows(view, Out + "/c.jpg") && pict && pict->HasThumbnailLoaded();
        },
        10000));
    Frm().resize(1100, 700);
    // Lets the new size reach layout and painting before the window is photographed.
    QCoreApplication::processEvents();
    testsupport::photograph(Frm(), "explorer-view.png");
}

// Uses no fixture, so this process starts no program of its own; the photographed test runs under
// the virtual display.
TEST(ExplorerViewScreenshots, ExplorerViewUnderXvfb) {
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty()) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    static constexpr const char* kShots[] = {"explorer-view.png"};
    // The test is chosen by its full name and the picture by its file name, so renaming either one
    // above means changing it here too.
    testsupport::photographUnderXvfb("ExplorerViewTest.PhotographsTheExplorer", kShots);
}

} // namespace
