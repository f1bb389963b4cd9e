// The edit toolbar's quick-edit panels in the program started by its start-up routine: opening,
// placing and closing them, and applying the album panel's check marks and the other fields to
// the selected pictures; and the dialogs the property panes' links open.
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibRegistry.h"
#include "LibraryFixtures.h"
#include "ScriptedPrompter.h"
#include "StartedProgram.h"
#include "common/PackedField.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "controls/grid/ThumbView.h"
#include "dialogs/DialogFixtures.h"
#include "dialogs/albums/AlbumCheckTree.h"
#include "dialogs/albums/AutoAdd.h"
#include "dialogs/properties/FrameAssignAlbums.h"
#include "dialogs/properties/FrameEditKeywords.h"
#include "dialogs/properties/FrameEditOther.h"
#include "dialogs/properties/KeywordHistory.h"
#include "dialogs/properties/ObjectPropPicture.h"
#include "dialogs/properties/PicSelDate.h"
#include "main/ScrolledClick.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"
#include "main/frame/ObjectPropMultiPics.h"
#include "main/startup/MainProgram.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest/QTest>

namespace {

// Drives a running main frame against a small library and checks both what its panels show and
// what ends up stored in the pictures. SetUp writes the library first and starts the program on
// it; the cases then select pictures in the album view, trigger the frame's actions or click
// inside its panels, and read the outcome back from the open index. The panel actions are toggles,
// so one trigger opens a panel and the next closes it, and the cases depend on that alternation.
// Google Test creates a new fixture object for each case, so only the table of album cases has to
// put memberships back between its own rows.
class FormMainFrmQuickEditTest : public StartedProgramTest {
protected:
    // The order matters: the locale is set before the program exists, because a later check
    // expects the date text "5/1/2020", month first. The library must also be complete before
    // Start. A fatal assertion inside a helper returns only from that helper, so the last line
    // turns such a failure into an aborted setup.
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        StartedProgramTest::SetUp();
        BuildLibrary();
        Start();
        ASSERT_FALSE(HasFailure());
    }
    // The default locale belongs to the whole process, so it goes back for the tests that run
    // afterwards, once the program has been torn down.
    void TearDown() override {
        StartedProgramTest::TearDown();
        QLocale::setDefault(SavedLocale);
    }

