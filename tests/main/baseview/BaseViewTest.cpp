/*
 * Drives TFormBaseView through a thin subclass and checks its selection, scrolling, filtering,
 * sorting and timeline behaviour. Tests usually add pictures to the fixture's index first and then
 * build the view, because building it runs a first filter pass over whatever the index holds. A
 * pass rewrites the index's filtered list, and the tests read that list back as positions in the
 * full picture list. The index, its pictures and the global preferences are shared state:
 * selection marks sit on the pictures themselves, so they can disagree with a view's own selected
 * list until the view puts them right.
 */
#include "main/baseview/BaseView.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "controls/grid/ThumbViewLayout.h"
#include "controls/timeline/SelTime.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

// Midnight at the start of the given day. Adding a whole number to the result moves it on by that
// many days, which Fill relies on.
TDateTime Day(int y, int m, int d) {
    return EncodeDateTime(QDate(y, m, d), QTime(0, 0));
}

// A view as the album and explorer views make one: a grid over the library's pictures.
class TTestView : public TFormBaseView {
public:
    // The grid is a Qt child of the view and is deleted with it. With withGrid false FThumbView is
    // not assigned here, which gives the tests a view that has no thumbnails to work on.
    explicit TTestView(TCvIndexFile* index, bool withGrid = true) {
        if (withGrid) {
            Grid = new TThumbView(this);
            FThumbView = Grid;
        }
        FIndexFile = index;
    }
    // Counts the call before handing it to the base class, so a refresh that the base then
    // suppresses is counted too.
    void RefreshDisplayedPics() override {
        ++Refreshes;
        TFormBaseView::RefreshDisplayedPics();
    }
    // Records the notification and does not call the base class, so a test can check both how
    // often it came and with which values.
    void OnSortOrderChanged(TPictAttrType order, bool ascending) override {
        SortChanges.push_back({order, ascending});
    }

    // The same widget as FThumbView, kept here so that tests can reach it. It stays null for a
    // view made without a grid.
    TThumbView* Grid = nullptr;
    int Refreshes = 0;
    std::vector<std::pair<TPictAttrType, bool>> SortChanges;
    using TFormBaseView::FNumFilteredOut;
    using TFormBaseView::FSuspendRefresh;
};

