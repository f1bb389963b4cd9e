// Albums for folders: the top-level choice, the destination chosen in the picker, and the albums
// the folder tree turns into.
#include "dialogs/albums/CreateAlbumsForFolders.h"

#include "DialogFixtures.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/list/PictList.h"
#include "common/PersonClick.h"
#include "dialogs/albums/AlbumCheckTree.h"
#include "dialogs/albums/SelectGroups.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

using namespace dialogfixtures;

namespace {

// Runs the albums-for-folders dialog over a watch folder of small JPEG files written to a
// temporary directory and registered in a library. Prepare comes first in each test, because the
// destination label and the top-level check box are read from the state it sets. The second test
// then opens the picker from the label, chooses Trips and presses OK, after which the groups and
// their pictures are looked up in the library itself.
class CreateAlbumsForFoldersTest : public ::testing::Test {
protected:
    CreateAlbumsForFoldersTest() {
        Trips = Lib.AddAlbum("Trips");
        TPicDir* dir = Lib.Library.GetPicDirs().AddPicDir("P1", ComputerName);
        dir->FPath = Watch() + "/";
        dir->FOnline = true;
        for (const char* file : {"Summer/a.jpg", "Summer/Beach/b.jpg", "Summer/Beach/c.jpg"}) {
            const QString path = Watch() + "/" + file;
            // QImage::save creates no folders, so the parent is made first; for Summer/Beach/b.jpg
            // that is watch/Summer/Beach.
            QDir().mkpath(QFileInfo(path).path());
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            EXPECT_TRUE(image.save(path, "JPEG"));
        }
    }
    QString Watch() const { return Dir.path() + "/watch"; }

    QTemporaryDir Dir;
    AlbumLibrary Lib;
    ScriptedBoxes Boxes;
    TCvAlbum* Trips;
};

} // namespace

TEST_F(CreateAlbumsForFoldersTest, AWatchFolderItselfStartsWithoutASingleTopLevelNode) {
    TFormCreateAlbumsForFolders dialog(Lib.Library);
    dialog.Prepare(Watch());
    EXPECT_FALSE(dialog.ChkSingleTopLevel->isChecked());
    // The label holds rich text, so the angle brackets of the destination are stored as entities.
    EXPECT_TRUE(dialog.LblDestination->text().contains("Destination = &lt;Albums&gt;"));
    dialog.Prepare(Watch() + "/Summer");
    EXPECT_TRUE(dialog.ChkSingleTopLevel->isChecked());
}

TEST_F(CreateAlbumsForFoldersTest, TheFolderBecomesASubAlbumTreeOfTheChosenDestination) {
    int merged = 0;
    TFormCreateAlbumsForFolders dialog(Lib.Library);
    dialog.FinishedMergingFolders = [&] { ++merged; };
    dialog.Prepare(Watch() + "/Summer");
    dialog.show();
    // The handler is set before the click because the picker is answered while LblDestinationClick
    // is still running.
    WhenShown<TFormSelectGroups>([&](TFormSelectGroups& picker) {
        EXPECT_EQ(picker.windowTitle(), "Select destination");
        EXPECT_EQ(picker.LblMessage->text(), "Select album to create folders within.");
        picker.Albums->SelectGroup(Trips->GetAllGroup());
        EXPECT_TRUE(testsupport::clickOn(picker.BtnOk));
    });
    dialog.LblDestinationClick();
    EXPECT_EQ(dialog.Destination(), Trips->GetAllGroup());
    EXPECT_TRUE(dialog.LblDestination->text().contains("Destination = Trips"));

    EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(merged, 1);
    TCvGroup* summer = Trips->GetAllGroup()->FindGroup("Summer");
    ASSERT_NE(summer, nullptr);
    TCvGroup* beach = summer->FindGroup("Beach");
    ASSERT_NE(beach, nullptr);
    int inBeach = 0;
    // Only b.jpg and c.jpg lie in Beach; a.jpg lies directly in Summer and must not be counted, so
    // two of the three match.
    for (const auto& pict : Lib.Library.GetPictList().Picts()) {
        inBeach += pict->IsInGroup(beach->Id) ? 1 : 0;
    }
    EXPECT_EQ(inBeach, 2);
}
