/*
 * Exercises the stateless picture helpers with literal inputs and then the record comparers with
 * small hand-built TPict objects. The list comparison takes its order from the owner its records
 * share, so SortTest gives every record it adds the same fake owner and sets SortOrder and SortAsc
 * there before sorting. The duplicate comparers need no owner: one pair of records is changed step
 * by step, so that each call is decided by a later criterion than the one before.
 */
#include "Library/Utils/pict/PictRoutines.h"

#include "Library/Utils/PictTestSupport.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QSize>

#include <algorithm>

using namespace picttest;

TEST(PictRoutinesTest, MetadataTextBecomesNamedLinesWithContinuations) {
    // The list starts with an entry so that the comparison also shows that parsing replaces the
    // content and does not append.
    TPicMetaDataList list = {{"old", "line", ""}};
    // A line without a separator continues the last named one: after "Model::X", "extra" becomes
    // "Model (2)" and "more" becomes "Model (3)", both trimmed. The doubled colon leaves no colon
    // in the value, and the empty line at the end adds no entry.
    ParsePictureMetaData(list, "Make: Canon\r\nModel::X\r\n   extra  \r\nmore\na=b\n\n", "EXIF");
    const TPicMetaDataList expected = {{"Make", "Canon", ""},
                                       {"Model", "X", ""},
                                       {"Model (2)", "extra", ""},
                                       {"Model (3)", "more", ""},
                                       {"a", "", ""}};
    EXPECT_EQ(list, expected);
    // With no named line before it, the continuation gets an empty name plus " (1)". The size of 1
    // shows that the five earlier entries are gone.
    ParsePictureMetaData(list, "orphan", "IPTC");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Name, " (1)");
}

TEST(PictRoutinesTest, PickListIndexesMapToTheirValues) {
    EXPECT_EQ(StrToPictAttrType("atFileDAte"), atFileDAte);
    EXPECT_EQ(StrToPictAttrType("nonsense"), atNone);
    EXPECT_EQ(PicFormatEnumToStr(pfmt_JPG), "pfmt_JPG");
    EXPECT_EQ(PicFormatEnumToStr(pfmt_VOB), "pfmt_VOB");
    // Indexes 1 to 6 must survive the round trip. Index 7 lies past the end and falls back to
    // atPicDate, whose own index is 0.
    for (int i = 0; i <= 7; ++i) {
        const TPictAttrType attr = SortIndexToPictAttrType(i);
        EXPECT_EQ(PictAttrTypeToSortIndex(attr), i >= 1 && i <= 6 ? i : 0) << i;
    }
    EXPECT_EQ(SortIndexToPictAttrType(0), atPicDate);
    EXPECT_EQ(SortIndexToPictAttrType(7), atPicDate);
    EXPECT_EQ(SortIndexToPictAttrType(5), atUserSeq);
    // Indexes outside 0 to 8 give 75, the same quality as index 4 in the compression list below.
    EXPECT_EQ(CompressionIndexToQuality(-1), 75);
    EXPECT_EQ(CompressionIndexToQuality(9), 75);
    EXPECT_EQ(CompressionIndexToQuality(0), 55);
    EXPECT_EQ(CompressionIndexToQuality(8), 95);
    EXPECT_EQ(ReduceMethodIndexToFilter(4), 6);
    EXPECT_EQ(ReduceMethodIndexToFilter(5), 0);
    // The -7 is a marker: an index without a size must leave the caller's variables untouched.
    int w = -7, h = -7;
    ReduceSizeIndexToDimensions(8, w, h);
    EXPECT_EQ(w, -7);
    ReduceSizeIndexToDimensions(3, w, h);
    EXPECT_EQ(QSize(w, h), QSize(1024, 768));
    // The scales run in opposite directions, so urgency is 6 minus rating: 1 gives 5 and 5 gives
    // 1. A rating of 6 is out of range and gives 0.
    EXPECT_EQ(RatingToIptcUrgency(1), 5);
    EXPECT_EQ(RatingToIptcUrgency(5), 1);
    EXPECT_EQ(RatingToIptcUrgency(6), 0);
    QStringList list;
    LoadItemsWithSortOrders(list);
    EXPECT_EQ(list.size(), 7);
    LoadListWithReduceSizes(list);
    EXPECT_EQ(list.value(7), "2560x1920");
    LoadListWithCompressions(list);
    EXPECT_EQ(list.value(4), "75 = Average compression");
    EXPECT_EQ(GetPicDirIdFileName("/pics"), "/pics/AmPicDir.fif");
}