// Ten pictures, one a day from 1 March 2020, in a grid of five 100-pixel columns.
class BaseViewTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the index goes before the module, and the view,
    // which holds a plain pointer to the index, goes before both.
    TPictureModule Module;
    TCvIndexFile Index;
    std::unique_ptr<TTestView> View;
    TPicFilter System;
    int Selections = 0;

    void SetUp() override {
        InitializeAmPrefs();
        AmPrefs->ShowHidden = false;
        // The quick filter test depends on this value: with it, a search has to reach captions,
        // keywords and file names including their folders.
        AmPrefs->QuickFlds = 21;
    }
    void TearDown() override {
        // The view has to go while the preferences still exist. Left to the fixture's destructor,
        // it would outlive FinalizeAmPrefs.
        View.reset();
        FinalizeAmPrefs();
    }

    // Hands the picture over to the index's list and returns a plain pointer that the caller must
    // not delete. The default size of 1000 bytes feeds the totals checked later: two pictures make
    // 2000.
    TPict* AddPict(const QString& name, TDateTime date, qint64 size = 1000) {
        auto p = std::make_unique<TPict>();
        p->AssignGuid();
        p->Data.parsed_dt = 45000.0;
        p->Data.width = 400;
        p->Data.height = 300;
        p->SetFileName(name);
        p->SetFilesize(size);
        p->Data.pict_date = date;
        return Index.GetPictList().AddPictToLists(std::move(p));
    }
    // Picture i is dated i days after 1 March, so sorting by ascending date keeps the pictures in
    // the order they were added. Names are padded to four digits, p0000.jpg, p0001.jpg and so on,
    // so sorting by name gives that order too.
    void Fill(int count) {
        for (int i = 0; i < count; ++i) {
            AddPict(QStringLiteral("/pics/p%1.jpg").arg(i, 4, 10, QChar('0')), Day(2020, 3, 1) + i);
        }
    }
    // Takes a position in the full list, not in the filtered one, and throws if it is out of
    // range.
    TPict* Pict(int i) { return Index.GetPictList().Picts().at(size_t(i)).get(); }
    TPictList& List() { return Index.GetPictList(); }

    // Builds the view, runs a first filter pass and, when there is a grid, lays it out and shows
    // it. Pictures should be added beforehand, or Filter called again afterwards, as the filtered
    // list is not otherwise brought up to date here.
    void MakeView(bool withGrid = true, int rows = 3) {
        View = std::make_unique<TTestView>(&Index, withGrid);
        // Stands in for the owner of the thumbnail mode: reading gives 1 and writing is ignored.
        View->GetThumbMode = [] { return 1; };
        View->SetThumbMode = [](int) {};
        QObject::connect(View.get(), &TFormBaseView::SelectionChanged, [this](QObject*) { ++Selections; });
        Filter();
        if (!withGrid) {
            return;
        }
        TThumbnailDisplay display;
        display.tWidth = 100;
        display.tHeight = 100;
        View->Grid->SetThumbnailDisplay(display);
        // The spare 50 pixels are half a thumbnail, so five columns fit and a sixth does not. The
        // margin and the scroll bar are added because they take their width from the same widget.
        const int width = kThumbLeftMargin + View->Grid->ScrollBarWidth() + 5 * 100 + 50;
        const int height = kThumbTopMargin + rows * 100 + 50;
        View->resize(width, height);
        View->Grid->setGeometry(0, 0, width, height);
        View->Grid->SetPictList(&List());
        View->show();
        // Painting needs an exposed window, and the repaint test counts paint signals.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(View.get()));
        View->Grid->RefreshDisplay();
        // Layout and the first refresh may already have reported selection changes. Starting from
        // zero lets tests compare against exact counts.
        Selections = 0;
    }
    // Rebuilds the system filter on each call, so a preference changed in between takes effect. A
    // null user filter leaves just the system filter. Note that the view takes the direction
    // before the sort field, the reverse of the order here.
    void Filter(TPicFilter* user = nullptr, TPictAttrType order = atPicDate, bool asc = true) {
        View->InitializeSystemFilter(System, false);
        View->ApplyFiltersAndSort(user, System, asc, order, nullptr);
    }
    // Lists the filtered pictures in display order, each as its position in the full list. With
    // pictures 0 to 3 and number 2 hidden, the result is 0, 1, 3. A filtered picture absent from
    // the full list would show up as the full list's size.
    std::vector<int> Shown() {
        std::vector<int> out;
        for (TPict* p : List().FilteredPicts()) {
            out.push_back(int(std::find_if(List().Picts().begin(), List().Picts().end(),
                                           [&](const auto& o) { return o.get() == p; }) -
                              List().Picts().begin()));
        }
        return out;
    }
};

} // namespace

// ---- Life cycle -------------------------------------------------------------------------------------

TEST_F(BaseViewTest, ViewWithoutGridHasNoSelectionAndIgnoresGridOperations) {
    Fill(3);
    MakeView(false);
    // A null list, rather than an empty one, is how a view without a grid says it has no
    // selection, so callers have to check for it.
    EXPECT_EQ(View->GetSelectedList(), nullptr);
    EXPECT_NO_THROW(View->SetupThumbView());
    EXPECT_NO_THROW(View->WheelScroll(120));
    EXPECT_NO_THROW(View->Shutdown());
    EXPECT_NO_THROW(View->OnChangeThumbnailSize(2));
    EXPECT_NO_THROW(View->OnDisplay());
    EXPECT_EQ(View->GetSelectionMsg(), QString());
}

