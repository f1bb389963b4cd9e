// Screenshots of the album, keyword and date dialogs and the three quick-edit panels on a small
// library, for people to look at (docs/screenshots). Taken when AMBRELIS_DIALOG_SCREENSHOTS names
// a folder; run under Xvfb with QT_QPA_PLATFORM=xcb for the real window system.
#include "DialogFixtures.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/lists/LibList.h"
#include "common/PersonClick.h"
#include "dialogs/albums/AlbumCheckTree.h"
#include "dialogs/albums/AlbumEditor.h"
#include "dialogs/albums/AutoAdd.h"
#include "dialogs/albums/CreateAlbumsForFolders.h"
#include "dialogs/albums/SelectGroups.h"
#include "dialogs/properties/FrameAssignAlbums.h"
#include "dialogs/properties/FrameEditKeywords.h"
#include "dialogs/properties/FrameEditOther.h"
#include "dialogs/properties/GroupEdit.h"
#include "dialogs/properties/KeywordHistory.h"
#include "dialogs/properties/PicSelDate.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTreeView>

using namespace dialogfixtures;

// Puts one library in memory and shows every form on it in turn, without running any of them
// modally, so no user is needed. The albums, sub-albums and pictures come first because the later
// forms are filled from them. Each form is saved and then rejected or hidden before the next one
// opens.
TEST(DialogScreenshotsTest, EveryDialogAndPanel) {
    const QString folder = qEnvironmentVariable("AMBRELIS_DIALOG_SCREENSHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "AMBRELIS_DIALOG_SCREENSHOTS names no folder";
    }
    // Creates missing parent folders too and accepts a folder that is already there. Its result is
    // not looked at; a folder that could not be made shows up as a failed save further down.
    QDir().mkpath(folder);
    AlbumLibrary lib;
    TCvAlbum* trips = lib.AddAlbum("Trips");
    trips->SetDescr("Summer trips to the mountains and the coast.");
    trips->GetAllGroup()->AutoKeys = "travel";
    trips->GetAllGroup()->Show.Audio = "/home/ann/Music/summer.mp3";
    // The time is written as local time and stored as UTC, so the album dialog can show 3/5/2024
    // 2:30 PM in whatever time zone the test runs.
    trips->mod_dt = LocalToUtcDateTime(EncodeDate(2024, 3, 5) + EncodeTime(14, 30, 0));
    TCvGroup* alps = trips->GetAllGroup()->CreateChildGroup("Alps", -1);
    alps->Descr = "Two weeks in the Alps";
    alps->AutoKeys = "mountains";
    alps->CreateChildGroup("Glacier", -1);
    trips->GetAllGroup()->CreateChildGroup("Coast", -1);
    TCvAlbum* family = lib.AddAlbum("Family");
    family->GetAllGroup()->CreateChildGroup("Birthdays", -1);
    lib.AddAlbum("Hiking");
    TPict& harbour = lib.AddPicture("harbour.jpg", {"travel", "boats", "harbour"});
    harbour.caption = "Harbour at dawn";
    harbour.author = "Ann Author";
    harbour.copyright = "(c) 2023 Ann Author";
    harbour.Data.pict_date = EncodeDate(2023, 7, 1) + EncodeTime(6, 12, 0);
    lib.Library.AddPicToAlbum(harbour, *trips, 0, 0, false);
    TPict& glacier = lib.AddPicture("glacier.jpg", {"travel", "mountains", "snow"});
    glacier.caption = "Glacier walk";
    glacier.author = "Ann Author";
    glacier.Data.pict_date = EncodeDate(2023, 8, 2);
    lib.Library.AddPicToAlbum(glacier, *trips, 0, 0, false);
    // The glacier picture is in Trips and also in its sub-album Alps, while the harbour picture is
    // only in Trips.
    glacier.AddToGroup(alps->Id);
    lib.AddPicture("cake.jpg", {"birthday", "family"});

    // Showing a widget only queues its layout and paint events, and handling these can post more,
    // hence several rounds before the grab. The grab renders the widget itself and not the screen,
    // so a window lying over it does not spoil the picture. A failed save is reported with the
    // file's name and the remaining forms are still taken.
    const auto save = [&](QWidget& widget, const QString& name) {
        widget.show();
        widget.raise();
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
        EXPECT_TRUE(widget.grab().save(folder + "/" + name, "PNG")) << name.toStdString();
    };

    TFormAlbumProperties album(lib.Library, trips, false);
    save(album, "dialog-album-properties.png");
    album.reject();

    TFormGrpEdit group;
    group.Prepare(alps, false, false);
    save(group, "dialog-sub-album.png");
    group.reject();

    // Sub-album and album ids stand side by side in one list. The picker gets the address of the
    // list, which is declared first and so outlives it.
    TIdList ticked;
    ticked.Add(alps->Id);
    ticked.Add(family->AlbumId());
    TFormSelectGroups picker(lib.Albums(), &ticked, false);
    picker.SetupTree(nullptr);
    // Glacier lies below Alps, which lies below Trips; a collapsed branch would hide the ticked
    // Alps in the picture.
    picker.Albums->Tree->expandAll();
    save(picker, "dialog-album-picker.png");
    picker.reject();

    TFormCreateAlbumsForFolders folders(lib.Library);
    folders.Prepare("/home/ann/Pictures/2023/Summer");
    folders.resize(460, 300);
    save(folders, "dialog-albums-for-folders.png");
    folders.reject();

    QStringList keywords{"travel", "sunset"};
    TFormKeywordHistory history(lib.Library, keywords);
    save(history, "dialog-keyword-selection.png");
    history.reject();

    TFormAutoAdd autoAdd(lib.Library);
    autoAdd.LoadAlbumList();
    save(autoAdd, "dialog-auto-add.png");
    autoAdd.reject();

    TFormPicDate date;
    date.Prepare("7/1/2023");
    save(date, "dialog-picture-date.png");
    date.reject();

    TFormEditKeywords keywordPanel;
    // The panel asks for its library through this callback, so it is set before the panel is
    // filled.
    keywordPanel.Library = [&] { return &lib.Library; };
    keywordPanel.DisplayEditKeywords({&harbour, &glacier});
    EXPECT_TRUE(testsupport::clickOn(keywordPanel.RbAddKeywords));
    // The last row is count() - 1, so the list must hold at least one keyword here; on an empty
    // list item(-1) would return null.
    keywordPanel.ListKeywords->item(keywordPanel.ListKeywords->count() - 1)->setCheckState(Qt::Checked);
    save(keywordPanel, "panel-keywords.png");
    keywordPanel.hide();

    TFormAssignAlbums albumPanel;
    albumPanel.Library = [&] { return &lib.Library; };
    albumPanel.ShowAssignAlbums(QPoint(40, 40), {&glacier});
    albumPanel.Albums->Tree->expandAll();
    save(albumPanel, "panel-albums.png");
    albumPanel.hide();

    TFormAssignOtherFields otherPanel;
    otherPanel.DisplayOtherProperties(QPoint(40, 40), {&harbour, &glacier});
    // The two pictures have different captions, so the change for all of them is switched on first
    // and the common text typed after it.
    EXPECT_TRUE(testsupport::clickOn(otherPanel.Fields[TFormAssignOtherFields::fCaption].ChangeAll));
    otherPanel.MemoCaption->setPlainText("Summer 2023");
    save(otherPanel, "panel-other-fields.png");
    otherPanel.hide();
}