    // Three pictures; Trips (automatic keyword "travel") with the sub-album Alps ("snow"), and
    // Hiking (also "travel"). a.jpg is in Trips and Alps, b.jpg in Trips and Hiking, c.jpg in none.
    void BuildLibrary() {
        BuildLibraryWith({.pictures =
                              [&](TCvIndexFile& index) {
                                  TCvAlbums& albums = index.GetAlbums();
                                  // Both top-level albums get the same automatic keyword. That
                                  // lets a picture leave one album while the other still supplies
                                  // "travel", which one of the removal rows relies on.
                                  const auto album = [&](const QString& name) {
                                      TCvAlbum* added = albums.Add();
                                      added->SetName(name);
                                      added->AddRootGroup(name, gtAll, -1)->AutoKeys = "travel";
                                      return added;
                                  };
                                  TCvAlbum* trips = album("Trips");
                                  album("Hiking");
                                  // Alps is a group inside Trips, not an album of its own.
                                  // Membership in it is therefore set and tested through a group
                                  // id, while Trips and Hiking go by album id.
                                  trips->GetAllGroup()->CreateChildGroup("Alps", -1)->AutoKeys = "snow";
                                  index.AddAndFixAlbumContainerNodes();
                                  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
                                      TPict* pict = index.AddNewPic(
                                          TPict::CreateWithInit(fixtures::WriteJpeg(Pics + name)), false);
                                      // The shared date is what later checks calculate from: 1 May
                                      // 2020 less one year is 1 May 2019, and the calendar dialog
                                      // shows the same day as text.
                                      pict->SetPictDate(EncodeDate(2020, 5, 1));
                                  }
                                  SetMemberships(index);
                              },
                          .prefs = [](TAmPrefs& prefs) { prefs.AVSelectedPath = "Dates"; }});
    }

    // Works both on the index being built and on the one the program has open. It first takes the
    // three pictures out of both albums and clears their keywords, then assigns the starting state
    // again, so it can be called after a case has changed them.
    void SetMemberships(TCvIndexFile& index) {
        TCvAlbums& albums = index.GetAlbums();
        TCvAlbum* trips = albums.FindAlbumByName("Trips");
        TCvAlbum* hiking = albums.FindAlbumByName("Hiking");
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            TPict* pict = index.GetPictList().LocatePicByName(Dir.path() + "/pics/" + name);
            trips->RemovePicture(*pict);
            hiking->RemovePicture(*pict);
            pict->ClearKeywords();
        }
        TPict* a = index.GetPictList().LocatePicByName(Dir.path() + "/pics/a.jpg");
        TPict* b = index.GetPictList().LocatePicByName(Dir.path() + "/pics/b.jpg");
        index.AddPicToAlbum(*a, *trips, 0, 0, false);
        // A picture in Alps is in Trips as well, so the album is joined first and the group
        // second. Alps is looked up below the group that stands for the whole album.
        a->AddToGroup(trips->GetAllGroup()->FindGroup("Alps")->Id);
        index.AddPicToAlbum(*b, *trips, 0, 0, false);
        index.AddPicToAlbum(*b, *hiking, 0, 0, false);
        // Keywords are written out here, so the starting text is exact whatever the album calls do
        // with them. The order "travel,snow" counts, since results are compared as whole strings.
        a->AssignKeywordsFromString("travel,snow");
        b->AssignKeywordsFromString("travel");
    }
    void ResetMemberships() { SetMemberships(*View().IndexFile()); }

    TFormMainFrm& Frm() { return Program->MainFrm(); }
    TFormAlbumView& View() { return *Program->AlbumView(); }
    TCvAlbums& Albums() { return View().IndexFile()->GetAlbums(); }
    TCvAlbum* Album(const QString& name) { return Albums().FindAlbumByName(name); }
    // Pictures are found by their full path below the test's own directory. Looking them up again
    // for each check reads the current state of the index.
    TPict* Pict(const QString& name) {
        return View().IndexFile()->GetPictList().LocatePicByName(Dir.path() + "/pics/" + name);
    }
    // Replaces the selection instead of adding to it, because the old lists are cleared first.
    void Select(std::initializer_list<const char*> names) {
        View().ClearAllSelectedLists();
        for (const char* name : names) {
            View().AddToSelectedList(Pict(name));
        }
    }
    // The albums (and Alps) a picture is in, and its keywords.
    QString Memberships(const QString& name) {
        // Gives one comparable string, with the names in the fixed order Trips, Hiking, Alps. In
        // the starting state b.jpg gives "Trips+Hiking [travel]" and a.jpg gives "Trips+Alps
        // [travel,snow]".
        TPict* pict = Pict(name);
        QStringList in;
        for (const char* album : {"Trips", "Hiking"}) {
            if (pict->IsInAlbum(Album(album)->AlbumId())) {
                in << album;
            }
        }
        if (pict->IsInGroup(Album("Trips")->GetAllGroup()->FindGroup("Alps")->Id)) {
            in << "Alps";
        }
        // With no albums the join is empty but the space stays, so a picture in none and without
        // keywords reads " []", as the expected values below spell it.
        return in.join('+') + " [" + pict->KeywordsAsString() + "]";
    }

    // Filled by the default constructor, which copies the default locale while the fixture is
    // constructed. That happens before SetUp changes it, so this holds the value to restore.
    QLocale SavedLocale;
};

} // namespace

