// The main window driven as a person drives it, in the program its start-up routine made: right
// clicks and the menu key on the grid, the star controls of the toolbars, the status bar while
// the mouse wanders, the quick search and Clear Filter, the album tree's popup and the File menu,
// the viewer's docked pane and its menu, the sub-album dialog's Help, and closing the window.
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "StartedProgram.h"
#include "admin/FormManagePicDirs.h"
#include "common/TestSupport.h"
#include "controls/RatingChanger.h"
#include "controls/grid/ThumbView.h"
#include "dialogs/DialogFixtures.h"
#include "dialogs/properties/GroupEdit.h"
#include "dialogs/properties/KeywordHistory.h"
#include "dialogs/properties/ObjectPropPicture.h"
#include "dialogs/properties/PicSelDate.h"
#include "dialogs/viewer/PicFullScn.h"
#include "imaging/PictThumbnailBuild.h"
#include "main/albumview/AlbumTreeActions.h"
#include "main/frame/MainActions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStandardItem>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QtTest/QTest>

namespace {

using dialogfixtures::WhenShown;

class MainWindowUseTest : public StartedProgramTest {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        StartedProgramTest::SetUp();
        // Three pictures a month apart and a user album "Trips" with the sub-album "Alps".
        BuildLibraryWith({.pictures =
                              [&](TCvIndexFile& index) {
                                  int hue = 0;
                                  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
                                      const QString file = fixtures::WriteJpeg(
                                          Pics + name, QColor::fromHsv(hue += 90, 150, 220));
                                      TPict* pict = index.AddNewPic(TPict::CreateWithInit(file), false);
                                      BuildThumbnail(*pict, 160, 160);
                                      pict->SetPictDate(EncodeDate(2020, hue / 90, 1));
                                  }
                                  TCvAlbums& albums = index.GetAlbums();
                                  TCvAlbum* trips = albums.Add();
                                  trips->SetName("Trips");
                                  trips->AddRootGroup("Trips", gtAll, -1)->CreateChildGroup("Alps", -1);
                                  trips->SetParentNodeId(albums.GetAllAlbumsNodeId());
                              },
                          .prefs = [](TAmPrefs& prefs) { prefs.AVSelectedPath = "Dates"; }});
        Start();
        ASSERT_FALSE(HasFailure());
        ASSERT_NE(Node("Dates"), nullptr);
        QRect cell;
        ASSERT_TRUE(testsupport::waitFor([&] { return Grid().LocateJpegRect(Pict("c.jpg"), cell); }, 5000));
        Frm().activateWindow();
        (void)QTest::qWaitForWindowActive(&Frm());
    }

    TFormMainFrm& Frm() { return Program->MainFrm(); }
    TMainActions& Actions() { return *Frm().MainActions; }
    TFormAlbumView& View() { return *Program->AlbumView(); }
    TThumbView& Grid() { return *View().AlbumThumbview; }
    QAction* A(const char* name) { return Actions().Action(QLatin1String(name)); }
    TPict* Pict(const QString& name) {
        return View().IndexFile()->GetPictList().LocatePicByName(Pics + name);
    }
    QPoint Cell(const QString& name) {
        QRect cell;
        EXPECT_TRUE(Grid().LocateJpegRect(Pict(name), cell)) << name.toStdString();
        return cell.center();
    }
    void Click(const QString& name) { QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, Cell(name)); }
    // The tree node at the path, scrolled into view; nullptr when there is none.
    QStandardItem* Node(const QString& path) {
        View().tvMain->expandAll();
        View().SelectNodeByPath(path);
        QStandardItem* item = View().SelectedItem();
        if (item) {
            View().tvMain->scrollTo(item->index());
        }
        return item;
    }
    // A right click on the node: the popup opens as a person opens it.
    QMenu& RightClickNode(const QString& path) {
        QStandardItem* item = Node(path);
        EXPECT_NE(item, nullptr) << path.toStdString();
        if (item) {
            RightClick(View().tvMain->viewport(), View().tvMain->visualRect(item->index()).center());
        }
        return *Frm().AlbumTreeActions->pmAlbumTree;
    }
    // The menu's visible item of that caption.
    static QAction* Item(const QMenu& menu, const QString& caption) {
        for (QAction* action : menu.actions()) {
            if (action->isVisible() && action->text() == caption) {
                return action;
            }
        }
        return nullptr;
    }
    // A right click goes through the window, which makes the context-menu event of it.
    static void RightClick(QWidget* widget, const QPoint& at) {
        QTest::mouseClick(widget->window()->windowHandle(), Qt::RightButton, {},
                          widget->mapTo(widget->window(), at));
    }
    // A click on a menu's item where the menu shows it.
    static void ClickItem(QMenu& menu, QAction* item) {
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(item).center());
    }
};

} // namespace

