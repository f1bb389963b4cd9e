// The main window's commands in the program started by its start-up routine, with pictures
// selected by clicks in the grid: captions and states of the picture commands, ratings, the
// hidden flag, the paste guard, the edit toolbar, the image editor's result, sorting, help and
// web addresses, devices and the shop's menus; and the update rules over written snapshots.
#include "main/frame/MainActions.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/Branding.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/LibShell.h"
#include "LibraryFixtures.h"
#include "QueryRows.h"
#include "ScriptedPrompter.h"
#include "StartedProgram.h"
#include "admin/AmPrefs.h"
#include "admin/DbHistory.h"
#include "common/TestSupport.h"
#include "controls/RatingChanger.h"
#include "controls/grid/ThumbView.h"
#include "imaging/PictThumbnailBuild.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/startup/MainProgram.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QtTest/QTest>

#include <stdexcept>

namespace {

// Each test gets a freshly built library and a running program. The helpers reach the window, its
// actions and the album view through Program, so they may be used only after Start has succeeded.
class MainActionsTest : public StartedProgramTest {
protected:
    void SetUp() override {
        // Set before the program starts, so that texts and dates formatted with the default locale
        // do not depend on the machine running the tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        StartedProgramTest::SetUp();
        // The library must be complete on disk before Start, because the program opens it during
        // start-up and shows the node named in its preferences.
        BuildLibrary();
        Start();
        // A failed ASSERT inside a helper ends only that helper. Without this check SetUp would go
        // on to use the window of a program that never started.
        ASSERT_FALSE(HasFailure());
        Frm().activateWindow();
        (void)QTest::qWaitForWindowActive(
            &Frm()); // shortcuts need the active window where the platform has one
    }
    void TearDown() override {
        // The opener is kept outside the fixture, and the one set by the web page test captures
        // that test's local list. It has to be cleared before another test could call it.
        SetUrlOpenerForTesting({});
        StartedProgramTest::TearDown();
    }

    // Three JPEG pictures and a video, thumbnails of the pictures built.
    void BuildLibrary() {
        // Two callbacks describe the library: the first fills the index, the second edits the
        // preferences it is opened with. "Dates" as the selected path gives the grid a node whose
        // pictures can be clicked.
        BuildLibraryWith({.pictures =
                              [&](TCvIndexFile& index) {
                                  // The hue grows by 90 inside the WriteJpeg call, so the files
                                  // are drawn with hues 90, 180 and 270. The date set afterwards
                                  // uses the value already raised: 1 + 90 / 90 gives 2 May for
                                  // a.jpg, then 3 May and 4 May.
                                  int hue = 0;
                                  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
                                      const QString file = fixtures::WriteJpeg(
                                          Pics + name, QColor::fromHsv(hue += 90, 150, 220));
                                      TPict* pict = index.AddNewPic(TPict::CreateWithInit(file), false);
                                      BuildThumbnail(*pict, 160, 160);
                                      pict->SetPictDate(EncodeDate(2020, 5, 1 + hue / 90));
                                  }
                                  // The clip is 64 zero bytes: nothing can be played or decoded
                                  // from it, but its entry counts as a video, which is all the
                                  // captions and rules need. It is closed before its entry is
                                  // made, so the bytes are on disk by then.
                                  QFile clip(Pics + "clip.mp4");
                                  clip.open(QIODevice::WriteOnly);
                                  clip.write(QByteArray(64, '\0'));
                                  clip.close();
                                  TPict* video =
                                      index.AddNewPic(TPict::CreateWithInit(clip.fileName()), false);
                                  BuildThumbnail(*video, 160, 160);
                                  video->SetPictDate(EncodeDate(2020, 6, 1));
                              },
                          .prefs = [](TAmPrefs& prefs) { prefs.AVSelectedPath = "Dates"; }});
    }

    TFormMainFrm& Frm() { return Program->MainFrm(); }
    TMainActions& Actions() { return *Frm().MainActions; }
    TFormAlbumView& View() { return *Program->AlbumView(); }
    QAction* A(const char* name) { return Actions().Action(QLatin1String(name)); }
    // The library's picture of that name; a missing one fails the test with what the list holds
    // instead of handing the test a null picture.
    TPict* Pict(const QString& name) {
        const TPictList& list = View().IndexFile()->GetPictList();
        if (TPict* pict = list.LocatePicByName(Dir.path() + "/pics/" + name)) {
            return pict;
        }
        QStringList held;
        for (const auto& pict : list.Picts()) {
            held << pict->FileName() + (pict->Data.deleted ? " (deleted)" : "");
        }
        // GoogleTest catches the exception and fails the running test with this text, so callers
        // can use the result without testing it for null.
        throw std::runtime_error(("no picture " + name + " in the library's list of " +
                                  QString::number(list.Count()) + ": " + held.join(", "))
                                     .toStdString());
    }
    // The click goes to the centre of the picture's cell in viewport coordinates. A picture the
    // current node does not show has no cell, and the failed ASSERT then ends this helper without
    // clicking.
    void ClickCell(const QString& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        TThumbView& grid = *View().AlbumThumbview;
        QRect cell;
        ASSERT_TRUE(grid.LocateJpegRect(Pict(name), cell)) << name.toStdString();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, cell.center());
    }
    // A click on the first, Ctrl+clicks on the others; then the actions are brought up to date.
    void Select(std::initializer_list<const char*> names) {
        bool first = true;
        for (const char* name : names) {
            // A plain click replaces the old selection, and each Ctrl+click adds to it, so the
            // result does not depend on what was selected before.
            ClickCell(name, first ? Qt::NoModifier : Qt::ControlModifier);
            first = false;
        }
        // With no names there is no plain click to replace the old selection, so it is removed
        // through the command.
        if (names.size() == 0) {
            A("ActionUnselectAll")->trigger();
        }
        Actions().UpdateActions();
    }
    // Emits the signal a menu sends before it opens. The handlers bring its items up to date
    // without a popup appearing and taking the input.
    void OpenMenu(QMenu* menu) { QMetaObject::invokeMethod(menu, "aboutToShow"); }
    // Returns the captions of the checked items among ratings 0 to 5. An empty list means a mixed
    // selection, and a second entry would reveal that the items are not one choice.
    QStringList CheckedRatings() {
        QStringList checked;
        for (int n = 0; n <= 5; ++n) {
            if (Actions().Action(QStringLiteral("ActionSetRating%1").arg(n))->isChecked()) {
                checked << Actions().Action(QStringLiteral("ActionSetRating%1").arg(n))->text();
            }
        }
        return checked;
    }
    // Reads the index database and not the picture in memory, so a change shows only after
    // SaveChanges. The pattern matches the end of the stored file name, and a second matching row
    // would show up as "4,4".
    QString StoredRating(const QString& name) {
        return QueryRows(*LibraryDb->NdxDb, "select rating from pictures where filename like '%" + name + "'")
            .join(',');
    }
};

} // namespace

