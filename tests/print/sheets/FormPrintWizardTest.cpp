// The contact-sheet wizard: the sheet's library for each choice, and the dialog's selection
// button and its hand-over to the sheet window.
#include "print/sheets/FormPrintWizard.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "common/PersonClick.h"
#include "dialogs/DialogFixtures.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

using dialogfixtures::AlbumLibrary;

// Trips (sub-albums Alps > Glacier, and Coast), Family (Birthdays) and Empty; harbour is in
// Trips/Coast, glacier in Trips/Alps/Glacier, cake in Family, loose in no album.
class SheetLibrary : public ::testing::Test {
protected:
    // Albums and sub-albums come first because pictures join a sub-album by its Id. Birthdays and
    // Empty get no picture, so a sheet library built from this one should leave both out.
    void SetUp() override {
        Trips = Lib.AddAlbum("Trips");
        Alps = Trips->GetAllGroup()->CreateChildGroup("Alps", -1);
        Glacier = Alps->CreateChildGroup("Glacier", -1);
        Coast = Trips->GetAllGroup()->CreateChildGroup("Coast", -1);
        Family = Lib.AddAlbum("Family");
        Birthdays = Family->GetAllGroup()->CreateChildGroup("Birthdays", -1);
        Lib.AddAlbum("Empty");
        Harbour = &Lib.AddPicture("harbour.jpg");
        Lib.Library.AddPicToAlbum(*Harbour, *Trips, 0, 0, false);
        Harbour->AddToGroup(Coast->Id);
        TPict& glacier = Lib.AddPicture("glacier.jpg");
        Lib.Library.AddPicToAlbum(glacier, *Trips, 0, 0, false);
        // Only Glacier is joined. Alps holds no picture itself and has to appear in the trees
        // below just because it leads to Glacier.
        glacier.AddToGroup(Glacier->Id);
        Cake = &Lib.AddPicture("cake.jpg");
        Lib.Library.AddPicToAlbum(*Cake, *Family, 0, 0, false);
        Lib.AddPicture("loose.jpg");
    }
    QStringList Pictures(const TCvIndexFile& index) {
        QStringList names;
        for (const auto& pict : index.GetPictList().Picts()) {
            // Keeps the part after the last slash, so "a/b/cake.jpg" gives "cake.jpg" and the
            // folder of the test does not matter.
            names << pict->FileName().section('/', -1);
        }
        return names;
    }
    // "Album: sub-album, ..." for each user album of the index.
    QStringList Tree(const TCvIndexFile& index) {
        QStringList tree;
        for (int i = 0; i < index.GetAlbums().GetCount(); ++i) {
            TCvAlbum& album = *index.GetAlbums().GetAlbum(i);
            if (album.IsSystemAlbum) {
                continue;
            }
            std::vector<TCvGroup*> groups;
            // Flattens the nested sub-albums into one list, a parent before its children, as in
            // "Alps, Glacier, Coast". The type check below leaves out groups the user did not
            // make, such as the one returned by GetAllGroup.
            album.GenerateGroupList(groups);
            QStringList names;
            for (TCvGroup* g : groups) {
                if (g->GroupType == gtUserGrp) {
                    names << g->Name;
                }
            }
            // An album without sub-albums still gives an entry, its name with a colon and a space,
            // as in "Family: ".
            tree << album.album_name + ": " + names.join(", ");
        }
        return tree;
    }

    // The pointers below refer to objects made through Lib and are not deleted here.
    AlbumLibrary Lib;
    TCvAlbum* Trips = nullptr;
    TCvAlbum* Family = nullptr;
    TCvGroup* Alps = nullptr;
    TCvGroup* Glacier = nullptr;
    TCvGroup* Coast = nullptr;
    TCvGroup* Birthdays = nullptr;
    TPict* Harbour = nullptr;
    TPict* Cake = nullptr;
};

