/*
 * Checks the picture format table that SetupSupportedFormats fills: its entries, the lookups by
 * extension, library number and format value, and what is left after clearing. The fixture fills a
 * new table for each test, so one test may empty it without touching the next. Extension lookups
 * depend on table order, which is why that order is checked as well.
 */
#include "Library/Utils/pict/PicFormatList.h"

#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {
class PicFormatListTest : public ::testing::Test {
protected:
    void SetUp() override { List.SetupSupportedFormats(); }
    TPicFormatList List;
};
} // namespace

TEST_F(PicFormatListTest, TableHoldsTheFormatsInEnumerationOrder) {
    ASSERT_EQ(List.Count(), 74);
    // Indexing by enumeration value, as in List.Items(pfmt_JPG), works only while each entry sits
    // at the position of its own Format.
    for (int i = 0; i < List.Count(); ++i) {
        EXPECT_EQ(List.Items(i)->Format, i);
    }
    const TPicFormatInfo* jpg = List.Items(pfmt_JPG);
    EXPECT_EQ(jpg->ShortName, "jpeg");
    EXPECT_EQ(jpg->Extensions, QStringList({"JPG", "JPEG", "JPE"}));
    EXPECT_EQ(jpg->LibFormat, 4);
    EXPECT_EQ(jpg->MimeType, "image/jpeg");
    EXPECT_TRUE(jpg->Editable);
    const TPicFormatInfo* srw = List.Items(pfmt_SRW);
    EXPECT_EQ(srw->Description, "Samsung Raw");
    EXPECT_EQ(srw->RawKind, 2);
    EXPECT_TRUE(srw->CameraFormat);
    EXPECT_TRUE(srw->IsRawFormat());
    EXPECT_EQ(List.Items(pfmt_PDF)->MediaKind, pmkDocument);
    EXPECT_EQ(List.Items(pfmt_MKV)->MediaKind, pmkVideo);
    EXPECT_TRUE(List.Items(Pfmt_LAS)->Extensions.contains("LV"));
    EXPECT_EQ(List.Items(pfmt_Unk)->Extensions, QStringList());
}

// An extension claimed by more than one format goes to the earliest entry, so both tif and TIFF
// answer pfmt_DCS. Case is ignored, and a dot counts only in the last path part: dir.jpg/file
// gives pfmt_Unk.
TEST_F(PicFormatListTest, ExtensionLookupTakesTheFirstFormatInTableOrder) {
    struct Case {
        const char* name;
        int expected;
    };
    const Case cases[] = {
        {"/pics/holiday.Jpe", pfmt_JPG},
        {"a.jpg", pfmt_JPG},
        {"scan.tif", pfmt_DCS},
        {"scan.TIFF", pfmt_DCS},
        {"clip.mp4", pfmt_MPG},
        {"raw.cr2", pfmt_CRW},
        {"x.arw", pfmt_SRF},
        {"notes.txt", pfmt_Unk},
        {"no_extension", pfmt_Unk},
        {"dir.jpg/file", pfmt_Unk},
        {"C:\\a.b\\c.png", pfmt_PNG},
        {"trailing.", pfmt_Unk},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(List.LookupPicFormatByExt(c.name), c.expected) << c.name;
    }
    EXPECT_EQ(List.LookupPicFormatInfoByExt("movie.MKV")->Format, pfmt_MKV);
}

// Failure looks different in each lookup: an unlisted library number gives 0, while a format value
// outside 0 to 73 gives nullptr.
TEST_F(PicFormatListTest, LibraryNumberAndValueLookups) {
    EXPECT_EQ(List.LookupPolyImageFormat(30), pfmt_AVI);
    EXPECT_EQ(List.LookupPolyImageFormat(66), pfmt_GIF);
    EXPECT_EQ(List.LookupPolyImageFormat(999), 0);
    EXPECT_EQ(List.GetFormatInfo(pfmt_VOB)->Description, "Video Object File (DVD)");
    EXPECT_EQ(List.GetFormatInfo(74), nullptr);
    EXPECT_EQ(List.GetFormatInfo(-1), nullptr);
}

TEST_F(PicFormatListTest, RawAndRewritableFormats) {
    int rewritable = 0;
    for (int i = 0; i < List.Count(); ++i) {
        rewritable += List.Items(i)->CanRewriteMetadata() ? 1 : 0;
    }
    EXPECT_EQ(rewritable, 10);
    EXPECT_TRUE(List.Items(pfmt_TIJ)->CanRewriteMetadata());
    EXPECT_FALSE(List.Items(pfmt_TIW)->CanRewriteMetadata());
    EXPECT_TRUE(List.Items(pfmt_IFF)->IsRawFormat()); // raw kind 1 in the table
    EXPECT_FALSE(List.Items(pfmt_JPG)->IsRawFormat());
}

TEST_F(PicFormatListTest, ClearEmptiesTheTableAndItsExtensionIndex) {
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(List.LookupPicFormatByExt("a.jpg"), pfmt_Unk);
    EXPECT_EQ(List.LookupPicFormatInfoByExt("a.jpg"), nullptr);
}