TEST_F(MainActionsTest, DeleteCaptionFollowsTheSelectionAndChangingCommandsNeedAnEditableLibrary) {
    Select({});
    EXPECT_FALSE(A("ActionDeletePicture")->isEnabled());
    EXPECT_EQ(A("ActionDeletePicture")->text(), "Delete selected item(s)");
    Select({"clip.mp4"});
    EXPECT_TRUE(A("ActionDeletePicture")->isEnabled());
    EXPECT_EQ(A("ActionDeletePicture")->text(), "Delete Video");
    Select({"a.jpg", "b.jpg", "c.jpg"});
    EXPECT_EQ(View().GetSelectedList()->size(), 3u);
    EXPECT_EQ(A("ActionDeletePicture")->text(), "Delete Selected Files (3)");
    Select({"a.jpg"});
    EXPECT_EQ(A("ActionDeletePicture")->text(), "Delete Picture");

    // This list holds commands that alter pictures or their records and must go grey when the
    // library cannot be changed. The next one holds commands that only select, view, copy or
    // locate, and must stay available.
    const QStringList changing = {"ActionDeletePicture", "ActionRename",      "ActionRotateRight",
                                  "ActionSetRating4",    "ActionPicIsHidden", "ActionRegenThumbnails",
                                  "ActionPublishPublic", "ActionResend",      "ActionSubMenuTransform"};
    const QStringList staying = {"ActionSelectAll",   "ActionUnselectAll",      "ActionEditCopy",
                                 "ActionViewDefault", "ActionLocateInExplorer", "ActionShowFullScn",
                                 "ActionCopyImage"};
    // Returns the enabled names in the order given. Comparing with the full list proves that all
    // are on, comparing with an empty list that all are off, and a failure prints the names that
    // differ.
    const auto enabled = [&](const QStringList& names) {
        QStringList on;
        for (const QString& name : names) {
            if (Actions().Action(name)->isEnabled()) {
                on << name;
            }
        }
        return on;
    };
    // With one picture selected in an editable library both lists are fully enabled. Without this
    // starting point the checks below could pass on commands that were grey all along.
    ASSERT_EQ(enabled(changing), changing);
    ASSERT_EQ(enabled(staying), staying);
    TPicDirs& folders = View().IndexFile()->GetPicDirs();
    // Each case has one switch that takes editing away with true and gives it back with false, so
    // the same checks run for both causes.
    const struct {
        const char* Case;
        std::function<void(bool)> Set;
    } cases[] = {{"read-only", [](bool on) { LibraryDb->SetReadOnly(on); }},
                 {"offline", [&folders](bool on) {
                      // All watch folders are flagged, not just the one holding the pictures, so
                      // the library as a whole counts as offline.
                      for (int i = 0; i < folders.GetCount(); ++i) {
                          folders.GetPicDir(i)->FOnline = !on;
                      }
                  }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        c.Set(true);
        Actions().UpdateActions();
        EXPECT_EQ(enabled(changing), QStringList());
        EXPECT_FALSE(A("ActionEditPaste")->isEnabled());
        EXPECT_EQ(enabled(staying), staying);
        // Giving the state back proves that the commands recover, and lets the next case start
        // from an editable library.
        c.Set(false);
        Actions().UpdateActions();
        EXPECT_EQ(enabled(changing), changing);
    }
}

TEST_F(MainActionsTest, AltFourOnThreePicturesReachesTheDatabaseAndTheMenusCheckTheCommonRating) {
    Select({"a.jpg", "b.jpg", "c.jpg"});
    // The key goes to the window and not to an action, so the shortcut itself is tested together
    // with the command behind it.
    QTest::keyClick(&Frm(), Qt::Key_4, Qt::AltModifier);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        EXPECT_EQ(Pict(name)->GetRating(), 4) << name;
    }
    // The ratings are still only in memory here; without saving, the query would return the old
    // values.
    View().SaveChanges();
    EXPECT_EQ(StoredRating("a.jpg") + " " + StoredRating("b.jpg") + " " + StoredRating("c.jpg"), "4 4 4");
    // The check marks are worked out as the menu opens, so the menu has to be told that it is
    // about to show.
    OpenMenu(Actions().mEditRating);
    EXPECT_EQ(CheckedRatings(), QStringList{"Rating 4"});

    // Rated 2, 2 and 3: no item is checked.
    Select({"a.jpg", "b.jpg"});
    QTest::keyClick(&Frm(), Qt::Key_2, Qt::AltModifier);
    Select({"c.jpg"});
    QTest::keyClick(&Frm(), Qt::Key_3, Qt::AltModifier);
    Select({"a.jpg", "b.jpg", "c.jpg"});
    OpenMenu(Actions().mPopupRating);
    EXPECT_EQ(CheckedRatings(), QStringList());
    // A mixed selection clears the check marks but must not disable the items: the user can still
    // give all the pictures one rating.
    EXPECT_TRUE(A("ActionSetRating0")->isEnabled());
}

TEST_F(MainActionsTest, HiddenIsCheckedWhenAllAreHiddenAndTheToggleUnhidesOrHidesAll) {
    AmPrefs->ShowHidden = true; // the hidden pictures stay in the grid and selected
    Select({"a.jpg", "b.jpg"});
    QAction* hidden = A("ActionPicIsHidden");
    EXPECT_FALSE(hidden->isChecked());
    // Neither picture is hidden, so the first trigger hides both and the second shows both again.
    hidden->trigger();
    Actions().UpdateActions();
    EXPECT_TRUE(Pict("a.jpg")->hidden && Pict("b.jpg")->hidden);
    EXPECT_TRUE(hidden->isChecked());
    hidden->trigger();
    Actions().UpdateActions();
    EXPECT_FALSE(Pict("a.jpg")->hidden || Pict("b.jpg")->hidden);
    // The grid's popup carries the command: a right click on a thumbnail, through the window.
    QWidget* grid = View().AlbumThumbview->viewport();
    QRect cell;
    ASSERT_TRUE(View().AlbumThumbview->LocateJpegRect(Pict("a.jpg"), cell));
    // Sent to the native window with the cell's position mapped to window coordinates, so the
    // event takes the path of a real right click, including the choice of the widget under the
    // pointer.
    QTest::mouseClick(Frm().windowHandle(), Qt::RightButton, {}, grid->mapTo(&Frm(), cell.center()));
    ASSERT_TRUE(testsupport::waitFor([&] { return Actions().pmPictures->isVisible(); }, 2000));
    EXPECT_TRUE(Actions().pmPictures->actions().contains(hidden));
    // An open popup takes mouse and key input, so it is closed before the test continues.
    Actions().pmPictures->hide();
    // Mixed: hides all.
    Pict("a.jpg")->SetHidden(true);
    Actions().UpdateActions();
    EXPECT_FALSE(hidden->isChecked());
    // With only a.jpg hidden, inverting each picture would show a.jpg and hide b.jpg. The command
    // hides both, so the selection ends in one common state.
    hidden->trigger();
    EXPECT_TRUE(Pict("a.jpg")->hidden && Pict("b.jpg")->hidden);
}

