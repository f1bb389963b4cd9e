// The album view on a library built here: the tree's nodes, what a node shows and in which
// order, the status texts, the expanded state, album order, generated groups and the
// description panel.
#include "main/albumview/AlbumView.h"
#include "LibraryFixtures.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/library/WatchFolders.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/AmPrefs.h"
#include "common/TestSupport.h"
#include "controls/CvHtmlMemo.h"
#include "controls/grid/ThumbView.h"
#include "imaging/PictThumbnailBuild.h"
#include "main/frame/FormMainFrm.h"
#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

// Checks the album view against a small library built afresh for each test. SetUp opens the
// library, creates and initializes the view, and BuildLibrary then fills the index and has the
// view make its groups and tree, so a test starts with a complete tree. The tests mostly choose a
// node by its path through Item, which really changes the view's selection, and read the result
// from the index's filtered list through Shown. Preferences sit in the shared AmPrefs, so SetUp
// gives the ones that matter here known values before the view exists.
class AlbumViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Where a program started by the test (XDG_CONFIG_HOME=<Dir>/.config) reads the registry.
        fixtures::SetUpProgramState(Dir.path(), Dir.path() + "/.config/ambrelis/registry.ini");
        // With RecursiveMode off an album shows just the pictures that lie in none of its
        // sub-albums; BatchMaxDisplay 0 puts no limit on the batches listed. Tests that need other
        // values change them and then refresh the view.
        AmPrefs->ShowThumbSubs = false;
        AmPrefs->RecursiveMode = false;
        AmPrefs->BatchMaxDisplay = 0;
        fixtures::OpenLibraryIn(Dir.path());
        // The view has to exist before BuildLibrary runs, since Index() and Albums() both go
        // through it.
        View = std::make_unique<TFormAlbumView>();
        View->IsWatchDirAvail = [] { return true; };
        View->resize(1000, 700);
        // A new library, opened as at start-up: default tree, starter and sample albums.
        View->Initialize();
        BuildLibrary();
    }
    // The view goes first, while the program state it works on is still there. Leaving it to the
    // member's destructor would be too late, because the fixture's members are destroyed after
    // TearDown.
    void TearDown() override {
        View.reset();
        fixtures::TearDownProgramState();
    }

    TCvIndexFile& Index() { return *View->IndexFile(); }
    TCvAlbums& Albums() { return Index().GetAlbums(); }

    // Adds a record to the index and returns a pointer to it. The day counts from 1 January 2020,
    // so day 10 is 11 January. No file is written under the name; the test that starts the program
    // saves the images itself.
    TPict* AddPicture(const QString& name, int day, const QStringList& keywords = {}, int rating = 0) {
        TPict* pict = Index().AddNewPic(TPict::CreateWithInit(Dir.path() + "/pics/" + name), false);
        pict->SetPictDate(EncodeDate(2020, 1, 1) + day);
        pict->FKeywordList = keywords;
        pict->SetRating(rating);
        return pict;
    }

    // The gtAll root group carries the album's own name. BuildLibrary asks for it through
    // GetAllGroup() to hang "Alps" below it, so an album needs it before it can get sub-albums.
    TCvAlbum* AddAlbum(const QString& name, bool smart = false) {
        TCvAlbum* album = Albums().Add();
        album->SetName(name);
        album->is_smart = smart;
        album->AddRootGroup(name, gtAll, -1);
        return album;
    }

    // Ten pictures; "Trips" holds five (two in its sub-album "Alps"), "Hiking" two; one smart
    // album of rated pictures; two import batches.
    void BuildLibrary() {
        // Picture 0 gets day 10 and picture 9 day 1, so ascending dates run from img9 down to
        // img0. The odd pictures carry "Snow", and pictures 0, 1 and 2 are rated 5.
        for (int i = 0; i < 10; ++i) {
            const QStringList keywords = i % 2 ? QStringList{"Snow"} : QStringList{};
            // Dates run against the names so that the date order is visible.
            Pics.push_back(AddPicture(QString("img%1.jpg").arg(i), 10 - i, keywords, i < 3 ? 5 : 0));
        }
        Trips = AddAlbum("Trips");
        // The member is called Family but holds the album "Hiking". The starter albums already
        // include one named "Family", which is a different album.
        Family = AddAlbum("Hiking");
        Alps = Trips->GetAllGroup()->CreateChildGroup("Alps", -1);
        for (int i : {0, 2, 4, 6, 8}) {
            Pics[i]->AddToAlbum(Trips->AlbumId(), float(i));
        }
        // Pictures 2 and 4 are in "Trips" already. Putting them in "Alps" leaves 0, 6 and 8 as the
        // ones "Trips" shows when sub-albums are not included.
        for (int i : {2, 4}) {
            Pics[i]->AddToGroup(Alps->Id);
        }
        for (int i : {1, 3}) {
            Pics[i]->AddToAlbum(Family->AlbumId(), float(i));
        }
        Rated = AddAlbum("Top rated", true);
        Rated->FSmartFilter = std::make_unique<TPicFilter>();
        // Matches pictures 0, 1 and 2, the ones BuildLibrary rated 5.
        Rated->FSmartFilter->AddCriteria(fdcRating, fdoIs, "5");
        OldBatch = Index().AddNewBatch(*LibraryDb->NdxDb, "REMDRIVE", "Card", EncodeDate(2021, 5, 1));
        NewBatch = Index().AddNewBatch(*LibraryDb->NdxDb, "REMDRIVE", "Phone", EncodeDate(2022, 5, 1));
        // Only the newer batch receives pictures; the older one stays empty, so that a node
        // without pictures can be tested too.
        for (int i : {5, 6, 7}) {
            Pics[i]->batch_id = NewBatch->batch_id;
        }
        // The batch groups and the smart album's contents are made before the tree is refreshed,
        // because the tree nodes are built from them.
        Index().AddAndFixAlbumContainerNodes();
        View->SetupBatchGroups();
        View->RefreshSmartAlbumGroups(false);
        View->RefreshTreeView(true);
    }

    // Selects the node as a side effect, so calling it is also how a test chooses what the view
    // shows. SelectNodeByPath stops at the deepest node it can match; comparing the full path
    // tells a real hit from such a partial one. "Albums/Trips/Nowhere" would select "Trips" and
    // return null here.
    QStandardItem* Item(const QString& path) {
        View->SelectNodeByPath(path);
        QStandardItem* item = View->SelectedItem();
        return item && GetAlbumNodePath(item, true).compare(path, Qt::CaseInsensitive) == 0 ? item : nullptr;
    }

    // A path that is not in the tree gives an empty list, just as a node without children does.
    // Any path but the empty one also moves the selection, through Item; the empty path reads the
    // top level and leaves the selection alone.
    QStringList Children(const QString& path) {
        QStringList names;
        QStandardItem* item = path.isEmpty() ? View->TreeModel()->invisibleRootItem() : Item(path);
        for (int row = 0; item && row < item->rowCount(); ++row) {
            names << item->child(row)->text();
        }
        return names;
    }

    // The shown pictures' names, in display order.
    QStringList Shown() {
        QStringList names;
        for (const TPict* pict : Index().GetPictList().FilteredPicts()) {
            names << QFileInfo(pict->FileName()).fileName();
        }
        return names;
    }

    // Declared first and so destroyed last: the folder that holds the library's files outlasts the
    // members that may still use them.
    QTemporaryDir Dir;
    TPictureModule Module;
    std::unique_ptr<TFormAlbumView> View;
    // Plain pointers to records the index took over in AddNewPic. Their position equals the number
    // in the file name, so Pics[2] is img2.jpg.
    std::vector<TPict*> Pics;
    TCvAlbum* Trips = nullptr;
    TCvAlbum* Family = nullptr;
    TCvAlbum* Rated = nullptr;
    TCvGroup* Alps = nullptr;
    TPictureBatch* OldBatch = nullptr;
    TPictureBatch* NewBatch = nullptr;
};