TEST_F(SheetLibrary, EachChoiceGivesItsPicturesWithOnlyTheAlbumsThatLeadToThem) {
    struct Case {
        const char* what;
        TSheetChoice choice;
        // May be left empty, for choices that need neither the user's filter nor chosen albums.
        std::function<void(TPicFilter& user, TFilterCriteria& albums)> set;
        QStringList pictures, tree;
    };
    // Pictures are expected in the order they were added. In the first case loose.jpg is listed
    // although no album in the tree leads to it; in the album cases the tree shrinks to the path
    // of the one picture found.
    const Case cases[] = {
        {"all pictures: albums holding a picture, sub-albums on the way to one",
         scAllPictures,
         {},
         {"harbour.jpg", "glacier.jpg", "cake.jpg", "loose.jpg"},
         {"Trips: Alps, Glacier, Coast", "Family: "}},
        {"one sub-album directly under its album",
         scSelectedAlbums,
         [&](TPicFilter&, TFilterCriteria& albums) { albums.AddIdOperand(Coast->Id); },
         {"harbour.jpg"},
         {"Trips: Coast"}},
        {"a whole album",
         scSelectedAlbums,
         [&](TPicFilter&, TFilterCriteria& albums) { albums.AddIdOperand(Family->AlbumId()); },
         {"cake.jpg"},
         {"Family: "}},
        {"the user's filter",
         scUseFilter,
         [&](TPicFilter& user, TFilterCriteria&) { user.AddIdCriteria(fdcAlbumGroup, fdoIs, Glacier->Id); },
         {"glacier.jpg"},
         {"Trips: Alps, Glacier"}},
        {"the view's selection", scSelectedPictures, {}, {"cake.jpg"}, {"Family: "}},
    };
    for (const Case& c : cases) {
        TPicFilter user;
        TFilterCriteria albums;
        // The criterion needs its field and operation before the cases add operands. It takes the
        // id of a sub-album (Coast) as well as that of a whole album (Family).
        albums.FldType = fdcAlbumGroup;
        albums.Operation = fdoIs;
        // Calling an empty std::function throws, so cases without a set are passed over.
        if (c.set) {
            c.set(user, albums);
        }
        TPicFilter selection;
        // Turns the choice into a single filter, which is all BuildSheetLibrary gets to see. The
        // callback is passed in every case, but only the view's selection may use it: otherwise
        // the other cases would be narrowed to cake.jpg.
        BuildSheetSelection(
            c.choice, user, albums, [&](TPicFilter& f) { f.AddIdCriteria(fdcPicId, fdoIs, Cake->GetId()); },
            selection);
        TCvIndexFile target;
        BuildSheetLibrary(Lib.Library, selection, target);
        EXPECT_EQ(Pictures(target), c.pictures) << c.what;
        EXPECT_EQ(Tree(target), c.tree) << c.what;
    }
    EXPECT_EQ(Pictures(Lib.Library).size(), 4) << "the source is left as it was";
    // Trips, Family and Empty: the album without pictures is dropped from the sheets but stays in
    // the source.
    EXPECT_EQ(Tree(Lib.Library).size(), 3);
}