TEST_F(MainActionsTest, CtrlVWhileAPasteIsDeliveredDoesNothing) {
    Frm().EditQuickSearch->setFocus();
    // The paste goes to the widget that has the focus, so the test must not continue before the
    // focus has really arrived.
    ASSERT_TRUE(
        testsupport::waitFor([&] { return QApplication::focusWidget() == Frm().EditQuickSearch; }, 2000));
    Actions().UpdateActions();
    ASSERT_TRUE(A("ActionEditPaste")->isEnabled());
    int delivered = 0;
    QWidget* target = nullptr;
    Actions().DeliverPaste = [&](QWidget* to) {
        ++delivered;
        target = to;
        // A second Ctrl+V is pressed while the first is still being delivered. If it were
        // accepted, this hook would call itself again and again; with the guard, delivered stays
        // at 1.
        QTest::keyClick(&Frm(), Qt::Key_V, Qt::ControlModifier);
    };
    QTest::keyClick(&Frm(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(target, Frm().EditQuickSearch);
    // The guard must be released afterwards, or no later paste would work.
    EXPECT_FALSE(Actions().PasteInProgress);
}

TEST_F(MainActionsTest, EditToolbarFollowsTheSelectionAndTheLibrary) {
    TMainActions& a = Actions();
    // One row gives a selection and the read-only state, followed by the expected toolbar: Stars
    // and StarsEnabled for the rating control, ChangeRating for the button that replaces it with
    // several pictures, and Assign for both the keyword action and the published button.
    struct TRow {
        std::vector<const char*> Selected;
        bool ReadOnly;
        bool Stars, StarsEnabled, ChangeRating, Assign;
        const char* Published;
    };
    // For one picture the stars are shown, and read-only merely greys them. For three pictures the
    // stars give way to the change button, which read-only removes altogether. Assign depends on
    // having a selection and stays true in a read-only library.
    const TRow rows[] = {
        {{}, false, false, false, false, false, "Not published"},
        {{"a.jpg"}, false, true, true, false, true, "Not published"},
        {{"a.jpg"}, true, true, false, false, true, "Not published"},
        {{"a.jpg", "b.jpg", "c.jpg"}, false, false, false, true, true, "Change published"},
        {{"a.jpg", "b.jpg", "c.jpg"}, true, true, false, false, true, "Change published"},
    };
    // Rated before the loop, so that each row with one picture can check that the control shows
    // this picture's 3.
    Pict("a.jpg")->SetRating(3);
    for (const TRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.Selected.size()) + (row.ReadOnly ? " read-only" : " editable"));
        // The library is made editable and the selection emptied before each row, so nothing of
        // the row before it remains; the row's own read-only state is set only after the clicks.
        LibraryDb->SetReadOnly(false);
        A("ActionUnselectAll")->trigger();
        bool first = true;
        for (const char* name : row.Selected) {
            ClickCell(name, first ? Qt::NoModifier : Qt::ControlModifier);
            first = false;
        }
        LibraryDb->SetReadOnly(row.ReadOnly);
        Frm().UpdateEditToolbar();
        EXPECT_EQ(a.RatingChangerItem->isVisible(), row.Stars);
        EXPECT_EQ(a.RatingChangerMain->isEnabled(), row.StarsEnabled);
        EXPECT_EQ(a.BtnChangeRatingMultiItem->isVisible(), row.ChangeRating);
        EXPECT_EQ(Frm().ActionAssignKeywords->isEnabled(), row.Assign);
        EXPECT_EQ(a.BtnPublished->isEnabled(), row.Assign);
        EXPECT_EQ(a.BtnPublished->text(), row.Published);
        if (row.Selected.size() == 1) {
            EXPECT_EQ(a.RatingChangerMain->Rating(), 3);
        }
    }
    LibraryDb->SetReadOnly(false);
}

TEST_F(MainActionsTest, EditPicKeepsAnOldBackupAndTakesTheEditorsNewFile) {
    TCvIndexFile& index = *View().IndexFile();
    QStringList backups;
    QString answer;
    // Plays the part of the editor: it notes the backup name it was offered and returns the path
    // the edited image was saved under, which is what EditPic acts on.
    Frm().Commands.FixPhotoInEditor = [&](const QString&, const QString& backup) {
        backups << backup;
        return answer;
    };
    TPict* a = Pict("a.jpg");
    // The name where a backup of the original would be kept. It must not be empty, or the
    // comparison of names below would prove nothing.
    const QString backupName = index.GetPicBackupFilename(a);
    ASSERT_FALSE(backupName.isEmpty());
    QFile::remove(backupName); // the worker may have kept one while it built the thumbnails

    // Saved over itself: the backup name is passed while there is none, an existing one is kept.
    answer = a->FileName();
    Frm().EditPic(a);
    QDir().mkpath(QFileInfo(backupName).path());
    // The temporary QFile creates an empty file and closes it at the end of the statement, so the
    // next EditPic finds a backup in place and must pass no name, lest the first original be
    // overwritten.
    QFile(backupName).open(QIODevice::WriteOnly);
    Frm().EditPic(a);
    EXPECT_EQ(backups, (QStringList{backupName, QString()}));

    // A new file named like a deleted entry replaces that entry with a new picture.
    const QString copy = Dir.path() + "/pics/a-copy.jpg";
    TPict* deleted = index.AddNewPic(TPict::CreateWithInit(copy), false);
    deleted->SetDeleted(true);
    // The id is copied before EditPic runs, because the deleted entry is replaced there and its
    // pointer should not be used afterwards.
    const TGUID deletedId = deleted->GetId();
    answer = copy;
    Frm().EditPic(a);
    TPict* added = Pict("a-copy.jpg");
    ASSERT_NE(added, nullptr);
    EXPECT_FALSE(added->Data.deleted);
    // The new file is a picture of its own: it shares its id neither with the deleted entry it
    // replaces nor with the picture it was made from, and it becomes the only one selected.
    EXPECT_NE(added->GetId(), deletedId);
    EXPECT_NE(added->GetId(), a->GetId());
    EXPECT_EQ(*View().GetSelectedList(), std::vector<TPict*>{added});

    // A new file named like a live entry: the error box, no record.
    const int count = index.GetPictList().Count();
    answer = Pict("b.jpg")->FileName();
    Frm().EditPic(a);
    EXPECT_EQ(index.GetPictList().Count(), count);
    EXPECT_EQ(Prompter->Shown.value(Prompter->Shown.size() - 1),
              "Error: Unable to save edited image.  File entry already exists: " + Pict("b.jpg")->FileName());

    // Read-only: the editor is not opened.
    LibraryDb->SetReadOnly(true);
    Frm().EditPic(a);
    LibraryDb->SetReadOnly(false);
    // Four calls were counted before this point: two saves over the picture itself, one to the
    // copy and one to b.jpg. A fifth would mean the editor had opened in a read-only library.
    EXPECT_EQ(backups.size(), 4);
}