// True when the image has a stretch of 40 pixels in a row within a small distance of colour in
// each channel: a thumbnail, not a few pixels of an icon that happen to be near it.
bool ShowsColour(const QImage& image, const QColor& colour) {
    // In this format a pixel is one 32-bit QRgb, which is what allows a scan line to be read as an
    // array of QRgb below. A null image has no rows and ends in false.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // The tolerance of 8 per channel absorbs the small shifts that JPEG compression and scaling
    // bring into a plain colour.
    const auto near = [&](QRgb pixel) {
        return std::abs(qRed(pixel) - colour.red()) <= 8 && std::abs(qGreen(pixel) - colour.green()) <= 8 &&
               std::abs(qBlue(pixel) - colour.blue()) <= 8;
    };
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // The run starts at 0 in each row, so the end of one row and the start of the next cannot
        // add up to a stretch.
        for (int x = 0, run = 0; x < rgb.width(); ++x) {
            run = near(line[x]) ? run + 1 : 0;
            // Testing for equality is enough: the run grows by one pixel at a time and the
            // function returns as soon as it reaches 40.
            if (run == 40) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

TEST_F(AlbumViewTest, TreeShowsTheSystemNodesAlbumsSubAlbumsSmartAlbumsAndBatches) {
    EXPECT_EQ(Children(""), QStringList({"Watch Folders", "Albums", "Smart Albums", "Dates", "Ratings",
                                         "Keywords", "Import Batches", "Locations"}));
    // The first three are starter albums from Initialize, the last two come from BuildLibrary. The
    // test asks for their presence and not for an exact list, so it does not depend on what else
    // the starter set holds.
    for (const char* album : {"Family", "Vacations", "Shared Photos", "Trips", "Hiking"}) {
        EXPECT_TRUE(Children("Albums").contains(album)) << album;
    }
    EXPECT_EQ(Children("Albums/Trips"), QStringList({"Alps"}));
    EXPECT_EQ(Children("Albums/Family"), QStringList({"Birthdays", "Holidays"}));
    EXPECT_TRUE(Children("Smart Albums").contains("Top rated"));
    // A smart album belongs under its own branch and must not turn up among the plain albums as
    // well.
    EXPECT_FALSE(Children("Albums").contains("Top rated"));
    // Newest batch first.
    EXPECT_EQ(Children("Import Batches"), QStringList({NewBatch->Caption(), OldBatch->Caption()}));
    EXPECT_TRUE(Children("Keywords").contains("Snow"));
    EXPECT_FALSE(Children("Dates").isEmpty());
}

TEST_F(AlbumViewTest, ChoosingANodeShowsItsPicturesInTheNodesOrder) {
    struct Case {
        QString Path;
        QStringList Expected;
    };
    // The expected lists follow from the dates in BuildLibrary. In "Alps" img4 has day 10 - 4 = 6
    // and img2 has day 10 - 2 = 8, so img4 comes first.
    const std::vector<Case> cases = {
        // Album and sub-album: the album's picture-date order, ascending.
        {"Albums/Trips/Alps", {"img4.jpg", "img2.jpg"}},
        {"Albums/Hiking", {"img3.jpg", "img1.jpg"}},
        {"Smart Albums/Top rated", {"img2.jpg", "img1.jpg", "img0.jpg"}},
        {"Import Batches/" + NewBatch->Caption(), {"img7.jpg", "img6.jpg", "img5.jpg"}},
        {"Import Batches/" + OldBatch->Caption(), {}},
        {"Keywords/Snow", {"img9.jpg", "img7.jpg", "img5.jpg", "img3.jpg", "img1.jpg"}},
    };
    for (const Case& c : cases) {
        // This check also selects the node; without it Shown would still list the pictures of the
        // case before.
        ASSERT_NE(Item(c.Path), nullptr) << c.Path.toStdString();
        EXPECT_EQ(Shown(), c.Expected) << c.Path.toStdString();
    }
    // Without sub-albums included, the album shows the pictures in none of its sub-albums.
    Item("Albums/Trips");
    EXPECT_EQ(Shown(), QStringList({"img8.jpg", "img6.jpg", "img0.jpg"}));
    // The node stays the same, so no selection change brings the new preference into effect; the
    // explicit refresh does, and img4 and img2 of "Alps" join the list at their dates.
    AmPrefs->RecursiveMode = true;
    View->RefreshDisplayedPics();
    EXPECT_EQ(Shown(), QStringList({"img8.jpg", "img6.jpg", "img4.jpg", "img2.jpg", "img0.jpg"}));
}

TEST_F(AlbumViewTest, AlbumSortOrderAndDirectionDecideTheOrder) {
    // The order is set on the album before its node is chosen, so that choosing it already filters
    // and sorts this way.
    Trips->sort_order = atFilename;
    Trips->sort_ascending = false;
    AmPrefs->RecursiveMode = true;
    Item("Albums/Trips");
    EXPECT_EQ(View->GetCurSortOrder(), atFilename);
    // Descending names give the same list as ascending dates in this library. The check of
    // GetCurSortOrder above and the reversed direction below are what tell the two orders apart.
    EXPECT_EQ(Shown(), QStringList({"img8.jpg", "img6.jpg", "img4.jpg", "img2.jpg", "img0.jpg"}));
    Trips->sort_ascending = true;
    View->RefreshDisplayedPics();
    EXPECT_EQ(Shown(), QStringList({"img0.jpg", "img2.jpg", "img4.jpg", "img6.jpg", "img8.jpg"}));
}

TEST_F(AlbumViewTest, ABatchThatNoLongerExistsShowsNoPictures) {
    const QString path = "Import Batches/" + NewBatch->Caption();
    ASSERT_NE(Item(path), nullptr);
    // The tree is not rebuilt, so the selected node still stands for the batch that has just gone.
    // The path was worked out earlier because it needs the batch's caption, and NewBatch is not
    // used after this point.
    Index().DeleteBatch(NewBatch, nullptr);
    View->RefreshDisplayedPics();
    EXPECT_TRUE(Shown().isEmpty());
}

TEST_F(AlbumViewTest, StatusTextsCountShownFilteredAndSelectedPictures) {
    // The top "Albums" node shows the whole library, including pictures such as img5 that are in
    // no album.
    Item("Albums");
    EXPECT_EQ(Shown().size(), 10);
    EXPECT_EQ(View->ThumbView()->FilterMessage, QString());
    EXPECT_TRUE(View->GetSelectionMsg().startsWith("10 Pics")) << View->GetSelectionMsg().toStdString();
    // Both conditions have to hold together. Joined by "or", two "is not" conditions would let
    // every picture through, since no picture has both ids; joined by "and" they drop two and
    // leave 8 of 10.
    View->GetCurFilter()->AllAnds = true;
    View->GetCurFilter()->AddIdCriteria(fdcPicId, fdoIsNot, Pics[0]->Data.picture_id);
    View->GetCurFilter()->AddIdCriteria(fdcPicId, fdoIsNot, Pics[1]->Data.picture_id);
    View->RefreshDisplayedPics();
    EXPECT_EQ(View->ThumbView()->FilterMessage, "8 of 10 displayed.  Click to show all.");
    // Clearing the filter refreshes the display by itself, so the message is gone without a call
    // to RefreshDisplayedPics.
    View->ClearFilter();
    EXPECT_EQ(View->ThumbView()->FilterMessage, QString());

    QStringList texts;
    View->ShowStatusText = [&](const QString& text) { texts << text; };
    View->RefreshSmartAlbumGroups(false);
    // The closing empty text matters as much as the first one: it takes the message off the status
    // bar when the refresh is done.
    EXPECT_EQ(texts, QStringList({"Smart Album Refresh", ""}));
}

TEST_F(AlbumViewTest, ExpandedStateIsSavedAndRestored) {
    QTreeView* tree = View->tvMain;
    tree->collapseAll();
    // Each expanded top node is stored as a two-letter code with a space on either side. As the
    // steps below show, AL stands for "Albums", KW for "Keywords" and DT for "Dates".
    AmPrefs->ExpandedNodes = " AL  KW ";
    View->ExpandNodesLikePrevious();
    EXPECT_EQ(View->GetNodesExpanded(), " AL  KW ");
    tree->expand(Item("Albums/Trips")->index());
    // Checked before another node is chosen: a selection change saves the library quietly.
    EXPECT_TRUE(Trips->GetModified());
    tree->expand(Item("Dates")->index());
    tree->collapse(Item("Keywords")->index());
    // "Trips" is expanded too but has no code in the string; an album keeps its state in its own
    // root group. The codes need not follow the tree either: DT comes before AL although "Albums"
    // stands above "Dates".
    EXPECT_EQ(View->GetNodesExpanded(), " DT  AL ");
    EXPECT_TRUE(Trips->GetAllGroup()->Expanded);

    // A second view on the same library expands the same nodes.
    AmPrefs->ExpandedNodes = View->GetNodesExpanded();
    // The string has to be taken before this call, since afterwards no node is expanded and there
    // would be nothing to restore.
    tree->collapseAll();
    // Copies the tree's state into the albums' groups, so the collapsed tree clears the flag on
    // "Trips". The test then sets the flag by hand, and only the restore can make the node expand
    // again.
    View->SaveExpandedAlbumState();
    EXPECT_FALSE(Trips->GetAllGroup()->Expanded);
    Trips->GetAllGroup()->Expanded = true;
    View->ExpandNodesLikePrevious();
    EXPECT_TRUE(tree->isExpanded(Item("Albums/Trips")->index()));
    EXPECT_TRUE(tree->isExpanded(Item("Dates")->index()));
    EXPECT_FALSE(tree->isExpanded(Item("Keywords")->index()));
}

TEST_F(AlbumViewTest, AlbumOrderFollowsTheAlbumsNode) {
    TCvAlbumTreeNode* node = Albums().GetAllAlbumsNode();
    ASSERT_NE(node, nullptr);
    // The values make neighbouring steps disagree: by name and by creation date "Hiking" comes
    // first, by position "Trips" does. Each switch of order below therefore has to turn the pair
    // round, and an order left over from the step before fails.
    Trips->create_dt = 2;
    Family->create_dt = 1;
    Trips->album_pos = 1;
    Family->album_pos = 2;
    // The order of the two albums of this test, among the starter albums.
    const auto ours = [](const QStringList& names) {
        QStringList two;
        for (const QString& name : names) {
            if (name == "Trips" || name == "Hiking") {
                two << name;
            }
        }
        return two;
    };
    // Reads the order inside the album collection, which is separate from the order of the nodes
    // in the tree.
    const auto albumOrder = [&] {
        QStringList names;
        for (int i = 0; i < Albums().GetCount(); ++i) {
            names << Albums().GetAlbum(i)->album_name;
        }
        return ours(names);
    };
    View->ChangeTreeNodeSortOrder(node, fasName, true);
    EXPECT_TRUE(View->AreAlbumsDisplayedSortedByName());
    EXPECT_EQ(ours(Children("Albums")), QStringList({"Hiking", "Trips"}));
    // Changing the node's order sorts what is displayed; this call carries that order over to the
    // collection.
    View->SortAlbumsToMatchDisplay();
    EXPECT_EQ(albumOrder(), QStringList({"Hiking", "Trips"}));

    View->ChangeTreeNodeSortOrder(node, fasManual, true);
    EXPECT_TRUE(View->AreAlbumsDisplayedSortedByPos());
    View->SortAlbumsToMatchDisplay();
    EXPECT_EQ(albumOrder(), QStringList({"Trips", "Hiking"}));
    EXPECT_EQ(ours(Children("Albums")), QStringList({"Trips", "Hiking"}));

    View->ChangeTreeNodeSortOrder(node, fasCreateDate, true);
    EXPECT_TRUE(View->AreAlbumsDisplayedSortedByCreateDt());
    View->SortAlbumsToMatchDisplay();
    EXPECT_EQ(albumOrder(), QStringList({"Hiking", "Trips"}));
}

TEST_F(AlbumViewTest, BatchGroupsKeepOnlyTheMostRecentBatches) {
    // Eight batches from 1 to 8 January 2015, all older than the two of BuildLibrary, bring the
    // total to 10.
    for (int i = 0; i < 8; ++i) {
        Index().AddNewBatch(*LibraryDb->NdxDb, "REMDRIVE", QString("Extra %1").arg(i),
                            EncodeDate(2015, 1, 1) + i);
    }
    // A limit of 3 leaves the batches of 2022 and 2021 and one of the extras.
    AmPrefs->BatchMaxDisplay = 3;
    View->SetupBatchGroups();
    View->RefreshTreeView(true);
    EXPECT_EQ(Children("Import Batches").size(), 3);
    EXPECT_EQ(Children("Import Batches").first(), NewBatch->Caption());
    EXPECT_TRUE(Children("Import Batches").contains(OldBatch->Caption()));
    // Zero lifts the limit, so all 8 + 2 batches come back.
    AmPrefs->BatchMaxDisplay = 0;
    View->SetupBatchGroups();
    View->RefreshTreeView(true);
    EXPECT_EQ(Children("Import Batches").size(), 10);
}

TEST_F(AlbumViewTest, LocationGroupsFollowTheSavedLocations) {
    std::vector<TAlbumViewLocation> locations(2);
    NewGuid(locations[0].Id);
    locations[0].Name = "Home";
    NewGuid(locations[1].Id);
    locations[1].Name = "Office";
    // The callback reads the local vector by reference, so the changes made to it further down
    // reach the view at the next SetupLocationGroups.
    View->SavedLocations = [&] { return locations; };
    View->SetupLocationGroups();
    View->RefreshTreeView(true);
    EXPECT_EQ(Children("Locations"), QStringList({"Home", "Office"}));
    // The entry keeps its Id and changes its name, while the second entry disappears; the groups
    // must follow both changes and leave no old name behind.
    locations[0].Name = "Cottage";
    locations.pop_back();
    View->SetupLocationGroups();
    View->RefreshTreeView(false);
    EXPECT_EQ(Children("Locations"), QStringList({"Cottage"}));
}

TEST_F(AlbumViewTest, SelectingByPathIgnoresCaseForAlbumsButNotForFolders) {
    TCvAlbum* folders = nullptr;
    for (int i = 0; i < Albums().GetCount(); ++i) {
        // The "Watch Folders" album is found by what it groups by, the file path, and not by its
        // caption.
        if (Albums().GetAlbum(i)->smart_grp_by == atFilePath) {
            folders = Albums().GetAlbum(i);
        }
    }
    ASSERT_NE(folders, nullptr);
    // The two folder names differ in one letter's case. They are different folders on a
    // case-sensitive file system, so neither may be taken for the other.
    TCvGroup* upper = folders->GetAllGroup()->CreateChildGroup("/data/Pics/", -1);
    upper->GroupType = gtSmartPath;
    TCvGroup* lower = folders->GetAllGroup()->CreateChildGroup("/data/pics/", -1);
    lower->GroupType = gtSmartPath;
    lower->CreateChildGroup("2020", -1)->GroupType = gtSmartPath;
    View->RefreshTreeView(true);

    View->SelectNodeByPath("albums/TRIPS/alps");
    EXPECT_EQ(View->GetSelectedGroup(), Alps);
    EXPECT_EQ(View->GetSelectedPath(), "Albums/Trips/Alps");
    // The double slashes come from joining names that contain slashes themselves: "Watch Folders",
    // "/data/pics/" and "2020" joined by "/" give "Watch Folders//data/pics//2020".
    View->SelectNodeByPath("Watch Folders//data/pics//2020");
    EXPECT_EQ(View->GetSelectedPath(), "Watch Folders//data/pics//2020");
    View->SelectNodeByPath("Watch Folders//data/Pics/");
    EXPECT_EQ(View->GetSelectedGroup(), upper);
    // The deepest match is selected.
    View->SelectNodeByPath("Albums/Trips/Nowhere");
    EXPECT_EQ(View->GetSelectedAlbum(), Trips);
}

TEST_F(AlbumViewTest, DescriptionPanelShowsTheSelectedAlbumsDescription) {
    // The blanks at both ends are there to be trimmed when the panel shows the text.
    Trips->SetDescr("  Summer trips  ");
    AmPrefs->ShowAlbumDescr = false;
    Item("Albums/Trips");
    // The view is never shown in this test, so isVisible would be false in any case. isVisibleTo
    // asks whether the panel would appear if the view did.
    EXPECT_FALSE(View->AlbumDescription->isVisibleTo(View.get()));
    EXPECT_EQ(View->ThumbView()->TopOffset, 0);

    AmPrefs->ShowAlbumDescr = true;
    View->IsReadOnly = [] { return false; };
    // Applies the changed preference without a new selection.
    View->SetupAlbumCaption();
    EXPECT_TRUE(View->AlbumDescription->isVisibleTo(View.get()));
    EXPECT_EQ(View->AlbumDescription->Text(), "Summer trips");
    // The thumbnails start below the panel by exactly its height, so that it does not cover the
    // first row.
    EXPECT_EQ(View->ThumbView()->TopOffset, View->AlbumDescription->height());
    Item("Albums/Trips/Alps");
    // The hint to click appears only where an edit is possible: for a sub-album of a writable
    // library, but not for a smart album and not once the library is read-only.
    EXPECT_EQ(View->AlbumDescription->DisplayWhenBlank(), "<Click here to edit sub-album description>");
    Item("Smart Albums/Top rated");
    EXPECT_EQ(View->AlbumDescription->DisplayWhenBlank(), QString());
    View->IsReadOnly = [] { return true; };
    Item("Albums/Hiking");
    EXPECT_EQ(View->AlbumDescription->DisplayWhenBlank(), QString());
    Item("Albums");
    EXPECT_FALSE(View->AlbumDescription->isVisibleTo(View.get()));

    // An edit goes to the sub-album shown when it began, trimmed at the right.
    View->IsReadOnly = [] { return false; };
    Item("Albums/Trips/Alps");
    // Start and end are called directly, in the order an edit runs; the end stores the text in the
    // group that was selected at the start. Leading blanks stay, unlike in the display above.
    View->AlbumDescriptionEditStart();
    View->AlbumDescription->SetText("  Glaciers  \n");
    View->AlbumDescriptionEditEnd();
    EXPECT_EQ(Alps->Descr, "  Glaciers");
}

TEST_F(AlbumViewTest, AlbumPickerChecksThePicturesAlbumsAndMarksTheirAncestors) {
    // A separate model, as a picker dialog would have, so the checks do not touch the view's own
    // tree.
    QStandardItemModel picker;
    Albums().RefreshTreeView(picker, kTreeShowPlainAlbums, true, nullptr);
    EXPECT_TRUE(View->SetupAlbumTreeSelection(picker, Pics[2], true));
    QStringList checked;
    QStringList partly;
    QStringList none;
    // A std::function, because a lambda held in auto could not call itself by name. It visits a
    // node before its children, which is why "Trips" comes before "Alps" in the result.
    std::function<void(QStandardItem*)> walk = [&](QStandardItem* container) {
        for (int row = 0; row < container->rowCount(); ++row) {
            QStandardItem* item = container->child(row);
            const int state = item->data(Qt::CheckStateRole).toInt();
            (state == Qt::Checked ? checked : state == Qt::PartiallyChecked ? partly : none) << item->text();
            walk(item);
        }
    };
    walk(picker.invisibleRootItem());
    // img2 is in the album and in its sub-album, so both are fully checked. "Albums" is merely on
    // the way to them and gets the partial mark.
    EXPECT_EQ(checked, QStringList({"Trips", "Alps"}));
    EXPECT_EQ(partly, QStringList({"Albums"}));
    // Nothing changes on a second call.
    EXPECT_FALSE(View->SetupAlbumTreeSelection(picker, Pics[2], false));
}

TEST_F(AlbumViewTest, TreeWidthAndContextMenuRules) {
    // Both limits are excluded: 191 to 499 pass, 190 and 500 do not.
    for (const auto& [width, accepted] :
         std::vector<std::pair<int, bool>>{{190, false}, {191, true}, {499, true}, {500, false}}) {
        EXPECT_EQ(TFormAlbumView::AcceptTreeWidth(width), accepted) << width;
    }
    EXPECT_FALSE(View->tvMainContextPopupAllowed(Item("Import Batches/" + NewBatch->Caption())));
    EXPECT_TRUE(View->tvMainContextPopupAllowed(Item("Albums/Trips/Alps")));
    EXPECT_TRUE(View->tvMainContextPopupAllowed(Item("Keywords/Snow")));
}

TEST_F(AlbumViewTest, NodeChangesWhileTheTreeIsRebuiltDoNotRefreshThePictures) {
    Item("Albums/Hiking");
    EXPECT_EQ(Shown().size(), 2);
    // Makes the list on screen out of date on purpose. If the rebuild below refiltered, the count
    // would fall from 2 to 1 there; it may do so only at the explicit refresh.
    Pics[1]->RemoveFromAlbum(Family->AlbumId());
    // The rebuild moves the album's row; the selection stays and nothing is refiltered.
    View->ChangeTreeNodeSortOrder(Albums().GetAllAlbumsNode(), fasName, true);
    EXPECT_EQ(View->GetSelectedAlbum(), Family);
    EXPECT_EQ(Shown().size(), 2);
    View->RefreshDisplayedPics();
    EXPECT_EQ(Shown().size(), 1);
}

// Leaves build/artifacts/album-view.png: the program started as a user would, under Xvfb, on the
// library of this test (pictures on disk in a watch folder, thumbnails built, the "Trips" album
// chosen and the albums and keywords expanded).
TEST_F(AlbumViewTest, TheProgramOpensTheLibraryInTheAlbumViewUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    const QString pics = Dir.path() + "/pics/";
    QDir().mkpath(pics);
    for (int i = 0; i < int(Pics.size()); ++i) {
        QImage image(320, 240, QImage::Format_RGB32);
        // Hues 36 degrees apart give the ten pictures clearly different colours, so that each can
        // be recognised in the screenshot.
        image.fill(QColor::fromHsv(i * 36, 160, 230));
        ASSERT_TRUE(image.save(Pics[i]->FileName(), "JPEG"));
        BuildThumbnail(*Pics[i], 160, 160);
    }
    TPicDir* dir = Index().GetPicDirs().AddPicDir("P1", ComputerName);
    // The path is set before the record is written to the database, and FixAllPicDirIds runs after
    // that, when there is a watch folder the pictures can be matched to.
    dir->FPath = pics;
    dir->AddToDb(*LibraryDb->NdxDb);
    Index().FixAllPicDirIds();
    View->IsReadOnly = [] { return false; };
    View->SaveChanges();
    AmPrefs->DatabaseId = LibraryDb->DatabaseId;
    AmPrefs->LoadFromDb(LibraryDb->GetSettingsDb());
    // The start-up state is set after LoadFromDb, so that the load cannot replace it, and before
    // Save, which hands it to the program.
    AmPrefs->AVSelectedPath = "Albums/Trips";
    AmPrefs->ExpandedNodes = " AL  SA  KW ";
    AmPrefs->ShowAlbumDescr = true;
    AmPrefs->Save(LibraryDb->GetSettingsDb(), AmPrefs->Store());
    Trips->SetDescr("Summer trips to the mountains");
    View->SaveChanges();
    // Tells the program where the library lies. It reads the same registry file because SetUp
    // placed that file below the configuration folder of the program's private environment.
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "DBDir", Dir.path() + "/lib");
    // View and database are closed before the program opens the same library. From here on the
    // pointers into it, such as Trips and Pics, must not be used; the checks below work with
    // numbers and names.
    View.reset();
    LibraryDb.reset();

    const auto run = testsupport::runProgramForScreenshot(testsupport::privateProgramEnvironment(Dir.path()),
                                                          "album-view.png");
    ASSERT_TRUE(run.finished) << run.errors.constData();
    EXPECT_EQ(run.exitCode, 0) << run.errors.constData();
    const QImage shot(run.shot);
    EXPECT_EQ(shot.size(), QSize(1280, 800));
    const QJsonObject& state = run.state;
    EXPECT_EQ(state["view"].toString(), "TFormAlbumView");
    EXPECT_TRUE(state["visible"].toBool() && state["exposed"].toBool());
    EXPECT_EQ(state["caption"].toString(), "Ambrelis:   " + Dir.path() + "/lib");
    const QJsonObject tree = state["tree"].toObject();
    EXPECT_EQ(tree["current"].toString(), "Albums/Trips");
    const QVariantList expanded = tree["expanded"].toArray().toVariantList();
    for (const char* node : {"Albums", "Smart Albums", "Keywords"}) {
        EXPECT_TRUE(expanded.contains(node)) << node;
    }
    // Not recursive: the album's own three pictures, with their thumbnails, and "Alps" as a tile.
    const QJsonObject grid = state["grid"].toObject();
    // The three are img0, img6 and img8; the two in "Alps" are represented by its tile.
    EXPECT_EQ(grid["pictures"].toInt(), 3);
    EXPECT_EQ(grid["thumbnails"].toInt(), 3);
    EXPECT_EQ(grid["subAlbums"].toInt(), 1);
    EXPECT_EQ(grid["picturesHeader"].toString(), "Photos for \"Trips\"");
    EXPECT_TRUE(state["status"][1].toString().startsWith("3 Pics"))
        << state["status"][1].toString().toStdString();
    // The photograph shows those pictures, each in its own colour.
    for (int i : {0, 6, 8}) {
        // Repeats the formula the images were filled with, giving hues 0, 216 and 288.
        EXPECT_TRUE(ShowsColour(shot, QColor::fromHsv(i * 36, 160, 230))) << i;
    }
}
