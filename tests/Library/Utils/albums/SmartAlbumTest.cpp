// Smart-album grouping (SmartAlbum.cpp): generated sub-albums, smart values and criteria.
#include "Library/Utils/GroupShape.h"
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <memory>

namespace {

// Smart creates albums, Picture fills the list to be grouped, and Refresh regenerates the
// sub-albums. Expected shapes list siblings with commas and put children in brackets, as in
// "2008[July[09]]". The US English locale is set so that month names match the expected texts on
// any machine, and the previous default is put back afterwards.
class SmartAlbums : public ::testing::Test {
protected:
    void SetUp() override {
        FOldLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(FOldLocale); }

    TCvAlbum* Smart(TPictAttrType by) {
        TCvAlbum* album = Albums.Add();
        album->SetName("smart");
        album->is_smart = true;
        album->smart_grp_by = by;
        return album;
    }
    // Owned keeps the picture alive while Pictures is just the list handed to the grouping, so a
    // test can drop entries from Pictures without destroying them. The returned pointer stays
    // valid when Owned grows, because the vector moves the unique_ptr and not the picture.
    TPict* Picture() {
        Owned.push_back(std::make_unique<TPict>());
        Pictures.push_back(Owned.back().get());
        return Pictures.back();
    }
    // The cast gives the null filter a definite pointer type for overload resolution; null means
    // that no view filter applies.
    void Refresh() { Albums.RefreshSmartGroups(Pictures, static_cast<const TPicFilter*>(nullptr)); }

    TCvAlbums Albums;
    std::vector<std::unique_ptr<TPict>> Owned;
    std::vector<TPict*> Pictures;

private:
    QLocale FOldLocale;
};

} // namespace

TEST_F(SmartAlbums, DatesMakeYearsMonthsAndDaysInOrder) {
    TCvAlbum* album = Smart(atPicDate);
    // The fraction is the time of day, here noon. It must not matter for grouping: 0.5 and 0.75 on
    // the same date share the sub-album "03".
    Picture()->Data.pict_date = EncodeDate(2009, 3, 3) + 0.5;
    Picture()->Data.pict_date = EncodeDate(2008, 7, 9);
    Picture()->Data.pict_date = EncodeDate(2009, 3, 3) + 0.75; // the same day again
    // Setting up the album may mark it as modified, so the flag is cleared right before the
    // refresh. The qualified call runs the TStreamObject version directly, without virtual
    // dispatch.
    album->TStreamObject::SetModified(false);
    Refresh();
    EXPECT_EQ(Shape(*album->GetAllGroup()), "2008[July[09]],2009[March[03]]");
    const TCvGroup* year = album->GetAllGroup()->Child(1);
    EXPECT_EQ(year->GroupType, gtSmartDate);
    EXPECT_EQ(year->SmartValue, 2009);
    // "N" marks a sub-album made in this pass; one that a later pass meets again gets "Y".
    EXPECT_EQ(year->Exists, "N");
    // Regenerated sub-albums are never stored: the album stays unchanged.
    EXPECT_FALSE(album->GetModified());
}

TEST_F(SmartAlbums, UndatedPicturesGoFirstAndFileDatesCountToo) {
    TCvAlbum* album = Smart(atPicDate);
    Picture()->Data.pict_date = EncodeDate(2009, 3, 3);
    Refresh();
    Picture(); // neither date
    Refresh();
    EXPECT_EQ(Shape(*album->GetAllGroup()), "Unassigned dates,2009[March[03]]");

    // Takes out the dated picture, and its whole 2009 branch goes with it.
    Pictures.erase(Pictures.begin());
    Refresh();
    EXPECT_EQ(Shape(*album->GetAllGroup()), "Unassigned dates");

    TPict* filed = Picture();
    filed->Data.filedate = EncodeDate(2010, 1, 15) + 0.5; // UTC noon is the same day anywhere near
    // The undated picture has left the list as well, yet "Unassigned dates" is expected to stay.
    // The new picture has no picture date, so its file date places it under 2010.
    Pictures = {filed};
    Refresh();
    EXPECT_EQ(Shape(*album->GetAllGroup()), "Unassigned dates,2010[January[15]]");
}

TEST_F(SmartAlbums, KeywordsMergeWithoutCaseAndBlanks) {
    TCvAlbum* album = Smart(atKeyword);
    Picture()->FKeywordList = {"beach"};
    Picture()->FKeywordList = {"Beach", "sun"};
    Picture()->FKeywordList = {" beach ", ""};
    Picture()->FKeywordList = {"Alps"};
    Picture();
    Refresh();
    // The spellings "beach", "Beach" and " beach " share one sub-album, named as first met. The
    // empty entry adds no sub-album with an empty name, and the picture without keywords accounts
    // for "No Keywords", which comes before the alphabetical rest.
    EXPECT_EQ(Shape(*album->GetAllGroup()), "No Keywords,Alps,beach,sun");
    const TCvGroup* none = album->GetAllGroup()->Child(0);
    EXPECT_EQ(none->SmartValue, 0);
    EXPECT_EQ(none->GroupType, gtSmartKeyword);

    // A second pass keeps what it meets again and drops the rest.
    Pictures.resize(2);
    Refresh();
    EXPECT_EQ(Shape(*album->GetAllGroup()), "beach,sun");
    EXPECT_EQ(album->GetAllGroup()->Child(0)->Exists, "Y");
}