// Before any node is chosen (a start with none saved) the grid still takes the sort the user
// picks, and the menu marks it.
TEST_F(MainActionsTest, WithNoNodeChosenTheSortPickedIsKeptAndMarked) {
    // An invalid index clears the tree's choice, and the two ASSERTs confirm that neither a node
    // nor an album is left to take the sort order from.
    View().tvMain->setCurrentIndex(QModelIndex());
    ASSERT_EQ(View().SelectedAlbumTreeNode(), nullptr);
    ASSERT_EQ(View().GetCurrentAlbum(), nullptr);
    A("ActionSortFilename")->trigger();
    EXPECT_EQ(View().GetCurSortOrder(), atFilename);
    Actions().UpdateActions();
    EXPECT_TRUE(A("ActionSortFilename")->isChecked());
    // The direction is read first and compared with its opposite, so the test does not depend on
    // which direction is the initial one.
    const bool ascending = View().GetCurSortOrderAsc();
    A("ActionSortAsc")->trigger();
    EXPECT_EQ(View().GetCurSortOrderAsc(), !ascending);
    EXPECT_EQ(View().GetCurSortOrder(), atFilename);
}

TEST_F(MainActionsTest, SortActionsKeepOrFlipTheDirection) {
    QToolButton* button = Actions().BtnSortOrder;
    A("ActionSortFilename")->trigger();
    EXPECT_EQ(View().GetCurSortOrder(), atFilename);
    EXPECT_EQ(button->text(), "Filename");
    const bool ascending = View().GetCurSortOrderAsc();
    // Only the direction flips and the field stays. The reversed direction is then carried over to
    // the sort by date below.
    A("ActionSortAsc")->trigger();
    EXPECT_EQ(View().GetCurSortOrderAsc(), !ascending);
    EXPECT_EQ(View().GetCurSortOrder(), atFilename);
    // Sort by Date keeps the direction the user chose.
    A("ActionSortDate")->trigger();
    EXPECT_EQ(View().GetCurSortOrder(), atPicDate);
    EXPECT_EQ(View().GetCurSortOrderAsc(), !ascending);
    EXPECT_EQ(button->text(), "Date");
    EXPECT_TRUE(A("ActionSortDate")->isChecked());
    EXPECT_FALSE(A("ActionSortFilename")->isChecked());
    // Sorted by the published state: the button says so and no item is checked anew.
    View().SetSortOrder(atPublished, true);
    Frm().RefreshSortButton();
    EXPECT_EQ(button->text(), "Published");
    // Clear Filter also empties the quick search, with no filter set.
    Frm().EditQuickSearch->setText("harbour");
    // Without a filter the action is greyed, and triggering a disabled action does nothing in Qt,
    // so it is enabled by hand first.
    A("ActionClearFilter")->setEnabled(true);
    A("ActionClearFilter")->trigger();
    EXPECT_EQ(Frm().EditQuickSearch->text(), "");
}

TEST_F(MainActionsTest, HelpAndWebPagesOpenTheirExactAddresses) {
    QStringList opened;
    // The opener records the address and reports success, so no browser starts and no error box
    // appears; the empty Prompter->Shown at the end confirms it.
    SetUrlOpenerForTesting([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    const QString host = BrandingRecord().ServerHost;
    ASSERT_FALSE(host.isEmpty());
    // The addresses of the built-in host, not of the closed port the fixture starts with.
    RegSettings->WebServer.clear();
    for (const char* name :
         {"ActionOnlineHelp", "ActionOnlineSupport", "ActionViewCvWeb", "ActionWhatsNew"}) {
        A(name)->trigger();
    }
    EXPECT_EQ(opened,
              (QStringList{"https://" + host + "/help", "https://" + host + "/support", "https://" + host,
                           "https://" + host + "/cvweb/bin/cv.dll/whatsnew?prod=am"}));
    opened.clear();
    A("ActionHelp")->trigger();
    // An ASSERT, because the next lines read opened[0] and an empty list would crash them.
    ASSERT_EQ(opened.size(), 1);
    // The manual is a local file, so besides the form of its address the test checks that the file
    // is really there.
    EXPECT_TRUE(opened[0].startsWith("file:///")) << opened[0].toStdString();
    EXPECT_TRUE(opened[0].endsWith("/share/ambrelis/manual/index.html")) << opened[0].toStdString();
    EXPECT_TRUE(QFile::exists(QUrl(opened[0]).toLocalFile()));
    EXPECT_EQ(Prompter->Shown, QStringList());
}

TEST_F(MainActionsTest, OnlineHelpWithNoBrowserToStartSaysSo) {
    if (QStandardPaths::findExecutable("xdg-open").isEmpty()) {
        GTEST_SKIP() << "xdg-open is not installed";
    }
    // The desktop's opener runs, and finds no browser to start.
    qputenv("BROWSER", QByteArray("/nonexistent/browser"));
    QTest::keyClick(&Frm(), Qt::Key_F1, Qt::ControlModifier);
    // The pattern is anchored at both ends, so the whole message must match; just the host is left
    // open.
    const QRegularExpression expected(
        "^Error: Unable to open https://[^ ]+/help: no web browser or program to "
        "open it could be started\\.$");
    // Another process has to run and fail before the message can appear, hence the polling with a
    // limit of 20 seconds.
    EXPECT_TRUE(testsupport::waitFor([&] { return Prompter->Shown.indexOf(expected) >= 0; }, 20000))
        << Prompter->Shown.join('\n').toStdString();
    // Environment variables belong to the whole process and would otherwise reach the tests that
    // follow.
    qunsetenv("BROWSER");
}

TEST_F(MainActionsTest, LibraryMaintenanceAndPreferencesCommands) {
    QStringList pages;
    // Records the page asked for. The same command opens the general page, or the full screen page
    // while the viewer is visible; the tools command names its own page.
    Frm().Commands.DisplayPrefs = [&](const QString& page) {
        pages << page;
        return false;
    };
    bool viewer = false;
    Frm().Commands.ViewerVisible = [&] { return viewer; };
    Actions().UpdateActions();
    A("ActionEditPrefs")->trigger();
    viewer = true;
    A("ActionEditPrefs")->trigger();
    viewer = false;
    A("ActionEditTools")->trigger();
    EXPECT_EQ(pages, (QStringList{"tsDisplayGeneral", "tsFullScn", "tsTools"}));

    // Send Error Log: greyed without a log; with one and no online user a new GUID goes as the id.
    QStringList sent;
    // Each call appends four strings, so a size of 4 means exactly one sending.
    Frm().Commands.SendDebugFile = [&](const QString& status, const QString& id, const QString& type,
                                       const QString& path) { sent << status << id << type << path; };
    // The action looks for the log file at each update: without the file it is grey, and one line
    // written by AddToLog brings it back.
    QFile::remove(LogFileName);
    Actions().UpdateActions();
    EXPECT_FALSE(A("ActionSendLog")->isEnabled());
    AddToLog("something failed");
    Actions().UpdateActions();
    ASSERT_TRUE(A("ActionSendLog")->isEnabled());
    A("ActionSendLog")->trigger();
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0], "Sending log file...");
    // 38 characters is a GUID in its braced form: 32 hexadecimal digits, 4 hyphens and 2 braces.
    EXPECT_EQ(sent[1].size(), 38) << sent[1].toStdString();
    EXPECT_EQ(sent[2], "ErrLog");
    EXPECT_EQ(sent[3], LogFileName);

    // Rebuild All Thumbnails asks first.
    Prompter->Yes = false;
    A("ActionRebuildAllThumbnails")->trigger();
    EXPECT_TRUE(Prompter->Shown.last().startsWith("Rebuild All Thumbnails ?: This will rebuild"));

    // A history entry whose folder is gone does nothing; each item carries its library as data,
    // a comma in the folder included.
    const QString library = LibraryDb->DbFolder;
    // The entry's folder was never created, so the switch is abandoned and the current library
    // stays open.
    Frm().SwitchToHistoryEntry({dbkFolder, Dir.path() + "/gone", {}, {}, {}});
    EXPECT_EQ(LibraryDb->DbFolder, library);
    AddToDbHistory(Dir.path() + "/a,b/lib", QString(), dbkFolder, QString(), QString(), QString());
    Frm().RefreshDbHistoryMenu();
    QStringList folders;
    for (const QAction* item : Frm().findChild<QMenu*>("miDBHist")->actions()) {
        // Items that carry no history entry, such as separators, are passed over.
        if (item->data().canConvert<TDbHistoryEntry>()) {
            folders << item->data().value<TDbHistoryEntry>().Folder;
        }
    }
    // The folder comes back with a trailing delimiter although it was added without one, and its
    // comma has not split it in two.
    EXPECT_TRUE(folders.contains(Dir.path() + "/a,b/lib/")) << folders.join(";").toStdString();
    // Photo Libraries fills as it opens, so it is never greyed for being empty beforehand.
    Actions().UpdateActions();
    EXPECT_TRUE(Frm().miSwitchDatabase->menuAction()->isEnabled());
    // The library menu's dialogs wait for their windows.
    Frm().Commands.ShowManageDatabases = nullptr;
    Frm().RefreshDbHistoryMenu();
    EXPECT_FALSE(A("ActionManageLibraries")->isEnabled());
    Frm().Commands.ShowManageDatabases = [] {};
    Frm().RefreshDbHistoryMenu();
    EXPECT_TRUE(A("ActionManageLibraries")->isEnabled());
}

