/*
 * Draws a timeline of photo counts, one column per year split into twelve month bars, and lets the
 * user pick a date range on it with the mouse. AddDate fills the counts, RecomputeYears chooses
 * the years that fit and gives them their pixel places, and RecomputeXPos turns the chosen dates
 * into the two edges of the highlight. Painting and hit testing work from those stored places, so
 * counts added with AddDate need a RecomputeYears before they are drawn. FFirstYear and FLastYear
 * hold the visible page, and a date of 0 means that end of the range is not set.
 */
#include "controls/timeline/SelTime.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/PicFilter.h"
#include "controls/RoundEven.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

const QColor kHighlight(101, 149, 230);

// Returning decltype(auto) lets a body hand its result out through the guard, as AddYear does. A
// return inside a body leaves only the lambda, so code placed after a TimeGuard call would still
// run.
template <class F> decltype(auto) TimeGuard(const char* prefix, F&& body) {
    return PlainGuard(prefix, std::forward<F>(body));
}

} // namespace

TDateTime TSelTimeMonth::FirstDay() const {
    return EncodeDate(Year->Year, Month, 1);
}

TSelTimeYear::TSelTimeYear(int year) : Year(year) {
    // Months are stored in calendar order, so month m is found at index m - 1. Each one points
    // back to this year, which works because FYears holds its years through unique_ptr and they
    // keep their address when the vector grows.
    for (int month = 1; month <= 12; ++month) {
        Months.push_back(std::make_unique<TSelTimeMonth>(this, month));
    }
}

TSelTime::TSelTime(QWidget* parent) : QWidget(parent), FFilter(std::make_unique<TPicFilter>()) {
    TimeGuard("SelTime.Create: ", [&] {
        resize(97, 17);
        // Without tracking, Qt sends move events only while a button is held, and the month hints
        // and button highlights would not work.
        setMouseTracking(true);
    });
}

TSelTime::~TSelTime() {
    std::lock_guard lock(FLock);
    HideHint();
    FYears.clear();
}

QString TSelTime::MonthYearText(TDateTime date) {
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    return QLocale().monthName(m, QLocale::ShortFormat) + QLatin1Char(' ') + QString::number(y);
}

void TSelTime::ClearAllDates() {
    TimeGuard("SelTime.ClearAllDates: ", [&] {
        std::lock_guard lock(FLock);
        FYears.clear();
        FMaxMonthCount = 0;
        RecomputeXPos();
        // With a range still set, the page is kept, so that dates filled in again appear at the
        // same place. Without one, the zeros make the next RecomputeYears start from the oldest
        // year.
        if (!HasRange()) {
            FFirstYear = 0;
            FLastYear = 0;
        }
    });
}

TSelTimeYear* TSelTime::LocateYear(int year) const {
    for (const auto& y : FYears) {
        if (y->Year == year) {
            return y.get();
        }
    }
    return nullptr;
}

int TSelTime::IndexOfYear(int year) const {
    for (size_t i = 0; i < FYears.size(); ++i) {
        if (FYears[i]->Year == year) {
            return int(i);
        }
    }
    return -1;
}

// Inserts the year before the first later one, which keeps FYears in ascending order;
// LayoutButtons relies on this when it takes front and back as the oldest and newest years.
// Duplicates are not checked for here, so callers ask LocateYear first. It takes no lock itself,
// since AddDate and RecomputeYears already hold FLock when it is reached.
TSelTimeYear* TSelTime::AddYear(int year) {
    return TimeGuard("SelTime.AddYear: ", [&] {
        auto node = std::make_unique<TSelTimeYear>(year);
        TSelTimeYear* result = node.get();
        const auto at =
            std::find_if(FYears.begin(), FYears.end(), [&](const auto& y) { return y->Year > year; });
        FYears.insert(at, std::move(node));
        return result;
    });
}

void TSelTime::AddDate(TDateTime date) {
    TimeGuard("SelTime.AddDate: ", [&] {
        // Zero stands for "no date", so such a picture is not counted.
        if (date == 0) {
            return;
        }
        std::lock_guard lock(FLock);
        int y = 0, m = 0, d = 0;
        DecodeDate(date, y, m, d);
        TSelTimeYear* year = LocateYear(y);
        if (!year) {
            year = AddYear(y);
        }
        TSelTimeMonth& month = *year->Months[size_t(m - 1)];
        ++month.Count;
        // The maximum only grows until ClearAllDates resets it, and every bar height is scaled
        // against it.
        FMaxMonthCount = std::max(FMaxMonthCount, month.Count);
    });
}