// Takes the three panels through the same two ways of closing. If the loss of activation closed a
// panel while its button was being clicked, the click's own toggle would open it again.
TEST_F(FormMainFrmQuickEditTest, TheButtonsClickWhileItsPanelIsOpenClosesItExactlyOnce) {
    TFormMainFrm& frm = Frm();
    // Open points at the frame's own flag, so each check reads its present value and not a copy
    // made when the table was built.
    struct TPanel {
        QAction* Button;
        QWidget* Panel;
        bool* Open;
    };
    bool hovered = false;
    // Replaces the frame's test for the mouse being over a button, so the case decides the answer
    // by changing a local variable and the real pointer position plays no part.
    frm.ButtonHovered = [&](QAction*) { return hovered; };
    Select({"a.jpg"});
    for (const TPanel& p :
         {TPanel{frm.ActionAssignKeywords, frm.FormEditKeywords, &frm.KeywordDisplayOpen},
          TPanel{frm.ActionAssignAlbums, frm.FormAssignAlbums, &frm.AlbumDisplayOpen},
          TPanel{frm.ActionAssignOther, frm.FormAssignOtherFields, &frm.OtherDisplayOpen}}) {
        SCOPED_TRACE(p.Button->text().toStdString());
        EXPECT_TRUE(p.Button->isEnabled() && p.Button->isCheckable());
        p.Button->trigger();
        EXPECT_TRUE(p.Panel->isVisible() && *p.Open && p.Button->isChecked());
        EXPECT_TRUE(p.Panel->windowFlags() & Qt::FramelessWindowHint);
        // The click on the button first takes the activation from the panel: with the mouse over
        // the button the panel stays for the button's toggle to close.
        hovered = true;
        // sendEvent delivers the event before it returns, so the next line already sees its
        // effect. The same event object serves for the second delivery below.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(p.Panel, &deactivate);
        EXPECT_TRUE(p.Panel->isVisible() && *p.Open);
        p.Button->trigger();
        EXPECT_FALSE(p.Panel->isVisible() || *p.Open || p.Button->isChecked());
        // Activation lost elsewhere closes it.
        hovered = false;
        p.Button->trigger();
        QApplication::sendEvent(p.Panel, &deactivate);
        EXPECT_FALSE(p.Panel->isVisible() || *p.Open || p.Button->isChecked());
    }
    EXPECT_EQ(frm.ActionAssignKeywords->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_EQ(frm.ActionAssignAlbums->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A));
    EXPECT_EQ(frm.ActionAssignOther->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
}

// Covers two positions: the window where it started, then the window pushed so far right that the
// panel cannot fit under its button.
TEST_F(FormMainFrmQuickEditTest, APanelOpensUnderItsButtonAndIsMovedLeftToFitTheScreen) {
    TFormMainFrm& frm = Frm();
    Select({"a.jpg"});
    const QRect available = frm.screen()->availableGeometry();
    frm.ActionAssignAlbums->trigger();
    const QPoint corner = frm.GetFramePosForEditToolbar(frm.ActionAssignAlbums);
    const QWidget* button = frm.ToolbarEdit->widgetForAction(frm.ActionAssignAlbums);
    EXPECT_EQ(corner, button->mapToGlobal(QPoint(0, button->height())));
    EXPECT_EQ(frm.FormAssignAlbums->pos(),
              TQuickEditPanel::KeepInside(corner, frm.FormAssignAlbums->size(), available));
    // Toggles the album panel shut before the window is moved for the second half.
    frm.ActionAssignAlbums->trigger();

    // The window moved so that the Keywords button lies near the screen's right edge.
    frm.move(frm.pos() +
             QPoint(available.right() - 60 - frm.GetFramePosForEditToolbar(frm.ActionAssignKeywords).x(), 0));
    // Asked for again because the button moved with the window. The shift puts its left edge 60
    // pixels before the right limit: with a limit of 1919 and a button at 300, the window moves by
    // 1559 and the button lands at 1859.
    const QPoint near = frm.GetFramePosForEditToolbar(frm.ActionAssignKeywords);
    frm.ActionAssignKeywords->trigger();
    const QRect placed = frm.FormEditKeywords->frameGeometry();
    EXPECT_LT(placed.left(), near.x());
    EXPECT_LE(placed.right(), available.right());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With rows 0 to 1079 and
    // a panel 400 high the lowest top is 680: a button corner at 100 leaves the panel at 100, one
    // at 900 gives 680.
    EXPECT_EQ(placed.top(), std::min(near.y(), available.bottom() + 1 - placed.height()));
}

// Check codes of the album model: 1 unchecked, 2 checked, 3 a checked descendant.
TEST_F(FormMainFrmQuickEditTest, AlbumAssignmentsByModeAndCheckState) {
    // One row: a picture in its starting state, a mode, the marks set in the tree, and the
    // memberships and return value expected.
    struct TCase {
        const char* What;
        const char* Picture;
        // The two flags select the mode: AssignOnly makes the checked albums the complete set,
        // otherwise Add chooses between adding and removing. The rows with AssignOnly set pass
        // false for Add.
        bool AssignOnly;
        bool Add;
        std::vector<std::pair<QString, Qt::CheckState>> Marks; // node path below "Albums"
        QString After;
        // Concerns the keywords alone, not the memberships. When b.jpg leaves Trips its albums
        // change, but Hiking still supplies "travel", so false is expected.
        bool KeywordsChanged;
    };
    // The rows treat a partly checked node differently by level and mode: when adding, Trips takes
    // the picture but Alps does not; when removing, Trips keeps it. A fully checked Alps brings
    // its parent along: c.jpg goes from " []" to "Trips+Alps [travel,snow]", with one keyword from
    // each level.
    const TCase cases[] = {
        {"add: an album shown partly checked receives the picture",
         "c.jpg",
         false,
         true,
         {{"Trips", Qt::PartiallyChecked}},
         "Trips [travel]",
         true},
        {"add: a sub-album shown partly checked does not",
         "c.jpg",
         false,
         true,
         {{"Trips/Alps", Qt::PartiallyChecked}},
         " []",
         false},
        {"remove: a partly checked album keeps the picture",
         "a.jpg",
         false,
         false,
         {{"Trips", Qt::PartiallyChecked}},
         "Trips+Alps [travel,snow]",
         false},
        {"remove: a checked album takes the picture out of it and its sub-albums, with their keywords",
         "a.jpg",
         false,
         false,
         {{"Trips", Qt::Checked}},
         " []",
         true},
        {"remove: a keyword another album supplies stays",
         "b.jpg",
         false,
         false,
         {{"Trips", Qt::Checked}},
         "Hiking [travel]",
         false},
        {"remove: a checked sub-album only",
         "a.jpg",
         false,
         false,
         {{"Trips/Alps", Qt::Checked}},
         "Trips [travel]",
         true},
        {"assign only: exactly the checked albums",
         "b.jpg",
         true,
         false,
         {{"Hiking", Qt::Checked}},
         "Hiking [travel]",
         false},
        {"assign only: nothing checked leaves every album", "a.jpg", true, false, {}, " []", true},
        {"assign only: a checked sub-album joins the picture to it and its album",
         "c.jpg",
         true,
         false,
         {{"Trips/Alps", Qt::Checked}},
         "Trips+Alps [travel,snow]",
         true},
        {"add: a checked sub-album of an album the picture is in",
         "b.jpg",
         false,
         true,
         {{"Trips/Alps", Qt::Checked}},
         "Trips+Hiking+Alps [travel,snow]",
         true},
    };
    TFormMainFrm& frm = Frm();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Rows reuse the same pictures, so each must start from the known memberships and not from
        // what the previous row left.
        ResetMemberships();
        Select({c.Picture});
        frm.ActionAssignAlbums->trigger();
        TFormAssignAlbums& panel = *frm.FormAssignAlbums;
        // Clears the marks present after opening, so that only those listed in the row count.
        panel.Albums->UncheckAll();
        for (const auto& [path, state] : c.Marks) {
            // The item is found by its path, such as "Trips/Alps", so a row does not depend on
            // positions in the tree. The init-capture is there because C++17 does not let a lambda
            // capture a structured binding directly.
            QStandardItem* item =
                FindTreeItem(panel.AlbumTree().invisibleRootItem(), [&path = path](const QStandardItem& i) {
                    return GetAlbumNodePath(&i, false) == path;
                });
            ASSERT_NE(item, nullptr) << path.toStdString();
            // The state is written to the item and not produced by a click, so a row can mark
            // Trips partly checked without checking anything below it.
            item->setData(state, Qt::CheckStateRole);
        }
        // Calls the frame's routine directly with the panel's tree, so the mode comes from the
        // row's flags and not from the panel's controls.
        EXPECT_EQ(
            frm.ApplyAlbumAssignmentsToPic(Pict(c.Picture), panel.AlbumTree(), false, c.AssignOnly, c.Add),
            c.KeywordsChanged);
        EXPECT_EQ(Memberships(c.Picture), c.After);
        frm.ActionAssignAlbums->trigger();
    }
}