TEST_F(MainActionsTest, WithTheAlbumViewOnlyAttachIpodOfTheDeviceCommandsIsAvailable) {
    TMainCommandHooks& h = Frm().Commands;
    const auto yes = [] { return true; };
    int mounted = 0;
    h.DeviceMountIpods = [&] { ++mounted; };
    // One empty function is assigned to all these hooks along the chain, and the questions below
    // all answer yes. With nothing else left to hold the device commands back, those that are grey
    // can be so only because the album view is shown.
    h.DeviceSync = h.DeviceClearView = h.DeviceProperties = h.DeviceClear = h.DeviceEject =
        h.DeviceAddRemote = h.DeviceRemoveRemote = [] {};
    h.DeviceIsSyncAllowed = h.DeviceOkToImport = h.DeviceSelected = h.DeviceOkToClear =
        h.DeviceIsEjectAllowed = h.DeviceIsRemoteSelected = yes;
    Select({"a.jpg"});
    ASSERT_EQ(Frm().CurViewIndex, TFormMainFrm::viewAlbum);
    QStringList enabled;
    // The enabled names are collected and compared as a list, so a device command that wrongly
    // came alive would be named in the failure.
    for (const char* name :
         {"ActionDeviceSyncOrCapture", "ActionDeviceCapture", "ActionClearDeviceView",
          "ActionDeviceProperties", "ActionClearDevice", "ActionEjectDevice", "ActionAttachIpods",
          "ActionAddRemoteDevice", "ActionRemoveRemoteDevice", "ActionImport"}) {
        if (A(name)->isEnabled()) {
            enabled << name;
        }
    }
    EXPECT_EQ(enabled, QStringList{"ActionAttachIpods"});
    A("ActionAttachIpods")->trigger();
    EXPECT_EQ(mounted, 1);
    // Its entry set, the Devices menu shows.
    EXPECT_TRUE(Actions().mDevices->menuAction()->isVisible());
}

TEST_F(MainActionsTest, ShopMenusAreBuiltOnceFromThePrintAndGiftProducts) {
    // Counts how often the product list is fetched, which tells a real rebuild of the menus from a
    // repeated call that changes nothing.
    int loads = 0;
    // The letter decides the menu: P products go straight into the shop menu, G products under
    // Gift Items, and the canvas with X appears in neither.
    std::vector<TShopMenuItem> products = {{1, "4x6 Print", "P"},
                                           {2, "Mug", "G"},
                                           {3, "Canvas", "X"},
                                           {4, "8x10 Print", "P"},
                                           {5, "Calendar", "G"}};
    Frm().Commands.ShopProducts = [&] {
        ++loads;
        return products;
    };
    // Stands for the download: it adds a poster, which can reach the menus only if the products
    // are read again afterwards.
    Frm().Commands.GetProductListFromWeb = [&] { products.push_back({6, "Poster", "P"}); };
    // Turns a menu into a list of captions with "-" for each separator, so that order and grouping
    // are compared together.
    const auto captions = [](const QMenu* menu) {
        QStringList texts;
        for (const QAction* item : menu->actions()) {
            texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
        }
        return texts;
    };
    TMainActions& a = Actions();
    // The entries that follow the prints in the main shop menu and in the popup alike; new prints
    // must be inserted ahead of them.
    const QStringList tail = {
        "-", "Gift Items", "-", "View Shopping Cart", "Place Order...", "Refresh Product Prices"};
    a.BuildShopMenus();
    // The second call must find the menus already built: one load, and no product listed twice.
    a.BuildShopMenus();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(captions(a.mShop), QStringList({"4x6 Print", "8x10 Print"}) + tail);
    EXPECT_EQ(captions(a.mPopupShop), QStringList({"4x6 Print", "8x10 Print"}) + tail);
    EXPECT_EQ(captions(a.mGiftItems), (QStringList{"Mug", "Calendar"}));
    EXPECT_EQ(captions(a.mPopupGiftItems), (QStringList{"Mug", "Calendar"}));
    Select({"a.jpg"});
    a.UpdateActions();
    EXPECT_TRUE(a.mGiftItems->menuAction()->isEnabled());
    // Refreshing the prices builds them again.
    A("ActionRefreshProductList")->setEnabled(true);
    A("ActionRefreshProductList")->trigger();
    EXPECT_EQ(loads, 2);
    // The poster comes after the other prints and before the first separator, while the gifts are
    // unchanged.
    EXPECT_EQ(captions(a.mShop), QStringList({"4x6 Print", "8x10 Print", "Poster"}) + tail);
    EXPECT_EQ(captions(a.mGiftItems), (QStringList{"Mug", "Calendar"}));
    // A product's click adds it for the selection.
    Select({"a.jpg"});
    QStringList cart;
    // Replaces the cart and notes file name and product. The first entry is the 4x6 print with
    // number 1, so one click on it for a.jpg gives "a.jpg:1".
    View().Windows.AddItemToCart = [&](TPict& pict, const QString& product, const QString&) {
        cart << QFileInfo(pict.FileName()).fileName() + ":" + product;
    };
    a.mShop->actions().constFirst()->trigger();
    EXPECT_EQ(cart, QStringList{"a.jpg:1"});
    EXPECT_TRUE(A("ActionViewCart")->isChecked());
}

