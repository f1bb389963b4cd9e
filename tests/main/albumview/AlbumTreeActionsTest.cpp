// The album tree's actions and popup menu in the running program, started through its start-up
// routine on a library built here: the popup on each kind of node, the sort choices, "Add
// Album...", F2 on a keyword, thumbnails dragged onto an album, and a screenshot of the popup.
#include "main/albumview/AlbumTreeActions.h"
#include "dialogs/albums/AlbumEditor.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibRegistry.h"
#include "LibraryFixtures.h"
#include "ScriptedPrompter.h"
#include "StartedProgram.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "controls/grid/ThumbView.h"
#include "imaging/PictThumbnailBuild.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/startup/MainProgram.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <QTimer>

namespace {

// Drives the album tree's actions and popup in the whole program, running on a small library that
// SetUp builds and saves. Each test that uses the tree calls Start, which waits for the first scan
// and fills View and Actions. Nodes are named by their path, and looking one up also selects it,
// which is how a test chooses what the actions apply to. Several tests replace the view's
// callbacks to answer questions, supply locations or make the library read-only. The last two work
// as a pair: one runs the other again under Xvfb to photograph the popup.
class AlbumTreeActionsTest : public StartedProgramTest {
protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        BuildLibrary();
    }

    // The library as a run of the program left it: one watch folder with a sub-folder, three
    // pictures (two with the keyword "Snow"), the album "Trips" with its sub-album "Alps".
    void BuildLibrary() {
        // BuildLibraryWith calls the pictures callback once the watch folder is in the index, and
        // saves the library afterwards. Start depends on autoScan, since it waits for the
        // sub-folder's node that the scan brings.
        BuildLibraryWith({.pictures =
                              [&](TCvIndexFile& index) {
                                  // mkpath also creates missing parent folders.
                                  QDir().mkpath(Pics + "sub");
                                  // Runs through 97, 194 and 291, giving each picture its own
                                  // colour and its own date (45097, 45194, 45291). Only the first
                                  // two are below 250, so a.jpg and b.jpg get the keyword and
                                  // sub/c.jpg gets none.
                                  int hue = 0;
                                  for (const char* name : {"a.jpg", "b.jpg", "sub/c.jpg"}) {
                                      const QString file = fixtures::WriteJpeg(
                                          Pics + name, QColor::fromHsv((hue += 97) % 360, 150, 225));
                                      TPict* pict = index.AddNewPic(TPict::CreateWithInit(file), false);
                                      BuildThumbnail(*pict, 160, 160);
                                      pict->SetPictDate(45000 + hue);
                                      if (hue < 250) {
                                          pict->FKeywordList = {"Snow"};
                                      }
                                  }
                                  TCvAlbums& albums = index.GetAlbums();
                                  TCvAlbum* trips = albums.Add();
                                  trips->SetName("Trips");
                                  trips->AddRootGroup("Trips", gtAll, -1)->CreateChildGroup("Alps", -1);
                                  // Places the album under the "Albums" node, which makes its
                                  // paths "Albums/Trips" and "Albums/Trips/Alps".
                                  trips->SetParentNodeId(albums.GetAllAlbumsNodeId());
                              },
                          .prefs = [](TAmPrefs& prefs) { prefs.DragGroups = true; },
                          .autoScan = true});
    }

    // The program started on the library, shown, its first scan done (the sub-folder's node and
    // the keyword groups).
    TFormMainFrm& Start() {
        TFormMainFrm& frm = StartedProgramTest::Start();
        View = Program->AlbumView();
        Actions = frm.AlbumTreeActions;
        View->tvMain->expandAll();
        // Waits for two things that appear at different places in the tree: the scanned sub-folder
        // and the keyword group. The tree is expanded again on each try because nodes may have
        // been added since the last one. The check is an EXPECT since an ASSERT cannot be used in
        // a function that returns a value.
        EXPECT_TRUE(testsupport::waitFor(
            [&] {
                View->tvMain->expandAll();
                return Item(Folder() + "/sub") && Item("Keywords/Snow");
            },
            20000));
        View->tvMain->expandAll();
        return frm;
    }
    // The folder's node is named by its full path, slashes included: with Dir at /tmp/t this gives
    // "Watch Folders//tmp/t/pics".
    QString Folder() const { return "Watch Folders/" + Dir.path() + "/pics"; }

