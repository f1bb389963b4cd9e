// The album assignment panel: how it opens for pictures that agree or differ, the mode it
// reports, and typed album paths.
#include "dialogs/properties/FrameAssignAlbums.h"

#include "DialogFixtures.h"
#include "Library/Utils/albums/AlbumTreeView.h"
#include "common/PersonClick.h"
#include "dialogs/albums/AlbumCheckTree.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTreeView>

using namespace dialogfixtures;

namespace {

// Runs the album panel on a small library with the albums Trips and Hiking and the sub-album Alps
// below Trips. The panel reaches its surroundings through callbacks: it asks for the library and
// the read-only state, and reports the pictures when assigning is finished. Tests put pictures
// into albums, open the panel on them, and compare the whole check tree as a list of short texts.
// One panel serves a whole test, so opening it again must replace what the previous pictures left
// behind.
class FrameAssignAlbumsTest : public ::testing::Test {
public:
    FrameAssignAlbumsTest() {
        Trips = Lib.AddAlbum("Trips");
        Hiking = Lib.AddAlbum("Hiking");
        Alps = Trips->GetAllGroup()->CreateChildGroup("Alps", -1);
        Panel.Library = [this] { return &Lib.Library; };
        // The flag is read when the panel asks, so a test can still change it after construction,
        // as long as it does so before opening the panel.
        Panel.IsReadOnly = [this] { return ReadOnly; };
        Panel.FinishedAssigningAlbums = [this](const std::vector<TPict*>& picts) { Received = picts; };
    }
    // Each node as path=state ("-" without a check box), the Albums node left out.
    QStringList States() const {
        QStringList states;
        Panel.Albums->ForEachItem([&](QStandardItem& item) {
            // An item without a parent is the Albums node at the top. The others follow in tree
            // order, so the expected lists depend on the order of the albums.
            if (item.parent()) {
                states << GetAlbumNodePath(&item, false) + "=" +
                              (item.data(Qt::CheckStateRole).isValid()
                                   ? QString::number(item.data(Qt::CheckStateRole).toInt())
                                   : QString("-"));
            }
        });
        return states;
    }
    TPict& InAlbums(const QString& name, std::initializer_list<TCvAlbum*> albums, TCvGroup* group = nullptr) {
        TPict& pict = Lib.AddPicture(name);
        for (TCvAlbum* album : albums) {
            Lib.Library.AddPicToAlbum(pict, *album, 0, 0, false);
        }
        if (group) {
            pict.AddToGroup(group->Id);
        }
        return pict;
    }

    AlbumLibrary Lib;
    ScriptedBoxes Boxes;
    TFormAssignAlbums Panel;
    bool ReadOnly = false;
    std::vector<TPict*> Received;
    TCvAlbum* Trips;
    TCvAlbum* Hiking;
    TCvGroup* Alps;
};

} // namespace

