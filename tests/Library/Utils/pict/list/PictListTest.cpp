/*
 * Exercises TPictList in memory, without a database. MakePict builds a picture, AddPictToLists
 * hands it to the list, and the test keeps the raw pointer that comes back to compare with later
 * lookups. The list keeps a main order, a date order and a filtered order beside lookups by GUID,
 * names and size, and much of the testing is about these staying in agreement. Setters called on
 * an owned picture reach the list's indexes, so a rename or a new size is visible in the next
 * lookup.
 */
#include "Library/Utils/pict/list/PictList.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/filters/PictFilter.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/pict/PictRoutines.h"

#include "Library/Utils/PictTestSupport.h"
#include "common/PackedField.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace picttest;

namespace {

// The same number gives the same GUID, so a test can look a picture up with Guid(n). Names must
// differ within one list unless AllowDupNames is set, while sizes may repeat.
std::unique_ptr<TPict> MakePict(int n, const QString& name, qint64 size = 1000) {
    auto p = std::make_unique<TPict>();
    p->SetUniqueId(Guid(n));
    p->SetFileName(name);
    p->SetFilesize(size);
    p->Data.width = 640;
    p->Data.height = 480;
    return p;
}

// The pictures one size's entries lead to.
std::vector<TPict*> BySize(const TPictList& list, qint64 size) {
    std::vector<TPict*> found;
    // An unknown size gives a null first entry and so an empty result.
    for (auto* e = list.LocateFirstPicsBySize(size); e; e = list.LocateNextPicBySize(e)) {
        found.push_back(static_cast<TPict*>(e->Obj));
    }
    return found;
}

// The position each shown picture has stored for itself, read in shown order. While the two agree
// the result is 0, 1, 2 and so on; a gap or a repeat means that a removal or a sort did not
// renumber.
std::vector<int> Positions(const TPictList& list) {
    std::vector<int> positions;
    for (TPict* p : list.FilteredPicts()) {
        positions.push_back(p->FFilteredPos);
    }
    return positions;
}

TEST(PictListTest, FindsPicturesByGuidNamesAndSize) {
    TPictList list;
    auto made = MakePict(1, "/pics/a.jpg", 500);
    made->SetOrigFilename("IMG_1.JPG");
    made->SetDestFilename("/dest/a.jpg");
    TPict* a = list.AddPictToLists(std::move(made));
    TPict* b = list.AddPictToLists(MakePict(2, "/pics/b.jpg", 500));

    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(a->Owner(), &list);
    EXPECT_EQ(list.LocatePicById(Guid(2)), b);
    EXPECT_EQ(list.LocatePicByName("/pics/a.jpg"), a);
    EXPECT_EQ(list.LocatePicByOrigFilename("IMG_1.JPG"), a);
    EXPECT_EQ(list.LocatePicByDestFilename("/dest/a.jpg"), a);
    EXPECT_EQ(BySize(list, 500).size(), 2u);
    // Positions count from 0, so the second picture is at 1.
    EXPECT_EQ(list.LocatePos(b), 1);
    EXPECT_TRUE(list.FListModified);
    // Adding only appends, so the main order has to be sorted again before it can be relied on.
    EXPECT_TRUE(list.MustResortAll());
    EXPECT_EQ(list.PicsByDate().size(), 2u);
}

TEST(PictListTest, NamesThatDifferOnlyByCaseAreTwoPictures) {
    TPictList list;
    TPict* lower = list.AddPictToLists(MakePict(1, "/pics/a.jpg"));
    TPict* upper = list.AddPictToLists(MakePict(2, "/pics/A.JPG"));
    EXPECT_EQ(list.LocatePicByName("/pics/a.jpg"), lower);
    EXPECT_EQ(list.LocatePicByName("/pics/A.JPG"), upper);
    // The key is compared exactly: this mix of the two spellings matches neither picture.
    EXPECT_EQ(list.LocatePicByName("/pics/A.jpg"), nullptr);
}

TEST(PictListTest, ExactDuplicateNameIsRefusedUnlessAllowed) {
    TPictList list;
    list.AddPictToLists(MakePict(1, "/pics/a.jpg"));
    // Lowered so that the check after the refused add shows that the add raised it again.
    list.FListModified = false;
    const QString message = Message([&] { list.AddPictToLists(MakePict(2, "/pics/a.jpg")); });
    EXPECT_EQ(
        message,
        "PictList.AddPictToLists: PictList.AddPictToLists (Trying to add duplicate filename: /pics/a.jpg)");
    EXPECT_EQ(list.Count(), 1);
    // The refused picture leaves no trace in the GUID index, and the same GUID can be added
    // further down.
    EXPECT_EQ(list.LocatePicById(Guid(2)), nullptr);
    EXPECT_TRUE(list.FListModified); // set before the test, as the callers expect

    list.AllowDupNames = true;
    list.AddPictToLists(MakePict(2, "/pics/a.jpg"));
    EXPECT_EQ(list.Count(), 2);
}

TEST(PictListTest, RecordChangesReKeyTheIndexes) {
    TPictList list;
    TPict* p = list.AddPictToLists(MakePict(1, "/pics/a.jpg", 700));

    p->SetFileName("/pics/renamed.jpg");
    EXPECT_EQ(list.LocatePicByName("/pics/a.jpg"), nullptr);
    EXPECT_EQ(list.LocatePicByName("/pics/renamed.jpg"), p);

    p->SetUniqueId(Guid(9));
    EXPECT_EQ(list.LocatePicById(Guid(1)), nullptr);
    EXPECT_EQ(list.LocatePicById(Guid(9)), p);
    ASSERT_EQ(BySize(list, 700), std::vector<TPict*>{p});
    // Size entries carry the GUID as well, so a new GUID has to be written into them even though
    // the size is unchanged.
    EXPECT_EQ(list.LocateFirstPicsBySize(700)->Guid, Guid(9));

    p->SetFilesize(800);
    EXPECT_TRUE(BySize(list, 700).empty());
    EXPECT_EQ(BySize(list, 800), std::vector<TPict*>{p});

    p->SetOrigFilename("IMG_9.JPG");
    p->SetDestFilename("/d/x.jpg");
    EXPECT_EQ(list.LocatePicByOrigFilename("IMG_9.JPG"), p);
    EXPECT_EQ(list.LocatePicByDestFilename("/d/x.jpg"), p);

    // Ownership comes back to the caller. The pointer p stays usable below only because removed
    // keeps the picture alive; dropping the result would free it.
    auto removed = list.RemovePicFromList(p);
    ASSERT_EQ(removed.get(), p);
    EXPECT_EQ(p->Owner(), nullptr);
    EXPECT_TRUE(BySize(list, 800).empty());
    EXPECT_EQ(list.LocatePicById(Guid(9)), nullptr);
    EXPECT_EQ(list.LocatePicByOrigFilename("IMG_9.JPG"), nullptr);
    EXPECT_EQ(list.LocatePicByDestFilename("/d/x.jpg"), nullptr);
    EXPECT_TRUE(list.PicsByDate().empty());
}

TEST(PictListTest, RenameToATakenNameChangesNothing) {
    TPictList list;
    TPict* a = list.AddPictToLists(MakePict(1, "/pics/a.jpg"));
    TPict* b = list.AddPictToLists(MakePict(2, "/pics/b.jpg"));

    // The setter of an owned picture goes through the list's name index, which refuses the taken
    // name. The refusal has to come before anything is changed, or record and index would
    // disagree.
    const QString message = Message([&] { a->SetFileName("/pics/b.jpg"); });
    EXPECT_TRUE(message.contains("PictList.FixNameIndex (Trying to add duplicate filename: /pics/b.jpg)"))
        << message.toStdString();
    EXPECT_EQ(a->FileName(), "/pics/a.jpg");
    EXPECT_EQ(list.LocatePicByName("/pics/a.jpg"), a);
    EXPECT_EQ(list.LocatePicByName("/pics/b.jpg"), b);

    // Taking the first picture out must not take the second one's entry with it.
    list.RemovePicFromList(a);
    EXPECT_EQ(list.LocatePicByName("/pics/b.jpg"), b);
}

// Original names may repeat within a list, unlike file names. Removal must therefore take out the
// entry of this very picture; removing by name alone could drop the other one's entry.
TEST(PictListTest, RemovingAPictureLeavesOthersWithTheSameOriginalNameFindable) {
    TPictList list;
    auto first = MakePict(1, "/pics/2019/IMG_0001.JPG");
    first->SetOrigFilename("IMG_0001.JPG");
    auto second = MakePict(2, "/pics/2020/IMG_0001.JPG");
    second->SetOrigFilename("IMG_0001.JPG");
    TPict* older = list.AddPictToLists(std::move(first));
    TPict* newer = list.AddPictToLists(std::move(second));

    list.RemovePicFromList(older);
    EXPECT_EQ(list.LocatePicByOrigFilename("IMG_0001.JPG"), newer);
    list.RemovePicFromList(newer);
    EXPECT_EQ(list.LocatePicByOrigFilename("IMG_0001.JPG"), nullptr);
}

TEST(PictListTest, RemovalKeepsFilteredPositionsInStep) {
    struct TCase {
        const char* Name;
        int Shown;   // pictures 0 .. Shown-1 are shown, the rest are not
        int Removed; // index in the list
        std::vector<int> Expected;
    };
    // In the first case pictures 0, 1, 3 and 4 stay shown and the last two must move up from
    // positions 3 and 4 to 2 and 3. In the last case the removed picture was not shown, so the
    // four positions stay as they are.
    const std::vector<TCase> cases = {
        {"shown at position 2 of 5", 5, 2, {0, 1, 2, 3}},
        {"first shown", 5, 0, {0, 1, 2, 3}},
        {"not shown", 4, 4, {0, 1, 2, 3}},
    };
    for (const TCase& c : cases) {
        TPictList list;
        for (int i = 0; i < 5; ++i) {
            TPict* p = list.AddPictToLists(MakePict(i + 1, QStringLiteral("/p/%1.jpg").arg(i)));
            if (i < c.Shown) {
                list.AddPicToFiltered(p);
            }
        }
        // This overload takes an index in the main list, not a position among the shown pictures.
        list.RemovePicFromList(c.Removed);
        EXPECT_EQ(Positions(list), c.Expected) << c.Name;
        EXPECT_EQ(list.FilteredCount(), int(c.Expected.size())) << c.Name;
    }
}

TEST(PictListTest, BadIndexesRaiseTheirTexts) {
    TPictList list;
    for (int i = 0; i < 5; ++i) {
        list.AddPicToFiltered(list.AddPictToLists(MakePict(i + 1, QStringLiteral("/p/%1.jpg").arg(i))));
    }
    // Five pictures are shown, so 4 is the last valid position and the count itself is already out
    // of range. The Max in the text is that count.
    EXPECT_EQ(Message([&] { list.GetFilteredPict(5); }), "GetFilteredPicture. LF: 5 Max=5");
    EXPECT_EQ(Message([&] { list.RemovePicFromList(-1); }),
              "PictList.RemovePicFromList: RemovePicFromList (Invalid ppos=-1");
    EXPECT_EQ(Message([&] { list.GetPict(7); }), "List index out of bounds (7)");
}

TEST(PictListTest, BulkRemovalsFreeTheirPicturesAndKeepTheRestIndexed) {
    TPictList list;
    for (int i = 0; i < 6; ++i) {
        // Six pictures with sizes 100 to 105. Numbers 1, 3 and 5 are marked deleted and 0, 1 and 2
        // have a merge action, so each removal below takes a different set.
        TPict* p = list.AddPictToLists(MakePict(i + 1, QStringLiteral("/p/%1.jpg").arg(i), 100 + i));
        list.AddPicToFiltered(p);
        p->Data.deleted = i % 2;
        p->Data.merge = i < 3 ? 1 : 0;
    }
    list.SetAllExistsFlags("N");
    // Lower case on purpose: the removal with "Y" must still take this picture.
    list.GetPict(5)->exists = "y";

    list.RemoveAllWithExists("Y");
    EXPECT_EQ(list.Count(), 5);
    // Number 5 is already gone, so this removes 1 and 3 and leaves 0, 2 and 4.
    list.RemoveDeletedPics();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(Positions(list), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(list.LocatePicById(Guid(2)), nullptr);
    EXPECT_TRUE(BySize(list, 101).empty());
    // Picture 4 has moved to index 2, and the name lookup has to lead to the same object.
    EXPECT_EQ(list.LocatePicByName("/p/4.jpg"), list.GetPict(2));

    list.FListModified = false;
    // Drops pictures without a merge action. Of 0, 2 and 4 only the last has none, so two remain.
    list.StripNonMods();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.FListModified);
    EXPECT_EQ(list.PicsByDate().size(), 2u);
    list.ClearMergeActionFlags();
    EXPECT_EQ(Unpacked(list.GetPict(0)->Data.merge), 0);
}

TEST(PictListTest, AttemptToLocatePrefersTheSameFolderAndComparesExactly) {
    TPictList list;
    // All three candidates share this date and the size 4000, so only folder and name can decide
    // between them.
    const TDateTime date = Date(2020, 5, 1, 12, 0);
    auto elsewhere = MakePict(1, "/other/IMG_1.JPG", 4000);
    elsewhere->Data.filedate = date;
    auto sameFolder = MakePict(2, "/pics/IMG_2.JPG", 4000);
    sameFolder->Data.filedate = date;
    auto caseOnly = MakePict(3, "/PICS/img_1.jpg", 4000);
    caseOnly->Data.filedate = date;
    list.AddPictToLists(std::move(elsewhere));
    TPict* inFolder = list.AddPictToLists(std::move(sameFolder));
    list.AddPictToLists(std::move(caseOnly));

    // The picture in the same folder wins although another folder holds one with exactly the
    // wanted name. The third candidate, whose path differs from the wanted one only by case, does
    // not count as the same folder.
    EXPECT_EQ(list.AttemptToLocate("/pics/IMG_1.JPG", date, 4000), inFolder);
    // No candidate is in this folder, and the one with the exact file name is returned.
    EXPECT_EQ(list.AttemptToLocate("/new/IMG_1.JPG", date, 4000), list.LocatePicById(Guid(1)));
    // One day later: a picture with another date is no match, however well the rest fits.
    EXPECT_EQ(list.AttemptToLocate("/new/IMG_1.JPG", date + 1, 4000), nullptr);
    // A picture already marked as existing is no longer offered.
    inFolder->exists = "Y";
    EXPECT_NE(list.AttemptToLocate("/pics/IMG_1.JPG", date, 4000), inFolder);
}

TEST(PictListTest, DeviceSyncScoresCandidates) {
    struct TCase {
        const char* Name;
        bool SameDate;
        QString OrigName;
        QString LibraryName;
        bool Found;
    };
    // Compared with the first library name, only "/IMG_0042.JPG" is shared at the end, which is 13
    // characters.
    const QString device = "/media/cam/DCIM/100CANON/IMG_0042.JPG";
    // 50 shared trailing characters need a long common tail.
    const QString longTail = QString(60, u'x') + "/IMG_0042.JPG";
    // Size is equal throughout, so dates and names decide. Equal file dates or an equal original
    // name is enough alone, and the original name is compared without regard to case. A shared
    // tail of 13 characters is not enough.
    const std::vector<TCase> cases = {
        {"equal file dates score 70", true, "", "/pics/a/IMG_0042.JPG", true},
        {"equal original name scores 50", false, device.toLower(), "/pics/other.jpg", true},
        {"short common tail is too little", false, "", "/pics/a/IMG_0042.JPG", false},
        {"different folders share only the name", false, "", "/lib" + longTail, false},
    };
    for (const TCase& c : cases) {
        TPictList list;
        auto p = MakePict(1, c.LibraryName, 3000);
        p->Data.filedate = Date(2020, 1, 1);
        p->SetOrigFilename(c.OrigName);
        list.AddPictToLists(std::move(p));
        TPict d;
        // Different from the library picture's GUID, so a match cannot come from the id.
        d.SetUniqueId(Guid(50));
        d.SetFileName(device);
        d.SetFilesize(3000);
        d.Data.filedate = c.SameDate ? Date(2020, 1, 1) : Date(2021, 1, 1);
        EXPECT_EQ(list.LocatePicForDeviceSync(d) != nullptr, c.Found) << c.Name;
    }

    TPictList list;
    auto p = MakePict(1, "/lib" + longTail, 3000);
    list.AddPictToLists(std::move(p));
    TPict d;
    d.SetUniqueId(Guid(50));
    // The shared tail is now 60 + 13 = 73 characters, above the 50 that are needed.
    d.SetFileName("/media/cam" + longTail);
    d.SetFilesize(3000);
    EXPECT_NE(list.LocatePicForDeviceSync(d), nullptr) << "a common tail of 50 characters or more";
}

TEST(PictListTest, SyncLookupsSkipPicturesAlreadyMatched) {
    TPictList list;
    TPict* p = list.AddPictToLists(MakePict(1, "/p/a.jpg"));
    TPict other;
    other.SetUniqueId(Guid(1));
    // The name matches nothing, so the picture is found by its GUID.
    EXPECT_EQ(list.LocatePicForSimpleSync(other, "/p/none.jpg"), p);
    EXPECT_EQ(list.LocatePicForIpod(other), p);
    // A merge value of 2 marks the picture as matched already. The next lookup gives both its GUID
    // and its name and must still return null.
    p->Data.merge = 2;
    EXPECT_EQ(list.LocatePicForSimpleSync(other, "/p/a.jpg"), nullptr);
    EXPECT_EQ(list.LocatePicForDeviceSync(other), nullptr);
}

TEST(PictListTest, FilterWithoutFilterShowsAllAndCountsSizesAsEachKindDoes) {
    TPictList list;
    for (int i = 0; i < 3; ++i) {
        list.AddPictToLists(MakePict(i + 1, QStringLiteral("/p/%1.jpg").arg(i), 100));
    }
    // SetPictFilter and SetPicFilter differ by one letter and take different filter types. With
    // null both show all pictures, but only the second adds up the sizes: 3 x 100 = 300.
    list.SetPictFilter(nullptr);
    EXPECT_EQ(list.FilteredCount(), 3);
    EXPECT_EQ(list.FilteredSize(), 0);
    list.SetPicFilter(nullptr);
    EXPECT_EQ(list.FilteredSize(), 300);
    EXPECT_EQ(Positions(list), (std::vector<int>{0, 1, 2}));
}

TEST(PictListTest, FiltersShowOnlyPassingPicturesInListOrder) {
    TPictList list;
    for (int i = 0; i < 4; ++i) {
        // Sizes run from 100 to 400 and ratings from 1 to 4, and odd indexes have the keyword
        // "dog", so the two filters below pick different pairs.
        TPict* p = list.AddPictToLists(MakePict(i + 1, QStringLiteral("/p/%1.jpg").arg(i), 100 * (i + 1)));
        p->FKeywordList = {i % 2 ? "dog" : "cat", QStringLiteral("k%1").arg(i)};
        p->SetRating(i + 1);
    }
    TPicFilter rule;
    rule.AddCriteria(fdcKeyword, fdoIs, "dog");
    list.SetPicFilter(&rule);
    ASSERT_EQ(list.FilteredCount(), 2);
    // Positions among the shown pictures are not list indexes: the second shown picture is number
    // 3 of the list.
    EXPECT_EQ(list.GetFilteredPict(1), list.GetPict(3));
    // A picture that is not shown has position -1, so it cannot be mistaken for the first one.
    EXPECT_EQ(list.GetPict(0)->FFilteredPos, -1);
    EXPECT_EQ(list.FilteredSize(), 200 + 400);

    QStringList keywords;
    // Collects only from pictures that pass the rule, so "cat", "k0" and "k2" are absent.
    list.GetAllKeywords(keywords, &rule);
    EXPECT_EQ(keywords, (QStringList{"dog", "k1", "k3"}));

    TPictFilter view;
    view.MinRating = 2; // a rating above 2
    list.SetPictFilter(&view);
    EXPECT_EQ(Positions(list), (std::vector<int>{0, 1}));
    // The limit itself does not pass: ratings 3 and 4 remain, with sizes 300 and 400.
    EXPECT_EQ(list.FilteredSize(), 300 + 400);
    std::vector<TPict*> built;
    list.BuildFilteredList(built, &view);
    EXPECT_EQ(built, (std::vector<TPict*>{list.GetPict(2), list.GetPict(3)}));
    // The vector still holds the previous result. The call must replace it, or four pictures would
    // be in it.
    list.BuildFilteredList(built, &rule);
    EXPECT_EQ(built, (std::vector<TPict*>{list.GetPict(1), list.GetPict(3)}));
}

TEST(PictListTest, SortsFollowTheAttributeAndDirection) {
    TPictList list;
    const QStringList names = {"/p/c.jpg", "/p/a.jpg", "/p/b.jpg"};
    for (int i = 0; i < 3; ++i) {
        TPict* p = list.AddPictToLists(MakePict(i + 1, names[i]));
        // The dates run against the insertion order: c has 3 January, a has 2 January and b has 1
        // January.
        p->Data.pict_date = Date(2020, 1, 3 - i);
        list.AddPicToFiltered(p);
    }
    list.ResortAll(atFilename, true);
    EXPECT_EQ(list.GetPict(0)->FileName(), "/p/a.jpg");
    EXPECT_EQ(list.GetPict(2)->FileName(), "/p/c.jpg");
    EXPECT_FALSE(list.MustResortAll());
    EXPECT_EQ(list.LastSortedAllBy(), atFilename);

    // Descending, so c with the latest date comes first. The sort by date has its own direction
    // and must not disturb the attribute of the main order.
    list.ResortDateList(false);
    EXPECT_EQ(list.PicsByDate().front()->FileName(), "/p/c.jpg");
    EXPECT_EQ(list.CurSortOrder(), atFilename) << "the date sort puts the current order back";
    EXPECT_FALSE(list.LastSortedDatesAsc());

    list.SetFilteredSort(atFilename, false);
    EXPECT_EQ(list.GetFilteredPict(0)->FileName(), "/p/c.jpg");
    // Sorting the shown pictures has to renumber them, since each one stores its own position.
    EXPECT_EQ(Positions(list), (std::vector<int>{0, 1, 2}));

    // Index 0 is a.jpg after the sort. Its new name belongs at the end, so the list must report
    // that its order is no longer valid.
    list.GetPict(0)->SetFileName("/p/z.jpg");
    EXPECT_TRUE(list.MustResortAll());
}

TEST(PictListTest, NameSortsGiveTheOrderOfTheSortCompare) {
    // Mixes upper and lower case, accented letters, a subfolder and names that begin alike, where
    // a shortcut in sorting could differ from the compare function.
    const QStringList names = {"/p/b.jpg",    "/p/A.jpg",   "/q/a.jpg",     "/p/a.jpg",
                               "/p/img.jpg2", "/p/IMG.jpg", "/x/é.jpg",     "/x/E.jpg",
                               "/x/z.jpg",    "/Y/a.JPG",   "/p/sub/b.jpg", "/p/Straße.jpg"};
    for (TPictAttrType attr : {atFilename, atFilePath}) {
        for (bool asc : {true, false}) {
            TPictList list;
            for (int i = 0; i < names.size(); ++i) {
                list.AddPictToLists(MakePict(i + 1, names[i]));
            }
            // PictSortInList gets only two pictures, so it depends on the attribute and direction
            // that this call leaves behind.
            list.ResortAll(attr, asc);
            std::vector<TPict*> actual;
            for (const auto& p : list.Picts()) {
                actual.push_back(p.get());
            }
            // Names equal but for case tie in the compare; every other pair must be in its order.
            EXPECT_TRUE(
                std::is_sorted(actual.begin(), actual.end(),
                               [](const TPict* a, const TPict* b) { return PictSortInList(a, b) < 0; }))
                << PictAttrTypeToStr(attr).toStdString() << " asc=" << asc;
            // A picture lost while sorting would still leave a sorted sequence, so the count is
            // checked too.
            EXPECT_EQ(actual.size(), std::size_t(names.size()));
        }
    }
}

TEST(PictListTest, KeywordsDifferingByCaseAreListedOnceAsFirstMet) {
    TPictList list;
    TPict* a = list.AddPictToLists(MakePict(1, "/p/a.jpg"));
    TPict* b = list.AddPictToLists(MakePict(2, "/p/b.jpg"));
    a->FKeywordList = {"Beach", "dog"};
    b->FKeywordList = {"beach", "Sunset"};
    QStringList keywords;
    // A null filter takes in all pictures. "beach" of the second picture is dropped because
    // "Beach" was met first, and that spelling is the one kept.
    list.GetAllKeywords(keywords, nullptr);
    EXPECT_EQ(keywords, (QStringList{"Beach", "dog", "Sunset"}));
}

TEST(PictListTest, ReclaimFreesTheLeastRecentlyViewedDownToNinetyFivePercent) {
    TFixedClock clock;
    TPictList list;
    // Used 110 MB of a 100 MB limit: 15 MB must go. Thirty thumbnails of 1 MB, the first viewed
    // last: the walk meets the recent ones first and trades them for older ones.
    for (int i = 0; i < 30; ++i) {
        TPict* p = list.AddPictToLists(MakePict(i + 1, QStringLiteral("/p/%1.jpg").arg(i)));
        p->GetThumbnailStream().buffer() = QByteArray(1000000, 'x');
        // Dates count in days, so 1/24 is one hour: picture 0 was viewed one hour ago and picture
        // 29 thirty hours ago.
        p->Data.lastv = clock.NowValue() - (i + 1) / 24.0;
    }
    int count = 0;
    qint64 bytes = 0;
    list.GetThumbnailMemoryUsed(count, bytes);
    EXPECT_EQ(count, 30);
    EXPECT_EQ(bytes, 30000000);

    // Both byte counts are given by the caller. The 110 MB need not equal the 30 MB that the
    // thumbnails really hold.
    list.ReclaimExcessThumbnailMemory(110000000, 100000000);
    for (int i = 0; i < 30; ++i) {
        // Pictures 16 to 29, viewed longest ago, lose their thumbnails, and the sixteen more
        // recent ones keep theirs.
        EXPECT_EQ(list.GetPict(i)->HasThumbnailLoaded(), i < 16) << i;
    }
}

TEST(PictListTest, ThumbnailFileIsOpenedOnlyWithItsSignature) {
    QTemporaryDir dir;
    TPictList list;
    const QString missing = dir.filePath("amthumbs.cvd");
    // A file that does not exist is no error: the name is remembered, but no cache file is open.
    EXPECT_TRUE(list.OpenThumbnailFile(missing));
    EXPECT_EQ(list.ThumbnailCacheFile(), nullptr);
    EXPECT_EQ(list.ThumbnailFilename, missing);

    const QString bad = dir.filePath("bad.cvd");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Three bytes, as long as the signature but with other content, so it is the comparison that
    // fails and not the length.
    file.write("XYZ");
    file.close();
    EXPECT_EQ(Message([&] { list.OpenThumbnailFile(bad); }),
              "PictList.OpenThumbnailFile: Thumbnail file was corrupted: " + bad);
    EXPECT_EQ(list.ThumbnailCacheFile(), nullptr);

    // A record of 5 bytes at offset 3, read through the picture that points at it.
    const QString good = dir.filePath("good.cvd");
    QFile cache(good);
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write("TTU");
    cache.write("TS0");
    // The length is stored with its lowest byte first, so these four bytes mean 5. The record is
    // its three-character mark, this length and then the data.
    const char length[4] = {5, 0, 0, 0};
    cache.write(length, 4);
    cache.write("thumb");
    // Closed before the list opens it, so that all bytes have reached the file.
    cache.close();
    ASSERT_TRUE(list.OpenThumbnailFile(good));
    TPict* p = list.AddPictToLists(MakePict(1, "/p/a.jpg"));
    // The file signature takes up bytes 0 to 2, so the first record starts at 3. The picture reads
    // through its owner's open file, which is why it has to be in the list.
    p->SetThumbPos(3);
    EXPECT_TRUE(p->HasCachedThumbnail());
    p->LoadThumbnailFromCache();
    EXPECT_EQ(p->GetThumbnailStream().data(), QByteArray("thumb"));
    // Found by checksum and file size together; 1000 is the default size of MakePict.
    EXPECT_EQ(list.LocateCachedThumbnail(p->GetCrc(), 1000), p);
    list.CloseThumbnailFile();
    EXPECT_EQ(list.ThumbnailCacheFile(), nullptr);
}

TEST(PictListTest, ResetThumbnailsMarksPicturesToBuildAgain) {
    TPictList list;
    TPict* parsed = list.AddPictToLists(MakePict(1, "/p/a.jpg"));
    parsed->Data.parsed_dt = 45000;
    TPict* waiting = list.AddPictToLists(MakePict(2, "/p/b.jpg"));
    // A parse date of -1 must go back to 0, while a real date such as 45000 has to stay.
    waiting->Data.parsed_dt = -1;
    waiting->SetNewFlag(true);

    list.ResetThumbnails(false, true, true);
    EXPECT_EQ(Unpacked(waiting->Data.parsed_dt), 0);
    EXPECT_FALSE(waiting->IsNew());
    EXPECT_EQ(Unpacked(parsed->Data.parsed_dt), 45000) << "it has a cached thumbnail";
}

TEST(PictListTest, XmlSkipsRepeatedAndUnpublishedPicturesAndReadsBack) {
    TPictList list;
    // Needed for the second picture, whose name repeats the first one's and would be refused
    // otherwise.
    list.AllowDupNames = true;
    TPict* a = list.AddPictToLists(MakePict(1, "/p/a.jpg"));
    a->caption = "first";
    a->Data.published = 1;
    list.AddPictToLists(MakePict(2, "/p/a.jpg"))->Data.published = 1;
    list.AddPictToLists(MakePict(3, "/p/A.jpg"))->Data.published = 1;
    list.AddPictToLists(MakePict(4, "/p/hidden.jpg"));

    TXMLNode root(nullptr);
    list.CreateXMLNodes(root, true, true);
    TXMLNode* pictures = root.ChildByName("PICTURELIST");
    ASSERT_NE(pictures, nullptr);
    // Four pictures give two nodes: the second repeats a name and the fourth is not published. The
    // third differs from the first by case only and counts as a picture of its own.
    ASSERT_EQ(pictures->ChildCount(), 2);

    TPictList back;
    // Blanks the GUID of the second node, so that reading it back has to supply a new one.
    pictures->Child(1)->SetAttributeValue("guid", "");
    back.SetXMLNode(*pictures);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetPict(0)->caption, "first");
    EXPECT_EQ(Unpacked(back.GetPict(0)->Data.picture_id), Guid(1));
    EXPECT_FALSE(IsNullGuid(back.GetPict(1)->Data.picture_id)) << "a picture without GUID gets one";
    EXPECT_EQ(back.LocatePicByName("/p/A.jpg"), back.GetPict(1));
}