    // Finds a node by selecting it, then compares the path of what is selected with the path asked
    // for. It returns null when nothing is selected or the selection is on another node. The
    // selection stays changed afterwards, and many callers want just that.
    QStandardItem* Item(const QString& path) {
        View->SelectNodeByPath(path);
        QStandardItem* item = View->SelectedItem();
        return item && GetAlbumNodePath(item, true) == path ? item : nullptr;
    }
    // The name is relative to the watch folder, so "sub/c.jpg" works as well.
    TPict* Pict(const QString& name) { return View->IndexFile()->GetPictList().LocatePicByName(Pics + name); }

    // Right-clicks the node; true when the popup opened.
    bool RightClick(const QString& path) {
        // This also selects the node, before any mouse event is sent.
        QStandardItem* item = Item(path);
        EXPECT_NE(item, nullptr) << path.toStdString();
        if (!item) {
            return false;
        }
        // The click needs a point inside the viewport, so the node is scrolled into view before
        // its rectangle is read.
        View->tvMain->scrollTo(item->index());
        // As the windowing system delivers a right click: the press on the node, then the
        // context-menu request at the same point.
        QWidget* viewport = View->tvMain->viewport();
        const QPoint point = View->tvMain->visualRect(item->index()).center();
        QTest::mouseClick(viewport, Qt::RightButton, {}, point);
        QContextMenuEvent request(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
        // sendEvent returns after the request is handled, so the popup's visibility can be read at
        // once. The popup is left open; the caller hides it or picks an item from it.
        QCoreApplication::sendEvent(viewport, &request);
        return Actions->pmAlbumTree->isVisible();
    }
    // The popup's visible items: the caption, " [x]" when checked, " (off)" when disabled.
    QStringList PopupItems() {
        QStringList items;
        for (const QAction* action : Actions->pmAlbumTree->actions()) {
            if (action->isSeparator() || !action->isVisible()) {
                continue;
            }
            // The marks come in a fixed order, checked before disabled: "Sort Manually [x]",
            // "Paste (off)". An action that cannot be checked reports false and gets no mark.
            items << action->text() + (action->isChecked() ? " [x]" : "") +
                         (action->isEnabled() ? "" : " (off)");
        }
        return items;
    }

    // Both pointers are null until Start has run and belong to the running program, so they must
    // not be used once TearDown has ended it.
    TFormAlbumView* View = nullptr;
    TAlbumTreeActions* Actions = nullptr;
};

} // namespace