TEST_F(BaseViewTest, CreationSetsTheStartingStateAndThePopupMenu) {
    MakeView(false);
    // -1 means that no scroll position has been saved yet. Zero would not do, since it is a valid
    // position.
    EXPECT_EQ(View->SavedScrollPos(), -1);
    EXPECT_EQ(View->GetCurSortOrder(), atPicDate);
    EXPECT_TRUE(View->GetCurSortOrderAsc());
    ASSERT_NE(View->GetCurFilter(), nullptr);
    ASSERT_NE(View->SystemFilter(), nullptr);
    QStringList captions;
    for (QAction* a : View->pmCopyPasteMode->actions()) {
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    EXPECT_EQ(captions, (QStringList{"Copy Here", "Move Here", "-", "Cancel"}));
}

TEST_F(BaseViewTest, OnDisplayMarksExactlyThePicturesOfTheSelection) {
    Fill(10);
    MakeView();
    for (int i : {1, 4, 7}) {
        View->Grid->AddToSelectedList(Pict(i));
    }
    // Marks belong to the pictures and are shared, while the selected list belongs to the grid.
    // OnDisplay takes the list as the truth: it clears the marks on 0, 2 and 9 and restores the
    // one removed from 4.
    for (int i : {0, 2, 9}) {
        Pict(i)->FSelected = true; // stale marks from another view
    }
    Pict(4)->FSelected = false;
    View->OnDisplay();
    std::vector<int> marked;
    for (int i = 0; i < 10; ++i) {
        if (Pict(i)->FSelected) {
            marked.push_back(i);
        }
    }
    EXPECT_EQ(marked, (std::vector<int>{1, 4, 7}));
}

TEST_F(BaseViewTest, ScrollRowIsKeptAcrossHideAndShow) {
    // A thousand pictures in five columns make 200 rows, enough to scroll to row 40. The usual ten
    // would fill two rows and fit the window without scrolling.
    Fill(1000);
    MakeView();
    View->OnDisplay();
    View->Grid->SetScrollBarPos(40);
    ASSERT_EQ(View->Grid->GetScrollBarPos(), 40);
    View->OnHidingView();
    EXPECT_EQ(View->SavedScrollPos(), 40);
    EXPECT_FALSE(View->Grid->StatusTimer()->isActive());
    // Moves away from the saved row, so that finding 40 again proves OnDisplay restored it rather
    // than left it alone.
    View->Grid->SetScrollBarPos(0);
    View->OnDisplay();
    EXPECT_EQ(View->Grid->GetScrollBarPos(), 40);
    EXPECT_TRUE(View->Grid->StatusTimer()->isActive());
}

TEST_F(BaseViewTest, ViewNeverHiddenDoesNotScrollWhenShown) {
    Fill(1000);
    MakeView();
    View->OnChangeThumbnailSize(1);
    View->Grid->SetScrollBarPos(7);
    // Nothing was saved because OnHidingView has not run, so OnDisplay must leave the grid at row
    // 7 instead of jumping to -1 or to the top.
    View->OnDisplay();
    EXPECT_EQ(View->SavedScrollPos(), -1);
    EXPECT_EQ(View->Grid->GetScrollBarPos(), 7);
}

TEST_F(BaseViewTest, SuspendedRefreshNeitherRepaintsNorReportsSelection) {
    Fill(10);
    MakeView();
    // Delivers the paint events still queued from showing the window, which would otherwise be
    // counted below.
    QCoreApplication::processEvents();
    int paints = 0;
    QObject::connect(View->Grid, &TThumbView::OnPaint, [&] { ++paints; });
    View->FSuspendRefresh = true;
    View->RefreshDisplayedPics();
    QCoreApplication::processEvents();
    EXPECT_EQ(paints, 0);
    EXPECT_EQ(Selections, 0);
    View->FSuspendRefresh = false;
    View->RefreshDisplayedPics();
    QCoreApplication::processEvents();
    // Qt may merge or repeat paint events, so the test asks for at least one, while the selection
    // report must come exactly once.
    EXPECT_GT(paints, 0);
    EXPECT_EQ(Selections, 1);
}

TEST_F(BaseViewTest, SplitterOperationsMustBeOverridden) {
    MakeView(false);
    TMainFrameView& seam = *View;
    try {
        seam.GetSplitterPos();
        // By default FAIL records the failure and returns from the test without throwing, so the
        // catch below does not mistake it for the expected exception.
        FAIL() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Must override GetSplitterPos.");
    }
    try {
        seam.SetSplitterPos(200);
        FAIL() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Must override SetSplitterPos.");
    }
}

TEST_F(BaseViewTest, FirstShowHooksTheGridSelectionOnce) {
    Fill(5);
    MakeView();
    View->FormShow();
    // A second connection made here would report the single cursor move below twice, giving 2
    // instead of 1.
    View->FormShow();
    EXPECT_TRUE(View->FirstShowDone());
    View->Grid->SetCursorPic(Pict(2));
    EXPECT_EQ(Selections, 1);
}

TEST_F(BaseViewTest, SetupThumbViewCopiesTooltipSwitchesAndShutdownStopsTheGrid) {
    MakeView();
    AmPrefs->ToolFilename = true;
    AmPrefs->ToolKeywords = true;
    AmPrefs->ToolDimensions = false;
    // Starts opposite to the preference, so the check below shows that switching a tooltip off is
    // copied as well as switching one on.
    View->Grid->TooltipDimensions = true;
    View->OnPrefsChanged();
    EXPECT_TRUE(View->Grid->TooltipFilename);
    EXPECT_TRUE(View->Grid->TooltipKeywords);
    EXPECT_FALSE(View->Grid->TooltipDimensions);
    EXPECT_TRUE(View->Grid->StatusTimer()->isActive());
    EXPECT_EQ(View->Grid->StatusTimer()->interval(), 100);
    View->Shutdown();
    EXPECT_FALSE(View->Grid->StatusTimer()->isActive());
    EXPECT_TRUE(View->Grid->Frozen);
}

// ---- Filtering and sorting --------------------------------------------------------------------------

TEST_F(BaseViewTest, QuickSearchAddsTheCheckedFieldsInTableOrder) {
    MakeView(false);
    // 1023 is 2 to the power of 10 minus 1, so its ten lowest bits are set, and ten criteria are
    // expected below. File name and keyword take two of them each, with different operands or
    // operations.
    AmPrefs->QuickFlds = 1023;
    TPicFilter filter;
    View->AddQuickSearchCriteria(filter, QStringLiteral("sea"));
    QStringList got;
    for (const auto& c : filter.Criteria) {
        got << FilterFldTypeName(c->FldType) + " " + FilterOperationName(c->Operation) + " " +
                   c->Operands.join('|');
    }
    EXPECT_EQ(got, (QStringList{"fdcCaption fdoContains sea", "fdcComment fdoContains sea",
                                "fdcAuthor fdoContains sea", "fdcCopyright fdoContains sea",
                                "fdcFilename fdoContains sea|2", "fdcFilename fdoContains sea|0",
                                "fdcKeyword fdoIs sea", "fdcKeyword fdoIsInRange sea",
                                "fdcCameraMake fdoContains sea", "fdcCameraModel fdoContains sea"}));
}

TEST_F(BaseViewTest, QuickFilterShowsPicturesMatchingAnyCheckedField) {
    Fill(6);
    // Each picture but number 0 matches in its own way: 1 by caption, 3 by keyword, 4 and 5 by
    // folder, 2 by part of the file name.
    Pict(1)->caption = QStringLiteral("At the Beach");
    Pict(3)->FKeywordList = {QStringLiteral("beach")};
    Pict(5)->SetFileName(QStringLiteral("/pics/beach/p5.jpg"));
    Pict(4)->SetFileName(QStringLiteral("/pics/BEACH/p4.jpg")); // searched without case, as captions are
    Pict(2)->SetFileName(QStringLiteral("/pics/Beaches.JPG"));
    MakeView(false);
    View->PerformQuickFilter(QStringLiteral("beach"));
    // The criteria are alternatives. Joined by "and", they would reject picture 1, for example,
    // which matches by its caption alone.
    EXPECT_FALSE(View->GetCurFilter()->AllAnds);
    Filter(View->GetCurFilter());
    EXPECT_EQ(Shown(), (std::vector<int>{1, 2, 3, 4, 5}));

    // An empty search text empties the filter. It does not become a search for an empty string.
    View->PerformQuickFilter(QString());
    EXPECT_TRUE(View->GetCurFilter()->IsEmpty());
    EXPECT_FALSE(View->IsFilterEnabled());
    Filter(View->GetCurFilter());
    EXPECT_EQ(Shown().size(), 6u);
}

TEST_F(BaseViewTest, FilterMessageCountsFilteredOutPictures) {
    Fill(10);
    Pict(2)->caption = QStringLiteral("skip");
    Pict(6)->caption = QStringLiteral("skip");
    MakeView();
    View->GetCurFilter()->AddCriteria(fdcCaption, fdoDoesNotContain, QStringLiteral("skip"));
    Filter(View->GetCurFilter());
    View->SetupActiveFilterMsg();
    EXPECT_EQ(View->NumFilteredOut(), 2);
    EXPECT_EQ(View->Grid->FilterMessage, QStringLiteral("8 of 10 displayed.  Click to show all."));

    View->ResetFilter();
    // The count belongs to the last filter pass. ResetFilter clears the message at once, but the
    // count stays at 2 until a new pass runs.
    EXPECT_EQ(View->NumFilteredOut(), 2);
    EXPECT_EQ(View->Grid->FilterMessage, QString());
}

TEST_F(BaseViewTest, HiddenPicturesAreLeftOutUnlessTheFilterAsksForThem) {
    Fill(4);
    Pict(2)->hidden = true;
    MakeView(false);
    Filter();
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(View->NumHidden(), 1);
    // A picture left out of the filtered list carries -1, so code that uses FFilteredPos as an
    // index has to check for it first.
    EXPECT_EQ(Pict(2)->FFilteredPos, -1);

    // A criterion on the hidden flag overrides the ShowHidden preference. Picture 2 is now shown,
    // so none counts as hidden, and the other three count as filtered out.
    TPicFilter hidden;
    hidden.AddCriteria(fdcIsHidden, fdoIs, QStringLiteral("Hidden"));
    Filter(&hidden);
    EXPECT_EQ(Shown(), (std::vector<int>{2}));
    EXPECT_EQ(View->NumHidden(), 0);
    EXPECT_EQ(View->NumFilteredOut(), 3);
}

TEST_F(BaseViewTest, SystemFilterLeavesOutArchivedDeletedPicturesWhenAsked) {
    MakeView(false);
    AmPrefs->DisplayArchivedDeleted = false;
    TPicFilter filter;
    View->InitializeSystemFilter(filter, true);
    ASSERT_EQ(filter.CriteriaCount(), 2);
    EXPECT_TRUE(filter.AllAnds);
    EXPECT_EQ(filter.GetCriteria(0)->FldType, fdcIsOnline);
    EXPECT_EQ(filter.GetCriteria(1)->FldType, fdcArchivedDeleted);
    EXPECT_EQ(filter.GetCriteria(1)->Operation, fdoIsNot);
    AmPrefs->DisplayArchivedDeleted = true;
    // Reuses the filter that already holds two criteria. Ending up empty shows that the method
    // clears old criteria before adding its own.
    View->InitializeSystemFilter(filter, false);
    EXPECT_TRUE(filter.IsEmpty());
}

TEST_F(BaseViewTest, PicturesAreShownInTheSortOrder) {
    AddPict("/pics/b.jpg", Day(2021, 1, 1), 300);
    AddPict("/pics/c.jpg", Day(2019, 1, 1), 100);
    AddPict("/pics/a.jpg", Day(2020, 1, 1), 200);
    MakeView(false);
    struct Case {
        TPictAttrType Order;
        bool Asc;
        std::vector<int> Expected;
    };
    // By date the order is c (2019), a (2020), b (2021), hence 1, 2, 0. Descending size gives 300,
    // 200, 100 bytes, hence 0, 2, 1.
    for (const Case& c : {Case{atPicDate, true, {1, 2, 0}}, Case{atPicDate, false, {0, 2, 1}},
                          Case{atFilename, true, {2, 0, 1}}, Case{atFilesize, false, {0, 2, 1}}}) {
        Filter(nullptr, c.Order, c.Asc);
        std::vector<int> got;
        for (TPict* p : List().FilteredPicts()) {
            // Identifies pictures by file name instead of through Shown, so the result does not
            // depend on the order of the full list.
            got.push_back(p->FileName() == "/pics/b.jpg" ? 0 : p->FileName() == "/pics/c.jpg" ? 1 : 2);
            // FFilteredPos must be the inverse of the filtered list: looking up a picture's
            // position has to lead back to the same picture.
            EXPECT_EQ(List().GetFilteredPict(p->FFilteredPos), p);
        }
        EXPECT_EQ(got, c.Expected) << int(c.Order) << " " << c.Asc;
    }
}

TEST_F(BaseViewTest, UserChangedSortActsOnlyOnAChange) {
    Fill(3);
    MakeView(false);
    // The view starts sorted by ascending date, so this asks for what is already in force and must
    // cause no refresh and no notification.
    View->UserChangedSort(atPicDate, true);
    EXPECT_EQ(View->Refreshes, 0);
    EXPECT_TRUE(View->SortChanges.empty());
    // Only the direction differs, yet that counts as a change: both resort flags are raised, and
    // one refresh and one notification follow.
    View->UserChangedSort(atPicDate, false);
    EXPECT_TRUE(List().MustResortDates());
    EXPECT_TRUE(List().MustResortAll());
    EXPECT_EQ(View->Refreshes, 1);
    EXPECT_FALSE(View->GetCurSortOrderAsc());
    ASSERT_EQ(View->SortChanges.size(), 1u);
    EXPECT_EQ(View->SortChanges[0], std::make_pair(atPicDate, false));
}

TEST_F(BaseViewTest, TimelineCountsEverythingTheOtherCriteriaLetThrough) {
    for (int m = 1; m <= 4; ++m) {
        TPict* p = AddPict(QStringLiteral("/pics/k%1.jpg").arg(m), Day(2020, m, 10));
        p->FKeywordList = {QStringLiteral("dog")};
    }
    AddPict("/pics/other.jpg", Day(2020, 5, 10));
    MakeView(false);
    TSelTime timeline;
    TPicFilter user;
    user.AddCriteria(fdcKeyword, fdoIs, QStringLiteral("dog"));
    TFilterCriteria* range = user.AddDateCriteria(fdcEstimatedDate, fdoIsInRange, Day(2020, 2, 1));
    range->AddDAteOperand(Day(2020, 3, 31));
    View->InitializeSystemFilter(System, false);
    View->ApplyFilterandSetupTimeline(&user, System, &timeline, nullptr);

    EXPECT_EQ(Shown(), (std::vector<int>{1, 2}));
    // Two pictures of 1000 bytes each.
    EXPECT_EQ(List().FilteredSize(), 2000);
    ASSERT_EQ(timeline.Years().size(), 1u);
    std::vector<int> counts;
    for (const auto& month : timeline.Years()[0]->Months) {
        counts.push_back(month->Count);
    }
    // Counts ignore the date range but respect the keyword: January and April count although they
    // lie outside the range, while May's picture has no keyword and counts zero. This lets the bar
    // show what lies beyond the chosen range.
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));

    View->ApplyFilterandSetupTimeline(nullptr, System, &timeline, nullptr);
    EXPECT_EQ(Shown().size(), 5u);
    EXPECT_EQ(List().FilteredSize(), 0);
}

