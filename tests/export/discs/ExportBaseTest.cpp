// The export base: which pictures, albums and sub-albums the export index takes for each way of
// choosing, and the space estimate against the destination.
#include "export/discs/ExportBase.h"
#include "DialogFixtures.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/pict/list/PictList.h"

#include <gtest/gtest.h>

using namespace dialogfixtures;

namespace {

// Checks what RecalcExport puts into the export index and what it reports as space. ChoosingExport
// stands in for a wizard: SetupModFilter turns the choice into filter criteria, and UpdateGauge
// records the figures instead of drawing them. The fixture builds a small library with used,
// unused, smart and nested albums plus two pictures that must stay out, and its helpers read names
// back from the export index. RecalcExport has to be called after a change of choice, boxes or
// file sizes, before the results are read.
enum TChoice { chAll, chFilter, chSelection, chAlbums };

// The wizard's part: the choice fills the selection filter.
class ChoosingExport : public TFormExportBase {
public:
    TChoice Choice = chAll;
    std::vector<TPict*> Selected;
    // Sets whether albums without pictures and smart albums are kept. With chAlbums neither box
    // has an effect.
    void Include(bool empty, bool smart) {
        FIncludeEmpty = empty;
        FIncludeSmart = smart;
    }
    void SetupModFilter() override {
        TFormExportBase::SetupModFilter();
        // Starts from no criteria, so chAll, which adds none, takes all available pictures, and
        // nothing from an earlier choice remains.
        FModFilter->ClearCriteria();
        if (Choice == chFilter) {
            FModFilter->Assign(*FExportFilter);
        } else if (Choice == chSelection) {
            // All ids are operands of one criterion, so a picture needs to match just one of them.
            // A criterion for each id would be a different question.
            TFilterCriteria* ids = FModFilter->AddCriteria();
            ids->FldType = fdcPicId;
            for (TPict* pict : Selected) {
                ids->AddIdOperand(pict->GetId());
            }
        } else if (Choice == chAlbums) {
            LoadFilterFromSelectedAlbums(*FModFilter);
        }
    }
    void UpdateGauge(int count, qint64 required, qint64 capacity) override {
        Gauge = {count, required, capacity};
    }
    // Starts at -1 throughout, so a gauge that was never updated cannot pass for a result.
    std::tuple<int, qint64, qint64> Gauge{-1, -1, -1};
};

class ExportBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        holidays = Lib.AddAlbum("Holidays");
        // Dunes lies inside Beach and is the only sub-album that gets a picture. Beach is
        // therefore kept as its parent, while Mountains is dropped.
        TCvGroup* beach = holidays->GetAllGroup()->CreateChildGroup("Beach", -1);
        TCvGroup* dunes = beach->CreateChildGroup("Dunes", -1);
        holidays->GetAllGroup()->CreateChildGroup("Mountains", -1);
        work = Lib.AddAlbum("Work");
        Lib.AddAlbum("Empty");
        Lib.AddAlbum("Smart", true);
        p1 = &Add("p1.jpg", holidays);
        p1->AddToGroup(dunes->Id);
        p1->caption = "sea";
        p2 = &Add("p2.jpg", holidays);
        p3 = &Add("p3.jpg", work);
        offline = &Add("offline.jpg", work);
        // One picture is offline, and the next is both archived and marked deleted. Neither may
        // appear in any export, whatever the choice.
        offline->FOnline = false;
        archivedDeleted = &Add("archived.jpg", work);
        archivedDeleted->AddArchiveId("{11111111-2222-3333-4444-555555555555}");
        archivedDeleted->Data.deleted = 1;
        Export.SetSourceIndex(&Lib.Library);
    }
    TPict& Add(const QString& name, TCvAlbum* album) {
        TPict& pict = Lib.AddPicture(name);
        // A round size for every picture makes the expected totals easy to work out: three
        // exported pictures give 3000.
        pict.SetFilesize(1000);
        pict.AddToAlbum(album->AlbumId(), 1);
        return pict;
    }
    QStringList ExportedNames() {
        QStringList names;
        for (const auto& pict : Export.ExportIndex().GetPictList().Picts()) {
            names << ExtractFileName(pict->FileName());
        }
        return names;
    }
    QStringList ExportedAlbums() {
        QStringList names;
        TCvAlbums& albums = Export.ExportIndex().GetAlbums();
        for (int i = 0; i < albums.GetCount(); ++i) {
            names << albums.GetAlbum(i)->album_name;
        }
        return names;
    }
    // Gives an empty list both when Holidays was not exported and when it was exported without
    // sub-albums. The album list checked beside it tells the two apart.
    QStringList HolidayGroups() {
        TCvAlbum* album = Export.ExportIndex().GetAlbums().FindAlbumByName("Holidays");
        QStringList names;
        std::vector<TCvGroup*> groups;
        if (album) {
            album->GenerateGroupList(groups);
        }
        for (const TCvGroup* group : groups) {
            // Groups of other types are passed over, so the expected lists name user sub-albums
            // alone.
            if (group->GroupType == gtUserGrp) {
                names << group->Name;
            }
        }
        return names;
    }

    AlbumLibrary Lib;
    ChoosingExport Export;
    TCvAlbum* holidays = nullptr;
    TCvAlbum* work = nullptr;
    TPict *p1 = nullptr, *p2 = nullptr, *p3 = nullptr, *offline = nullptr, *archivedDeleted = nullptr;
};

} // namespace