namespace {

class SortTest : public ::testing::Test {
protected:
    // The reference stays valid while Picts grows, because the vector moves only the pointers and
    // not the records.
    TPict& Add(const QString& name, double pictDate, float seq) {
        auto p = std::make_unique<TPict>();
        p->SetFileName(name);
        p->Data.pict_date = pictDate;
        p->FCurSeq = seq;
        p->SetOwner(&Owner);
        Picts.push_back(std::move(p));
        return *Picts.back();
    }
    QStringList Sorted(TPictAttrType attr, bool asc) {
        Owner.SortOrder = attr;
        Owner.SortAsc = asc;
        std::vector<TPict*> order;
        for (const auto& p : Picts) {
            order.push_back(p.get());
        }
        // A stable sort keeps records that compare equal in the order they were added.
        std::stable_sort(order.begin(), order.end(),
                         [](TPict* a, TPict* b) { return PictSortInList(a, b) < 0; });
        QStringList names;
        for (TPict* p : order) {
            names << ExtractFileName(p->FileName());
        }
        return names;
    }
    // Declared before Picts so that it is destroyed after the records that point to it.
    TFakeOwner Owner;
    std::vector<std::unique_ptr<TPict>> Picts;
};

} // namespace

TEST_F(SortTest, PictureDateSortsUndatedPicturesByTheirLocalFileDate) {
    Add("/p/b.jpg", Date(2020, 1, 2), 0);
    Add("/p/a.jpg", Date(2020, 1, 2), 0);
    TPict& undated = Add("/p/c.jpg", 0, 0);
    // Noon on 31 December stays before 2 January in every time zone, so the local conversion
    // cannot change the expected order.
    undated.Data.filedate = Date(2019, 12, 31, 12);
    // The sequence -1 puts d.jpg ahead of a.jpg and b.jpg, which share its date but have sequence
    // 0 and are then ordered by name.
    Add("/p/d.jpg", Date(2020, 1, 2), -1);
    EXPECT_EQ(Sorted(atPicDate, true), QStringList({"c.jpg", "d.jpg", "a.jpg", "b.jpg"}));
    // Descending reverses every step, the tie-breaks too.
    EXPECT_EQ(Sorted(atPicDate, false), QStringList({"b.jpg", "a.jpg", "d.jpg", "c.jpg"}));
}

TEST_F(SortTest, AttributesSortByTheirValueThenByName) {
    // Names, folders and sequences each imply a different order, so sorting by the wrong attribute
    // shows up.
    Add("/z/b.JPG", 0, 2).SetFilesize(10);
    Add("/a/c.jpg", 0, 1).SetFilesize(10);
    Add("/m/a.jpg", 0, 3).SetFilesize(5);
    EXPECT_EQ(Sorted(atFilename, true), QStringList({"a.jpg", "b.JPG", "c.jpg"}));
    EXPECT_EQ(Sorted(atFilePath, true), QStringList({"c.jpg", "a.jpg", "b.JPG"}));
    EXPECT_EQ(Sorted(atUserSeq, true), QStringList({"c.jpg", "b.JPG", "a.jpg"}));
    EXPECT_EQ(Sorted(atFilesize, true).first(), "a.jpg");
    EXPECT_EQ(PictSortInList(Picts[0].get(), Picts[1].get()), 0) << "equal sizes compare equal";
    EXPECT_EQ(PictSortInList(Picts[0].get(), Picts[0].get()), 0);

    // This record does not have the fixture's owner, so there is no common sort order and the
    // comparison must fail with an error.
    TPict stranger;
    const QString message = Message([&] { PictSortInList(Picts[0].get(), &stranger); });
    EXPECT_TRUE(message.contains("PictSortInList (PicList are not consistent)")) << message.toStdString();
}

TEST(PictCompareTest, DuplicateOrdersDecideOnTheFirstDifference) {
    TPict a;
    TPict b;
    a.SetFileName("/p/A.jpg");
    b.SetFileName("/p/a.jpg");
    a.SetCrc(-1);
    b.SetCrc(1);
    EXPECT_EQ(PictCRCCompare(&a, &b), -1); // signed
    b.SetCrc(-1);
    EXPECT_EQ(PictCRCCompare(&a, &b), -1); // then the name, by character codes
    // The size is beyond the 32-bit range and must still compare as the larger one. The name check
    // that follows ignores it, since the names already differ.
    a.SetFilesize(5000000000LL);
    b.SetFilesize(1);
    EXPECT_EQ(PictFileSizeCompare(&a, &b), 1);
    EXPECT_EQ(PictFilenameCompare(&a, &b), -1);
    b.SetFileName("/q/A.jpg");
    EXPECT_EQ(PictFilenameCompare(&a, &b), 1); // same name part: the size decides
    a.image_crc = 3;
    EXPECT_EQ(PictImageCRCCompare(&a, &b), 1);
    a.Data.pict_date = 1;
    EXPECT_EQ(PictDateCompare(&a, &b), 1);
}