TEST_F(BaseViewTest, TimelinePassShowsWhatTheUserFilterPassesAmongWhatTheTimelineCounts) {
    for (int m = 1; m <= 6; ++m) {
        TPict* p = AddPict(QStringLiteral("/pics/k%1.jpg").arg(m), Day(2020, m, 10));
        p->FKeywordList = {m % 2 ? QStringLiteral("dog") : QStringLiteral("cat")};
    }
    MakeView(false);
    View->InitializeSystemFilter(System, false);
    for (bool allAnds : {true, false}) {
        for (bool keyword : {true, false}) {
            for (bool range : {true, false}) {
                TPicFilter user;
                user.AllAnds = allAnds;
                if (keyword) {
                    user.AddCriteria(fdcKeyword, fdoIs, QStringLiteral("dog"));
                }
                if (range) {
                    user.AddDateCriteria(fdcEstimatedDate, fdoIsInRange, Day(2020, 2, 1))
                        ->AddDAteOperand(Day(2020, 4, 30));
                }
                // The expected result is built independently: a picture must pass the filter
                // without its date criteria, which is what the timeline counts, and also the full
                // filter. With "or", keyword and range, the full filter passes 0 to 4, but the
                // keyword alone passes 0, 2 and 4, so 0, 2 and 4 are shown.
                TPicFilter copy;
                copy.Assign(user);
                copy.RemoveEstimatedDateCriteria();
                std::vector<int> expected;
                for (int i = 0; i < 6; ++i) {
                    if (Pict(i)->IsDisplayedWithFilter(&copy) && Pict(i)->IsDisplayedWithFilter(&user)) {
                        expected.push_back(i);
                    }
                }
                View->ApplyFilterandSetupTimeline(&user, System, nullptr, nullptr);
                EXPECT_EQ(Shown(), expected) << allAnds << keyword << range;
            }
        }
    }
}

