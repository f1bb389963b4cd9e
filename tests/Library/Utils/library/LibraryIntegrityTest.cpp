/*
 * Checks the repairs that run over a library index in memory, from broken references and
 * duplicates to album order and renumbering. The fixture sets up three watch folders; a test then
 * adds pictures and albums through the helpers, damages them on purpose, runs a repair and
 * compares the objects and the report text. Where rows matter, SaveChangesToDb comes before the
 * repair, since otherwise there is no row whose removal could be seen. The duplicate search is
 * driven by a table of cases, grouped by match mode.
 */
#include "Library/Utils/library/LibraryIntegrity.h"

#include "Library/Utils/LibraryTestSupport.h"
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/library/LibraryContainer.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace librarytest;

namespace {

// A library with this computer's watch folder P1, a shared one P2 and a path-less one P9.
class LibraryIntegrityTest : public ::testing::Test {
protected:
    void SetUp() override {
        Pics = Library.File("pics/");
        QDir().mkpath(Pics);
        TPicDir* mine = Index.FPicDirs->AddPicDir("P1", ComputerName);
        mine->FPath = Pics;
        mine->FScanHost = ComputerName;
        Index.FPicDirs->AddPicDir("P2", "")->FPath = Library.File("shared/");
        Index.FPicDirs->AddPicDir("P9", ComputerName)->FScanHost = ComputerName;
    }

    TCvDB& Ndx() { return Library.Ndx(); }

    // Ownership passes to the index, so the returned pointer is good only while the picture stays
    // in the list. Size 1000 and crc 7 are shared defaults; a test that compares them has to pass
    // its own values.
    TPict* Add(const QString& fileName, qint64 size = 1000, qint32 crc = 7) {
        auto pict = TPict::CreateWithInit(fileName);
        pict->SetFilesize(size);
        pict->SetCrc(crc);
        return Index.AddNewPic(std::move(pict), false);
    }

    // The root group takes the album's name because CheckIntegry reports a root group whose name
    // differs. A test that wants this repair renames the group afterwards.
    TCvAlbum* AddAlbum(const QString& name) {
        TCvAlbum* album = Index.FAlbums->Add();
        album->SetName(name);
        album->AddRootGroup(name, gtAll, -1);
        return album;
    }

    QStringList AlbumNames() const {
        QStringList names;
        for (int i = 0; i < Index.FAlbums->GetCount(); ++i) {
            names << Index.FAlbums->GetAlbum(i)->album_name;
        }
        return names;
    }