void TSelTime::AddDateAndRefresh(TDateTime date) {
    TimeGuard("SelTime.AddDateAndRefresh: ", [&] {
        AddDate(date);
        RecomputeYears();
        update();
    });
}

// Adds an empty year for each end of a complete range that has no pictures, because RecomputeXPos
// can place an edge only inside a month that exists. With just one end set nothing is added.
void TSelTime::EnsureRangeExists() {
    TimeGuard("SelTime.EnsureRangeExists: ", [&] {
        if (FStartDate == 0 || FEndDate == 0) {
            return;
        }
        for (TDateTime date : {FStartDate, FEndDate}) {
            const int year = YearOf(date);
            if (!LocateYear(year)) {
                AddYear(year);
            }
        }
    });
}

int TSelTime::YearsPerPage() const {
    // The cast cuts off the fraction, so room for 3.8 years gives 3 and no column is cut short. A
    // very narrow control gives 0, and then no year is visible.
    return int(double(width() - FLeftMargin - RightMargin) / YearWidth);
}

void TSelTime::LayoutYear(TSelTimeYear& year, int x) {
    const QRect client = rect();
    const double across = double(width() - FLeftMargin - RightMargin) / YearWidth;
    const int w = RoundEven(across) >= YearWidth ? RoundEven(across) : YearWidth;
    year.Left = x;
    year.Top = client.top() + 2;
    year.Right = x + w;
    year.Bottom = client.top() + FAxisY;
    year.LabelLeft = year.Left;
    year.LabelTop = FAxisY + 4;
    year.LabelRight = year.Right;
    year.LabelBottom = client.bottom() + 1;
    int cursor = year.Left;
    for (int i = 0; i < 12; ++i) {
        TSelTimeMonth& month = *year.Months[size_t(i)];
        month.Left = cursor;
        // Each month takes its share of the width still left, so rounding errors do not add up: in
        // a 50 pixel year January gets 50 / 12, rounded to 4, and February 46 / 11, again 4.
        // December takes whatever remains and ends exactly at the year's edge.
        month.Right = i == 11 ? year.Right : cursor + RoundEven(double(year.Right - cursor) / (12 - i));
        cursor = month.Right;
        int h = 1;
        if (FMaxMonthCount > 0) {
            // Heights are relative to the fullest month. With the axis at 12 and a maximum of 20,
            // a month with 5 photos is 3 pixels high and its top lies at 9.
            h = RoundEven(double(month.Count) / FMaxMonthCount * (FAxisY - client.top()));
            if (month.Count > 0) {
                // One photo against a maximum of 100 would round to 0, so a month with pictures
                // keeps at least one pixel.
                h = std::max(h, 1);
            }
        }
        month.Top = FAxisY - h;
        month.Bottom = client.top() + FAxisY + 1;
    }
}

void TSelTime::RecomputeYears() {
    TimeGuard("SelTime.RecomputeYears: ", [&] {
        std::lock_guard lock(FLock);
        EnsureRangeExists();
        std::stable_sort(FYears.begin(), FYears.end(),
                         [](const auto& a, const auto& b) { return a->Year < b->Year; });
        // The bars get about two thirds of the height and the year labels the rest: a height of 17
        // puts the axis at 12.
        FAxisY = height() - height() / 3;
        const int perPage = YearsPerPage();
        for (auto& y : FYears) {
            y->Visible = false;
        }
        int taken = 0;
        // A nonzero FLastYear fixes the right end of the page, which is then filled backwards from
        // there. Otherwise the page is filled forwards from FFirstYear, where 0 means from the
        // oldest year. Callers choose the direction by setting one of the two to 0 before the
        // call.
        if (FLastYear != 0) {
            for (auto it = FYears.rbegin(); it != FYears.rend(); ++it) {
                if (taken < perPage && (*it)->Year <= FLastYear) {
                    (*it)->Visible = true;
                    ++taken;
                }
            }
        } else {
            for (auto& y : FYears) {
                if (taken < perPage && y->Year >= FFirstYear) {
                    y->Visible = true;
                    ++taken;
                }
            }
        }
        int x = rect().left() + FLeftMargin;
        const TSelTimeYear* first = nullptr;
        const TSelTimeYear* last = nullptr;
        for (auto& y : FYears) {
            if (!y->Visible) {
                continue;
            }
            LayoutYear(*y, x);
            x = y->Right;
            FLastYearLeft = y->Left;
            first = first ? first : y.get();
            last = y.get();
        }
        // Stores the page that was really laid out, so both ends are set again after a caller
        // zeroed one. An empty list leaves them alone, which keeps the page that ClearAllDates
        // preserved.
        if (!FYears.empty()) {
            FFirstYear = first ? first->Year : 0;
            FLastYear = last ? last->Year : 0;
        }
        // Must follow the layout, since the edges are derived from the month positions just set;
        // the buttons likewise need FLastYearLeft and the new page ends.
        RecomputeXPos();
        LayoutButtons();
    });
}