// The sorting pass fills the date bar itself: counting what the timeline's own pass counts
// (hidden pictures too), and showing what the sorting pass shows.
TEST_F(BaseViewTest, SortingPassFillsTheDateBarAsTheTimelinePassDoes) {
    for (int m = 1; m <= 6; ++m) {
        TPict* p = AddPict(QStringLiteral("/pics/k%1.jpg").arg(m), Day(2020, m, 10));
        p->FKeywordList = {m % 2 ? QStringLiteral("dog") : QStringLiteral("cat")};
        // March is a "dog" picture inside the date range, so the two passes treat it differently:
        // it is counted in the bar but not shown by the sorting pass.
        p->hidden = m == 3;
    }
    MakeView(false);
    View->InitializeSystemFilter(System, false);
    const auto counts = [](const TSelTime& timeline) {
        std::vector<int> out;
        for (const auto& year : timeline.Years()) {
            for (const auto& month : year->Months) {
                out.push_back(month->Count);
            }
        }
        return out;
    };
    for (bool withUser : {false, true}) {
        TPicFilter user;
        user.AddCriteria(fdcKeyword, fdoIs, QStringLiteral("dog"));
        user.AddDateCriteria(fdcEstimatedDate, fdoIsInRange, Day(2020, 2, 1))
            ->AddDAteOperand(Day(2020, 5, 31));
        TPicFilter* userFilter = withUser ? &user : nullptr;
        TSelTime expected;
        View->ApplyFilterandSetupTimeline(userFilter, System, &expected, nullptr);
        // The timeline pass above has just rewritten the filtered list, so the sorting pass runs
        // again without a timeline to supply the list to compare with.
        View->ApplyFiltersAndSort(userFilter, System, true, atPicDate, nullptr);
        const std::vector<int> shown = Shown();
        TSelTime timeline;
        View->ApplyFiltersAndSort(userFilter, System, true, atPicDate, nullptr, &timeline);
        EXPECT_EQ(counts(timeline), counts(expected)) << withUser;
        EXPECT_EQ(Shown(), shown) << withUser;
    }
}

