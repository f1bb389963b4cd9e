// Typed album paths: entries, finding and creating albums and sub-albums, GUID lists and the
// underlining of known entries.
#include "AlbumTreeLibrary.h"

#include "Library/Utils/core/lists/LibList.h"

#include <QLineEdit>
#include <QTextCursor>
#include <QTextEdit>

using AlbumViewAlbumPathsTest = AlbumTreeLibraryTest;

TEST_F(AlbumViewAlbumPathsTest, EntriesAreSplitAtCommasAndTrimmed) {
    EXPECT_EQ(TFormAlbumView::NumMultiAlbums(""), 0);
    // Text made only of spaces counts as no entries at all, not as one empty entry.
    EXPECT_EQ(TFormAlbumView::NumMultiAlbums("   "), 0);
    const QString text = " Trips/Alps ,  Hiking ,Europe ";
    ASSERT_EQ(TFormAlbumView::NumMultiAlbums(text), 3);
    EXPECT_EQ(TFormAlbumView::GetMultiAlbum(text, 1), "Trips/Alps");
    EXPECT_EQ(TFormAlbumView::GetMultiAlbum(text, 2), "Hiking");
    EXPECT_EQ(TFormAlbumView::GetMultiAlbum(text, 3), "Europe");
    // Positions run from 1, so 4 is one past the last of the three entries; asking for it gives an
    // empty string.
    EXPECT_EQ(TFormAlbumView::GetMultiAlbum(text, 4), "");
}

TEST_F(AlbumViewAlbumPathsTest, EntriesFindAlbumsAndSubAlbumsWithoutRegardToCase) {
    struct Case {
        QString Entry;
        TCvGroup* Expected;
    };
    const std::vector<Case> cases = {
        {"Trips", Trips->GetAllGroup()},
        {"trips/ALPS", Alps},
        {"Trips\\Coast", Coast},
        {" Trips // Alps ", Alps}, // empty parts are skipped
        {"Trips/Nowhere", nullptr},
        {"Nowhere", nullptr},
        {"Dates", nullptr}, // the tree's own nodes are no albums to type
        {"", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(View->LocateGroupBySimpleEntry(c.Entry, false), c.Expected) << c.Entry.toStdString();
    }
}

TEST_F(AlbumViewAlbumPathsTest, CreatingMakesTheMissingAlbumAndSubAlbumsOnce) {
    // The fixture brings albums of its own, so the later checks compare against this starting
    // count instead of a fixed number.
    const int albums = Albums().GetCount();
    EXPECT_EQ(View->LocateGroupBySimpleEntry("Europe/France/Paris", false), nullptr);
    EXPECT_EQ(Albums().GetCount(), albums) << "nothing is made without create";
    TCvGroup* paris = View->LocateGroupBySimpleEntry("Europe/France/Paris", true);
    ASSERT_NE(paris, nullptr);
    TCvAlbum* europe = Albums().FindAlbumByName("Europe");
    ASSERT_NE(europe, nullptr);
    EXPECT_EQ(europe->GetAllGroup()->Name, "Europe");
    EXPECT_EQ(paris->Name, "Paris");
    EXPECT_EQ(paris->Parent()->Name, "France");
    EXPECT_EQ(paris->Parent()->Parent(), europe->GetAllGroup());
    // The same path in other letter case, with create on, must return the existing node; a second
    // "europe" would show in the count below.
    EXPECT_EQ(View->LocateGroupBySimpleEntry("europe/france/paris", true), paris);
    EXPECT_EQ(Albums().GetCount(), albums + 1);
    // A name the album dialogs refuse is not made either.
    EXPECT_EQ(View->LocateGroupBySimpleEntry("Europe/Fr:ance", true), nullptr);
    // The line before tries a refused sub-album under the existing Europe, this one a refused
    // top-level album, the only one of the two that could raise the album count.
    EXPECT_EQ(View->LocateGroupBySimpleEntry("Bad|Name", true), nullptr);
    EXPECT_EQ(Albums().GetCount(), albums + 1);
}

TEST_F(AlbumViewAlbumPathsTest, GuidListsGoBackToTheSameEntries) {
    TIdList ids;
    View->SetupMultiGrpIdList("Trips/Alps, Hiking, Nowhere", ids);
    // Three entries give two ids: "Nowhere" matches nothing and is dropped without leaving a gap.
    ASSERT_EQ(ids.GetCount(), 2);
    EXPECT_EQ(ids.GetGuid(0), Alps->Id);
    // An album's entry names its root group, which shows as the album's name.
    EXPECT_EQ(View->GetAlbumListFromIdList(ids), "Trips/Alps, Hiking");
    TIdList albumIds;
    albumIds.Add(Hiking->AlbumId());
    // The id of the album itself reads back as the same text as the id of its root group did
    // above.
    EXPECT_EQ(View->GetAlbumListFromIdList(albumIds), "Hiking");
}

TEST_F(AlbumViewAlbumPathsTest, KnownEntriesAreUnderlined) {
    QTextEdit edit;
    edit.setPlainText("Trips/Alps, Nowhere, Hiking");
    View->HighlightMultiAlbumEntry(edit);
    // For a cursor without a selection, charFormat describes the character before it, so the
    // cursor is set one past the character asked about.
    const auto underlinedAt = [&](int position) {
        QTextCursor cursor(edit.document());
        cursor.setPosition(position + 1);
        return cursor.charFormat().fontUnderline();
    };
    // In the text "Trips/Alps" covers offsets 0 to 9, "Nowhere" 12 to 18 and "Hiking" 21 to 26, so
    // 0 and 8 test both parts of the first path, 13 the unknown entry and 22 the last.
    EXPECT_TRUE(underlinedAt(0));
    EXPECT_TRUE(underlinedAt(8));
    EXPECT_FALSE(underlinedAt(13));
    EXPECT_TRUE(underlinedAt(22));

    QLineEdit line;
    line.setText("hiking");
    View->SetupColorForAlbum(line);
    EXPECT_TRUE(line.font().underline());
    // The field is still underlined from the call before, so this checks both that a mere
    // beginning of a name is no match and that the underline is taken off again.
    line.setText("hik");
    View->SetupColorForAlbum(line);
    EXPECT_FALSE(line.font().underline());
}