TEST_F(AlbumTreeActionsTest, ThePopupOnEachKindOfNodeFollowsTheNode) {
    Start();
    struct Case {
        QString Path;
        QStringList Items; // empty: no popup
    };
    const QString folder = Folder();
    const std::vector<Case> cases = {
        // The folders album: no sort items and no "Sort Ascending"; the manager on its top node,
        // "Create albums to match folders..." on each folder below it.
        {"Watch Folders", {"Add watch folder...", "Manage Watch Folders..."}},
        {folder,
         {"Add folder...", "Create albums to match folders...", "Paste (off)", "Remove watch folder"}},
        {folder + "/sub",
         {"Add folder...", "Create albums to match folders...", "Paste (off)", "Delete folder"}},
        {"Albums",
         {"Add album...", "Sort by Name", "Sort by Create Date", "Sort Manually [x]", "Sort Ascending [x]",
          "View Map"}},
        {"Albums/Trips", {"Add sub-album...", "Delete album", "View Map", "Properties ..."}},
        {"Albums/Trips/Alps", {"Add sub-album...", "Delete sub-album", "View Map", "Properties ..."}},
        {"Smart Albums",
         {"Add smart album...", "Sort by Name", "Sort by Create Date", "Sort Manually [x]",
          "Sort Ascending [x]"}},
        {"Smart Albums/Photos", {"Delete Smart Album", "Properties ..."}},
        // Built-in albums: no sort items; their top node keeps "Sort Ascending".
        {"Dates", {"Sort Ascending [x]"}},
        {"Keywords", {"Sort Ascending [x]"}},
        {"Keywords/Snow", {"Delete Keyword", "Edit Keyword"}},
        {"Keywords/No Keywords", {}},
        {"Ratings", {"Sort Ascending [x]"}},
    };
    for (const Case& c : cases) {
        // False can also mean that the node was not found, but RightClick has then already
        // recorded a failure, so a missing node cannot pass for one without a popup.
        const bool shown = RightClick(c.Path);
        EXPECT_EQ(shown, !c.Items.isEmpty()) << c.Path.toStdString();
        if (shown) {
            EXPECT_EQ(PopupItems(), c.Items) << c.Path.toStdString();
            // Left open, the popup would still count as visible for the next node.
            Actions->pmAlbumTree->hide();
        }
    }
}

TEST_F(AlbumTreeActionsTest, AddAlbumWorksThroughTheAlbumDialog) {
    Start();
    // Selects the node, so that the action is judged for "Albums".
    ASSERT_NE(Item("Albums"), nullptr);
    ASSERT_TRUE(Actions->ActionAddAlbum->isEnabled());
    bool shown = false;
    // Queued before the trigger, which does not return while the dialog is open; the lambda runs
    // in the dialog's event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TFormAlbumProperties*>(QApplication::activeModalWidget());
        if (!dialog) {
            // A different dialog is dismissed so that the trigger below can return. shown stays
            // false and the test fails instead of hanging.
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                other->reject();
            }
            return;
        }
        shown = true;
        dialog->EditAlbumName->setText("Harbours");
        EXPECT_TRUE(testsupport::clickOn(dialog->BtnOk));
    });
    Actions->ActionAddAlbum->trigger();
    EXPECT_TRUE(shown);
    View->tvMain->expandAll();
    EXPECT_NE(Item("Albums/Harbours"), nullptr) << "the new album is a node under Albums";
}

TEST_F(AlbumTreeActionsTest, SubAlbumsAreAddedOnlyToTheUsersOwnAlbums) {
    Start();
    // Reports that nothing was added. The test never triggers the action and reads only whether it
    // is enabled.
    View->AddNewSubAlbum = [](TCvGroup&) { return false; };
    struct Case {
        QString Path;
        bool Enabled;
    };
    const std::vector<Case> cases = {
        {"Albums/Trips", true},
        {"Albums/Trips/Alps", true},
        {"Smart Albums/Photos", false},
        {"Keywords/Snow", false},
        {"Dates", false},
        {Folder(), false},
    };
    for (const Case& c : cases) {
        // The lookup selects the node, and the enabled state is expected to follow the selection
        // without a further call.
        ASSERT_NE(Item(c.Path), nullptr) << c.Path.toStdString();
        EXPECT_EQ(Actions->ActionAddGroup->isEnabled(), c.Enabled) << c.Path.toStdString();
    }
}

