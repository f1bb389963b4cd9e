/*
 * Checks the timeline control that counts dates into years and months, shows them as bars and lets
 * the user pick a date range. Dates go in with AddDate, and RecomputeYears then lays out the page;
 * the mouse tests read their positions back from that layout, so it has to run before a press. A
 * range can come from clicks and drags, from the setters or from a filter, and AddRangeToFilter
 * turns it back into a filter criterion. A bound of 0 means that this side is open.
 */
#include "controls/timeline/SelTime.h"

#include "Library/Utils/filters/PicFilter.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <cmath>

namespace {

// Room for four years: 34 + 4 x 75 + 44 pixels; the axis at 40 of 60.
class SelTimeTest : public ::testing::Test {
protected:
    TSelTime timeline;
    void SetUp() override {
        timeline.SetAllDatesBtn(true);
        timeline.resize(378, 60);
    }
    // Puts one date in June of each year, so the other months are empty but can still be clicked.
    // ClearAllDates drops the counts and not the selected range, which the paging test relies on.
    void Fill(int firstYear, int lastYear) {
        timeline.ClearAllDates();
        for (int year = firstYear; year <= lastYear; ++year) {
            timeline.AddDate(EncodeDate(year, 6, 15));
        }
        timeline.RecomputeYears();
    }
    // yearIndex counts from 0 over the years on the current page, month from 1 to 12. Once the
    // page has moved from 2001 to 2005, Month(0, 1) is January 2005.
    const TSelTimeMonth& Month(int yearIndex, int month) const {
        int visible = -1;
        for (const auto& year : timeline.Years()) {
            if (year->Visible && ++visible == yearIndex) {
                return *year->Months[size_t(month - 1)];
            }
        }
        throw std::out_of_range("no such year on the page");
    }
    void Send(QEvent::Type type, const QPoint& pt, Qt::MouseButtons buttons) {
        // The event can live on the stack because sendEvent delivers it before returning and does
        // not take ownership. The state can therefore be checked right after the call.
        QMouseEvent e(type, QPointF(pt), QPointF(pt), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&timeline, &e);
    }
    void Press(const QPoint& pt) { Send(QEvent::MouseButtonPress, pt, Qt::LeftButton); }
    void Move(const QPoint& pt) { Send(QEvent::MouseMove, pt, Qt::LeftButton); }
    void Release(const QPoint& pt) { Send(QEvent::MouseButtonRelease, pt, Qt::NoButton); }
    void Click(const QPoint& pt) {
        Press(pt);
        Release(pt);
    }
};

} // namespace

TEST_F(SelTimeTest, CountsDatesIntoYearsOfTwelveMonths) {
    // A date of 0 is not counted and must not create a year.
    timeline.AddDate(0);
    EXPECT_TRUE(timeline.Years().empty());
    timeline.AddDate(EncodeDate(2010, 3, 5));
    // Added after 2010 but expected in front of it: years are kept sorted, and 2009, having no
    // dates, gets no entry.
    timeline.AddDate(EncodeDate(2008, 3, 6));
    // The fraction is a time of day, 18:00, and the date still counts for March, which has index 2
    // in Months.
    timeline.AddDate(EncodeDate(2010, 3, 30) + 0.75);
    ASSERT_EQ(timeline.Years().size(), 2u);
    EXPECT_EQ(timeline.Years()[0]->Year, 2008);
    EXPECT_EQ(timeline.Years()[1]->Months.size(), 12u);
    EXPECT_EQ(timeline.Years()[1]->Months[2]->Count, 2);
    EXPECT_EQ(timeline.MaxMonthCount(), 2);
}

TEST_F(SelTimeTest, BarHeightsScaleToTheBusiestMonth) {
    for (int i = 0; i < 1000; ++i) {
        timeline.AddDate(EncodeDate(2012, 5, 1));
    }
    timeline.AddDate(EncodeDate(2012, 7, 1));
    timeline.RecomputeYears();
    EXPECT_EQ(timeline.AxisY(), 40);
    // The axis at 40 leaves 40 rows for bars. The 1000 dates of May fill them up to row 0; the
    // single date of July would scale to 0.04 rows but still gets one, so its top is 39.
    EXPECT_EQ(Month(0, 5).Top, 0);
    EXPECT_EQ(Month(0, 7).Top, 39);
    EXPECT_EQ(Month(0, 6).Top, 40); // an empty month has no bar
    EXPECT_EQ(Month(0, 1).Left, 34);
    // Twelve months share 75 pixels, 6.25 each; rounding must still end exactly on the year's
    // right edge.
    EXPECT_EQ(Month(0, 12).Right, 34 + 75);
}