TEST_F(FrameAssignAlbumsTest, OpensByWhetherThePicturesShareTheirAlbums) {
    struct TCase {
        const char* What;
        // A plain function pointer is enough because the lambdas capture nothing; they get the
        // fixture as an argument, and their pictures are made only when the case runs.
        std::vector<TPict*> (*Picts)(FrameAssignAlbumsTest&);
        bool OptionsShown;
        bool AddToSelected;
        bool AssignOnly;
        QStringList States;
    };
    // The numbers are Qt's check states: 0 unchecked, 1 partly checked, 2 checked. In the last
    // case both pictures are in Trips, yet even that stays unchecked: once the albums differ at
    // all, the panel opens for adding and ticks nothing.
    const TCase cases[] = {
        {"one picture",
         [](FrameAssignAlbumsTest& t) {
             return std::vector<TPict*>{&t.InAlbums("a.jpg", {t.Trips}, t.Alps)};
         },
         false,
         false,
         true,
         {"Trips=2", "Trips/Alps=2", "Hiking=0"}},
        {"pictures in the same albums",
         [](FrameAssignAlbumsTest& t) {
             return std::vector<TPict*>{&t.InAlbums("b.jpg", {t.Hiking}), &t.InAlbums("c.jpg", {t.Hiking})};
         },
         false,
         false,
         true,
         {"Trips=0", "Trips/Alps=0", "Hiking=2"}},
        {"pictures in different albums",
         [](FrameAssignAlbumsTest& t) {
             return std::vector<TPict*>{&t.InAlbums("d.jpg", {t.Hiking}), &t.InAlbums("e.jpg", {t.Trips})};
         },
         true,
         true,
         false,
         {"Trips=0", "Trips/Alps=0", "Hiking=0"}},
        {"the second picture lacks an album of the first",
         [](FrameAssignAlbumsTest& t) {
             return std::vector<TPict*>{&t.InAlbums("f.jpg", {t.Trips, t.Hiking}),
                                        &t.InAlbums("g.jpg", {t.Trips})};
         },
         true,
         true,
         false,
         {"Trips=0", "Trips/Alps=0", "Hiking=0"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<TPict*> picts = c.Picts(*this);
        Panel.ShowAssignAlbums(QPoint(10, 10), picts);
        // isHidden tells whether the options themselves were hidden, whatever the state of the
        // window around them.
        EXPECT_EQ(!Panel.PanelOptions->isHidden(), c.OptionsShown);
        EXPECT_EQ(Panel.IsAddToSelected(), c.AddToSelected);
        EXPECT_EQ(Panel.IsAssignOnlySelected(), c.AssignOnly);
        EXPECT_EQ(States(), c.States);
        EXPECT_FALSE(Panel.Albums->Model->item(0)->data(Qt::CheckStateRole).isValid());
        EXPECT_TRUE(testsupport::clickOn(Panel.BtnOk));
        EXPECT_EQ(Received, picts);
        EXPECT_FALSE(Panel.isVisible());
    }
}

TEST_F(FrameAssignAlbumsTest, ReadOnlyLibraryShowsTheAlbumsWithoutOk) {
    ReadOnly = true;
    Panel.ShowAssignAlbums(QPoint(10, 10), {&InAlbums("a.jpg", {Trips})});
    EXPECT_FALSE(Panel.BtnOk->isEnabled());
    EXPECT_FALSE(Panel.Albums->Tree->isEnabled());
    EXPECT_TRUE(Panel.Albums->EditAlbumName->isReadOnly());
    EXPECT_EQ(Panel.BtnCancel->text(), "Close");
}

TEST_F(FrameAssignAlbumsTest, ATypedSubAlbumPathIsSelectedNotMade) {
    int treeChanges = 0;
    // Counts reports of a changed tree. The handler refers to a local variable and is set for the
    // whole program, so it's removed at the end of the test.
    SetAlbumTreeChangedHandler([&] { ++treeChanges; });
    Panel.ShowAssignAlbums(QPoint(10, 10), {&InAlbums("a.jpg", {Hiking})});
    const int groups = Trips->GetAllGroup()->ChildCount();
    // Lower case still finds the existing path, which is why the button offers "Select" instead of
    // "Add".
    Panel.Albums->EditAlbumName->setText("trips/alps");
    EXPECT_EQ(Panel.Albums->BtnAdd->text(), "Select");
    EXPECT_TRUE(testsupport::clickOn(Panel.Albums->BtnAdd));
    // Trips shows 1 because only its sub-album is ticked, while Hiking keeps the 2 that came from
    // the picture.
    EXPECT_EQ(States(), (QStringList{"Trips=1", "Trips/Alps=2", "Hiking=2"}));
    EXPECT_EQ(Trips->GetAllGroup()->ChildCount(), groups);
    EXPECT_EQ(treeChanges, 0);

    Panel.Albums->EditAlbumName->setText("Trips/Alps/Glacier");
    EXPECT_EQ(Panel.Albums->BtnAdd->text(), "Add");
    EXPECT_TRUE(testsupport::clickOn(Panel.Albums->BtnAdd));
    EXPECT_EQ(States(), (QStringList{"Trips=1", "Trips/Alps=2", "Trips/Alps/Glacier=2", "Hiking=2"}));
    // Only the path that was really created counts: selecting Alps left this at 0, adding Glacier
    // makes it 1.
    EXPECT_EQ(treeChanges, 1);
    SetAlbumTreeChangedHandler({});
}