TEST_F(AlbumTreeActionsTest, ChoosingASortOrderResortsTheNodeAscending) {
    Start();
    TCvAlbumTreeNode* node = View->IndexFile()->GetAlbums().GetAllAlbumsNode();
    // Starts descending, so that the later check for ascending shows the effect of choosing an
    // order and not the initial state.
    node->sort_children_asc = false;
    ASSERT_TRUE(RightClick("Albums"));
    // The flag was changed directly on the node, so the check mark must have been read from it
    // when the popup opened.
    EXPECT_FALSE(Actions->ActionSortNodeAscending->isChecked());
    Actions->ActionSortNodeByName->trigger();
    Actions->pmAlbumTree->hide();
    EXPECT_EQ(node->sort_children_by, fasName);
    EXPECT_TRUE(node->sort_children_asc);
    QStringList names;
    QStandardItem* albums = Item("Albums");
    for (int row = 0; row < albums->rowCount(); ++row) {
        names << albums->child(row)->text();
    }
    // The names are read in the order the tree shows them and compared with a copy sorted without
    // regard to case.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted);
    // "Sort Ascending" turns it round, the order kept.
    ASSERT_TRUE(RightClick("Albums"));
    Actions->ActionSortNodeAscending->trigger();
    Actions->pmAlbumTree->hide();
    // Only the direction flips; the node is still sorted by name.
    EXPECT_EQ(node->sort_children_by, fasName);
    EXPECT_FALSE(node->sort_children_asc);
}

TEST_F(AlbumTreeActionsTest, F2RenamesAKeywordInTheTree) {
    TFormMainFrm& frm = Start();
    // Keyboard focus needs an active window: without one focusWidget returns null and the editor
    // could not be found.
    frm.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));
    ASSERT_NE(Item("Keywords/Snow"), nullptr);
    View->tvMain->setFocus();
    QTest::keyClick(View->tvMain, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "F2 opens the node's editor";
    // The old name is selected whole so that typing replaces it; otherwise "Ice" could be added to
    // "Snow".
    editor->selectAll();
    QTest::keyClicks(editor, "Ice");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitFor([&] { return Item("Keywords/Ice") != nullptr; }, 5000));
    // a.jpg was given "Snow" when the library was built, so the rename must reach the pictures and
    // not just the node's text.
    EXPECT_EQ(Pict("a.jpg")->FKeywordList, QStringList{"Ice"});
    EXPECT_EQ(Item("Keywords/Snow"), nullptr);

    // "No Keywords" opens no editor.
    ASSERT_NE(Item("Keywords/No Keywords"), nullptr);
    View->tvMain->setFocus();
    QTest::keyClick(View->tvMain, Qt::Key_F2);
    // The focus stays on a widget that is no line edit, so the cast gives null.
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
}