TEST_F(MainActionsTest, GiftItemsWithoutProductsIsDisabled) {
    // There is a single print and no gift. The print command stays enabled for the selected
    // picture, so the gift menus can be grey only because they are empty.
    Frm().Commands.ShopProducts = [] { return std::vector<TShopMenuItem>{{1, "4x6 Print", "P"}}; };
    TMainActions& a = Actions();
    a.BuildShopMenus();
    Select({"a.jpg"});
    a.UpdateActions();
    ASSERT_TRUE(A("ActionAddPrintItem")->isEnabled());
    EXPECT_TRUE(a.mGiftItems->isEmpty());
    EXPECT_FALSE(a.mGiftItems->menuAction()->isEnabled());
    EXPECT_FALSE(a.mPopupGiftItems->menuAction()->isEnabled());
}

TEST_F(MainActionsTest, MenusOfWaitingCommandsAreHiddenUntilAnEntryIsSet) {
    TMainActions& a = Actions();
    TMainCommandHooks& h = Frm().Commands;
    // Cleared so that the Tools menu starts without its entry as well; the same hook is set again
    // further down to bring the menu back.
    h.DisplayPrefs = nullptr;
    a.UpdateActions();
    for (QMenu* menu : {a.mDevices, a.mShop, a.mWeb, a.mTools}) {
        EXPECT_FALSE(menu->menuAction()->isVisible()) << menu->title().toStdString();
    }
    EXPECT_TRUE(a.mFile->menuAction()->isVisible());
    // Each of these hooks serves one menu: preferences for Tools, the web view for Web and the
    // order for Shop. Devices gets none and must stay hidden, which shows that the menus are
    // judged separately.
    h.DisplayPrefs = [](const QString&) { return false; };
    h.ShowWebView = [] {};
    h.PlaceOrder = [] {};
    a.UpdateActions();
    for (QMenu* menu : {a.mShop, a.mWeb, a.mTools}) {
        EXPECT_TRUE(menu->menuAction()->isVisible()) << menu->title().toStdString();
    }
    EXPECT_FALSE(a.mDevices->menuAction()->isVisible());
}

// View Web without an account opens the account wizard, and the pages only once an address is there.
TEST_F(MainActionsTest, ViewWebAsksForAnAccountFirst) {
    TMainCommandHooks& h = Frm().Commands;
    QString email;
    QStringList calls;
    // The address is read anew at each click, so what the wizard stores in email counts at once.
    h.UserEmail = [&] { return email; };
    h.ShowWebView = [&] { calls << "web"; };
    // This wizard closes without an account. The address is still empty afterwards, so the web
    // pages must not follow.
    h.DisplayAccountWizard = [&] { calls << "account"; };
    Actions().UpdateActions();
    A("ActionViewWeb")->trigger();
    EXPECT_EQ(calls, QStringList{"account"});
    // This one leaves an address behind, and the same click then goes on to the web pages. The
    // click after it finds the address and skips the wizard.
    h.DisplayAccountWizard = [&] {
        calls << "account";
        email = "me@example.org";
    };
    A("ActionViewWeb")->trigger();
    EXPECT_EQ(calls, (QStringList{"account", "account", "web"}));
    A("ActionViewWeb")->trigger();
    EXPECT_EQ(calls, (QStringList{"account", "account", "web", "web"}));
}

// ---- The rules over written snapshots ------------------------------------------------------------

namespace {

// The starting point for the table below: the album view over an online, editable library. View is
// 0 for the album view, 1 for the device view and 2 for the explorer. Fields not set here keep the
// defaults of TActionSnapshot.
TActionSnapshot EditableAlbumView(int selected) {
    TActionSnapshot s;
    s.View = 0;
    s.Selected = selected;
    s.SinglePicture = selected == 1;
    s.HasIndex = true;
    s.WatchOnline = true;
    // Without a selection there is nothing to edit. One selected picture, as the table uses, sets
    // both SinglePicture and CanEdit.
    s.CanEdit = selected > 0;
    s.FilteredEmpty = false;
    // The names of the hooks taken as set. A command whose hook is missing here is expected to be
    // grey, whatever the rest of the snapshot says.
    s.Hooks = {"FixPhotoInEditor", "DisplayPrefs",        "DeviceMountIpods",    "ShopProducts",
               "WallpaperPic",     "DisplayExportWizard", "ShowManageDatabases", "SendDebugFile",
               "PrintPreview",     "EditMapLocation"};
    return s;
}

} // namespace