TEST_F(ExportBaseTest, EachChoiceTakesItsPicturesAlbumsAndTheSubAlbumsTheyUse) {
    struct Case {
        const char* name;
        TChoice choice;
        bool empty, smart;
        QStringList pictures, albums, groups;
    };
    const std::vector<Case> cases = {
        // A sub-album holding nothing is dropped, its parent kept for the used child.
        {"all",
         chAll,
         false,
         true,
         {"p1.jpg", "p2.jpg", "p3.jpg"},
         {"Holidays", "Work", "Smart"},
         {"Beach", "Dunes"}},
        {"all with empty albums, no smart",
         chAll,
         true,
         false,
         {"p1.jpg", "p2.jpg", "p3.jpg"},
         {"Holidays", "Work", "Empty"},
         {"Beach", "Dunes"}},
        {"filter", chFilter, false, true, {"p1.jpg"}, {"Holidays", "Smart"}, {"Beach", "Dunes"}},
        // Unavailable pictures stay out even when selected.
        {"selection", chSelection, false, false, {"p2.jpg"}, {"Holidays"}, {}},
        // Chosen albums: the others, smart and empty ones too, are dropped whatever the boxes say.
        {"albums", chAlbums, true, true, {"p3.jpg"}, {"Work"}, {}},
    };
    // The filter, selection and album choice are all filled in once, before the loop. Each case
    // must use its own and ignore the other two: the caption \"sea\" finds p1, the selection
    // leaves p2, and the album Work leaves p3.
    Export.ExportFilter().AddCriteria(fdcCaption, fdoIs, "sea");
    Export.Selected = {p2, offline, archivedDeleted};
    Export.AlbumCriteria().AddIdOperand(work->AlbumId());
    // One export object serves all the cases, so each RecalcExport must build its index afresh. In
    // the filter case, for example, Work disappears because p3 is no longer taken, while Smart
    // stays because its box is ticked.
    for (const Case& c : cases) {
        Export.Choice = c.choice;
        Export.Include(c.empty, c.smart);
        Export.RecalcExport(false, 0, false);
        EXPECT_EQ(ExportedNames(), c.pictures) << c.name;
        EXPECT_EQ(ExportedAlbums(), c.albums) << c.name;
        EXPECT_EQ(HolidayGroups(), c.groups) << c.name;
    }
    // The library keeps every album and sub-album.
    EXPECT_EQ(Lib.Library.GetAlbums().FindAlbumByName("Holidays")->GetAllGroup()->ChildCount(), 2);
}

TEST_F(ExportBaseTest, EstimateCountsTheExportedFilesAgainstTheImageSize) {
    struct Case {
        int imageType;
        qint64 capacity;
    };
    // Types 1 and 2 have a fixed capacity; 0 and the unknown type 7 give -1, no limit. The
    // required size is the same each time: 200000 plus three files of 1000, which is 203000.
    for (const Case& c : {Case{0, -1}, Case{1, 734003200}, Case{2, 4928307200}, Case{7, -1}}) {
        Export.RecalcExport(false, c.imageType, false);
        EXPECT_EQ(Export.Gauge, std::make_tuple(3, qint64(200000 + 3 * 1000), c.capacity)) << c.imageType;
    }
    // The export index holds copies: marks set on them never reach the library.
    Export.ExportIndex().GetPictList().GetPict(0)->AddArchiveId("{99999999-2222-3333-4444-555555555555}");
    EXPECT_FALSE(p1->GetArchived());
}

TEST_F(ExportBaseTest, SpaceQuestionComesWhenTheExportFillsTheDestination) {
    ScriptedBoxes boxes;
    Export.RecalcExport(false, 0, false);
    EXPECT_TRUE(Export.SpaceIsOk()) << "no limit";
    EXPECT_TRUE(boxes.Shown.isEmpty());
    const qint64 cd = 734003200;
    struct Case {
        qint64 overBy;
        bool yes;
        bool asked, ok;
    };
    // The question comes as soon as the required size reaches the capacity, not just above it: one
    // byte less passes unasked, an exact fit asks. Once asked, the answer decides the result.
    for (const Case& c : {Case{-1, false, false, true}, Case{0, false, true, false},
                          Case{0, true, true, true}, Case{1, false, true, false}}) {
        boxes.Shown.clear();
        boxes.Yes = c.yes;
        // Sizes p1 so that the total lands exactly where the case wants it. The fixed 200000 and
        // the 2000 of p2 and p3 are taken off first: for overBy 0, p1 gets 733801200 and the total
        // is 734003200.
        p1->SetFilesize(cd - 200000 - 2000 + c.overBy);
        Export.RecalcExport(false, 1, false);
        ASSERT_EQ(Export.RequiredSize(), cd + c.overBy);
        EXPECT_EQ(Export.SpaceIsOk(), c.ok) << c.overBy;
        EXPECT_EQ(!boxes.Shown.isEmpty(), c.asked) << c.overBy;
    }
    // The list is cleared at the start of each round, so it still holds the question of the last
    // case, which was one byte over.
    EXPECT_EQ(boxes.Shown.value(0), "Warning: You are using more space than is available on your CD/DVD.\r\n"
                                    "Your images and other files total: " +
                                        FormattedSizeInt(true, cd + 1) +
                                        "\r\nYour CD/DVD has: " + FormattedSizeInt(true, cd) +
                                        " available.\r\nDo you want to continue anyway ?");
}