void TSelTime::RecomputeXPos() {
    TimeGuard("SelTime.RecomputeXPos: ", [&] {
        FRangeLeftX = 0;
        FRangeRightX = 0;
        // An unset date leaves year and month at 0, which matches no month, so its edge is not set
        // in the loop.
        int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
        if (FStartDate != 0) {
            DecodeDate(FStartDate, y1, m1, d1);
        }
        if (FEndDate != 0) {
            DecodeDate(FEndDate, y2, m2, d2);
        }
        for (const auto& year : FYears) {
            if (!year->Visible) {
                continue;
            }
            for (const auto& month : year->Months) {
                const int width = month->Right - month->Left;
                if (year->Year == y1 && month->Month == m1) {
                    // Days are spread over the month's width as if it had 30: the 15th in a month
                    // 4 pixels wide lands 2 pixels in.
                    FRangeLeftX = month->Left + RoundEven(width * d1 / 30.0);
                }
                if (year->Year == y2 && month->Month == m2) {
                    // The added pixel takes in the end day itself, and the cap keeps day 31 from
                    // running into the next month.
                    FRangeRightX = std::min(month->Left + RoundEven(d2 / 30.0 * width) + 1, month->Right);
                }
            }
        }
        // With only one date set the range is open on the other side, so the missing edge comes
        // from the last year in the list or from the left margin.
        if (FStartDate != 0 && FEndDate == 0 && !FYears.empty()) {
            FRangeRightX = FYears.back()->Right;
        } else if (FEndDate != 0 && FStartDate == 0) {
            FRangeLeftX = FLeftMargin + 1;
        }
    });
}

void TSelTime::ClearSelectedRange() {
    TimeGuard("SelTime.ClearSelectedRange: ", [&] {
        {
            std::lock_guard lock(FLock);
            FFilter->ClearCriteria();
            FStartDate = 0;
            FEndDate = 0;
            RecomputeXPos();
        }
        update();
    });
}

void TSelTime::SetStartDate(TDateTime date) {
    TimeGuard("SelTime.SetStartDate: ", [&] {
        FStartDate = date;
        RecomputeXPos();
        update();
    });
}

void TSelTime::SetEndDate(TDateTime date) {
    TimeGuard("SelTime.SetEndDate: ", [&] {
        FEndDate = date;
        RecomputeXPos();
        update();
    });
}

void TSelTime::SetRange(TDateTime start, TDateTime end) {
    FStartDate = start;
    FEndDate = end;
    RecomputeXPos();
    update();
}

void TSelTime::SetAllDatesBtn(bool value) {
    TimeGuard("SelTime.SetAllDatesBtn: ", [&] {
        FDispAllDatesBtn = value;
        // The wider margin makes room for the "Clear" text. It also enters YearsPerPage, so fewer
        // years may fit at the next layout.
        FLeftMargin = value ? 34 : 2;
        update();
    });
}

void TSelTime::SetDisplayBorder(bool value) {
    FDisplayBorder = value;
    update();
}

QStringList TSelTime::VisibleYears() const {
    QStringList years;
    for (const auto& y : FYears) {
        if (y->Visible) {
            years << QString::number(y->Year);
        }
    }
    return years;
}