TEST_F(SelTimeTest, ClickingAMonthSelectsItToTheDayBeforeTheNextMonth) {
    Fill(2010, 2011);
    QSignalSpy changed(&timeline, &TSelTime::OnChangedDates);
    // Row 20 lies above the axis at 40, where months are hit, and one pixel past Left is inside
    // the month.
    Click(QPoint(Month(0, 4).Left + 1, 20));
    EXPECT_DOUBLE_EQ(timeline.StartDate(), EncodeDate(2010, 4, 1));
    // The end lies 0.0001 day, about 9 seconds, before the next month, so the last day of April
    // belongs to the range.
    EXPECT_NEAR(timeline.EndDate(), EncodeDate(2010, 5, 1) - 0.0001, 1e-9);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(timeline.GetHintMsg(), TSelTime::MonthYearText(EncodeDate(2010, 4, 1)));

    // December has to roll over into January of the next year.
    Click(QPoint(Month(0, 12).Left + 1, 20));
    EXPECT_NEAR(timeline.EndDate(), EncodeDate(2011, 1, 1) - 0.0001, 1e-9);
}

TEST_F(SelTimeTest, ClickingAYearLabelSelectsTheWholeYear) {
    Fill(2010, 2011);
    const auto& year = *timeline.Years()[1];
    // Row 50 is below the axis, where the year labels lie.
    Click(QPoint((year.LabelLeft + year.LabelRight) / 2, 50));
    EXPECT_DOUBLE_EQ(timeline.StartDate(), EncodeDate(2011, 1, 1));
    EXPECT_NEAR(timeline.EndDate(), EncodeDate(2012, 1, 1) - 0.0001, 1e-9);
    EXPECT_TRUE(timeline.GetHintMsg().contains(" - "));
}

TEST_F(SelTimeTest, DraggingAcrossYearsSelectsEveryMonthBetween) {
    Fill(2010, 2011);
    Press(QPoint(Month(0, 3).Left + 1, 20));
    // The move stretches the range from the pressed month to the one under the mouse. With June
    // 2011 as the last month, the end falls just before 1 July.
    Move(QPoint(Month(1, 6).Left + 1, 20));
    Release(QPoint(Month(1, 6).Left + 1, 20));
    EXPECT_DOUBLE_EQ(timeline.StartDate(), EncodeDate(2010, 3, 1));
    EXPECT_NEAR(timeline.EndDate(), EncodeDate(2011, 7, 1) - 0.0001, 1e-9);
    // Backwards gives the same span.
    Press(QPoint(Month(1, 6).Left + 1, 20));
    Move(QPoint(Month(0, 3).Left + 1, 20));
    Release(QPoint(Month(0, 3).Left + 1, 20));
    EXPECT_DOUBLE_EQ(timeline.StartDate(), EncodeDate(2010, 3, 1));
    EXPECT_NEAR(timeline.EndDate(), EncodeDate(2011, 7, 1) - 0.0001, 1e-9);
}

TEST_F(SelTimeTest, ClearAreaEmptiesTheRangeAndReportsOnRelease) {
    Fill(2010, 2010);
    Click(QPoint(Month(0, 2).Left + 1, 20));
    QSignalSpy changed(&timeline, &TSelTime::OnChangedDates);
    // Column 10 is left of the first month, which starts at 34. The press empties the range at
    // once, but the change is reported when the button is let go.
    Press(QPoint(10, 20));
    EXPECT_FALSE(timeline.HasRange());
    EXPECT_EQ(changed.count(), 0);
    Release(QPoint(10, 20));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SelTimeTest, RangeBarRunsFromTheStartMonthToTheLastYearWhenOpenEnded) {
    Fill(2010, 2012);
    timeline.SetStartDate(EncodeDate(2011, 1, 1));
    // With no end date the bar runs on to the right edge of the last year, here 2012.
    EXPECT_EQ(timeline.RangeLeftX(), Month(1, 1).Left);
    EXPECT_EQ(timeline.RangeRightX(), timeline.Years().back()->Right);
    // Now the other way round: 0 opens the start, so the bar begins one pixel past the left
    // margin, and 30 January still reaches the right edge of its month.
    timeline.SetStartDate(0);
    timeline.SetEndDate(EncodeDate(2011, 1, 30));
    EXPECT_EQ(timeline.RangeLeftX(), timeline.LeftMargin() + 1);
    EXPECT_EQ(timeline.RangeRightX(), Month(1, 1).Right);
}