TEST_F(SmartAlbums, UnmetRatingsGoButPublishedStatesAndPhotoStreamsStay) {
    TCvAlbum* rating = Smart(atRating);
    TCvAlbum* published = Smart(atPublished);
    TCvAlbum* stream = Smart(atPhotoStream);
    TPict* a = Picture();
    a->SetRating(3);
    a->Data.published = 2;
    TPict* b = Picture();
    b->SetRating(1);
    // A value outside the known states counts as unpublished, which is why "Unpublished" appears
    // below.
    b->Data.published = 9;
    Refresh();
    EXPECT_EQ(Shape(*rating->GetAllGroup()), "1 Star,3 Stars");
    EXPECT_EQ(Shape(*published->GetAllGroup()), "Unpublished,Published Private");
    EXPECT_EQ(Shape(*stream->GetAllGroup()), "PhotoStream Downloads,PhotoStream Uploads");

    a->SetRating(0);
    a->Data.published = 1;
    // No picture has three stars or state 2 any more: "3 Stars" goes, but "Published Private"
    // stays, and the new "Published Public" is placed before it.
    Refresh();
    EXPECT_EQ(Shape(*rating->GetAllGroup()), "Unrated,1 Star");
    EXPECT_EQ(Shape(*published->GetAllGroup()), "Unpublished,Published Public,Published Private");
    EXPECT_EQ(Shape(*stream->GetAllGroup()), "PhotoStream Downloads,PhotoStream Uploads");
}

TEST_F(SmartAlbums, OnlyPicturesThatPassTheViewAndTheRuleFilterAreGrouped) {
    TCvAlbum* album = Smart(atRating);
    album->FSmartFilter->AddCriteria(fdcRating, fdoIsGreaterThan, "2");
    TCvAlbum* all = Smart(atRating);
    for (int rating : {1, 3, 5}) {
        Picture()->SetRating(rating);
    }
    // Hides the five-star picture. Without a view filter it is still grouped; with the view below
    // it drops out of both albums.
    Pictures[2]->SetHidden(true);
    Refresh();
    EXPECT_EQ(Shape(*album->GetAllGroup()), "3 Stars,5 Stars");
    EXPECT_EQ(Shape(*all->GetAllGroup()), "1 Star,3 Stars,5 Stars");

    TPicFilter view;
    view.AddCriteria(fdcIsHidden, fdoIs, "Visible");
    Albums.RefreshSmartGroups(Pictures, &view);
    EXPECT_EQ(Shape(*album->GetAllGroup()), "3 Stars");
    EXPECT_EQ(Shape(*all->GetAllGroup()), "1 Star,3 Stars");

    TPictList list;
    list.AddPictToLists(TPict::CreateWithInit("/pics/a.jpg"))->SetRating(2);
    // The same call also takes a TPictList. Its single picture has two stars and is not hidden, so
    // the album without a rule shows just "2 Stars".
    Albums.RefreshSmartGroups(list, &view);
    EXPECT_EQ(Shape(*all->GetAllGroup()), "2 Stars");

    // The given function decides in place of the album's rule: one star fails "greater than 2",
    // yet the album now shows "1 Star".
    Albums.RefreshSmartGroups(Pictures, nullptr,
                              [](const TPict& pict, const TPicFilter&) { return pict.GetRating() == 1; });
    EXPECT_EQ(Shape(*album->GetAllGroup()), "1 Star");
}

TEST_F(SmartAlbums, SmartValuesFindTheirSubAlbumsAgain) {
    TCvAlbum* album = Smart(atPicDate);
    // Builds the sub-albums straight from dates, with no pictures needed.
    album->FixSmartGroupsForDate(EncodeDate(2009, 3, 15), EncodeDate(2009, 3, 15));
    TCvGroup* year = album->GetAllGroup()->Child(0);
    TCvGroup* month = year->Child(0);
    TCvGroup* day = month->Child(0);
    // A year is written with -1 as its month, a month as year and month, and a day with all three
    // numbers. Looking up such a text must lead back to the same sub-album, and a text that
    // matches nothing gives null.
    EXPECT_EQ(year->GetSmartVal(), "2009,-1");
    EXPECT_EQ(month->GetSmartVal(), "2009,3");
    EXPECT_EQ(day->GetSmartVal(), "2009,3,15");
    EXPECT_EQ(album->FindSmartGroupByValue("2009,3"), month);
    EXPECT_EQ(album->FindSmartGroupByValue("2009,-1"), year);
    EXPECT_EQ(album->FindSmartGroupByValue("2009,3,15"), day);
    EXPECT_EQ(album->FindSmartGroupByValue("x"), nullptr);
    EXPECT_EQ(album->GetAllGroup()->GetSmartVal(), "");

    TCvAlbum* keywords = Smart(atKeyword);
    keywords->FixSmartGroupsForKeywords({"Sea"});
    // Keywords are found without regard to case: "SEA" leads to "Sea".
    EXPECT_EQ(keywords->FindSmartGroupByValue("SEA"), keywords->GetAllGroup()->Child(0));
    TCvAlbum* ratings = Smart(atRating);
    ratings->FixSmartGroupsForRating(4);
    EXPECT_EQ(ratings->FindSmartGroupByValue(ratings->GetAllGroup()->Child(0)->GetSmartVal()),
              ratings->GetAllGroup()->Child(0));
}