TEST_F(BaseViewTest, TimelineRangeGoesBetweenFilterAndDateBarOnlyWhenTheBarIsShown) {
    MakeView(false);
    TSelTime timeline;
    TPicFilter filter;
    TFilterCriteria* range = filter.AddDateCriteria(fdcEstimatedDate, fdoIsInRange, Day(2020, 2, 1));
    range->AddDAteOperand(Day(2020, 3, 31));
    bool barShown = false;
    // Captures the flag by reference, so changing barShown later changes the answer the view gets.
    View->DateToolbarVisible = [&] { return barShown; };
    View->SetTimelineFromFilter(filter, &timeline);
    EXPECT_FALSE(timeline.HasRange());
    barShown = true;
    View->SetTimelineFromFilter(filter, &timeline);
    EXPECT_EQ(timeline.StartDate(), Day(2020, 2, 1));
    EXPECT_EQ(timeline.EndDate(), Day(2020, 3, 31));

    TPicFilter target;
    target.AddCriteria(fdcKeyword, fdoIs, QStringLiteral("dog"));
    // Set to "or" on purpose. Adding the timeline must switch it to "and", because a range joined
    // by "or" would let in more pictures instead of narrowing the result.
    target.AllAnds = false;
    View->AddTimelineToFilter(target, &timeline);
    ASSERT_EQ(target.CriteriaCount(), 2);
    EXPECT_TRUE(target.AllAnds);
    EXPECT_EQ(target.GetCriteria(1)->Operation, fdoIsInRange);
}