void TSelTime::LayoutButtons() {
    // An empty rectangle means the button is not available: it contains no point, so clicks miss
    // it, and painting skips it.
    FNextBtnRect = QRect();
    FBackBtnRect = QRect();
    if (!SomeYearHidden() || FYears.empty()) {
        return;
    }
    // Both buttons stand to the right of the last visible year, Back in the upper half and Next in
    // the lower one.
    const int left = FLastYearLeft + YearWidth + 3;
    if (FYears.front()->Year < FFirstYear) {
        FBackBtnRect = QRect(QPoint(left, 0), QPoint(left + 46, height() / 2 - 2));
    }
    if (FLastYear < FYears.back()->Year) {
        FNextBtnRect = QRect(QPoint(left, height() / 2), QPoint(left + 46, height()));
    }
}

bool TSelTime::SomeYearHidden() const {
    return std::any_of(FYears.begin(), FYears.end(), [](const auto& y) { return !y->Visible; });
}

// Turns the picked months into dates, from the first day of the start month to the end of the last
// day of the end month. Null for both clears the range. The edges and the hint are refreshed even
// when the dates stay the same; the result tells whether they changed.
bool TSelTime::RangeChanged(const TSelTimeMonth* start, const TSelTimeMonth* end, const QPoint& pt) {
    return TimeGuard("SelTime.RangeChanged: ", [&] {
        const TDateTime newStart = start ? start->FirstDay() : 0;
        TDateTime newEnd = 0;
        if (end) {
            const TDateTime next = IncMonth(end->FirstDay(), 1);
            // The end is set just before the first of the next month: for March 2024 that is 45383
            // - 0.0001, still on 31 March. In negative dates the fraction counts forward from the
            // whole day, so the end of the day before -5 is written -6.9999, which is why 1.9999
            // is taken off there.
            newEnd = next - (next < 0 ? 1.9999 : 0.0001);
        }
        const bool changed = newStart != FStartDate || newEnd != FEndDate;
        if (changed) {
            FStartDate = newStart;
            FEndDate = newEnd;
        }
        RecomputeXPos();
        DisplaySelHint(pt);
        return changed;
    });
}

QString TSelTime::GetHintMsg() const {
    return TimeGuard("SelTime.GetHintMsg: ", [&] {
        int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
        DecodeDate(FStartDate, y1, m1, d1);
        DecodeDate(FEndDate, y2, m2, d2);
        if (y1 == y2 && m1 == m2) {
            return MonthYearText(FStartDate);
        }
        return MonthYearText(FStartDate) + QStringLiteral(" - ") + MonthYearText(FEndDate);
    });
}

void TSelTime::DisplaySelHint(const QPoint& pt) {
    TimeGuard("SelTime.DisplaySelHint: ", [&] {
        FHintText = HasRange() ? GetHintMsg() : QString();
        if (!FHintText.isEmpty()) {
            QToolTip::showText(mapToGlobal(pt + QPoint(20, 1)), FHintText, this);
        } else {
            QToolTip::hideText();
        }
    });
}

void TSelTime::DisplayHint(const QPoint& pt) {
    TimeGuard("SelTime.DisplayHint: ", [&] {
        for (const auto& year : FYears) {
            if (!year->Visible ||
                !(year->LabelLeft < pt.x() && pt.x() < year->LabelRight && pt.y() <= FAxisY)) {
                continue;
            }
            for (const auto& month : year->Months) {
                if (month->Left <= pt.x() && pt.x() < month->Right && month->Count > 0) {
                    const QString text = MonthYearText(month->FirstDay()) + QStringLiteral("\r\n") +
                                         QString::number(month->Count) + QStringLiteral(" photos");
                    if (text != toolTip()) {
                        FHintText = text;
                        QToolTip::showText(mapToGlobal(pt + QPoint(20, 1)), text, this);
                    }
                    return;
                }
            }
            // The columns do not overlap, so once the pointer's year is found no other can match.
            // A month without photos ends up here too and hides the hint.
            break;
        }
        HideHint();
    });
}

void TSelTime::HideHint() {
    FHintText.clear();
    QToolTip::hideText();
}

// ---- Painting -----------------------------------------------------------------------------

