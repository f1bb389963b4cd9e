#include "Library/Utils/library/CvIndexFile.h"

#include "Library/Utils/LibraryTestSupport.h"
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace librarytest;

namespace {

class CvIndexFileTest : public ::testing::Test {
protected:
    TPict* Add(const QString& fileName, bool filtered = false) {
        return Index.AddNewPic(TPict::CreateWithInit(fileName), filtered);
    }

    TCvAlbum* AddAlbum(const QString& name) {
        TCvAlbum* album = Index.GetAlbums().Add();
        album->SetName(name);
        album->AddRootGroup(name, gtAll, -1);
        return album;
    }

    TCvIndexFile Index;
};

// ---- Merge statistics ---------------------------------------------------------------------------

TEST_F(CvIndexFileTest, MergeSummaryJoinsThePresentLines) {
    struct Case {
        int picsAdded, albumsAdded, picsDeleted, albumsDeleted, picsUpdated, picsRefreshed, albumsUpdated;
        const char* expected;
    };
    const Case cases[] = {
        {1, 0, 0, 2, 0, 0, 0, "Added 1 picture\r\nDeleted 2 albums"},
        {0, 0, 0, 0, 0, 3, 0, "Updated 3 pictures"},
        {3, 1, 0, 0, 0, 0, 0, "Added 3 pictures and 1 album"},
        {0, 2, 0, 0, 1, 1, 1, "Added 2 albums\r\nUpdated 2 pictures and 1 album"},
        {0, 0, 0, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        Index.ClearStats();
        Index.FPicsAdded = c.picsAdded;
        Index.FAlbumsAdded = c.albumsAdded;
        Index.FPicsDeleted = c.picsDeleted;
        Index.FAlbumsDeleted = c.albumsDeleted;
        Index.FPicsUpdated = c.picsUpdated;
        Index.FPicsRefreshed = c.picsRefreshed;
        Index.FAlbumsUpdated = c.albumsUpdated;
        EXPECT_EQ(Index.MergeSummary(), c.expected);
    }
}

TEST_F(CvIndexFileTest, HasChangesIgnoresGroupCountersButNotTheUserRecord) {
    Index.FGroupsAdded = 1;
    Index.FGroupsDeleted = 2;
    Index.FGroupsUpdated = 3;
    EXPECT_FALSE(Index.HasChanges());
    Index.GetUser().MergeAction = 2;
    EXPECT_TRUE(Index.HasChanges());
    Index.GetUser().MergeAction = 0;
    Index.FConflicts = 1;
    EXPECT_TRUE(Index.HasChanges());
}

TEST_F(CvIndexFileTest, EstimateTransferSizeByWebQualityAndReduction) {
    struct Case {
        qint32 quality;
        quint8 reduce;
        qint64 fileSize;
        qint64 expected;
    };
    const Case cases[] = {
        {75, 3, 5000000, 101250},        // 135,000 x 0.75
        {60, 2, 2000000, 1000000},       // unknown quality: half the file size
        {95, 9, 1, 87500},               // 350,000 x 0.25
        {55, 7, 1, 95000},               // unknown reduction: factor 1
        {85, 0, 5000000000, 5000000000}, // not reduced: the file size, past 32 bits
    };
    for (const Case& c : cases) {
        auto pict = TPict::CreateWithInit("/pics/a.jpg");
        pict->SetWebCompression(c.quality);
        pict->SetWebReduce(c.reduce);
        pict->SetFilesize(c.fileSize);
        EXPECT_EQ(TCvIndexFile::EstimateTransferSize(*pict), c.expected) << c.quality << "/" << int(c.reduce);
    }
}

TEST_F(CvIndexFileTest, RecomputeModStatsCountsEveryActionAndKeepsAlbumConflicts) {
    for (quint8 action : {1, 2, 3, 6, 7, 9}) {
        AddAlbum("A" + QString::number(action))->MergeAction = action;
    }
    TCvGroup* all = AddAlbum("Groups")->GetAllGroup();
    all->MergeAction = 2;
    TCvGroup* child = all->CreateChildGroup("child", -1);
    child->MergeAction = 1;
    child->CreateChildGroup("grandchild", -1)->MergeAction = 7;
    all->CreateChildGroup("gone", -1)->MergeAction = 3;
    const qint64 big = 3'000'000'000;
    int n = 0;
    for (quint8 action : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 200}) {
        TPict* pict = Add("/pics/" + QString::number(++n) + ".jpg");
        pict->SetFilesize(big);
        pict->Data.merge = action;
    }

    Index.RecomputeModStats();
    EXPECT_EQ(Index.FAlbumsAdded, 1);
    EXPECT_EQ(Index.FAlbumsUpdated, 2);
    EXPECT_EQ(Index.FAlbumsDeleted, 1);
    EXPECT_EQ(Index.FGroupsAdded, 1);
    EXPECT_EQ(Index.FGroupsUpdated, 1);
    EXPECT_EQ(Index.FGroupsDeleted, 1);
    EXPECT_EQ(Index.FPicsAdded, 1);
    EXPECT_EQ(Index.FPicsDeleted, 1);
    EXPECT_EQ(Index.FPicsUnpublished, 1);
    EXPECT_EQ(Index.FPicsUpdated, 3);
    EXPECT_EQ(Index.FPicsRefreshed, 1);
    // One album, one group and one picture conflict: the picture pass keeps the first two.
    EXPECT_EQ(Index.FConflicts, 3);
    // Added and refreshed pictures, 6 GB: no 32-bit wrap.
    EXPECT_EQ(Index.FTransferBytes, 2 * big);

    Index.RecomputePictModStats();
    EXPECT_EQ(Index.FConflicts, 3);
    TCvIndexFile copy;
    copy.AssignStats(Index);
    EXPECT_EQ(copy.FConflicts, 3);
    EXPECT_EQ(copy.FTransferBytes, 2 * big);
    Index.ClearStats();
    EXPECT_EQ(Index.FConflicts, 0);
    EXPECT_EQ(Index.FTransferBytes, 0);
    EXPECT_FALSE(Index.HasChanges());
}

// ---- Import names -------------------------------------------------------------------------------

class CvIndexFileImportNameTest : public CvIndexFileTest {
protected:
    void SetUp() override { Dest = Library.File("dest"); }

