/*
 * Tests album groups through a live TCvAlbums collection: a test adds an album, takes its root
 * with GetAllGroup and grows a tree below it with CreateChildGroup. The checks then cover ranks,
 * paths, id lookups, the album's modified flag and picture searches. Trees are also carried over
 * by XML, by Assign and by the object stream, into a second collection that keeps the copied ids
 * apart from those of the source. Groups and albums are held as raw pointers, so a test keeps its
 * collection in scope while it uses them.
 */
#include "Library/Utils/albums/SubAlbum.h"

#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/core/streams/MemoryStream.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/objects/ObjectStream.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// Gives the direct children in order as name@rank, so one list comparison checks order, names and
// ranks together. Grandchildren are not visited.
QStringList ChildNames(const TCvGroup& group) {
    QStringList names;
    for (const auto& child : group.Children()) {
        names << child->Name + "@" + QString::number(child->Rank);
    }
    return names;
}

// A GROUP element read into the All sub-album of a fresh album.
struct TReadGroup {
    // The type is added just when the caller names none, because XML forbids the same attribute
    // twice in one element. With empty attributes the reader gets guid and grouptype alone and has
    // to use its defaults for the rest.
    explicit TReadGroup(const QString& attributes) {
        const QString type =
            attributes.contains("grouptype") ? QString() : QStringLiteral("grouptype=\"gtAll\" ");
        xml.SetString("<GROUP guid=\"{11111111-2222-3333-4444-555555555555}\" " + type + attributes + "/>");
        album = albums.Add();
        group = album->AddRootGroupFromXML(*xml.Root());
    }
    TXML xml;
    TCvAlbums albums;
    TCvAlbum* album;
    TCvGroup* group;
};

// Sets Qt's default locale and restores the old one in the destructor, which also runs when an
// ASSERT leaves the test early. The default is process-wide, so without this later tests would run
// in the wrong locale.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) : FOld(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(FOld); }

private:
    QLocale FOld;
};

} // namespace

TEST(SubAlbum, CreateChildGroupInsertsAtTheIndexOrAppends) {
    TCvAlbums albums;
    TCvGroup* all = albums.Add()->GetAllGroup();
    for (const char* name : {"a", "b", "c"}) {
        all->CreateChildGroup(name, -1);
    }
    // Inserting at 0 moves the others up by one: "a" goes from rank 0 to 1.
    all->CreateChildGroup("first", 0);
    EXPECT_EQ(ChildNames(*all), QStringList({"first@0", "a@1", "b@2", "c@3"}));
    // Index 7 is past the end of four children, so the group is appended and gets rank 4.
    all->CreateChildGroup("last", 7);
    EXPECT_EQ(ChildNames(*all).last(), "last@4");
}