TEST_F(AlbumTreeActionsTest, ThumbnailsDraggedOntoAnAlbumJoinIt) {
    Start();
    ASSERT_NE(Item("Dates"), nullptr);
    for (const char* name : {"a.jpg", "b.jpg"}) {
        // The dragged pictures are put in the view's selection as well as in the drag data, as
        // they are when a user drags selected thumbnails.
        View->AddToSelectedList(Pict(name));
    }
    // The test keeps ownership of the data, because drag and drop events only point to it; it must
    // outlive the three events below.
    std::unique_ptr<QMimeData> mime(
        TThumbView::MakeFileMimeData({Pict("a.jpg")->FileName(), Pict("b.jpg")->FileName()}, 1));
    QStandardItem* trips = Item("Albums/Trips");
    ASSERT_NE(trips, nullptr);
    // Looking up Trips selected it, so "Dates" is selected again. The drop must then follow the
    // mouse position and not the selected node.
    ASSERT_NE(Item("Dates"), nullptr);
    const QPoint point = View->tvMain->visualRect(trips->index()).center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    // Enter, move and drop are sent in the order of a real drag, at the same point. The move is
    // what marks the node under the mouse, checked before the drop.
    QDragEnterEvent enter(point, actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(View->tvMain->viewport(), &enter);
    QDragMoveEvent move(point, actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(View->tvMain->viewport(), &move);
    ASSERT_TRUE(move.isAccepted());
    EXPECT_EQ(View->DropHighlightItem(), trips);
    QDropEvent drop(QPointF(point), actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(View->tvMain->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    const TGUID tripsId = View->IndexFile()->GetAlbums().FindAlbumByName("Trips")->AlbumId();
    EXPECT_TRUE(Pict("a.jpg")->IsInAlbum(tripsId));
    EXPECT_TRUE(Pict("b.jpg")->IsInAlbum(tripsId));
    // The third picture was not dragged and shows that the drop takes in no others.
    EXPECT_FALSE(Pict("sub/c.jpg")->IsInAlbum(tripsId));
    // The drop has to clear the mark the move set.
    EXPECT_EQ(View->DropHighlightItem(), nullptr);
    EXPECT_EQ(Prompter->Shown, QStringList());
}

// F11 opens the properties window of the selected node's album wherever the window can serve it:
// a user's album or sub-album, a smart album; a built-in album has none.
TEST_F(AlbumTreeActionsTest, F11OpensTheAlbumPropertiesOfUserAndSmartAlbumsOnly) {
    TFormMainFrm& frm = Start();
    frm.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));
    struct Case {
        QString Path;
        QString Window; // the class of the window F11 opens, empty: none
    };
    const std::vector<Case> cases = {
        {"Albums/Trips", "TFormAlbumProperties"},
        {"Albums/Trips/Alps", "TFormAlbumProperties"},
        {"Smart Albums/Photos", "TFormFilterProperties"},
        {"Dates", ""},
        {"Keywords/Snow", ""},
        {Folder(), ""},
    };
    for (const Case& c : cases) {
        ASSERT_NE(Item(c.Path), nullptr) << c.Path.toStdString();
        EXPECT_EQ(Actions->ActionAlbumProperties->isEnabled(), !c.Window.isEmpty()) << c.Path.toStdString();
        // Closing the previous round's window may leave the main window inactive, so it is
        // activated again before each key press.
        frm.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));
        View->tvMain->setFocus();
        // Whatever window the key opens is noted and closed.
        QString opened;
        // A modal window keeps keyClick from returning, so a repeating timer looks for one every
        // 10 ms, notes its class and closes it. If no window opens, the key press returns by
        // itself and opened stays empty.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened = dialog->metaObject()->className();
                dialog->reject();
            }
        });
        closer.start(10);
        QTest::keyClick(View->tvMain, Qt::Key_F11);
        // Gives events still waiting a turn before the timer stops.
        QCoreApplication::processEvents();
        closer.stop();
        EXPECT_EQ(opened, c.Window) << c.Path.toStdString();
    }
}

TEST_F(AlbumTreeActionsTest, TheStateOnlyActionsFollowTheNodeAndTheLibrary) {
    Start();
    EXPECT_EQ(Actions->ActionDeleteSmartAlbum->text(), "Remove Smart Album");
    EXPECT_EQ(Actions->ActionSortAlbums->text(), "Sort Albums...");
    EXPECT_EQ(Actions->ActionMainMenuAlbums->text(), "");
    struct Case {
        QString Path;
        bool DeleteSmart;
    };
    // Any album with a filter: the user's smart albums and the built-in ones grouped by a value.
    for (const Case& c : std::vector<Case>{{"Smart Albums/Photos", true},
                                           {"Keywords/Snow", true},
                                           {"Albums/Trips", false},
                                           {"Albums/Trips/Alps", false}}) {
        ASSERT_NE(Item(c.Path), nullptr) << c.Path.toStdString();
        EXPECT_EQ(Actions->ActionDeleteSmartAlbum->isEnabled(), c.DeleteSmart) << c.Path.toStdString();
        EXPECT_TRUE(Actions->ActionMainMenuAlbums->isEnabled()) << c.Path.toStdString();
    }
    // Trips and the smart album "Photos": more than one album to sort.
    EXPECT_TRUE(Actions->ActionSortAlbums->isEnabled());
    View->IsReadOnly = [] { return true; };
    // Replacing the callback changes no action by itself, so the states are worked out again here.
    Actions->UpdateActions();
    EXPECT_FALSE(Actions->ActionSortAlbums->isEnabled()) << "read-only";
}