    QString Name(bool keepDeleted, const QString& fileTemplate = "<OrigName>") {
        return Index.ComputeNewImportFilename(*Source, Dest, fileTemplate, keepDeleted, nullptr,
                                              &Library.Ndx());
    }
    void CreateFile(const QString& name) {
        QDir().mkpath(Dest);
        QFile file(Dest + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    TTestLibrary Library;
    QString Dest;
    std::unique_ptr<TPict> Source = TPict::CreateWithInit("/camera/IMG_1.JPG");
};

TEST_F(CvIndexFileImportNameTest, CountsPastNamesTheLibraryHas) {
    EXPECT_EQ(Name(true), Dest + "/IMG_1.JPG");
    Add(Dest + "/IMG_1.JPG");
    Add(Dest + "/IMG_1_001.JPG");
    EXPECT_EQ(Name(true), Dest + "/IMG_1_002.JPG");
    // Linux names differ by case: img_1_002.jpg is another file.
    Add(Dest + "/img_1_002.jpg");
    EXPECT_EQ(Name(true), Dest + "/IMG_1_002.JPG");
}

TEST_F(CvIndexFileImportNameTest, ReusesTheNameOfADeletedRecordOnlyWhenAskedAndReturned) {
    Add(Dest + "/IMG_1.JPG")->SetDeleted(true);
    EXPECT_EQ(Name(true), Dest + "/IMG_1_001.JPG");
    ASSERT_NE(Index.GetPictList().LocatePicByName(Dest + "/IMG_1.JPG"), nullptr);

    EXPECT_EQ(Name(false), Dest + "/IMG_1.JPG");
    EXPECT_EQ(Index.GetPictList().LocatePicByName(Dest + "/IMG_1.JPG"), nullptr);
}

TEST_F(CvIndexFileImportNameTest, NeverChoosesANameAFileOnDiskHas) {
    CreateFile("IMG_1.JPG");
    EXPECT_EQ(Name(true), Dest + "/IMG_1_001.JPG");

    // The deleted record's file is still there: the name stays taken and the record stays.
    Add(Dest + "/IMG_1_001.JPG")->SetDeleted(true);
    CreateFile("IMG_1_001.JPG");
    EXPECT_EQ(Name(false), Dest + "/IMG_1_002.JPG");
    EXPECT_NE(Index.GetPictList().LocatePicByName(Dest + "/IMG_1_001.JPG"), nullptr);
}

TEST_F(CvIndexFileImportNameTest, ATemplateWhoseSequenceChangesNothingFailsInsteadOfLooping) {
    Add(Dest + "/x.JPG");
    try {
        Name(true, "x<Sequence fmt=(0)>");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_TRUE(ExceptionMessage(e).startsWith("CvIndexFile.ComputeNewImportFilename: "))
            << ExceptionMessage(e).toStdString();
    }
}

// ---- Manual order -------------------------------------------------------------------------------

class CvIndexFileMovePicsTest : public CvIndexFileTest {
protected:
    void SetUp() override {
        Album = AddAlbum("Trips");
        for (int i = 0; i < 3; ++i) {
            TPict* pict = Add("/pics/" + QString::number(i) + ".jpg", true);
            pict->AddToAlbum(Album->AlbumId(), 5000 + 100 * i);
            pict->FCurSeq = float(5000 + 100 * i);
            View.push_back(pict);
        }
    }

    TCvAlbum* Album = nullptr;
    std::vector<TPict*> View;
    QString Message;
};

TEST_F(CvIndexFileMovePicsTest, InsertingBeforeTheFirstPictureSpreadsTheSelectionBelowIt) {
    View[1]->FSelected = true;
    View[2]->FSelected = true;
    ASSERT_TRUE(Index.MovePics(Album, View[0], false, Message)) << Message.toStdString();
    EXPECT_EQ(Message, "");
    EXPECT_FLOAT_EQ(View[1]->FCurSeq, 5000.0f / 3);
    EXPECT_FLOAT_EQ(View[2]->FCurSeq, 10000.0f / 3);
    EXPECT_NEAR(View[1]->GetAlbumSeq(Album->AlbumId()), 1666.667, 0.001);
    EXPECT_NEAR(View[2]->GetAlbumSeq(Album->AlbumId()), 3333.333, 0.001);
    EXPECT_EQ(View[0]->FCurSeq, 5000.0f);
}

TEST_F(CvIndexFileMovePicsTest, InsertingAfterTheLastPictureUsesAGapOf1000) {
    View[0]->FSelected = true;
    ASSERT_TRUE(Index.MovePics(nullptr, View[2], true, Message)) << Message.toStdString();
    EXPECT_FLOAT_EQ(View[0]->FCurSeq, 5700);
    // Without an album only the display sequence changes.
    EXPECT_FLOAT_EQ(View[0]->GetAlbumSeq(Album->AlbumId()), 5000);
}

TEST_F(CvIndexFileMovePicsTest, RefusalsComeBackAsMessages) {
    View[0]->FSelected = true;
    EXPECT_FALSE(Index.MovePics(Album, nullptr, false, Message));
    EXPECT_EQ(Message, "PicPos = nil.");

    TPict* hidden = Add("/pics/hidden.jpg");
    EXPECT_FALSE(Index.MovePics(Album, hidden, false, Message));
    EXPECT_EQ(Message, "MoveToPos < 0");

    View[2]->FCurSeq = View[1]->FCurSeq;
    EXPECT_FALSE(Index.MovePics(Album, View[1], true, Message));
    EXPECT_TRUE(Message.startsWith("(ascending) NextSeq was <= PrevSeq.  NextSeq=5100  PrevSeq=5100"))
        << Message.toStdString();

    View[2]->FCurSeq = std::nextafter(View[1]->FCurSeq, 1e9f);
    EXPECT_FALSE(Index.MovePics(Album, View[1], true, Message));
    EXPECT_TRUE(Message.startsWith("NewSeq was = LastSeq.  NewSeq=5100 Increment=")) << Message.toStdString();

    TCvIndexFile small;
    TPict* only = small.AddNewPic(TPict::CreateWithInit("/pics/only.jpg"), true);
    EXPECT_FALSE(small.MovePics(nullptr, only, false, Message));
    EXPECT_EQ(Message, "Less than 2 filtered pictures.");
}

// ---- Keywords -----------------------------------------------------------------------------------

TEST_F(CvIndexFileTest, AutoKeywordsComeFromAlbumsGroupsAndTheirAncestors) {
    TCvAlbum* album = AddAlbum("Family");
    TCvGroup* all = album->GetAllGroup();
    all->AutoKeys = "family";
    TCvGroup* beach = all->CreateChildGroup("Beach", -1);
    beach->AutoKeys = "sea,Sand";
    TCvGroup* sun = beach->CreateChildGroup("Sun", -1);
    sun->AutoKeys = "sun";
    AddAlbum("Plain");

    TPict* pict = Add("/pics/a.jpg");
    pict->AddToAlbum(album->AlbumId(), 5100);
    pict->AddToAlbum(GuidFromInt(77), 5100); // an album that no longer exists
    pict->AddToGroup(sun->Id);
    pict->AddToGroup(GuidFromInt(78));
    // Each step puts the new keywords first and keeps the earlier ones they lack.
    EXPECT_EQ(Index.GetPicAutoKeywords(*pict), "family,sea,Sand,sun");

    pict->AssignKeywordsFromString("SAND,Dog,Family");
    EXPECT_EQ(Index.GetPicOwnKeywords(*pict), "Dog");
    pict->AssignKeywordsFromString("Dog, cat");
    EXPECT_EQ(Index.GetPicOwnKeywords(*pict), pict->KeywordsAsString());
}

// ---- Folders and selections ---------------------------------------------------------------------

TEST_F(CvIndexFileTest, FolderWasRemovedMarksOnlyPicturesOfThatExactFolder) {
    TPict* direct = Add("/x/Pics/a.jpg");
    TPict* below = Add("/x/Pics/sub/b.jpg");
    TPict* otherCase = Add("/x/pics/c.jpg");
    TPict* sibling = Add("/x/Pics2/d.jpg");

    Index.FolderWasRemoved("/x/Pics/", false);
    EXPECT_TRUE(direct->Data.deleted);
    EXPECT_FALSE(below->Data.deleted);
    Index.FolderWasRemoved("/x/Pics", true);
    EXPECT_TRUE(below->Data.deleted);
    EXPECT_FALSE(otherCase->Data.deleted);
    EXPECT_FALSE(sibling->Data.deleted);
}

TEST_F(CvIndexFileTest, PictInSelectedGroupsByAlbumAllGroupOrOwnGroup) {
    TCvAlbum* album = AddAlbum("Trips");
    TCvGroup* beach = album->GetAllGroup()->CreateChildGroup("Beach", -1);
    TCvGroup* city = album->GetAllGroup()->CreateChildGroup("City", -1);
    TPict* inAlbum = Add("/pics/a.jpg");
    inAlbum->AddToAlbum(album->AlbumId(), 5100);
    TPict* inBeach = Add("/pics/b.jpg");
    inBeach->AddToGroup(beach->Id);

    TIdList ids;
    EXPECT_TRUE(Index.PictInSelectedGroups(*inBeach, nullptr));
    EXPECT_TRUE(Index.PictInSelectedGroups(*inBeach, &ids));
    ids.Add(city->Id);
    EXPECT_FALSE(Index.PictInSelectedGroups(*inAlbum, &ids));
    EXPECT_FALSE(Index.PictInSelectedGroups(*inBeach, &ids));
    ids.Add(beach->Id);
    EXPECT_TRUE(Index.PictInSelectedGroups(*inBeach, &ids));
    ids.Add(album->GetAllGroup()->Id);
    EXPECT_TRUE(Index.PictInSelectedGroups(*inAlbum, &ids));
}

TEST_F(CvIndexFileTest, AddAlbumAndGroupToFilterSelectsAlbumOrGroups) {
    TCvAlbum* album = AddAlbum("Trips");
    TCvGroup* all = album->GetAllGroup();
    TCvGroup* beach = all->CreateChildGroup("Beach", -1);
    TCvGroup* dunes = beach->CreateChildGroup("Dunes", -1);

    const auto describe = [](const TPicFilter& filter) {
        QStringList out;
        for (int i = 0; i < filter.CriteriaCount(); ++i) {
            const TFilterCriteria& c = *filter.GetCriteria(i);
            QStringList ids;
            for (int j = 0; j < c.GetIdOperandCount(); ++j) {
                ids << GuidToString(c.GetIDOperand(j));
            }
            out << FilterFldTypeName(c.FldType) + " " + FilterOperationName(c.Operation) + " " +
                       ids.join(',');
        }
        return out;
    };
    const QString a = album->GetAlbumIdStr(), g0 = all->GetGroupIdStr(), g1 = beach->GetGroupIdStr(),
                  g2 = dunes->GetGroupIdStr();
    struct Case {
        TCvAlbum* album;
        TCvGroup* group;
        bool subGroups;
        QStringList expected;
    };
    const Case cases[] = {
        {album, nullptr, false, {"fdcAlbumGroup fdoIs " + a}},
        {album, all, true, {"fdcAlbumGroup fdoIs " + a}},
        // The album's pictures that are in none of its groups.
        {album, all, false, {"fdcAlbumGroup fdoIs " + a, "fdcGroup fdoIsNot " + g0 + "," + g1 + "," + g2}},
        {album, beach, false, {"fdcGroup fdoIs " + g1}},
        {album, beach, true, {"fdcGroup fdoIs " + g1 + "," + g2}},
    };
    for (const Case& c : cases) {
        TPicFilter filter;
        AddAlbumAndGroupToFilter(filter, c.album, c.group, c.subGroups);
        EXPECT_EQ(describe(filter), c.expected);
    }
}

// ---- Copies and save state ----------------------------------------------------------------------

TEST_F(CvIndexFileTest, AssignCopiesAlbumsAndPicturesOnly) {
    AddAlbum("Trips");
    Add("/pics/a.jpg")->caption = "beach";
    Index.GetUser().UserId = "owner";
    Index.FPicsAdded = 4;

    TCvIndexFile copy;
    copy.Assign(Index);
    ASSERT_EQ(copy.GetAlbums().GetCount(), 1);
    EXPECT_EQ(copy.GetAlbums().GetAlbum(0)->album_name, "Trips");
    ASSERT_NE(copy.GetPictList().LocatePicByName("/pics/a.jpg"), nullptr);
    EXPECT_EQ(copy.GetPictList().LocatePicByName("/pics/a.jpg")->caption, "beach");
    EXPECT_EQ(copy.GetUser().UserId, "");
    EXPECT_EQ(copy.FPicsAdded, 0);

    EXPECT_TRUE(copy.GetModified());
    copy.Clear();
    EXPECT_FALSE(copy.GetModified());
    EXPECT_EQ(copy.GetPictList().Count(), 0);
}

} // namespace

// ---- Index files --------------------------------------------------------------------------------

TEST_F(CvIndexFileTest, BinaryIndexNamesTheRecordTCvIndexFileAndASaveClearsTheChanges) {
    QTemporaryDir dir;
    const QString file = dir.filePath("corvane.cnx");
    Add("/pics/a.jpg");
    ASSERT_TRUE(Index.SaveIndexFile(file, 0));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    EXPECT_TRUE(bytes.contains("TCvIndexFile"));
    EXPECT_FALSE(bytes.contains("TCvIndexFileBC"));
    EXPECT_FALSE(Index.GetModified());

    TCvIndexFile loaded;
    loaded.LoadIndexFile(file);
    EXPECT_EQ(loaded.GetPictList().Count(), 1);
}
