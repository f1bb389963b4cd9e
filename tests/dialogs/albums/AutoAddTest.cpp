// The auto-add question: which albums it offers, and what it returns.
#include "dialogs/albums/AutoAdd.h"

#include "DialogFixtures.h"
#include "common/PersonClick.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

using namespace dialogfixtures;

// Each row builds its own library, asks for an album and compares three things: the names in the
// list, the returned album and the boxes shown. Smart albums and albums that stay off the web must
// not be offered, yet they still matter: with only a smart album the dialog opens with an empty
// list, and with no album at all an error box takes its place.
TEST(AutoAddTest, OffersPlainAlbumsThatGoToTheWebAndReturnsTheChosenOne) {
    struct TCase {
        const char* What;
        QStringList Plain;   // plain albums; a name ending in "!" never syncs to the web
        QStringList Smart;   // smart albums
        bool Choose;         // "Add To Album" (else Cancel)
        QStringList Offered; // empty with Shown empty: the dialog does not open
        QString Returned;    // the album's name, empty for nil
        QString Box;
    };
    const TCase cases[] = {
        {"no album at all",
         {},
         {},
         true,
         {},
         {},
         "Error: You can not publish picture(s) without having at least 1 album (add an album first)."},
        {"only smart albums", {}, {"Top rated"}, true, {"<empty>"}, {}, {}},
        {"the first offered is chosen",
         {"Local!", "Trips", "Hiking"},
         {"Top rated"},
         true,
         {"Trips", "Hiking"},
         "Trips",
         {}},
        {"cancelled", {"Trips"}, {}, false, {"Trips"}, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        AlbumLibrary lib;
        ScriptedBoxes boxes;
        // Taken by value because the marker is cut off before the album is added: "Local!" becomes
        // an album named "Local" with sync mode 1, while "Trips" gets 0.
        for (QString name : c.Plain) {
            const bool local = name.endsWith('!');
            name.remove('!');
            lib.AddAlbum(name)->SetSyncMode(local ? 1 : 0);
        }
        for (const QString& name : c.Smart) {
            lib.AddAlbum(name, true);
        }
        QStringList offered;
        // The action is queued only where a dialog is expected. Otherwise the timer would stay
        // pending and report a missing dialog in some later event loop.
        if (!c.Offered.isEmpty()) {
            WhenShown<TFormAutoAdd>([&](TFormAutoAdd& dialog) {
                for (int row = 0; row < dialog.ListAlbums->count(); ++row) {
                    offered << dialog.ListAlbums->item(row)->text();
                }
                // Tells a dialog that opened without rows from one that never opened, which leaves
                // the list of names empty.
                if (offered.isEmpty()) {
                    offered << "<empty>";
                }
                EXPECT_TRUE(dialog.BtnAddToAlbum->isDefault());
                // With an empty list Add To Album is clicked as well, and the answer must still be
                // nil.
                EXPECT_TRUE(testsupport::clickOn(c.Choose ? dialog.BtnAddToAlbum : dialog.BtnCancel));
            });
        }
        const TCvAlbum* album = GetAutoAddAlbum(&lib.Library);
        // The names can be compared here because GetAutoAddAlbum returns only after the dialog has
        // closed, so the queued action has already filled them in.
        EXPECT_EQ(offered, c.Offered);
        EXPECT_EQ(album ? album->album_name : QString(), c.Returned);
        EXPECT_EQ(boxes.Shown, c.Box.isEmpty() ? QStringList() : QStringList{c.Box});
    }
}