void TSelTime::paintEvent(QPaintEvent*) {
    try {
        QPainter p(this);
        p.setFont(font());
        const QColor color = palette().color(QPalette::Window);
        p.fillRect(rect(), color);
        if (FDisplayBorder) {
            p.setPen(Qt::gray);
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        // "Clear" is drawn only while there is a range to clear.
        if (FDispAllDatesBtn && HasRange()) {
            if (FOverClear) {
                p.setPen(kHighlight);
                p.drawRect(QRect(QPoint(1, 0), QPoint(FLeftMargin - 1, height() - 1)));
                p.fillRect(QRect(QPoint(2, 1), QPoint(FLeftMargin - 2, height() - 2)),
                           palette().color(QPalette::Light));
            }
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(QRect(QPoint(3, 0), QPoint(FLeftMargin, height())),
                       Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Clear"));
        }
        // Only the hover frames are drawn here; PaintYears writes the button texts over them
        // afterwards, so this has to come first.
        if (SomeYearHidden()) {
            for (const auto& [over, r] :
                 {std::pair{FOverNext, FNextBtnRect}, std::pair{FOverBack, FBackBtnRect}}) {
                if (over && !r.isEmpty()) {
                    p.setPen(kHighlight);
                    p.drawRect(r.adjusted(0, 0, -1, -1));
                    p.fillRect(r.adjusted(2, 2, -2, -2), palette().color(QPalette::Light));
                }
            }
        }
        PaintYears(p);
    } catch (...) {
        // Painting runs on every update: a frame that fails is painted again with the next.
    }
}

void TSelTime::PaintYears(QPainter& p) {
    TimeGuard("SelTime.PaintYears: ", [&] {
        std::lock_guard lock(FLock);
        if (FYears.empty()) {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(QRect(QPoint(FLeftMargin + 1, 0), QPoint(width() - RightMargin - 1, FAxisY)),
                       Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
                       QStringLiteral("No Dated Pictures..."));
        }
        for (const auto& year : FYears) {
            if (year->Visible) {
                PaintYear(p, *year);
            }
        }
        LayoutButtons();
        p.setPen(palette().color(QPalette::WindowText));
        if (!FBackBtnRect.isEmpty()) {
            p.drawText(FBackBtnRect, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("<- Back"));
        }
        if (!FNextBtnRect.isEmpty()) {
            p.drawText(FNextBtnRect, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Next ->"));
        }
        // Drawn after the years, because PaintYear fills the rows just below the axis with the
        // background colour and would wipe the band out.
        if (HasRange()) {
            p.fillRect(QRect(QPoint(FRangeLeftX, FAxisY), QPoint(FRangeRightX, FAxisY + 3)), kHighlight);
        }
    });
}

void TSelTime::PaintYear(QPainter& p, const TSelTimeYear& year) {
    TimeGuard("SelTimeYear.Paint: ", [&] {
        const QColor color = palette().color(QPalette::Window);
        p.setPen(Qt::gray);
        p.drawLine(year.Left, year.Bottom, year.Right, year.Bottom);
        p.setPen(color);
        p.drawLine(year.Left, FAxisY + 1, year.Right, FAxisY + 1);
        p.drawLine(year.Left, FAxisY + 2, year.Right, FAxisY + 2);
        p.setPen(Qt::black);
        p.drawLine(year.Left, height() - 1, year.Left, 1);
        p.drawLine(year.Right, height() - 1, year.Right, 1);
        p.drawLine(year.Left, FAxisY, year.Right, FAxisY);
        QFont small = p.font();
        small.setPointSize(std::max(6, small.pointSize() - 1));
        p.save();
        p.setFont(small);
        // Columns narrower than 50 pixels get a two-digit label, padded so that 2005 reads "05"
        // and not "5".
        const QString label = year.Right - year.Left < 50
                                  ? QString::number(year.Year % 100).rightJustified(2, '0')
                                  : QString::number(year.Year);
        p.drawText(QRect(QPoint(year.LabelLeft, year.LabelTop), QPoint(year.LabelRight, year.LabelBottom)),
                   Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, label);
        // Brings the normal font back. Without it each year would start from the font already
        // reduced for the one before, and the labels would shrink from column to column.
        p.restore();
        for (const auto& month : year.Months) {
            PaintMonth(p, *month);
        }
    });
}

void TSelTime::PaintMonth(QPainter& p, const TSelTimeMonth& month) {
    TimeGuard("SelTimeMonth.Paint: ", [&] {
        const QRect bar(QPoint(month.Left, month.Top), QPoint(month.Right - 1, month.Bottom - 1));
        p.setPen(Qt::black);
        p.setBrush(Qt::gray);
        p.drawRect(bar.adjusted(0, 0, -1, -1));
        const QRect inside = bar.adjusted(1, 1, -1, -1);
        // A bar only one pixel high has no inside to colour, so for such a month the range shows
        // only in the band under the axis.
        if (!HasRange() || inside.isEmpty()) {
            return;
        }
        int left = inside.left();
        int right = inside.right();
        // The range covers the whole month. Otherwise only the part from or up to an edge that
        // falls inside is filled: with an inside of 11 to 20 and a range of 5 to 15, that is 11 to
        // 15.
        if (FRangeLeftX < inside.left() && inside.right() < FRangeRightX) {
            p.fillRect(inside, kHighlight);
            return;
        }
        const bool startsInside = FRangeLeftX >= inside.left() && FRangeLeftX <= inside.right();
        const bool endsInside = FRangeRightX >= inside.left() && FRangeRightX <= inside.right();
        if (!startsInside && !endsInside) {
            return;
        }
        if (startsInside) {
            left = FRangeLeftX;
        }
        if (endsInside) {
            right = FRangeRightX;
        }
        p.fillRect(QRect(QPoint(left, inside.top()), QPoint(right, inside.bottom())), kHighlight);
    });
}

// ---- Mouse --------------------------------------------------------------------------------

void TSelTime::mousePressEvent(QMouseEvent* event) {
    TimeGuard("SelTime.MouseDown: ", [&] {
        if (FYears.empty()) {
            return;
        }
        const QPoint pt = event->position().toPoint();
        FClickIgnored = false;
        bool handled = false;
        if (pt.x() < FLeftMargin) {
            RangeChanged(nullptr, nullptr, pt);
            FFilter->ClearCriteria();
            handled = true;
        } else if (FNextBtnRect.contains(pt)) {
            const int index = IndexOfYear(FLastYear);
            // The next page starts at the year after the last visible one, and the zero in
            // FLastYear makes RecomputeYears fill forwards.
            FFirstYear = index >= 0 && index + 1 < int(FYears.size()) ? FYears[size_t(index + 1)]->Year : 0;
            FLastYear = 0;
            RecomputeYears();
            update();
            handled = true;
        } else if (FBackBtnRect.contains(pt)) {
            FBackBtnRect = QRect();
            const int index = IndexOfYear(FFirstYear);
            // The previous page ends just before the first visible year. With only one older year,
            // a page ending there would show that year alone, so both ends become 0 and the page
            // is filled from the oldest year instead.
            FLastYear = index >= 2 ? FYears[size_t(index - 1)]->Year : 0;
            FFirstYear = 0;
            RecomputeYears();
            update();
            handled = true;
        }
        const bool rightOfButtons = (!FNextBtnRect.isEmpty() && pt.x() > FNextBtnRect.right()) ||
                                    (!FBackBtnRect.isEmpty() && pt.x() > FBackBtnRect.right());
        // Clicks beyond the years or the buttons change nothing: OnMouseDown is not sent, and the
        // flag stops mouseReleaseEvent from reporting new dates. The handled test is needed
        // because the buttons themselves lie to the right of the last year.
        if (rightOfButtons || (!handled && pt.x() >= FLastYearLeft + YearWidth)) {
            FClickIgnored = true;
            return;
        }
        if (!handled) {
            // A drag can start only above the axis; a press on the labels below picks a whole
            // year. The mouse is grabbed so that moves and the release still arrive outside the
            // control.
            if (pt.y() < FAxisY) {
                grabMouse();
                FDragAnchorX = pt.x();
                FDragging = true;
            }
            const TSelTimeMonth* start = nullptr;
            const TSelTimeMonth* end = nullptr;
            for (const auto& year : FYears) {
                if (!year->Visible) {
                    continue;
                }
                for (const auto& month : year->Months) {
                    if (month->Left <= pt.x() && pt.x() < month->Right) {
                        start = end = month.get();
                    }
                }
                // Comes after the month loop on purpose: that loop ignores the height, so a click
                // on a label has already picked one month, which is replaced here by January to
                // December.
                if (year->LabelLeft < pt.x() && pt.x() < year->LabelRight && pt.y() > FAxisY) {
                    start = year->Months.front().get();
                    end = year->Months.back().get();
                }
            }
            RangeChanged(start, end, pt);
        }
        update();
        Q_EMIT OnMouseDown(event->button(), event->modifiers(), pt.x(), pt.y());
    });
}

void TSelTime::mouseMoveEvent(QMouseEvent* event) {
    TimeGuard("SelTime.MouseMove: ", [&] {
        const QPoint pt = event->position().toPoint();
        if (FDragging) {
            FDragCurrentX = pt.x();
            const TSelTimeMonth* start = nullptr;
            const TSelTimeMonth* end = nullptr;
            const bool leftwards = pt.x() < FDragAnchorX;
            for (const auto& year : FYears) {
                if (!year->Visible) {
                    continue;
                }
                for (const auto& month : year->Months) {
                    // Takes the months that touch the stretch between anchor and pointer. With
                    // months at 10-14, 14-18 and 18-22, a drag from 20 back to 15 picks the last
                    // two. Years and months are visited in date order, so the first match is the
                    // start and the last the end, whichever way the mouse went.
                    const bool inSpan = leftwards ? (month->Right >= pt.x() && month->Left < FDragAnchorX)
                                                  : (month->Right >= FDragAnchorX && month->Left < pt.x());
                    if (inSpan) {
                        start = start ? start : month.get();
                        end = month.get();
                    }
                }
            }
            RangeChanged(start, end, pt);
            repaint();
        } else if (!FOverClear && !FOverNext && !FOverBack && !FClickIgnored) {
            DisplayHint(pt);
        }
        FOverNext = FNextBtnRect.contains(pt);
        FOverBack = FBackBtnRect.contains(pt);
        FOverClear = pt.x() < FLeftMargin;
        if (FOverNext || FOverBack || FOverClear) {
            repaint();
        }
    });
}

void TSelTime::mouseReleaseEvent(QMouseEvent*) {
    TimeGuard("SelTime.MouseUp: ", [&] {
        releaseMouse();
        HideHint();
        // The dates are reported once, on release, and not for each step of a drag. Paging is left
        // out through the hover flags from the last move, since it changes the page but not the
        // range.
        if (!FOverNext && !FOverBack && !FClickIgnored) {
            Q_EMIT OnChangedDates(this);
        }
        FDragging = false;
    });
}

void TSelTime::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    TimeGuard("SelTime.CMMouseEnter: ", [&] {
        if (isEnabled() && !FMouseInside) {
            FMouseInside = true;
            if (!FOverNext && !FOverBack) {
                update();
            }
        }
    });
}

void TSelTime::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    TimeGuard("SelTime.CMMouseLeave: ", [&] {
        if (isEnabled() && FMouseInside) {
            FMouseInside = false;
            FOverClear = FOverNext = FOverBack = FClickIgnored = false;
            update();
        }
        HideHint();
    });
}

void TSelTime::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The painting code reads font and palette afresh each time, so a repaint is enough to take up
    // a change in either.
    update();
}

void TSelTime::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    TimeGuard("SelTime.Resize: ", [&] {
        if (!FYears.empty()) {
            const int perPage = YearsPerPage();
            int span = FLastYear - FFirstYear;
            if (span >= 0 && span <= perPage) {
                // When the control has grown, older years are taken in on the left. With 2004 to
                // 2005 shown and room for 4, the first year moves back to 2003 and then 2002,
                // where the span of 3 plus 1 fills the page.
                for (int index = IndexOfYear(FFirstYear) - 1; index >= 0 && span + 1 < perPage; --index) {
                    FFirstYear = FYears[size_t(index)]->Year;
                    ++span;
                }
            }
        }
        if (FFirstYear != 0) {
            // Keeps the left end fixed, so when the control shrinks it is the newest years that
            // drop off the page.
            FLastYear = 0;
        }
        RecomputeYears();
        update();
    });
}