TEST(SubAlbum, GroupElementDefaultsAndDurationsReadTolerantly) {
    // The first row pins the defaults. In the second, shimgdur accepts "4.5" while "2.5" for
    // shfadeout gives 0, an empty font name is kept as it is, and the non-number "x" falls back to
    // 65535. The third reads "4,5" as 4.5.
    const struct {
        const char* attributes;
        double imgDur;
        double fadeOut;
        const char* fontFace;
        int fontColour;
    } cases[] = {
        {"", 4.0, 0, "Arial Black", 65535},
        {"shimgdur=\"4.5\" shfadeout=\"2.5\" shfntface=\"\" shfntCol=\"x\"", 4.5, 0, "", 65535},
        // Written by a release in a comma locale.
        {"shimgdur=\"4,5\" shfadeout=\"3\" shfntface=\"Tahoma\" shfntCol=\"255\"", 4.5, 3.0, "Tahoma", 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        TReadGroup read(c.attributes);
        const TSlideShowSettings& show = read.group->Show;
        EXPECT_DOUBLE_EQ(show.ImgDur, c.imgDur);
        EXPECT_DOUBLE_EQ(show.TranDur, 1.0);
        EXPECT_DOUBLE_EQ(show.FadeOut, c.fadeOut);
        EXPECT_EQ(show.FntFace, c.fontFace);
        EXPECT_EQ(show.FntCol, c.fontColour);
        // No row sets these attributes, so the defaults are expected in each pass.
        EXPECT_EQ(show.Size, 1);
        EXPECT_EQ(show.CapLoc, 4);
        EXPECT_EQ(show.CapOpc, 255);
        EXPECT_EQ(show.CapDec, 1);
        EXPECT_EQ(read.group->GroupType, gtAll);
    }
    // An unknown type name still yields a group, marked kGroupTypeNotFound.
    TReadGroup unknownType("grouptype=\"gtNothing\"");
    EXPECT_EQ(unknownType.group->GroupType, kGroupTypeNotFound);
}

TEST(SubAlbum, DurationsAreWrittenWithAPointInAnyLocale) {
    // German writes 4.5 as "4,5", so a conversion that follows the locale would put a comma in the
    // attributes below.
    const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    TCvAlbums albums;
    TCvAlbum* album = albums.Add();
    album->SetName("Trip");
    TCvGroup* all = album->GetAllGroup();
    all->Show.ImgDur = 4.5;
    all->Show.TranDur = 0.25;
    all->Show.FadeOut = 3;
    TXML doc;
    all->CreateXMLNodes(doc.Root());
    const TXMLNode* element = all->XMLNode;
    EXPECT_EQ(element->GetAttributeValue("shimgdur"), "4.5");
    EXPECT_EQ(element->GetAttributeValue("shtrandur"), "0.25");
    EXPECT_EQ(element->GetAttributeValue("shfadeout"), "3");

    // The German locale is still active here, so reading is tested under it as well as writing.
    TCvAlbums other;
    TCvGroup* read = other.Add()->AddRootGroupFromXML(*all->XMLNode);
    EXPECT_EQ(read->Show, all->Show);
    EXPECT_EQ(read->GetId(), all->GetId());
}

TEST(SubAlbum, GroupElementNestsUserSubAlbumsOfPlainAlbumsOnly) {
    TCvAlbums albums;
    for (bool smart : {false, true}) {
        TCvAlbum* album = albums.Add();
        album->is_smart = smart;
        TCvGroup* all = album->GetAllGroup();
        all->CreateChildGroup("Trips", -1)->CreateChildGroup("Summer", -1);
        TCvGroup* generated = all->CreateChildGroup("2009", -1);
        // Trips and this group are both direct children of the root. A count of 1 in the plain
        // album therefore shows that the generated one was left out.
        generated->GroupType = gtSmartDate;
        TXML doc;
        all->CreateXMLNodes(doc.Root());
        SCOPED_TRACE(smart);
        // ASSERT is needed because the lines below go through Child(0), which must exist.
        ASSERT_EQ(all->XMLNode->ChildCount(), smart ? 0 : 1);
        if (!smart) {
            EXPECT_EQ(all->XMLNode->Child(0)->GetAttributeValue("name"), "Trips");
            EXPECT_EQ(all->XMLNode->Child(0)->Child(0)->GetAttributeValue("grouptype"), "gtUserGrp");
        }
    }
}

TEST(SubAlbum, PathsNameTheAlbumAndTheChain) {
    TCvAlbums albums;
    // This unnamed album takes index 0, so that "Family" gets index 1 and the rank path below has
    // a non-zero album number.
    albums.Add();
    TCvAlbum* album = albums.Add();
    album->SetName("Family");
    TCvGroup* all = album->GetAllGroup();
    all->CreateChildGroup("Other", -1);
    TCvGroup* summer = all->CreateChildGroup("Trips", -1)->CreateChildGroup("Summer", -1);
    EXPECT_EQ(summer->GetPath(), "Family (Trips -> Summer)");
    // The root is left out of the chain for Summer, but when it is the group asked for it appears
    // itself, under the album's name.
    EXPECT_EQ(all->GetPath(), "Family (Family)");
    // The rank path does include the root: album 1, root 0, Trips 1 (after Other), Summer 0.
    EXPECT_EQ(summer->GetRankPath(), "Family[1].Family[0].Trips[1].Summer[0]");
    EXPECT_EQ(albums.FindGroupByPartialPath(summer->GetRankPath()), summer);
}

TEST(SubAlbum, EditsMarkOnlyPlainAlbumsChanged) {
    TCvAlbums albums;
    for (bool smart : {false, true}) {
        TCvAlbum* album = albums.Add();
        album->is_smart = smart;
        TCvGroup* child = album->GetAllGroup()->CreateChildGroup("x", -1);
        // Clears what creating the child may have marked. The qualified name calls the
        // TStreamObject version directly and bypasses virtual dispatch.
        album->TStreamObject::SetModified(false);
        child->SetName("renamed");
        EXPECT_EQ(album->GetModified(), !smart);
        album->TStreamObject::SetModified(false);
        // Setting the name it already has is no edit, so even the plain album stays unmodified.
        child->SetName("renamed");
        EXPECT_FALSE(album->GetModified());
    }
}

TEST(SubAlbum, DeepCopiesAreUserSubAlbumsRankedZeroWithTheSourceIds) {
    TCvAlbums source;
    TCvGroup* all = source.Add()->GetAllGroup();
    all->CreateChildGroup("a", -1);
    TCvGroup* b = all->CreateChildGroup("b", -1);
    b->GroupType = gtSmartPath;
    b->CreateChildGroup("c", -1)->CreateChildGroup("d", -1);

    TCvAlbums target;
    TCvGroup* copy = target.Add()->GetAllGroup();
    copy->Assign(*all);
    std::vector<TCvGroup*> copied;
    copy->GenerateGroupList(copied);
    std::vector<TCvGroup*> original;
    all->GenerateGroupList(original);
    ASSERT_EQ(copied.size(), original.size());
    for (std::size_t i = 1; i < copied.size(); ++i) {
        // The lists are compared by position, which relies on both trees being walked in the same
        // order. In the source b has rank 1 and type gtSmartPath; its copy has rank 0 and type
        // gtUserGrp.
        EXPECT_EQ(copied[i]->Rank, 0);
        EXPECT_EQ(copied[i]->GroupType, gtUserGrp);
        EXPECT_EQ(copied[i]->GetId(), original[i]->GetId());
        // Source and copy share an id, yet each collection looks up its own group.
        EXPECT_EQ(target.FindGroupById(copied[i]->GetId()), copied[i]);
    }
}

TEST(SubAlbum, TheCollectionHashFollowsIdsAndLifetimes) {
    TCvAlbums albums;
    TCvAlbum* album = albums.Add();
    TCvGroup* child = album->GetAllGroup()->CreateChildGroup("x", -1);
    const TGUID first = child->GetId();
    EXPECT_EQ(albums.FindGroupById(first), child);
    // A new id has to move the group in the lookup: the old id must stop finding it and the new
    // one must start.
    child->SetGroupIdStr("{AAAAAAAA-0000-0000-0000-000000000001}");
    EXPECT_EQ(albums.FindGroupById(first), nullptr);
    EXPECT_EQ(albums.FindGroupById(child->GetId()), child);
    EXPECT_EQ(album->FindGroupById(child->GetId()), child);
    EXPECT_EQ(albums.FindGroupById(NullGuid), nullptr);
    EXPECT_THROW(child->SetGroupIdStr("{bad}"), std::exception);
    // Taken as a copy first, since child must not be used after DeleteChild.
    const TGUID id = child->GetId();
    album->GetAllGroup()->DeleteChild(child);
    EXPECT_EQ(albums.FindGroupById(id), nullptr);
}

TEST(SubAlbum, StreamKeepsUserSubAlbumsAndDropsGeneratedOnes) {
    TCvAlbums albums;
    TCvGroup* all = albums.Add()->GetAllGroup();
    all->AutoKeys = "sea";
    all->Password = "pw";
    all->Show.ImgDur = 2.5;
    all->CreateChildGroup("kept", -1);
    all->CreateChildGroup("made", -1)->GroupType = gtSmartKeyword;
    TMemoryStream memory;
    TObjectStream writer(memory);
    writer.SaveObject(*all);

    TMemoryStream input(memory.Data());
    TObjectStream reader(input);
    // The class name comes first in the stream and has to be read before LoadFromStream can take
    // the rest.
    ASSERT_EQ(reader.ReadClassName(), "TCVGROUP");
    TCvAlbums other;
    TCvGroup loaded(other.Add());
    loaded.LoadFromStream(reader);
    EXPECT_EQ(loaded.GetId(), all->GetId());
    EXPECT_EQ(loaded.GroupType, gtAll);
    EXPECT_EQ(loaded.AutoKeys, "sea");
    EXPECT_EQ(loaded.Password, "pw");
    EXPECT_EQ(loaded.Show, all->Show);
    EXPECT_EQ(ChildNames(loaded), QStringList({"kept@0"}));
}

TEST(SubAlbum, PicturesOfASubAlbumIncludeItsDescendants) {
    TCvAlbums albums;
    TCvGroup* all = albums.Add()->GetAllGroup();
    TCvGroup* trips = all->CreateChildGroup("Trips", -1);
    TCvGroup* summer = trips->CreateChildGroup("Summer", -1);
    TPict a;
    a.AddToGroup(summer->GetId());
    // This picture is in both parent and child but must be found once.
    TPict b;
    b.AddToGroup(trips->GetId());
    b.AddToGroup(summer->GetId());
    TPict c;
    std::vector<TPict*> pictures = {&a, &b, &c};
    std::vector<TPict*> found;
    trips->GetRecursivePics(pictures, found, nullptr);
    EXPECT_EQ(found, std::vector<TPict*>({&a, &b}));
    TIdList excluded;
    // Excluding the top group also drops what lies below it: picture a belongs to Summer alone and
    // still disappears. As found held two entries before the call, the empty result shows too that
    // old contents are discarded.
    excluded.Add(trips->GetId());
    trips->GetRecursivePics(pictures, found, &excluded);
    EXPECT_TRUE(found.empty());
    TPictList list;
    list.AddPictToLists(TPict::CreateWithInit("/pics/x.jpg"))->AddToGroup(summer->GetId());
    list.AddPictToLists(TPict::CreateWithInit("/pics/y.jpg"));
    trips->GetRecursivePics(list, found, nullptr);
    EXPECT_EQ(found, std::vector<TPict*>({list.GetPict(0)}));
    // Removal reaches the descendants: b loses Summer as well as Trips, so its count falls from 2
    // to 0.
    trips->RemovePicture(b);
    EXPECT_EQ(b.FUserGrps.GetCount(), 0);
}