TEST_F(FormMainFrmQuickEditTest, OtherFieldsReachEverySelectedPictureAndAreSaved) {
    TFormMainFrm& frm = Frm();
    // A date of 0 stands for no date. It gives the selection one picture that the offset must
    // leave alone beside one that it must change.
    Pict("c.jpg")->SetPictDate(0);
    Select({"a.jpg", "c.jpg"});
    // The pictures' first build from their files ends before the edit: a build that ends after it
    // puts the file's date back over the edited one.
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return !Pict("a.jpg")->IsWaitingToBuild() && !Pict("c.jpg")->IsWaitingToBuild(); }, 20000));
    frm.ActionAssignOther->trigger();
    TFormAssignOtherFields& panel = *frm.FormAssignOtherFields;
    ASSERT_TRUE(panel.isVisible());
    // Read when the OK's work ends: once the event loop turns after the click, the view's
    // background work may mark pictures changed again, for its next save.
    bool modifiedWhenApplied = true;
    // Keeps the frame's own handler, so the wrapper can run it first and then take the reading at
    // once, still inside the OK handling.
    const std::function<void()> apply = panel.FinishedEditingOther;
    panel.FinishedEditingOther = [&] {
        apply();
        modifiedWhenApplied = View().IndexFile()->GetModified();
    };
    panel.Fields[TFormAssignOtherFields::fAuthor].Editor->setProperty("text", "Ann");
    EXPECT_TRUE(testsupport::clickScrolledTo(panel.ChkChangeDates));
    EXPECT_TRUE(testsupport::clickScrolledTo(panel.rbDateOffset));
    panel.rbSubFromDate->setChecked(true);
    // With subtraction chosen, an offset of one year takes a.jpg from 1 May 2020 to 1 May 2019.
    panel.EditAddYrs->setValue(1);
    EXPECT_TRUE(testsupport::clickScrolledTo(panel.BtnOk));
    EXPECT_FALSE(panel.isVisible() || frm.OtherDisplayOpen);
    EXPECT_EQ(Pict("a.jpg")->author, "Ann");
    EXPECT_EQ(Pict("c.jpg")->author, "Ann");
    EXPECT_EQ(Unpacked(Pict("a.jpg")->Data.pict_date), EncodeDate(2019, 5, 1));
    EXPECT_EQ(Unpacked(Pict("c.jpg")->Data.pict_date), 0) << "a picture without a date keeps none";
    // b.jpg was not selected, so its author must stay empty.
    EXPECT_EQ(Pict("b.jpg")->author, "");
    // The variable starts as true, so this also fails if the handler was never called.
    EXPECT_FALSE(modifiedWhenApplied) << "the album view saved the change";
    // The wrapper refers to local variables of this case, so the original handler goes back before
    // they end.
    panel.FinishedEditingOther = apply;
}