TEST_F(BaseViewTest, SelectionMessageShowsCountsAndSizes) {
    Fill(10);
    Pict(2)->caption = QStringLiteral("skip");
    Pict(6)->caption = QStringLiteral("skip");
    MakeView();
    // The timeline's pass without a user filter counts no total size.
    View->ApplyFilterandSetupTimeline(nullptr, System, nullptr, nullptr);
    EXPECT_EQ(View->GetSelectionMsg(), QStringLiteral("10 Pics"));

    View->GetCurFilter()->AddCriteria(fdcCaption, fdoDoesNotContain, QStringLiteral("skip"));
    Filter(View->GetCurFilter());
    // 8 × 1000 bytes is 8000, and 8000 / 1024 is 7.81, shown as 7.8 KB.
    EXPECT_EQ(View->GetSelectionMsg(), QStringLiteral("8 Pics (7.8 KB)"));
    View->AddToSelectedList(Pict(0));
    // A single selected picture is reported without a size. From two on the size is that of the
    // selection: 2000 / 1024 is 1.95, shown as 2.0 KB.
    EXPECT_EQ(View->GetSelectionMsg(), QStringLiteral("8 Pics: 1 Selected"));
    View->AddToSelectedList(Pict(1));
    EXPECT_EQ(View->GetSelectionMsg(), QStringLiteral("8 Pics: 2 Selected (2.0 KB)"));
}