TEST_F(SelTimeTest, PagingWalksFourYearsAtATime) {
    Fill(2001, 2010);
    EXPECT_EQ(timeline.VisibleYears(), (QStringList{"2001", "2002", "2003", "2004"}));
    // An empty rectangle means that the button is not offered: ten years need further pages, but
    // nothing comes before the first.
    EXPECT_FALSE(timeline.NextBtnRect().isEmpty());
    EXPECT_TRUE(timeline.BackBtnRect().isEmpty());
    QSignalSpy changed(&timeline, &TSelTime::OnChangedDates);

    const QPoint next = timeline.NextBtnRect().center();
    Press(next);
    // A move on the button between press and release must not be taken for a drag over the months.
    Move(next);
    Release(next);
    EXPECT_EQ(timeline.VisibleYears(), (QStringList{"2005", "2006", "2007", "2008"}));
    // 2009 and 2010 are still to come and 2001 to 2004 lie behind, so both buttons are there.
    EXPECT_FALSE(timeline.NextBtnRect().isEmpty());
    EXPECT_FALSE(timeline.BackBtnRect().isEmpty());
    EXPECT_EQ(changed.count(), 0); // paging is no range change

    const QPoint back = timeline.BackBtnRect().center();
    Press(back);
    Release(back);
    EXPECT_EQ(timeline.VisibleYears(), (QStringList{"2001", "2002", "2003", "2004"}));

    // A refill with a range keeps the page; without one it starts again at the first year.
    Press(next);
    Release(next);
    // This is January 2005, as the second page is showing. The range it sets is what keeps the
    // page during the refill.
    Click(QPoint(Month(0, 1).Left + 1, 20));
    Fill(2001, 2010);
    EXPECT_EQ(timeline.VisibleYears().first(), "2005");
    timeline.ClearSelectedRange();
    Fill(2001, 2010);
    EXPECT_EQ(timeline.VisibleYears().first(), "2001");
}

TEST_F(SelTimeTest, WithoutDatesClicksDoNothing) {
    timeline.RecomputeYears();
    QSignalSpy down(&timeline, &TSelTime::OnMouseDown);
    Press(QPoint(100, 20));
    EXPECT_EQ(down.count(), 0);
    EXPECT_FALSE(timeline.HasRange());
    // Painting has to cope with an empty list of years as well.
    EXPECT_FALSE(timeline.grab().isNull());
}

namespace {

// Drops the time of day so that bounds can be compared as calendar days; 0, an open side, stays 0.
TDateTime Day(TDateTime date) {
    return std::floor(date);
}

} // namespace