// "Properties ..." and "Delete location" on a saved location run the location actions: the
// editor on it, and the removal after asking.
TEST_F(AlbumTreeActionsTest, ThePopupOnASavedLocationEditsAndRemovesIt) {
    Start();
    TGUID harbour{};
    NewGuid(harbour);
    // This list takes the place of the stored locations: the callbacks below read and clear it,
    // and the view sees a change only after SavedLocationsChanged.
    std::vector<TAlbumViewLocation> locations = {{.Id = harbour, .Name = "Harbour"}};
    TGUID edited{};
    QString asked;
    View->SavedLocations = [&] { return locations; };
    View->EditSavedLocation = [&](const TGUID& id) {
        edited = id;
        return true;
    };
    // The id can be ignored because the list holds a single location.
    View->RemoveSavedLocationById = [&](const TGUID&) { locations.clear(); };
    View->AskOkCancel = [&](const QString& text, const QString&) {
        asked = text;
        return true;
    };
    View->SavedLocationsChanged();
    View->tvMain->expandAll();
    const QString path = QStringLiteral("Locations/Harbour");
    // Clicks the visible item with this caption at its place in the popup, as a user would, and
    // returns false if there is none.
    const auto clickItem = [&](const QString& caption) {
        for (QAction* action : Actions->pmAlbumTree->actions()) {
            if (action->isVisible() && action->text() == caption) {
                QTest::mouseClick(Actions->pmAlbumTree, Qt::LeftButton, {},
                                  Actions->pmAlbumTree->actionGeometry(action).center());
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(RightClick(path));
    // The popup must be on screen before an item's position in it is used for a click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Actions->pmAlbumTree));
    EXPECT_EQ(PopupItems(), QStringList({"Delete location", "Properties ..."}));
    ASSERT_TRUE(clickItem("Properties ..."));
    // The editor must be given the id of the location clicked, not just be opened.
    EXPECT_EQ(edited, harbour);

    ASSERT_TRUE(RightClick(path));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Actions->pmAlbumTree));
    ASSERT_TRUE(clickItem("Delete location"));
    EXPECT_EQ(asked, "Are you sure you wish to remove the selected location?");
    EXPECT_TRUE(locations.empty());
    View->tvMain->expandAll();
    EXPECT_EQ(Item(path), nullptr) << "the location's node is gone";

    // Read-only, the editor does not open and nothing is removed.
    locations = {{.Id = harbour, .Name = "Harbour"}};
    View->SavedLocationsChanged();
    View->tvMain->expandAll();
    ASSERT_NE(Item(path), nullptr);
    View->IsReadOnly = [] { return true; };
    // Cleared after the earlier edit, so that any new call to the editor would show.
    edited = TGUID{};
    // The action is triggered directly, without the popup. Whether it is disabled or declines by
    // itself, the editor must not be called.
    Actions->ActionEditLocation->trigger();
    EXPECT_TRUE(IsNullGuid(edited));
    asked.clear();
    Actions->ActionRemoveLocation->trigger();
    // Still empty: in a read-only library the user is not even asked.
    EXPECT_EQ(asked, "");
    EXPECT_EQ(locations.size(), 1u);
}

// "Add location" in the album view's Add menu: the location editor, and on OK the new location's
// node; a read-only library offers it disabled.
TEST_F(AlbumTreeActionsTest, AddLocationFromTheAddMenuShowsTheNewLocation) {
    Start();
    std::vector<TAlbumViewLocation> locations;
    int asked = 0;
    View->SavedLocations = [&] { return locations; };
    // Acts as an editor closed with OK: it counts the call, stores a location under a new id and
    // returns true.
    View->AddSavedLocation = [&] {
        ++asked;
        TGUID id{};
        NewGuid(id);
        locations.push_back({.Id = id, .Name = "Harbour"});
        return true;
    };
    QMenu* addMenu = View->AddMenuButton->menu();
    // The button drops its menu down on the press and waits in it: the item is picked from there.
    const auto pick = [&](const QString& caption) {
        bool enabled = false;
        // Queued before the press, because the press does not return while the menu is open. The
        // lambda therefore runs, and sets enabled, before pick returns.
        QTimer::singleShot(0, [&] {
            QAction* item = nullptr;
            for (QAction* action : addMenu->actions()) {
                // Keeps the match while the loop goes on; the result is null if no caption fits.
                item = action->text() == caption ? action : item;
            }
            ASSERT_NE(item, nullptr) << caption.toStdString();
            enabled = item->isEnabled();
            if (enabled) {
                QTest::mouseClick(addMenu, Qt::LeftButton, {}, addMenu->actionGeometry(item).center());
            }
            // A disabled item is not clicked, so the menu has to be closed here for the press
            // below to return.
            addMenu->hide();
        });
        QTest::mouseClick(View->AddMenuButton, Qt::LeftButton);
        return enabled;
    };
    ASSERT_NE(Item("Albums/Trips"), nullptr);
    EXPECT_TRUE(pick("Add location"));
    EXPECT_EQ(asked, 1);
    View->tvMain->expandAll();
    EXPECT_NE(Item("Locations/Harbour"), nullptr) << "the new location is a node under Locations";

    View->IsReadOnly = [] { return true; };
    EXPECT_FALSE(pick("Add location"));
    // Still 1 from the first pick: the disabled item did not reach the editor.
    EXPECT_EQ(asked, 1);
}

// ---- The popup as the user sees it --------------------------------------------------------------------

// Run by the test below under Xvfb: opens the popup on an album and saves the screen.
TEST_F(AlbumTreeActionsTest, PopupScreenshotInsideXvfb) {
    // The variable is both the switch for this test and the path the picture is saved to.
    const QString shot = qEnvironmentVariable("AMBRELIS_POPUP_SHOT");
    if (shot.isEmpty()) {
        GTEST_SKIP() << "run by ScreenshotOfThePopupUnderXvfb";
    }
    TFormMainFrm& frm = Start();
    frm.resize(1100, 720);
    // The album shows its pictures behind the popup.
    const TGUID trips = View->IndexFile()->GetAlbums().FindAlbumByName("Trips")->AlbumId();
    // The library is built with Trips empty, so the pictures join it here.
    for (const char* name : {"a.jpg", "b.jpg", "sub/c.jpg"}) {
        Pict(name)->AddToAlbum(trips, 0);
    }
    ASSERT_TRUE(RightClick("Albums/Trips"));
    // The right click selected Trips, so the refresh shows that album's pictures while the popup
    // is open.
    View->RefreshDisplayedPics();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Actions->pmAlbumTree));
    QTest::qWait(200); // the X server draws the menu after it is mapped
    // Window 0 stands for the whole screen. The popup is a window of its own and would be missing
    // from a picture of the main window alone.
    const QPixmap screen = frm.screen()->grabWindow(0);
    ASSERT_TRUE(screen.save(shot, "PNG"));
    Actions->pmAlbumTree->hide();
}

// Leaves build/artifacts/album-tree-popup.png.
TEST(AlbumTreeActionsScreenshotTest, ScreenshotOfThePopupUnderXvfb) {
    // The variable is set in the run this test starts, so the skip also keeps that run from
    // starting another.
    if (!QFileInfo::exists("/usr/bin/xvfb-run") || qEnvironmentVariableIsSet("AMBRELIS_POPUP_SHOT")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    QDir().mkpath(testsupport::artifactsDir());
    const QString shot = testsupport::artifactsDir() + "/album-tree-popup.png";
    // Removes the picture of an earlier run, so that one found below was made by this run.
    QFile::remove(shot);
    const auto run = testsupport::rerunUnderXvfb("AlbumTreeActionsTest.PopupScreenshotInsideXvfb",
                                                 "AMBRELIS_POPUP_SHOT", shot, "1280x800", 180000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // The picture covers the whole virtual screen, whose size was passed as "1280x800" above, and
    // not the 1100 by 720 main window.
    EXPECT_EQ(image.size(), QSize(1280, 800));
}
