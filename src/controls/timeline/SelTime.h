#pragma once
// TSelTime: the date bar of the main window. One column per year with a bar per month whose
// height tells how many pictures were taken then; the user picks a range by clicking a month or a
// year or dragging across months, pages through the years, and clears the range on the left. The
// views fill it (ClearAllDates, AddDate, RecomputeYears) and exchange the range with their filter.
#include "Library/Utils/core/LibUtilsDates.h"

#include <QRect>
#include <QWidget>

#include <memory>
#include <mutex>
#include <vector>

class TPicFilter;
class TSelTimeYear;

class TSelTimeMonth {
public:
    TSelTimeMonth(TSelTimeYear* year, int month) : Year(year), Month(month) {}
    TSelTimeYear* Year;
    int Month;
    int Count = 0;
    // Bar rectangle: left, top, right, bottom as laid out (right and bottom are edges, not
    // Qt's inclusive pixels).
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    TDateTime FirstDay() const;
};

class TSelTimeYear {
public:
    explicit TSelTimeYear(int year);
    int Year;
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int LabelLeft = 0, LabelTop = 0, LabelRight = 0, LabelBottom = 0;
    std::vector<std::unique_ptr<TSelTimeMonth>> Months;
    bool Visible = false;
};

class TSelTime : public QWidget {
    Q_OBJECT
public:
    static constexpr int RightMargin = 44;
    static constexpr int YearWidth = 75;

    explicit TSelTime(QWidget* parent = nullptr);
    ~TSelTime() override;

    void ClearAllDates();
    void AddDate(TDateTime date);
    void AddDateAndRefresh(TDateTime date);
    void RecomputeYears();
    void ClearSelectedRange();
    TDateTime StartDate() const { return FStartDate; }
    TDateTime EndDate() const { return FEndDate; }
    void SetStartDate(TDateTime date);
    void SetEndDate(TDateTime date);
    bool DispAllDatesBtn() const { return FDispAllDatesBtn; }
    void SetAllDatesBtn(bool value);
    bool DisplayBorder() const { return FDisplayBorder; }
    void SetDisplayBorder(bool value);
    int LeftMargin() const { return FLeftMargin; }

    // The range as a view's estimated-date criteria, both ways. With no range, AddRangeToFilter
    // puts back the date criteria of the filter last given to SetRangeFromFilter.
    void AddRangeToFilter(TPicFilter& filter) const;
    void SetRangeFromFilter(const TPicFilter& filter);

    // The date tree and layout, for painting and tests.
    const std::vector<std::unique_ptr<TSelTimeYear>>& Years() const { return FYears; }
    int MaxMonthCount() const { return FMaxMonthCount; }
    int FirstYear() const { return FFirstYear; }
    int LastYear() const { return FLastYear; }
    int AxisY() const { return FAxisY; }
    int RangeLeftX() const { return FRangeLeftX; }
    int RangeRightX() const { return FRangeRightX; }
    QRect NextBtnRect() const { return FNextBtnRect; }
    QRect BackBtnRect() const { return FBackBtnRect; }
    int YearsPerPage() const;
    QStringList VisibleYears() const;
    // The hint texts last shown (the range hint, the hover hint); empty when hidden.
    QString HintText() const { return FHintText; }
    QString GetHintMsg() const;

    // A rough "mmm yyyy" of the locale's short month names.
    static QString MonthYearText(TDateTime date);

Q_SIGNALS:
    void OnChangedDates(QObject* sender);
    void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

public:
    // Called by the filter exchange: the range from a filter, without repaint logic of its own.
    void SetRange(TDateTime start, TDateTime end);
    // Whether a range is set.
    bool HasRange() const { return FStartDate != 0 || FEndDate != 0; }

private:
    TSelTimeYear* LocateYear(int year) const;
    TSelTimeYear* AddYear(int year);
    void EnsureRangeExists();
    void LayoutYear(TSelTimeYear& year, int x);
    void RecomputeXPos();
    bool RangeChanged(const TSelTimeMonth* start, const TSelTimeMonth* end, const QPoint& pt);
    void DisplaySelHint(const QPoint& pt);
    void DisplayHint(const QPoint& pt);
    void HideHint();
    void PaintYears(QPainter& p);
    void PaintYear(QPainter& p, const TSelTimeYear& year);
    void PaintMonth(QPainter& p, const TSelTimeMonth& month);
    bool SomeYearHidden() const;
    // Where the paging buttons go for the current page; empty when not shown.
    void LayoutButtons();
    int IndexOfYear(int year) const;

    std::vector<std::unique_ptr<TSelTimeYear>> FYears;
    int FMaxMonthCount = 0;
    TDateTime FStartDate = 0;
    TDateTime FEndDate = 0;
    int FRangeLeftX = 0;
    int FRangeRightX = 0;
    int FFirstYear = 0;
    int FLastYear = 0;
    int FAxisY = 0;
    int FLastYearLeft = 0;
    QRect FNextBtnRect;
    QRect FBackBtnRect;
    bool FDragging = false;
    int FDragAnchorX = 0;
    int FDragCurrentX = 0;
    bool FMouseInside = false;
    bool FOverClear = false;
    bool FOverNext = false;
    bool FOverBack = false;
    bool FClickIgnored = false;
    bool FDisplayBorder = false;
    bool FDispAllDatesBtn = false;
    int FLeftMargin = 34;
    QString FHintText;
    // Copy of the filter last given to SetRangeFromFilter, for its own date criteria.
    std::unique_ptr<TPicFilter> FFilter;
    mutable std::recursive_mutex FLock;
};