TEST_F(BaseViewTest, AddingAPictureAlreadySelectedChangesNothing) {
    Fill(3);
    MakeView();
    View->AddToSelectedList(Pict(1));
    EXPECT_EQ(Selections, 1);
    // No second report is sent, so listeners do not redo their work for a selection that has not
    // changed.
    View->AddToSelectedList(Pict(1));
    EXPECT_EQ(Selections, 1);
    EXPECT_EQ(View->GetSelectedList()->size(), 1u);
}

TEST_F(BaseViewTest, SelectAllAndClearingKeepMarksAndListTogether) {
    Fill(6);
    MakeView();
    QAction action(nullptr);
    View->OnSelectAllUpdate(&action);
    EXPECT_TRUE(action.isEnabled());
    View->OnSelectAll();
    EXPECT_EQ(View->GetSelectedList()->size(), 6u);
    EXPECT_TRUE(std::all_of(List().Picts().begin(), List().Picts().end(),
                            [](const auto& p) { return p->FSelected; }));
    View->ClearAllSelectedLists();
    EXPECT_TRUE(View->GetSelectedList()->empty());
    EXPECT_TRUE(std::none_of(List().Picts().begin(), List().Picts().end(),
                             [](const auto& p) { return p->FSelected; }));

    // Marks are set on 4 before 1, but the rebuilt list is 1, 4: it follows the order of the
    // pictures, not the order of marking.
    Pict(4)->FSelected = true;
    Pict(1)->FSelected = true;
    View->RebuildSelectedList();
    EXPECT_EQ(*View->GetSelectedList(), (std::vector<TPict*>{Pict(1), Pict(4)}));

    TPicFilter none;
    none.AddCriteria(fdcCaption, fdoContains, QStringLiteral("nothing has this"));
    Filter(&none);
    // Six pictures remain in the index but none is shown, so the action depends on the filtered
    // list.
    View->OnSelectAllUpdate(&action);
    EXPECT_FALSE(action.isEnabled());
}

TEST_F(BaseViewTest, MoveCursorByTwoMovesOneRowOfFiveColumns) {
    Fill(20);
    MakeView();
    ASSERT_EQ(View->Grid->Columns(), 5);
    View->AddToSelectedList(Pict(3));
    // From picture 3, one row down is 3 + 5 = 8. The step of -1 then goes back a single picture to
    // 7. Both moves replace the selection instead of extending it.
    View->MoveCursor(2);
    EXPECT_EQ(*View->GetSelectedList(), (std::vector<TPict*>{Pict(8)}));
    View->MoveCursor(-1);
    EXPECT_EQ(*View->GetSelectedList(), (std::vector<TPict*>{Pict(7)}));
}

TEST_F(BaseViewTest, SelectedPicturesAndLocationsBecomeCriteria) {
    Fill(4);
    MakeView();
    // Selected in the order 3, 0. The single id criterion keeps that order in its operands rather
    // than sorting them by position.
    View->AddToSelectedList(Pict(3));
    View->AddToSelectedList(Pict(0));
    TPicFilter filter;
    View->LoadFilterWithSelectedPics(filter);
    ASSERT_EQ(filter.CriteriaCount(), 1);
    EXPECT_EQ(filter.GetCriteria(0)->FldType, fdcPicId);
    ASSERT_EQ(filter.GetCriteria(0)->GetIdOperandCount(), 2);
    EXPECT_EQ(filter.GetCriteria(0)->GetIDOperand(0), Pict(3)->GetId());
    EXPECT_EQ(filter.GetCriteria(0)->GetIDOperand(1), Pict(0)->GetId());

    TPicFilter place;
    View->AddLocationCriteria(48.5, -2.25, 10, place);
    ASSERT_EQ(place.CriteriaCount(), 1);
    EXPECT_EQ(place.GetCriteria(0)->FldType, fdcGPSLocation);
    EXPECT_EQ(place.GetCriteria(0)->Operation, fdoIsLessThan);
    // The numbers are stored as text in the order of the arguments, with the sign kept and no
    // trailing zeros.
    EXPECT_EQ(place.GetCriteria(0)->Operands, (QStringList{"48.5", "-2.25", "10"}));
}
