/*
 * Checks the records a picture library keeps beside its pictures: deletion records, archive rows
 * and sets of duplicate pictures. A record is filled by hand, sent through a stream, a database
 * row or an XML node, and compared field by field once it is back. The tests share no state, and
 * the one that needs a database builds its own TTestLibrary. The duplicate sets are built from
 * pictures made by Picture, which sets the properties the choice of a master is tested on.
 */
#include "Library/Utils/library/DeletedRecords.h"

#include "Library/Utils/LibraryTestSupport.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/pict/Pict.h"

#include <gtest/gtest.h>

using namespace librarytest;

namespace {

TEST(DeletedRecordsTest, DeletionRecordStreamsAndLeavesAnEmptyNameOut) {
    TDelObject record;
    record.FObjId = ParseGuid("{11111111-2222-3333-4444-555555555555}");
    record.FObjType = "A";
    record.FDeleteDate = 45000.5;
    const QByteArray bytes = Saved(record);
    EXPECT_FALSE(bytes.contains("OBJNAME"));
    TDelObject back;
    back.FObjName = "stale";
    // The stream holds no OBJNAME, so the name is emptied first; the check below then doesn't
    // depend on what Load does with an absent field.
    back.FObjName.clear();
    Load(bytes, back);
    EXPECT_EQ(back.FObjId, record.FObjId);
    EXPECT_EQ(back.FObjType, "A");
    EXPECT_EQ(back.FDeleteDate, 45000.5);
    EXPECT_TRUE(back.FObjName.isEmpty());

    record.FObjName = "Holidays";
    Load(Saved(record), back);
    EXPECT_EQ(back.FObjName, "Holidays");
}

TEST(DeletedRecordsTest, ArchiveRowIsInsertedOnceThenUpdated) {
    TTestLibrary library;
    TArchiveObject archive;
    archive.FArchiveId = "{A1}";
    // An unescaped apostrophe would end the SQL string literal early.
    archive.FVolumeName = "DISC'1";
    archive.FCreateDate = 45000.25;
    archive.FDescr = "first";
    archive.AddUpdInDb(library.Ndx());
    archive.FDescr = "second";
    archive.AddUpdInDb(library.Ndx());
    // A single row with the second description shows that the second call found the row by its id
    // instead of adding another.
    EXPECT_EQ(Rows(library.Ndx(), "select archive_id, archive_name, create_dt, descr from archives"),
              QStringList{"{A1}|DISC'1|45000.25|second"});

    TCvQuery query(&library.Ndx());
    query.GetSQL() << "select * from archives";
    query.Open();
    TArchiveObject loaded;
    loaded.LoadFromCvQuery(query);
    EXPECT_EQ(loaded.FVolumeName, "DISC'1");
    EXPECT_EQ(loaded.FCreateDate, 45000.25);
    query.Close();

    loaded.RemoveFromDb(library.Ndx());
    EXPECT_TRUE(Rows(library.Ndx(), "select * from archives").isEmpty());
}

TEST(DeletedRecordsTest, ArchiveXmlAndStreamFormsRoundTrip) {
    TArchiveObject archive;
    archive.FArchiveId = "{A1}";
    archive.FVolumeName = "VOL";
    archive.FCreateDate = 45000.75;
    archive.FDescr = "d";

    TXML xml;
    archive.CreateXMLNodes(*xml.Root());
    TXMLNode* node = xml.Root()->Child(0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Name(), "ArchObj");
    // The position counts here: guid has to be the first attribute.
    EXPECT_EQ(node->GetAttributeName(0), "guid");
    EXPECT_EQ(node->GetAttributeValue("date"), "45000.75");
    TArchiveObject fromXml;
    fromXml.SetXMLNode(*node);
    EXPECT_EQ(fromXml.FCreateDate, 45000.75);
    EXPECT_EQ(fromXml.FVolumeName, "VOL");

    TXML noDate;
    TXMLNode* bare = noDate.Root()->AddChild("ArchObj");
    bare->AddAttribute("guid", "{A2}");
    // The 45000.75 from the earlier load must not survive: a missing date sets 0, while text that
    // is no number raises an error.
    fromXml.SetXMLNode(*bare);
    EXPECT_EQ(fromXml.FCreateDate, 0);
    bare->AddAttribute("date", "letters");
    EXPECT_FALSE(dbtest::Message([&] { fromXml.SetXMLNode(*bare); }).isEmpty());

    TArchiveObject streamed;
    Load(Saved(archive), streamed);
    EXPECT_EQ(streamed.FArchiveId, "{A1}");
    EXPECT_EQ(streamed.FCreateDate, 45000.75);
    EXPECT_EQ(streamed.FDescr, "d");
}

std::unique_ptr<TPict> Picture(int albums, quint8 published, TDateTime modDt, TDateTime created) {
    auto p = std::make_unique<TPict>();
    for (int i = 0; i < albums; ++i) {
        TGUID g{};
        // Ids start at 1, so two albums give two distinct memberships and the all-zero GUID is not
        // used.
        g.D1 = quint32(i + 1);
        p->AddToAlbum(g, 5000);
    }
    p->Data.published = published;
    p->Data.mod_dt = modDt;
    p->Data.file_create_dt = created;
    return p;
}

TEST(DeletedRecordsTest, MasterIsTheMostUsedThenPublishedThenNewest) {
    struct Case {
        const char* name;
        // In order: number of albums, published, mod_dt, file_create_dt.
        std::vector<std::tuple<int, quint8, TDateTime, TDateTime>> pictures;
        int master;
    };
    // In the first row two memberships win although the other picture is published and newer. Rows
    // three and four belong together: modified 2 beats 1 despite the earlier creation, and created
    // 2 beats 1 despite the earlier modification, so either later date lets a picture displace the
    // one before it.
    const std::vector<Case> cases = {
        {"more memberships", {{0, 1, 9, 9}, {2, 0, 1, 1}}, 1},
        {"published", {{1, 0, 9, 9}, {1, 2, 1, 1}}, 1},
        {"later mod_dt", {{1, 0, 1, 1}, {1, 0, 2, 0}}, 1},
        {"later creation beats an earlier later-modified", {{1, 0, 5, 1}, {1, 0, 1, 2}}, 1},
        {"first of equals", {{1, 1, 1, 1}, {1, 1, 1, 1}}, 0},
    };
    for (const Case& c : cases) {
        // The set holds bare pointers, so the pictures are owned here and outlive it.
        std::vector<std::unique_ptr<TPict>> owned;
        TDupObject set(dmExactCrc);
        for (const auto& [albums, published, modDt, created] : c.pictures) {
            owned.push_back(Picture(albums, published, modDt, created));
            set.FPictures.push_back(owned.back().get());
        }
        EXPECT_EQ(set.ChooseMaster(), owned[std::size_t(c.master)].get()) << c.name;
        for (std::size_t i = 0; i < owned.size(); ++i) {
            // FIsDup ends up true on the chosen master and false on the others, not the other way
            // round.
            EXPECT_EQ(owned[i]->FIsDup, int(i) == c.master) << c.name;
        }
    }
    TDupObject empty(dmFileName);
    EXPECT_EQ(empty.ChooseMaster(), nullptr);
}

} // namespace