    TTestLibrary Library;
    QString Pics;
    TCvIndexFileBC Index;
};

TEST_F(LibraryIntegrityTest, CheckIntegryRepairsPicturesAndLogsEachRepair) {
    TCvAlbum* album = AddAlbum("Trips");
    album->GetAllGroup()->SetName("Old name");
    TCvGroup* sub = album->GetAllGroup()->CreateChildGroup("Beach", -1);
    sub->GroupType = gtSmartDate;
    TPict* rated = Add(Pics + "rated.jpg");
    rated->SetRating(7);
    TPict* inside = Add(Pics + "inside.jpg");
    inside->AddToAlbum(GuidFromInt(99), 5100);
    inside->AddArchiveId("NOARCHIVE");
    inside->SetNewFlag(true);
    TPict* outside = Add("/elsewhere/outside.jpg");
    outside->AddToAlbum(GuidFromInt(99), 5100);
    // In a sub-group but not in the album that holds it. The repair adds the missing album
    // membership, with sequence -1, and keeps the group.
    TPict* grouped = Add(Pics + "grouped.jpg");
    grouped->AddToGroup(sub->Id);

    QString log;
    Index.CheckIntegry(&Ndx(), log);

    const QStringList lines = log.split("\r\n");
    EXPECT_TRUE(lines.contains("Fixed Root-level group on album: Trips")) << log.toStdString();
    EXPECT_TRUE(lines.contains("Sub-album (Beach) was not set to User Group (changed)."));
    EXPECT_TRUE(lines.contains("Fixed bad rating (set to 0 from 7) for: " + rated->FileName()));
    EXPECT_TRUE(lines.contains("Removed Bad Album Reference from Pic: " + inside->FileName()));
    EXPECT_TRUE(lines.contains("Removed bad ArchiveID from pic: " + inside->FileName()));
    EXPECT_TRUE(lines.contains("Removed New Indicator from : " + inside->FileName()));
    EXPECT_TRUE(lines.contains("Fixed group/album reference (missing Album ID)."));
    EXPECT_FALSE(log.contains(outside->FileName())); // not in a watch folder: repaired quietly
    EXPECT_EQ(album->GetAllGroup()->Name, "Trips");
    EXPECT_EQ(sub->GroupType, gtUserGrp);
    EXPECT_EQ(rated->GetRating(), 0);
    EXPECT_EQ(inside->FAlbumIds.GetCount(), 0);
    EXPECT_EQ(inside->FArchiveIds.GetCount(), 0);
    EXPECT_FALSE(inside->IsNew());
    EXPECT_EQ(outside->FAlbumIds.GetCount(), 0);
    EXPECT_TRUE(grouped->IsInAlbum(album->Id));
    EXPECT_EQ(grouped->GetAlbumSeq(album->Id), -1.0f);
    EXPECT_FALSE(log.startsWith("\r\n"));
    EXPECT_FALSE(log.contains("\r\n\r\n"));
}

TEST_F(LibraryIntegrityTest, LongLogIsCutOnceAndLaterRepairsStillHappen) {
    TCvAlbum* album = AddAlbum("Trips");
    TCvGroup* sub = album->GetAllGroup()->CreateChildGroup("Beach", -1);
    // The long name makes a rating line exceed 200 characters, so 400 repairs produce over 80,000
    // characters of log.
    const QString longPart(200, u'x');
    std::vector<TPict*> picts;
    for (int i = 0; i < 400; ++i) {
        TPict* p = Add(Pics + longPart + QString::number(i) + ".jpg");
        p->SetRating(6);
        picts.push_back(p);
    }
    // Only the last picture also lacks its album, so this message falls due after the log has been
    // cut and must still appear.
    picts.back()->AddToGroup(sub->Id);

    QString log;
    Index.CheckIntegry(nullptr, log);

    EXPECT_EQ(log.count("<Log was too long ... rest of the log was truncated>"), 1);
    EXPECT_LT(log.size(), TIntegrityLog::kMaxLogLength + 1000);
    EXPECT_EQ(picts.back()->GetRating(), 0);
    EXPECT_FALSE(log.contains(picts.back()->FileName()));
    EXPECT_TRUE(log.endsWith("Fixed group/album reference (missing Album ID)."));
}

// Two kinds of duplicate meet here: Copy has the GUID of HOLIDAY, and Holiday has its name once
// case is ignored. In both pairs the album later in the list stays.
TEST_F(LibraryIntegrityTest, AlbumsOfTheSameNameMergeIntoTheLaterOne) {
    TCvAlbum* first = AddAlbum("Holiday");
    TCvAlbum* copy = AddAlbum("Copy");
    TCvAlbum* last = AddAlbum("HOLIDAY");
    copy->SetAlbumId(last->Id); // same GUID as the later album
    const TGUID firstId = first->Id;
    TPict* pict = Add(Pics + "a.jpg");
    pict->AddToAlbum(firstId, 5100);

    QString report;
    Index.RemoveDupAlbums(report);

    EXPECT_EQ(AlbumNames(), QStringList{"HOLIDAY"});
    EXPECT_EQ(report, "\r\nRemoved duplicate album: Copy\r\nRemoved duplicate album: Holiday");
    EXPECT_FALSE(pict->IsInAlbum(firstId));
    EXPECT_TRUE(pict->IsInAlbum(last->Id));
    EXPECT_EQ(pict->GetAlbumSeq(last->Id), -1.0f);
}

// The list starts as IMG.JPG, img.jpg, IMG.JPG, other.jpg, twin.jpg. The twin takes the id of
// other.jpg, so other.jpg drops out by id and the first IMG.JPG by name. The three that stay keep
// their order.
TEST_F(LibraryIntegrityTest, RemoveDupsKeepsTheLaterPictureAndNeverMatchesByCase) {
    Index.FPictList->AllowDupNames = true;
    TPict* earlier = Add(Pics + "IMG.JPG");
    TPict* lower = Add(Pics + "img.jpg");
    TPict* later = Add(Pics + "IMG.JPG");
    TPict* sameId = Add(Pics + "other.jpg");
    Index.SaveChangesToDb(Ndx());
    const TGUID earlierId = earlier->GetId();
    const TGUID laterId = later->GetId();
    TPict* twin = Add(Pics + "twin.jpg");
    twin->SetUniqueId(sameId->GetId());

    QString report;
    Index.RemoveDups(&Ndx(), report);

    EXPECT_EQ(Index.FPictList->Count(), 3);
    EXPECT_EQ(Index.FPictList->GetPict(0), lower);
    EXPECT_EQ(Index.FPictList->GetPict(1), later);
    EXPECT_EQ(Index.FPictList->GetPict(2), twin);
    EXPECT_EQ(report, "\r\nRemoved dup ID picture: " + Pics + "other.jpg" +
                          "\r\nRemoved dup filename picture: " + Pics + "IMG.JPG");
    const QStringList rows = Rows(Ndx(), "select picture_id from pictures");
    // Four rows were saved before the twin was added. The row of other.jpg stays although that
    // picture is dropped, because the twin that is kept has the same id.
    EXPECT_EQ(rows.size(), 3); // the earlier IMG.JPG row only is gone
    EXPECT_FALSE(rows.contains(GuidToString(earlierId)));
    EXPECT_TRUE(rows.contains(GuidToString(laterId)));
}

TEST_F(LibraryIntegrityTest, RemoveDupsKeepsTheRowThatTheKeptPictureShares) {
    Index.FPictList->AllowDupNames = true;
    TPict* kept = Add(Pics + "a.jpg");
    Index.SaveChangesToDb(Ndx());
    TPict* copy = Add(Pics + "a.jpg");
    // The two pictures now match by name and by id, with a single row between them. Deleting the
    // row of the dropped picture would take the kept picture's row as well.
    copy->SetUniqueId(kept->GetId());
    std::swap(kept, copy); // the later one in list order stays

    QString report;
    Index.RemoveDups(&Ndx(), report);

    EXPECT_EQ(Index.FPictList->Count(), 1);
    EXPECT_EQ(Rows(Ndx(), "select count(*) from pictures"), QStringList{"1"});
}

TEST_F(LibraryIntegrityTest, CheckRelativeOrderFollowsTheOtherLibrary) {
    for (const char* name : {"A", "B", "C"}) {
        AddAlbum(name);
    }
    TCvIndexFileBC other;
    for (const char* name : {"C", "A", "B"}) {
        TCvAlbum* mine = Index.FAlbums->FindAlbumByName(name);
        TCvAlbum* theirs = other.FAlbums->Add();
        theirs->SetAlbumId(mine->Id);
        theirs->SetName(name);
    }

    // False tells that the order differed; when the call returns, A, B, C has already become C, A,
    // B. The second call finds nothing to move and returns true.
    EXPECT_FALSE(Index.CheckRelativeOrder(other, true));
    EXPECT_EQ(AlbumNames(), (QStringList{"C", "A", "B"}));
    EXPECT_EQ(Index.FAlbums->FindAlbumByName("A")->MergeDetail, "Reorder");
    EXPECT_TRUE(Index.CheckRelativeOrder(other, true));
}

TEST_F(LibraryIntegrityTest, CompressRemovesDeletedPicturesAndTheirRows) {
    TArchiveObject* archive = Index.AddArchiveObject("DISC", "", 45000);
    TPict* archived = Add(Pics + "archived.jpg");
    archived->SetDeleted(true);
    archived->AddArchiveId(archive->FArchiveId);
    Add(Pics + "deleted.jpg")->SetDeleted(true);
    TPict* kept = Add(Pics + "kept.jpg");
    TPict* pathless = Add("/lost/p.jpg");
    pathless->SetPicDirId("P9");
    Index.SaveChangesToDb(Ndx());

    // The result is the number of pictures removed. With these flags deleted.jpg goes, 4 to 3,
    // while the deleted picture with an archive id and the one in the path-less P9 stay. With both
    // flags reversed in the next call, those two go as well, 3 to 1.
    EXPECT_EQ(Index.Compress(&Ndx(), true, false), 1);
    EXPECT_EQ(Index.FPictList->Count(), 3);
    EXPECT_EQ(Index.Compress(&Ndx(), false, true), 2);
    ASSERT_EQ(Index.FPictList->Count(), 1);
    EXPECT_EQ(Index.FPictList->GetPict(0), kept);
    EXPECT_EQ(Rows(Ndx(), "select count(*) from pictures"), QStringList{"1"});
    EXPECT_FALSE(Ndx().InTransaction());
}

struct TDupCase {
    const char* Name;
    TDupMatchMode Mode;
    // Per picture: file name, size, crc, image crc, date.
    struct TPic {
        const char* File;
        qint64 Size;
        qint32 Crc;
        qint32 ImageCrc;
        double Date;
    };
    std::vector<TPic> Pics;
    // The sets found, each as its file names (master first after sorting by name).
    std::vector<int> SetSizes;
};

// The fixture already derives from testing::Test, so parameters come from WithParamInterface;
// TestWithParam would add a second Test base.
class BuildDupListTest : public LibraryIntegrityTest, public ::testing::WithParamInterface<TDupCase> {};

TEST_P(BuildDupListTest, FindsTheSetsOfTheMode) {
    const TDupCase& c = GetParam();
    for (const auto& p : c.Pics) {
        TPict* pict = Add(Pics + p.File, p.Size, p.Crc);
        pict->image_crc = p.ImageCrc;
        pict->Data.pict_date = p.Date;
    }
    // A deleted picture takes no part: the progress count below equals the pictures of the case,
    // without this one.
    TPict* gone = Add(Pics + "z/deleted.jpg", 5, 1);
    gone->SetDeleted(true);
    Index.SetupOnlineFlags();
    int progress = 0;
    Index.FOnProgress = [&](TCvIndexFileBC&) { ++progress; };

    TPictList result;
    Index.BuildDupList(result, c.Mode);

    EXPECT_EQ(progress, int(c.Pics.size()));
    std::vector<int> sizes;
    int masters = 0;
    for (const auto& copy : result.Picts()) {
        ASSERT_NE(copy->Dups(), nullptr);
        sizes.push_back(int(copy->Dups()->size()) + 1);
        EXPECT_NE(Index.FPictList->LocatePicById(copy->GetId()), copy.get()); // a copy
        for (TPict* dup : *copy->Dups()) {
            EXPECT_EQ(Index.FPictList->LocatePicByName(dup->FileName()), dup);
            EXPECT_FALSE(dup->FIsDup);
        }
    }
    // FIsDup marks the master in the index and not its duplicates, so the number of flagged
    // pictures has to equal the number of sets, not the number of pictures in them.
    for (const auto& pict : Index.FPictList->Picts()) {
        masters += pict->FIsDup ? 1 : 0;
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, c.SetSizes);
    EXPECT_EQ(masters, int(c.SetSizes.size()));
}

// This is 3,221,225,472, above the signed 32-bit maximum of 2,147,483,647. The cast stands before
// the shift so that the shift is done in 64 bits.
constexpr qint64 k3GiB = qint64(3) << 30;

// Values of 0 form no set, so e.jpg and f.jpg do not count in ExactCrc. In the 32-bit case the two
// sizes differ by exactly 2^32, so their low 32 bits are equal and a shortened key would pair
// them. File names are compared without their folder but with case. By date, two pictures at 45001
// and three at 45000.5 give the sizes 2 and 3.
INSTANTIATE_TEST_SUITE_P(
    Modes, BuildDupListTest,
    ::testing::Values(
        TDupCase{"ExactCrc",
                 dmExactCrc,
                 {{"a.jpg", 1, 5, 0, 0},
                  {"b.jpg", 2, 5, 0, 0},
                  {"c.jpg", 3, 5, 0, 0},
                  {"d.jpg", 4, 6, 0, 0},
                  {"e.jpg", 5, 0, 0, 0},
                  {"f.jpg", 6, 0, 0, 0}},
                 {3}},
        TDupCase{"ImageCrc",
                 dmImageCrc,
                 {{"a.jpg", 1, 1, 9, 0}, {"b.jpg", 2, 2, 9, 0}, {"c.jpg", 3, 3, 0, 0}, {"d.jpg", 4, 4, 0, 0}},
                 {2}},
        TDupCase{"FileSizeOfLargeVideos",
                 dmFileSize,
                 {{"a.mp4", k3GiB, 1, 0, 0},
                  {"b.mp4", k3GiB, 2, 0, 0},
                  {"c.mp4", k3GiB + 1, 3, 0, 0},
                  {"d.mp4", 0, 4, 0, 0},
                  {"e.mp4", 0, 5, 0, 0}},
                 {2}},
        TDupCase{"FileSizeKeyIsNotCutTo32Bits",
                 dmFileSize,
                 {{"a.mp4", k3GiB, 1, 0, 0}, {"b.mp4", k3GiB + (qint64(1) << 32), 2, 0, 0}},
                 {}},
        TDupCase{
            "FileNameIsExact",
            dmFileName,
            {{"x/IMG_0001.JPG", 1, 1, 0, 0}, {"y/IMG_0001.JPG", 2, 2, 0, 0}, {"w/img_0001.jpg", 3, 3, 0, 0}},
            {2}},
        TDupCase{"PictDate",
                 dmPictDate,
                 {{"a.jpg", 1, 1, 0, 45000.5},
                  {"b.jpg", 2, 2, 0, 45000.5},
                  {"c.jpg", 3, 3, 0, 45000.5},
                  {"d.jpg", 4, 4, 0, 45001},
                  {"e.jpg", 5, 5, 0, 45001}},
                 {2, 3}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LibraryIntegrityTest, ResequenceAlbumNumbersInOrderOfTheCurrentSequence) {
    TCvAlbum* album = AddAlbum("Trips");
    AddAlbum("Other");
    // In ascending order these are pictures 1, 2 and 0, which get 5000, 5100 and 5200: numbering
    // starts at 5000 and goes up in steps of 100.
    const float seqs[] = {7000, 5050, 6000};
    std::vector<TPict*> picts;
    for (int i = 0; i < 3; ++i) {
        TPict* p = Add(Pics + QString::number(i) + ".jpg");
        p->AddToAlbum(album->Id, seqs[i]);
        p->SetSeqToAlbum(album->Id);
        picts.push_back(p);
    }
    TPict* outsider = Add(Pics + "outsider.jpg");
    // Lower than the album's sequences, so it would take 5000 if pictures outside the album were
    // numbered too.
    outsider->FCurSeq = 1;
    Index.FPictList->SetCurSort(atPicDate, false);

    Index.ResequenceAlbum(album);

    EXPECT_EQ(picts[1]->GetAlbumSeq(album->Id), 5000.0f);
    EXPECT_EQ(picts[2]->GetAlbumSeq(album->Id), 5100.0f);
    EXPECT_EQ(picts[0]->GetAlbumSeq(album->Id), 5200.0f);
    EXPECT_EQ(picts[0]->FCurSeq, 5200.0f);
    EXPECT_EQ(outsider->FCurSeq, 1.0f);
    EXPECT_EQ(Index.FPictList->CurSortOrder(), atPicDate);
    EXPECT_FALSE(Index.FPictList->CurSortAsc());
}

TEST_F(LibraryIntegrityTest, DuplicateGroupIdGetsANewOneThatItsPicturesShare) {
    TCvAlbum* album = AddAlbum("Trips");
    TCvGroup* first = album->GetAllGroup()->CreateChildGroup("One", -1);
    TCvGroup* second = album->GetAllGroup()->CreateChildGroup("Two", -1);
    const TGUID shared = first->Id;
    // Both groups now have one id, so the picture's single membership cannot tell them apart. The
    // repair gives the later group a new id and enters the picture there too, so neither group
    // loses it.
    second->SetId(shared);
    TPict* pict = Add(Pics + "a.jpg");
    pict->AddToGroup(shared);

    QString report;
    Index.FixDuplicateGroupIds(report);

    EXPECT_EQ(report, "\r\nFixed duplicate Group ID for: Two");
    EXPECT_EQ(first->Id, shared);
    EXPECT_NE(second->Id, shared);
    EXPECT_TRUE(pict->IsInGroup(shared));
    EXPECT_TRUE(pict->IsInGroup(second->Id));
}

} // namespace