TEST(PictListTest, CopiesKeepIdentityNamesAndCrc) {
    TPictList list;
    TPict* p = list.AddPictToLists(MakePict(1, "/pics/trip/a.jpg", 1234));
    p->SetOrigFilename("IMG.JPG");
    p->SetCrc(77);
    p->caption = "not copied lightly";
    list.AddPictToLists(MakePict(2, "/other/b.jpg"));

    TPictList target;
    // Must be gone after the copy, which replaces the content of the target and does not add to
    // it.
    target.AddPictToLists(MakePict(9, "/old.jpg"));
    // Takes only pictures below the given folder, so "/other/b.jpg" stays out. The copy is a light
    // one: GUID, names, checksum and size come along, but the caption does not.
    list.DuplicatePicList(target, "/pics");
    ASSERT_EQ(target.Count(), 1);
    TPict* copy = target.GetPict(0);
    EXPECT_EQ(Unpacked(copy->Data.picture_id), Guid(1));
    EXPECT_EQ(copy->FileName(), "/pics/trip/a.jpg");
    EXPECT_EQ(copy->GetOrigFilename(), "IMG.JPG");
    EXPECT_EQ(copy->GetCrc(), 77);
    EXPECT_EQ(Unpacked(copy->Data.filesize), 1234);
    EXPECT_TRUE(copy->caption.isEmpty());
    // The target's own indexes are filled as well and lead to the copy, not to the source picture.
    EXPECT_EQ(BySize(target, 1234), std::vector<TPict*>{copy});

    TPictList full;
    // Unlike the light copy, Assign takes all pictures and their captions.
    full.Assign(list);
    ASSERT_EQ(full.Count(), 2);
    EXPECT_EQ(full.GetPict(0)->caption, "not copied lightly");
    EXPECT_EQ(full.LocatePicById(Guid(2)), full.GetPict(1));
}

TEST(PictListTest, ClearEmptiesListsIndexesAndTheCacheFile) {
    TPictList list;
    list.AddPicToFiltered(list.AddPictToLists(MakePict(1, "/p/a.jpg")));
    // Set without opening a file, to show that Clear resets the name even then.
    list.ThumbnailFilename = "x";
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FilteredCount(), 0);
    EXPECT_TRUE(list.PicsByDate().empty());
    EXPECT_EQ(list.LocatePicById(Guid(1)), nullptr);
    EXPECT_EQ(list.LocatePicByName("/p/a.jpg"), nullptr);
    EXPECT_EQ(list.LocateFirstPicsBySize(1000), nullptr);
    EXPECT_TRUE(list.ThumbnailFilename.isEmpty());
}

} // namespace