// Goes through the panels' own buttons, so it covers the path from OK to the pictures that the
// table of album cases bypasses by calling the frame directly.
TEST_F(FormMainFrmQuickEditTest, TheKeywordAndAlbumPanelsOkEditEverySelectedPicture) {
    TFormMainFrm& frm = Frm();
    Select({"a.jpg", "c.jpg"});
    frm.ActionAssignKeywords->trigger();
    TFormEditKeywords& keywords = *frm.FormEditKeywords;
    ASSERT_TRUE(keywords.isVisible());
    EXPECT_TRUE(testsupport::clickScrolledTo(keywords.RbAddKeywords));
    // The typed word is first put in with the Add button and reaches the pictures only with OK.
    keywords.EditNewKeyword->setText("Harbour");
    EXPECT_TRUE(testsupport::clickScrolledTo(keywords.BtnAdd));
    EXPECT_TRUE(testsupport::clickScrolledTo(keywords.BtnOk));
    EXPECT_FALSE(keywords.isVisible());
    // Looks for the new word within the text, since a.jpg already has keywords of its own while
    // c.jpg starts with none.
    EXPECT_TRUE(Memberships("a.jpg").contains("Harbour")) << Memberships("a.jpg").toStdString();
    EXPECT_TRUE(Memberships("c.jpg").contains("Harbour")) << Memberships("c.jpg").toStdString();
    EXPECT_FALSE(Memberships("b.jpg").contains("Harbour")) << Memberships("b.jpg").toStdString();

    Select({"b.jpg"});
    // Taken after the keyword edit and just before the album panel opens, so the comparison covers
    // the album panel's OK alone.
    const QString before = Memberships("b.jpg");
    frm.ActionAssignAlbums->trigger();
    TFormAssignAlbums& albums = *frm.FormAssignAlbums;
    ASSERT_TRUE(albums.isVisible());
    EXPECT_TRUE(testsupport::clickScrolledTo(albums.BtnOk));
    EXPECT_FALSE(albums.isVisible());
    EXPECT_EQ(Memberships("b.jpg"), before) << "OK with nothing changed changes nothing";
}