TEST(MainActionRulesTest, StatesFollowTheSnapshot) {
    // One row is a change to the starting snapshot, an action, and what is expected of it. A
    // Checked of -1 is not compared, and neither is a null Caption, except for the device sync
    // action, where null demands that no caption be given.
    struct TRow {
        const char* Case;
        std::function<void(TActionSnapshot&)> Change;
        const char* Action;
        // -1: the action is left as it is; else enabled 0/1.
        int Enabled;
        int Checked = -1;
        const char* Caption = nullptr;
    };
    // For rows that test the starting snapshot as it is.
    const auto none = [](TActionSnapshot&) {};
    // Each row alters just what its case needs, so the reason for the result can be read from the
    // change. While closing, for example, the delete action gets no entry at all, yet the rating
    // action still gets one and is enabled.
    const TRow rows[] = {
        {"closing freezes", [](TActionSnapshot& s) { s.Closing = true; }, "ActionDeletePicture", -1},
        {"ratings ignore closing", [](TActionSnapshot& s) { s.Closing = true; }, "ActionSetRating3", 1},
        {"one video", [](TActionSnapshot& s) { s.SinglePicture = false, s.SingleVideo = true; },
         "ActionDeletePicture", 1, -1, "Delete Video"},
        {"edit image needs a picture",
         [](TActionSnapshot& s) { s.SinglePicture = false, s.SingleVideo = true; }, "ActionEditImage", 0},
        {"edit image waits for the editor", [](TActionSnapshot& s) { s.Hooks.remove("FixPhotoInEditor"); },
         "ActionEditImageMi", 0},
        {"no rotating in the explorer outside the watch folders",
         [](TActionSnapshot& s) { s.View = 2, s.InsideWatchFolders = false; }, "ActionRotateRight", 0},
        {"no editing in the explorer outside the watch folders",
         [](TActionSnapshot& s) { s.View = 2, s.InsideWatchFolders = false; }, "ActionEditImage", 0},
        {"rotating in the explorer inside a watch folder",
         [](TActionSnapshot& s) { s.View = 2, s.InsideWatchFolders = true; }, "ActionRotateRight", 1},
        {"copy image not for a video",
         [](TActionSnapshot& s) { s.SinglePicture = false, s.SingleVideo = true; }, "ActionCopyImage", 0},
        {"remove from a sub-album", [](TActionSnapshot& s) { s.RemovableGroup = s.SubAlbumGroup = true; },
         "ActionRemoveFromGroup", 1, -1, "Remove From Sub-album"},
        {"remove only in the album view", [](TActionSnapshot& s) { s.RemovableGroup = true, s.View = 2; },
         "ActionRemoveFromGroup", 0, -1, "Remove From Album"},
        {"paste with a tree focused asks the view", [](TActionSnapshot& s) { s.Focus = fkTree; },
         "ActionEditPaste", 0},
        {"paste into an edit field", [](TActionSnapshot& s) { s.Focus = fkEdit; }, "ActionEditPaste", 1},
        {"copy with a tree focused", [](TActionSnapshot& s) { s.Focus = fkTree; }, "ActionEditCopy", 0},
        {"cut folder in the explorer", [](TActionSnapshot& s) { s.View = 2, s.Focus = fkTree; },
         "ActionEditCut", 0, -1, "Cut Folder"},
        {"publish in the device view", [](TActionSnapshot& s) { s.View = 1; }, "ActionPublishPublic", 0},
        {"publish in the explorer outside", [](TActionSnapshot& s) { s.View = 2; }, "ActionPublishNone", 0},
        {"publish in the explorer inside",
         [](TActionSnapshot& s) { s.View = 2, s.InsideWatchFolders = true; }, "ActionPublishNone", 1},
        {"publish checks the mode", [](TActionSnapshot& s) { s.PublishedMode = 2; }, "ActionPublishPrivate",
         1, 1},
        {"revert without a backup", none, "ActionRevertToOrig", 0},
        {"locate not in the explorer", [](TActionSnapshot& s) { s.View = 2; }, "ActionLocateInExplorer", 0},
        {"full screen not while shown", [](TActionSnapshot& s) { s.ViewerShown = true; }, "ActionShowFullScn",
         0},
        {"full screen not in the device view", [](TActionSnapshot& s) { s.View = 1; }, "ActionShowFullScn",
         0},
        {"map caption in map mode", [](TActionSnapshot& s) { s.MapMode = true; }, "ActionToggleMapMode", 0,
         -1, "View Thumbnails"},
        {"tree checked and greyed in the device view",
         [](TActionSnapshot& s) { s.View = 1, s.TreeVisible = false; }, "ActionToggleTree", 0, 1},
        {"tree follows the flag", [](TActionSnapshot& s) { s.TreeVisible = false; }, "ActionToggleTree", 1,
         0},
        {"extension greyed without file names", [](TActionSnapshot& s) { s.Tooltips[ttFilenameExt] = true; },
         "ActionTooltipExtension", 0, 1},
        {"extension with file names", [](TActionSnapshot& s) { s.Tooltips[ttFilename] = true; },
         "ActionTooltipExtension", 1, 0},
        {"recursive checked when off", [](TActionSnapshot& s) { s.RecursiveMode = false; },
         "ActionViewRecursive", 1, 1},
        {"reorder needs sequence and an album",
         [](TActionSnapshot& s) { s.SortBySeq = s.AlbumSelected = true; }, "ActionReorderPics", 1},
        {"reorder not by date", [](TActionSnapshot& s) { s.AlbumSelected = true; }, "ActionReorderPics", 0},
        {"F9 in the album view", none, "ActionImport", 0},
        {"F9 in the device view", [](TActionSnapshot& s) { s.View = 1, s.DeviceOkToImport = true; },
         "ActionImport", 1},
        {"F9 in the explorer outside the watch folders", [](TActionSnapshot& s) { s.View = 2; },
         "ActionImport", 1},
        {"F9 in the explorer inside a watch folder",
         [](TActionSnapshot& s) { s.View = 2, s.InsideWatchFolders = true; }, "ActionImport", 0},
        {"F9 in a read-only library",
         [](TActionSnapshot& s) { s.View = 1, s.DeviceOkToImport = true, s.ReadOnly = true; }, "ActionImport",
         0},
        {"location follows the view's answer", [](TActionSnapshot& s) { s.OkToAssignLocation = true; },
         "ActionAssignLocation", 1},
        {"location where the view refuses", none, "ActionAssignLocationMi", 0},
        {"print one video", [](TActionSnapshot& s) { s.SinglePicture = false, s.SingleVideo = true; },
         "ActionPrint", 0},
        {"export when editable", none, "ActionExportAlbums", 1},
        {"export offline", [](TActionSnapshot& s) { s.WatchOnline = false; }, "ActionExportHtml", 0},
        {"account settings in disc mode", [](TActionSnapshot& s) { s.DiscMode = true; },
         "ActionDisplayWebSettings", 0},
        {"manage databases in disc mode", [](TActionSnapshot& s) { s.DiscMode = true; }, "ActionSetPicDir",
         0},
        {"manage databases", none, "ActionSetPicDir", 1},
        {"send log without a log", none, "ActionSendLog", 0},
        {"send log", [](TActionSnapshot& s) { s.ErrorLogExists = true; }, "ActionSendLog", 1},
        {"save changes", [](TActionSnapshot& s) { s.UnsavedChanges = true; }, "ActionSaveChanges", 1},
        {"edit tools read-only", [](TActionSnapshot& s) { s.ReadOnly = true; }, "ActionEditTools", 0},
        {"sync label while enabled",
         [](TActionSnapshot& s) {
             // The action is grey even with the sync allowed in the device view, as no DeviceSync
             // hook is among the starting ones, but its caption is still brought up to date. The
             // next row sets only the label and must yield no caption.
             s.View = 1, s.DeviceSyncAllowed = true, s.DeviceSyncLabel = "Sync Device...";
         },
         "ActionDeviceSyncOrCapture", 0, -1, "Sync Device..."},
        {"sync label kept while disabled", [](TActionSnapshot& s) { s.DeviceSyncLabel = "Sync Device..."; },
         "ActionDeviceSyncOrCapture", 0, -1, nullptr},
        {"attach iPod in any view", none, "ActionAttachIpods", 1},
        {"remove remote device without one", [](TActionSnapshot& s) { s.View = 1; },
         "ActionRemoveRemoteDevice", 0},
        {"wallpaper for one video", [](TActionSnapshot& s) { s.SinglePicture = false, s.SingleVideo = true; },
         "ActionWallpaperCentered", 1},
        {"wallpaper menu only for a picture",
         [](TActionSnapshot& s) { s.SinglePicture = false, s.SingleVideo = true; }, "ActionMainMenuWallpaper",
         0},
        {"no products for one video",
         [](TActionSnapshot& s) { s.SinglePicture = false, s.SingleVideo = true; }, "ActionAddPrintItem", 0},
        {"no products in the device view", [](TActionSnapshot& s) { s.View = 1; }, "ActionSubMenuGiftItems",
         0},
        {"products for pictures", none, "ActionAddPrintItem", 1},
        {"place order with an empty cart", none, "ActionPlaceOrder", 0},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Case);
        // Built anew for each row, so the change of one row cannot leak into another and rows may
        // be reordered or added freely.
        TActionSnapshot s = EditableAlbumView(1);
        row.Change(s);
        // The rules work on the snapshot alone and return a map from action name to its new look;
        // no window or library is needed.
        const std::map<QString, TActionLook> looks = ComputeActionLooks(s);
        const auto it = looks.find(QLatin1String(row.Action));
        // An action missing from the map is left as it is, which differs from an entry that
        // disables it.
        if (row.Enabled < 0) {
            EXPECT_EQ(it, looks.end());
            continue;
        }
        // Ends the test on an unknown action name, since the iterator could not be read in the
        // lines below.
        ASSERT_NE(it, looks.end());
        EXPECT_EQ(it->second.Enabled, row.Enabled == 1);
        if (row.Checked >= 0) {
            ASSERT_TRUE(it->second.Checked.has_value());
            EXPECT_EQ(*it->second.Checked, row.Checked == 1);
        }
        if (row.Caption) {
            ASSERT_TRUE(it->second.Caption.has_value());
            EXPECT_EQ(*it->second.Caption, row.Caption);
        } else if (QLatin1String(row.Action) == QLatin1String("ActionDeviceSyncOrCapture")) {
            // Without this branch, a label offered at the wrong time would go unnoticed in the row
            // that expects the old text to be kept.
            EXPECT_FALSE(it->second.Caption.has_value());
        }
    }
}