TEST_F(SheetLibrary, TheWizardOffersTheViewsSelectionAndHandsItsLibraryToTheSheet) {
    for (int selected : {0, 2}) {
        TPrintWizardHost host;
        host.Source = &Lib.Library;
        host.SelectedCount = [selected] { return selected; };
        // Adds one picture although the count says two. The count serves the button's text and
        // state, while the sheet's content comes from this filter alone.
        host.AddSelectedPictures = [&](TPicFilter& f) { f.AddIdCriteria(fdcPicId, fdoIs, Cake->GetId()); };
        QStringList shown;
        // The callback owns the library and destroys it on return, so the names are copied out.
        host.ShowSheet = [&](std::unique_ptr<TCvIndexFile> sheet) { shown = Pictures(*sheet); };
        int stops = 0;
        int restarts = 0;
        // Has to be arranged before DisplayPrintWizard, which returns only when the wizard has
        // been closed; these checks and clicks run while it is open.
        dialogfixtures::WhenShown<TFormPrintWizard>([&](TFormPrintWizard& wizard) {
            EXPECT_EQ(wizard.RbSelectedPics->isEnabled(), selected > 0);
            EXPECT_EQ(wizard.RbSelectedPics->text(),
                      selected ? QString("Selected Pictures (2 selected)") : QString("Selected Pictures"));
            // The selection is the default when there is one, otherwise all pictures.
            EXPECT_EQ(wizard.RbSelectedPics->isChecked(), selected > 0);
            EXPECT_EQ(wizard.RbAll->isChecked(), selected == 0);
            EXPECT_TRUE(wizard.LblFilterDescr->text().contains("All pictures and albums"));
            EXPECT_FALSE(wizard.LblSelectAlbums->isEnabled());
            EXPECT_EQ(stops, 1) << "the view saved and stopped before the wizard shows";
            if (selected) {
                EXPECT_TRUE(testsupport::clickOn(wizard.BtnPreview));
            } else {
                EXPECT_TRUE(testsupport::clickOn(wizard.BtnCancel));
                EXPECT_TRUE(wizard.Cancelled());
            }
        });
        DisplayPrintWizard(
            host, [&] { ++stops; }, [&] { ++restarts; }, nullptr);
        EXPECT_EQ(restarts, 1) << "background work runs again after Preview and after Cancel";
        // After Cancel the sheet callback is never reached, so the list keeps its empty start
        // value.
        EXPECT_EQ(shown, selected ? QStringList{"cake.jpg"} : QStringList{});
    }
}

} // namespace

TEST_F(SheetLibrary, ChosenAlbumsAndAnEditedFilterRebuildTheSheet) {
    TPrintWizardHost host;
    host.Source = &Lib.Library;
    // Plays a user who picks Coast and accepts; returning true tells the wizard that the choice
    // was made.
    host.ChooseAlbums = [&](TFilterCriteria& albums) {
        albums.AddIdOperand(Coast->Id);
        return true;
    };
    host.EditFilter = [&](TPicFilter& filter) {
        filter.AddIdCriteria(fdcAlbumGroup, fdoIs, Family->AlbumId());
        return true;
    };
    TFormPrintWizard wizard(host);
    // Shown without its own event loop, so the test can click and look at Target() between the
    // clicks.
    wizard.show();
    // A library of all pictures is ready before anything is clicked.
    EXPECT_EQ(Pictures(*wizard.Target()).size(), 4);
    // Off until "Selected Albums" is chosen: a click where its link starts does nothing.
    EXPECT_FALSE(wizard.LblSelectAlbums->isEnabled());
    EXPECT_TRUE(testsupport::clickOn(wizard.LblSelectAlbums, Qt::LeftButton,
                                     QPoint(4, wizard.LblSelectAlbums->height() / 2)));
    EXPECT_EQ(Pictures(*wizard.Target()).size(), 4) << "the chooser opens only for \"Selected Albums\"";
    EXPECT_TRUE(testsupport::clickOn(wizard.RbSelectedAlbums));
    EXPECT_TRUE(wizard.LblSelectAlbums->isEnabled());
    EXPECT_TRUE(testsupport::clickLink(wizard.LblSelectAlbums));
    EXPECT_EQ(Pictures(*wizard.Target()), QStringList{"harbour.jpg"});
    EXPECT_FALSE(wizard.LblSelectAlbums->text().contains("Choose albums"));
    EXPECT_TRUE(testsupport::clickOn(wizard.RbFilter));
    EXPECT_TRUE(testsupport::clickLink(wizard.LblFilterDescr));
    // The albums chosen earlier must not narrow the filter. Coast and Family share no picture, so
    // combining the two would leave the sheet empty.
    EXPECT_EQ(Pictures(*wizard.Target()), QStringList{"cake.jpg"});
    EXPECT_FALSE(wizard.LblFilterDescr->text().contains("All pictures and albums"));
}