// ---- The dialogs the property panes open ------------------------------------------------------------

using dialogfixtures::WhenShown;

TEST_F(FormMainFrmQuickEditTest, ThePanesLinksOpenTheKeywordCalendarAndAutoAddDialogs) {
    TFormMainFrm& frm = Frm();
    // The pane is shown before the selection is made, and the assertion below makes sure it has
    // taken up c.jpg before its controls are used.
    frm.ShowObjectProperties();
    Select({"c.jpg"});
    TFormObjectPropPicture& pane = *frm.FormObjectPropPicture;
    ASSERT_EQ(pane.CurPict(), Pict("c.jpg"));

    // "Public" for a picture in no album asks for an album; Cancel leaves it unpublished.
    QStringList offered;
    // The handler is set up before the click that brings up the dialog. It copies the list first,
    // because Cancel ends the dialog.
    WhenShown<TFormAutoAdd>([&](TFormAutoAdd& dialog) {
        for (int row = 0; row < dialog.ListAlbums->count(); ++row) {
            offered << dialog.ListAlbums->item(row)->text();
        }
        EXPECT_TRUE(testsupport::clickOn(dialog.BtnCancel));
    });
    EXPECT_TRUE(testsupport::clickScrolledTo(pane.RbPublic));
    // A new library's starter albums, then the test's.
    EXPECT_EQ(offered, (QStringList{"Family", "Vacations", "Shared Photos", "Trips", "Hiking"}));
    // The pane has to go back to "not published" by itself after Cancel; the two checks below
    // confirm that the picture was neither published nor put in an album.
    EXPECT_TRUE(pane.RbNotPub->isChecked());
    EXPECT_EQ(Unpacked(Pict("c.jpg")->Data.published), 0);
    EXPECT_EQ(Pict("c.jpg")->FAlbumIds.GetCount(), 0);

    // The keyword link offers the library's keywords and writes the chosen ones into the memo.
    WhenShown<TFormKeywordHistory>([](TFormKeywordHistory& dialog) {
        // The library holds two different keywords: "travel" counts once although a.jpg and b.jpg
        // both have it, and "snow" is the other.
        ASSERT_EQ(dialog.ListKeywords->count(), 2);
        dialog.SelectAllClick();
        EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
    });
    // Emits the label's signal directly, which runs the connected code without having to hit the
    // link's text with the mouse.
    Q_EMIT pane.LinkSelectKeywords->linkActivated(QString());
    // c.jpg has no keywords, so the memo must hold exactly the two chosen ones.
    EXPECT_EQ(pane.MemoKeywords->toPlainText(), "travel,snow");

    // The calendar button edits the date text through the date dialog.
    WhenShown<TFormPicDate>([](TFormPicDate& dialog) {
        EXPECT_EQ(dialog.EditDate->text(), "5/1/2020");
        // A year alone is accepted as date text, and the pane must receive it as typed, not filled
        // out to a full date.
        dialog.EditDate->setText("1999");
        EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
    });
    EXPECT_TRUE(testsupport::clickScrolledTo(pane.BtnCalendar));
    EXPECT_EQ(pane.EditDate->text(), "1999");

    // The same question in the multi-picture pane: cancelled, the picture in no album stays
    // unpublished.
    Select({"a.jpg", "c.jpg"});
    // static_cast does no check at run time, so this relies on the frame's member really being the
    // multi-picture pane.
    auto& multi = static_cast<TFormObjectPropMultiPics&>(*frm.FormMultiObjectProp);
    ASSERT_EQ(multi.Pictures().size(), 2u);
    EXPECT_TRUE(testsupport::clickScrolledTo(multi.cbChangePublished));
    EXPECT_TRUE(testsupport::clickScrolledTo(multi.rbPublic));
    int asked = 0;
    // Set up only now because this pane asks when Apply is clicked, whereas the single-picture
    // pane asks as soon as "Public" is chosen.
    WhenShown<TFormAutoAdd>([&](TFormAutoAdd& dialog) {
        ++asked;
        EXPECT_TRUE(testsupport::clickOn(dialog.BtnCancel));
    });
    EXPECT_TRUE(testsupport::clickScrolledTo(multi.BtnApply));
    // One question for two pictures: a.jpg is already in albums, so only c.jpg needs one.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Unpacked(Pict("c.jpg")->Data.published), 0);
    EXPECT_EQ(Pict("c.jpg")->FAlbumIds.GetCount(), 0);
    // Reads as an implication: if the keyword box is checked the link must be enabled; if it is
    // unchecked the line passes either way.
    EXPECT_TRUE(multi.LblSelectKeywords->isEnabled() || !multi.cbChangeKeywords->isChecked());
}