TEST_F(MainWindowUseTest, RightClickAndTheMenuKeyOnTheGridOpenThePicturesPopup) {
    QMenu& popup = *Actions().pmPictures;
    // A right click on a thumbnail.
    RightClick(Grid().viewport(), Cell("b.jpg"));
    ASSERT_TRUE(testsupport::waitFor([&] { return popup.isVisible(); }, 2000)) << "no popup on a right click";
    EXPECT_NE(Item(popup, "Hidden"), nullptr);
    EXPECT_NE(Item(popup, "Locate in Explorer"), nullptr);
    popup.hide();

    // The keyboard's menu key reaches the focus widget, the grid, as a context-menu event.
    Click("a.jpg");
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus == &Grid() || focus == Grid().viewport());
    const QPoint at = focus->rect().center();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
    QApplication::sendEvent(focus, &key);
    ASSERT_TRUE(testsupport::waitFor([&] { return popup.isVisible(); }, 2000)) << "no popup on the menu key";
    // The item a person clicks in it works on the selection.
    AmPrefs->ShowHidden = true;
    ClickItem(popup, Item(popup, "Hidden"));
    EXPECT_TRUE(Pict("a.jpg")->hidden);
}

TEST_F(MainWindowUseTest, TheStarControlsAskTheToolbarsForTheirRoom) {
    // A toolbar gives a widget the room its hint asks for, and nothing without one.
    for (TRatingChanger* stars : {Actions().RatingChangerMain, Program->Viewer()->RatingChangerFullScn}) {
        EXPECT_GE(stars->sizeHint().width(), 110);
        EXPECT_GE(stars->sizeHint().height(), 20);
        EXPECT_EQ(stars->minimumSizeHint(), stars->sizeHint());
    }
    // Selected, a picture shows the stars on the edit toolbar with that room.
    Click("c.jpg");
    ASSERT_TRUE(testsupport::waitFor([&] { return Actions().RatingChangerItem->isVisible(); }, 2000));
    QWidget* placed = Frm().ToolbarEdit->widgetForAction(Actions().RatingChangerItem);
    ASSERT_NE(placed, nullptr);
    EXPECT_GE(placed->sizeHint().width(), 110);
}

TEST_F(MainWindowUseTest, TheStatusBarShowsTheSelectedPictureWhereverTheMouseGoes) {
    Click("a.jpg");
    QLabel& name = *Frm().StatusPanels[5];
    ASSERT_TRUE(testsupport::waitFor([&] { return name.text() == Pict("a.jpg")->FileName(); }, 2000))
        << name.text().toStdString();
    // Over another tile and off every tile: the selection stays, so does its name.
    QTest::mouseMove(Grid().viewport(), Cell("c.jpg"));
    QTest::qWait(50);
    EXPECT_EQ(name.text(), Pict("a.jpg")->FileName());
    QTest::mouseMove(Grid().viewport(),
                     QPoint(Grid().viewport()->width() - 2, Grid().viewport()->height() - 2));
    QTest::qWait(50);
    EXPECT_EQ(name.text(), Pict("a.jpg")->FileName());
}

TEST_F(MainWindowUseTest, ClearFilterFollowsTheQuickSearchWithoutAMenuOpening) {
    QLineEdit& search = *Frm().EditQuickSearch;
    QAction* clear = A("ActionClearFilter");
    search.setFocus();
    ASSERT_TRUE(testsupport::waitFor([&] { return QApplication::focusWidget() == &search; }, 2000));
    QTest::keyClicks(&search, "zz");
    ASSERT_TRUE(testsupport::waitFor([&] { return clear->isEnabled(); }, 5000)) << "the search filters";
    QTest::keyClick(&search, Qt::Key_Backspace);
    QTest::keyClick(&search, Qt::Key_Backspace);
    EXPECT_TRUE(testsupport::waitFor([&] { return !clear->isEnabled(); }, 5000))
        << "an empty search leaves no filter to clear";
}

TEST_F(MainWindowUseTest, TheTreePopupsViewMapTakesTheMainCommandsState) {
    QMenu& popup = RightClickNode("Albums/Trips");
    ASSERT_TRUE(testsupport::waitFor([&] { return popup.isVisible(); }, 2000));
    QAction* map = Item(popup, "View Map");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->isEnabled(), A("ActionViewMap")->isEnabled());
    EXPECT_TRUE(map->isEnabled());
    popup.hide();
}