TEST_F(SmartAlbums, CriteriaSelectTheSubAlbumsPictures) {
    TCvAlbum* album = Smart(atPicDate);
    // The zero date yields the unassigned sub-album, which goes first, and the second date yields
    // the 2008 branch at index 1.
    album->FixSmartGroupsForDate(0, EncodeDate(2008, 2, 10));
    TCvGroup* all = album->GetAllGroup();
    const TCvGroup* unassigned = all->Child(0);
    const TCvGroup* year = all->Child(1);
    const TCvGroup* month = year->Child(0);
    const TCvGroup* day = month->Child(0);
    const struct {
        const TCvGroup* group;
        TDateTime from;
        TDateTime to;
    } ranges[] = {
        {year, EncodeDate(2008, 1, 1), EncodeDate(2008, 12, 31)},
        {month, EncodeDate(2008, 2, 1), EncodeDate(2008, 2, 29)},
        {day, EncodeDate(2008, 2, 10), EncodeDate(2008, 2, 10)},
    };
    for (const auto& r : ranges) {
        TPicFilter filter;
        album->AddSmartGroupCriteria(*r.group, filter);
        const TFilterCriteria* criteria = filter.LocateCriteriaByFldType(fdcEstimatedDate);
        // Has to be an ASSERT, as it leaves the test before the null pointer would be used below.
        ASSERT_NE(criteria, nullptr) << r.group->Name.toStdString();
        EXPECT_DOUBLE_EQ(criteria->Date1(), r.from) << r.group->Name.toStdString();
        EXPECT_DOUBLE_EQ(criteria->Date2(), r.to) << r.group->Name.toStdString();
    }
    TPicFilter undated;
    album->AddSmartGroupCriteria(*unassigned, undated);
    ASSERT_EQ(undated.CriteriaCount(), 1);
    // Undated pictures are selected by a picture date that is not defined, whereas the dated
    // sub-albums above use a range on the estimated date.
    EXPECT_EQ(undated.GetCriteria(0)->FldType, fdcPictureDate);
    EXPECT_EQ(undated.GetCriteria(0)->Operation, fdoIsNotDefined);

    TCvAlbum* published = Smart(atPublished);
    published->FixSmartGroupsForPublished(2);
    TPicFilter privateOnly;
    published->AddSmartGroupCriteria(*published->GetAllGroup()->Child(0), privateOnly);
    EXPECT_EQ(privateOnly.GetCriteria(0)->GetOperand(0), "PRIVATE");
    TCvAlbum* keywords = Smart(atKeyword);
    // An empty keyword list makes the sub-album for pictures without keywords, whose criterion is
    // again "not defined".
    keywords->FixSmartGroupsForKeywords({});
    TPicFilter noKeywords;
    keywords->AddSmartGroupCriteria(*keywords->GetAllGroup()->Child(0), noKeywords);
    EXPECT_EQ(noKeywords.GetCriteria(0)->Operation, fdoIsNotDefined);
}

TEST_F(SmartAlbums, FolderTreesAreSyncedWithMarks) {
    TCvAlbum* folders = Smart(atFilePath);
    TCvGroup* root = folders->GetAllGroup()->CreateChildGroup("/photos", -1);
    root->GroupType = gtSmartPath;
    root->CreateChildGroup("2009", -1);
    TCvAlbum tree;
    TCvGroup* source = tree.GetAllGroup();
    source->CreateChildGroup("2009", -1)->CreateChildGroup("Rome", -1);
    source->CreateChildGroup("2010", -1);
    // Clears the marks before the sync, so that those read afterwards come from this pass.
    folders->ResetExistsFlag("");
    // Copies the source tree below root, level by level. "2009" is matched by name, marked "Y" and
    // gains "Rome"; "2010" is new, gets "N" and takes the path type of the folder tree.
    root->SyncChildGroups(*source);
    EXPECT_EQ(Shape(*root), "2009[Rome],2010");
    EXPECT_EQ(root->Child(0)->Exists, "Y");
    EXPECT_EQ(root->Child(1)->Exists, "N");
    EXPECT_EQ(root->Child(1)->GroupType, gtSmartPath);
    // The value of a path sub-album is the full folder path, joined from the names from root
    // downwards.
    EXPECT_EQ(root->Child(0)->Child(0)->GetSmartVal(), "/photos/2009/Rome");
    TPicFilter filter;
    folders->AddSmartGroupCriteria(*root->Child(0)->Child(0), filter);
    EXPECT_EQ(filter.CriteriaCount(), 1);
}