// Web > Published - Public for a picture in no album asks for the album it joins, as the panes do.
TEST_F(FormMainFrmQuickEditTest, PublishingAPictureInNoAlbumAsksForItsAlbumAndPublishesIt) {
    TFormMainFrm& frm = Frm();
    Select({"c.jpg"});
    int asked = 0;
    WhenShown<TFormAutoAdd>([&](TFormAutoAdd& dialog) {
        ++asked;
        const QList<QListWidgetItem*> trips = dialog.ListAlbums->findItems("Trips", Qt::MatchExactly);
        // A fatal assertion inside the lambda leaves only the lambda, so the checks after the
        // trigger still run and judge the outcome.
        ASSERT_EQ(trips.size(), 1);
        dialog.ListAlbums->setCurrentItem(trips.front());
        QTest::mouseClick(dialog.BtnAddToAlbum, Qt::LeftButton);
    });
    // Brings the actions' enabled state up to date with the new selection before it is tested
    // below.
    frm.MainActions->UpdateActions();
    QAction* publish = frm.MainActions->Action("ActionPublishPublic");
    ASSERT_TRUE(publish && publish->isEnabled());
    publish->trigger();
    EXPECT_EQ(asked, 1);
    // The stored value is 1 for public, against the 0 seen where the question was cancelled.
    EXPECT_EQ(Unpacked(Pict("c.jpg")->Data.published), 1);
    EXPECT_TRUE(Pict("c.jpg")->IsInAlbum(Album("Trips")->AlbumId()));
}