// The arguments are the number selected, then whether it is a single video and whether it is a
// single picture. From two files on the kind no longer matters and the number appears in the
// caption; with none selected the text is general.
TEST(MainActionRulesTest, DeleteCaptions) {
    EXPECT_EQ(DeleteCaption(0, false, false), "Delete selected item(s)");
    EXPECT_EQ(DeleteCaption(1, true, false), "Delete Video");
    EXPECT_EQ(DeleteCaption(1, false, true), "Delete Picture");
    EXPECT_EQ(DeleteCaption(3, false, false), "Delete Selected Files (3)");
}

// ---- The menus as the user sees them -------------------------------------------------------------------

// Run by the test below under Xvfb: opens the File, Edit and View menus in turn and saves the screen.
TEST_F(MainActionsTest, MenuScreenshotsInsideXvfb) {
    // The variable is both the switch and the target folder: an ordinary run does not have it and
    // skips, while the screenshot test below sets it for its second run.
    const QString folder = qEnvironmentVariable("AMBRELIS_MENU_SHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "run by ScreenshotsOfTheMenusUnderXvfb";
    }
    // The window is made smaller than the 1280 by 800 screen and put in its corner, so that it is
    // captured whole.
    Frm().resize(1100, 720);
    Frm().move(0, 0);
    Select({"a.jpg", "b.jpg"});
    for (QMenu* menu : {Actions().mFile, Actions().mEdit, Actions().mView}) {
        // "&File" loses its mnemonic mark and becomes "file", which gives menu-file.png, one of
        // the names the calling test looks for.
        const QString name = menu->title().remove('&').toLower();
        // Making the entry active in the menu bar opens its menu in the proper place under the
        // bar, as a click would.
        Frm().menuBar()->setActiveAction(menu->menuAction());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu)) << name.toStdString();
        QTest::qWait(200); // the X server draws the menu after it is mapped
        // Window 0 stands for the whole screen, so the picture holds the open menu, which is a
        // window of its own, and has the size of the screen.
        ASSERT_TRUE(Frm().screen()->grabWindow(0).save(folder + "/menu-" + name + ".png", "PNG"));
        menu->hide();
        // Gives the closed menu time to disappear before the next one is opened and captured.
        QTest::qWait(50);
    }
}

// Leaves build/artifacts/menu-file.png, menu-edit.png and menu-view.png.
TEST(MainActionsScreenshotTest, ScreenshotsOfTheMenusUnderXvfb) {
    // The second condition prevents endless nesting: where the variable is already set, this
    // process is the inner run and must not start another.
    if (!QFileInfo::exists("/usr/bin/xvfb-run") || qEnvironmentVariableIsSet("AMBRELIS_MENU_SHOTS")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    const QString artifacts = testsupport::artifactsDir();
    QDir().mkpath(artifacts);
    const QStringList shots = {"menu-file.png", "menu-edit.png", "menu-view.png"};
    // Pictures of an earlier run are deleted first, or they would satisfy the checks below
    // although this run saved nothing.
    for (const QString& shot : shots) {
        QFile::remove(artifacts + "/" + shot);
    }
    // Runs the named test in a process of its own on a virtual screen, with the artifacts folder
    // passed in the variable that test reads. The limit of 180000 milliseconds is three minutes.
    const auto run = testsupport::rerunUnderXvfb("MainActionsTest.MenuScreenshotsInsideXvfb",
                                                 "AMBRELIS_MENU_SHOTS", artifacts, "1280x800", 180000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    for (const QString& shot : shots) {
        const QImage image(artifacts + "/" + shot);
        // An image that is missing or cannot be decoded loads as null, so this covers both. The
        // size check then confirms that the whole virtual screen was captured.
        ASSERT_FALSE(image.isNull()) << shot.toStdString();
        EXPECT_EQ(image.size(), QSize(1280, 800));
    }
}