TEST_F(SelTimeTest, RangeBecomesOneEstimatedDateCriterionOfTheViewFilter) {
    TPicFilter filter;
    filter.AllAnds = false;
    filter.AddCriteria(fdcCaption, fdoContains, "sea");
    filter.AddDateCriteria(fdcEstimatedDate, fdoIsGreaterThan, EncodeDate(1999, 1, 1));

    timeline.SetStartDate(EncodeDate(2010, 3, 1));
    timeline.SetEndDate(EncodeDate(2010, 5, 31));
    // The old estimated-date criterion is replaced, not joined: two criteria before and two after,
    // with the caption left in front and the range at the end.
    timeline.AddRangeToFilter(filter);
    ASSERT_EQ(filter.CriteriaCount(), 2);
    EXPECT_EQ(filter.GetCriteria(0)->FldType, fdcCaption);
    const TFilterCriteria& range = *filter.GetCriteria(1);
    EXPECT_EQ(range.FldType, fdcEstimatedDate);
    EXPECT_EQ(range.Operation, fdoIsInRange);
    EXPECT_EQ(range.GetOperandCount(), 2);
    EXPECT_EQ(range.Date1(), EncodeDate(2010, 3, 1));
    EXPECT_EQ(range.Date2(), EncodeDate(2010, 5, 31));
    // Same number of criteria as before: the and/or choice stays the user's.
    EXPECT_FALSE(filter.AllAnds);

    struct Case {
        TDateTime start, end;
        TFilterOperation op;
        TDateTime operand;
    };
    // A range open on one side becomes a comparison with one operand: a start alone gives
    // greater-than, an end alone less-than. Here the filter grows from one criterion to two, and
    // AllAnds is switched on so that caption and date must both hold.
    for (const Case& c : {Case{EncodeDate(2011, 2, 1), 0, fdoIsGreaterThan, EncodeDate(2011, 2, 1)},
                          Case{0, EncodeDate(2012, 7, 31), fdoIsLessThan, EncodeDate(2012, 7, 31)}}) {
        TPicFilter only;
        only.AllAnds = false;
        only.AddCriteria(fdcCaption, fdoContains, "sea");
        timeline.ClearSelectedRange();
        timeline.SetStartDate(c.start);
        timeline.SetEndDate(c.end);
        timeline.AddRangeToFilter(only);
        ASSERT_EQ(only.CriteriaCount(), 2);
        EXPECT_EQ(only.GetCriteria(1)->Operation, c.op);
        EXPECT_EQ(only.GetCriteria(1)->Date1(), c.operand);
        EXPECT_TRUE(only.AllAnds) << "a criterion was added to a filter of more than one";
    }
}

TEST_F(SelTimeTest, RangeIsTakenFromTheFilterAndItsDatesRestoredWhenNoRangeIsSet) {
    struct Case {
        TFilterOperation op;
        TDateTime first, second;
        TDateTime start, end;
    };
    const TDateTime a = EncodeDate(2008, 4, 1), b = EncodeDate(2008, 9, 30);
    // A range fills both ends, greater-than the start, less-than the end, and an exact date puts
    // both ends on the same day. fdoIsNot leaves both sides open.
    for (const Case& c :
         {Case{fdoIsInRange, a, b, a, b}, Case{fdoIsGreaterThan, a, 0, a, 0}, Case{fdoIsLessThan, b, 0, 0, b},
          Case{fdoIs, a, 0, a, a}, Case{fdoIsNot, a, 0, 0, 0}}) {
        TPicFilter filter;
        TFilterCriteria* crit = filter.AddDateCriteria(fdcEstimatedDate, c.op, c.first);
        if (c.second != 0) {
            crit->AddDAteOperand(c.second);
        }
        // A leftover start is planted first; the cases that expect 0 prove that it is overwritten.
        timeline.SetStartDate(EncodeDate(2001, 1, 1));
        timeline.SetRangeFromFilter(filter);
        EXPECT_EQ(Day(timeline.StartDate()), c.start) << c.op;
        EXPECT_EQ(Day(timeline.EndDate()), c.end) << c.op;
    }

    // A view filter with a date but a timeline without a range: the filter's own dates come back.
    TPicFilter given;
    given.AddCriteria(fdcCaption, fdoContains, "sea");
    given.AddDateCriteria(fdcEstimatedDate, fdoIsGreaterThan, a);
    timeline.SetRangeFromFilter(given);
    // Removing the range through the setter keeps the dates remembered from the filter, unlike
    // ClearSelectedRange further down.
    timeline.SetStartDate(0);
    TPicFilter view;
    view.AddCriteria(fdcCaption, fdoContains, "sea");
    timeline.AddRangeToFilter(view);
    ASSERT_EQ(view.CriteriaCount(), 2);
    EXPECT_EQ(view.GetCriteria(1)->Operation, fdoIsGreaterThan);
    EXPECT_EQ(view.GetCriteria(1)->Date1(), a);

    // Clearing the range forgets them.
    timeline.ClearSelectedRange();
    TPicFilter cleared;
    timeline.AddRangeToFilter(cleared);
    EXPECT_TRUE(cleared.IsEmpty());
}