TEST_F(MainWindowUseTest, TheFileMenuOpensTheWatchFolderManagerWhateverNodeIsSelected) {
    Node("Dates");
    QMenu& file = *Actions().mFile;
    file.popup(Frm().mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(testsupport::waitFor([&] { return file.isVisible(); }, 2000));
    QAction* manage = Item(file, "Manage Watch Folders...");
    ASSERT_NE(manage, nullptr) << "the File menu's item";
    ASSERT_TRUE(manage->isEnabled());
    int shown = 0;
    WhenShown<TFormManagePicDirs>([&](TFormManagePicDirs&) { ++shown; });
    ClickItem(file, manage);
    EXPECT_TRUE(testsupport::waitFor([&] { return shown == 1; }, 5000));
}

TEST_F(MainWindowUseTest, TheViewersDockedPaneOpensTheDialogsAndItsMenuThePreferences) {
    TFormPicFullScn& viewer = *Program->Viewer();
    Click("a.jpg");
    QTest::mouseDClick(Grid().viewport(), Qt::LeftButton, {}, Cell("a.jpg"));
    ASSERT_TRUE(testsupport::waitFor([&] { return viewer.isVisible(); }, 5000));
    if (!viewer.IsPicturePropertiesShown()) {
        QTest::keyClick(&viewer, Qt::Key_Return, Qt::ControlModifier);
    }
    ASSERT_TRUE(viewer.IsPicturePropertiesShown());
    TFormObjectPropPicture& pane = *viewer.Pane;
    ASSERT_TRUE(testsupport::waitFor([&] { return pane.CurPict() != nullptr; }, 5000));
    // What makes the pane read-only, should it be.
    const std::string state = QString("picture online %1, library read-only %2, date dialog %3")
                                  .arg(pane.CurPict()->FOnline)
                                  .arg(pane.IsLibraryReadOnly && pane.IsLibraryReadOnly())
                                  .arg(bool(pane.ChooseDate))
                                  .toStdString();
    EXPECT_TRUE(pane.LinkSelectKeywords->isEnabled()) << state;
    EXPECT_TRUE(pane.LinkLocation->isEnabled()) << state;
    ASSERT_TRUE(pane.BtnCalendar->isEnabled()) << state;
    int dates = 0;
    WhenShown<TFormPicDate>([&](TFormPicDate&) { ++dates; });
    QTest::mouseClick(pane.BtnCalendar, Qt::LeftButton);
    EXPECT_EQ(dates, 1);

    // The context menu carries the main window's "Preferences...".
    QMenu& menu = *viewer.pmEditFullScn;
    menu.popup(viewer.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(testsupport::waitFor([&] { return menu.isVisible(); }, 2000));
    EXPECT_EQ(Item(menu, "Preferences..."), A("ActionEditPrefs"));
    menu.hide();
    viewer.close();
    EXPECT_TRUE(testsupport::waitFor([&] { return !viewer.isVisible(); }, 5000));
}

TEST_F(MainWindowUseTest, TheSubAlbumDialogsHelpIsEnabledLikeTheAlbumDialogs) {
    QMenu& popup = RightClickNode("Albums/Trips/Alps");
    ASSERT_TRUE(testsupport::waitFor([&] { return popup.isVisible(); }, 2000));
    QAction* properties = Item(popup, "Properties ...");
    ASSERT_NE(properties, nullptr);
    bool help = false;
    WhenShown<TFormGrpEdit>([&](TFormGrpEdit& dialog) { help = dialog.BtnHelp->isEnabled(); });
    ClickItem(popup, properties);
    EXPECT_TRUE(testsupport::waitFor([&] { return help; }, 3000)) << "Help is disabled";
}

TEST_F(MainWindowUseTest, ClosingTheMainWindowThroughTheWindowManagerEndsTheProgram) {
    // Another window without an owner stays open (as the slide show's may).
    QWidget other;
    other.resize(200, 100);
    other.show();
    // The window manager's close comes to the native window while the program's event loop runs.
    QTimer::singleShot(0, [&] {
        QCloseEvent close;
        QCoreApplication::sendEvent(Frm().windowHandle(), &close);
    });
    bool ended = true;
    QTimer failsafe;
    failsafe.setSingleShot(true);
    QObject::connect(&failsafe, &QTimer::timeout, [&] {
        ended = false;
        QCoreApplication::exit(1);
    });
    failsafe.start(10000);
    const int result = QCoreApplication::exec();
    failsafe.stop();
    EXPECT_TRUE(ended) << "the program went on running after its main window closed";
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(Frm().isVisible());
    EXPECT_TRUE(ShuttingDown);
}
