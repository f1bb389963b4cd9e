// Which pictures a view shows and in what order: the system and user filters, the quick
// search, the date timeline, the sort order and the selection list.
#include "main/baseview/BaseView.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/PicFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "controls/timeline/SelTime.h"
#include "dialogs/viewer/PicFullScn.h"

#include <QAction>

#include <array>
#include <optional>

namespace {

// The quick-search menu's fields: the bit of QuickFlds that checks each one, in the order
// their criteria are added.
struct TQuickField {
    // One bit, tested with AND against the chosen fields, so several rows can be checked at once.
    // Two rows may name the same Field and differ by Operation or SecondOperand.
    int Bit;
    TFilterFldType Field;
    TFilterOperation Operation;
    // Null means that the search text is the criterion's only operand.
    const char* SecondOperand;
};

// Rows can change places, which changes just the order of the criteria. A changed Bit would make
// an existing QuickFlds value select another field.
constexpr std::array<TQuickField, 10> QuickFields{{
    {1, fdcCaption, fdoContains, nullptr},
    {2, fdcComment, fdoContains, nullptr},
    {32, fdcAuthor, fdoContains, nullptr},
    {64, fdcCopyright, fdoContains, nullptr},
    {8, fdcFilename, fdoContains, "2"},
    {16, fdcFilename, fdoContains, "0"},
    {4, fdcKeyword, fdoIs, nullptr},
    // A partial keyword match is the keyword field's range operation.
    {512, fdcKeyword, fdoIsInRange, nullptr},
    {128, fdcCameraMake, fdoContains, nullptr},
    {256, fdcCameraModel, fdoContains, nullptr},
}};

// 21 is 16 + 4 + 1: the file name row with second operand "0", the exact keyword row and the
// caption row. It applies while AmPrefs does not exist.
constexpr int DefaultQuickFlds = 21;

// A picture's position while a filtering pass marks the pictures that passed.
constexpr qint32 PassedMark = -2;

// A null filter counts as having no criterion, so callers can pass an optional filter untested.
bool HasCriterion(const TPicFilter* filter, TFilterFldType field) {
    return filter && filter->LocateCriteriaByFldType(field) != nullptr;
}

// Rethrows with the date in the message, so a failure can be traced to its picture. The filtering
// loops do not catch it, so the pass ends before the list gets its new pictures.
void AddTimelineDate(TSelTime& timeline, TDateTime date) {
    try {
        timeline.AddDate(date);
    } catch (const std::exception& e) {
        throw ECvException(QStringLiteral("Timeline.AddDate Date=") + FormatDateForEdit(date) + " " +
                           ExceptionMessage(e));
    }
}

// The date bar under a user filter counts everything the filter's other criteria let through,
// whatever its range; the filter's date criteria then decide, among those, what shows.
class TTimelineFilter {
public:
    // Splits the filter into two copies, one without the date criteria and one with nothing else.
    // A null filter leaves both empty, and then Counts and Shows accept every picture.
    explicit TTimelineFilter(const TPicFilter* userFilter) : FUser(userFilter) {
        if (!userFilter) {
            return;
        }
        FWithoutRange.Assign(*userFilter);
        FWithoutRange.RemoveEstimatedDateCriteria();
        // Several date criteria must combine among themselves as they did in the whole filter.
        FRangeOnly.AllAnds = userFilter->AllAnds;
        for (const auto& criteria : userFilter->Criteria) {
            if (criteria->FldType == fdcEstimatedDate) {
                FRangeOnly.AddCriteria()->Assign(*criteria);
            }
        }
        // In an OR filter with other criteria, a counted picture has already met one of those, so
        // its date can no longer turn it away. With "caption contains sea OR date in range", a
        // counted picture has the caption and shows whatever its date. If all criteria must hold,
        // or the range stands alone, the range has to be tested.
        FRangeDecides = !FRangeOnly.IsEmpty() && (FRangeOnly.AllAnds || FWithoutRange.IsEmpty());
    }

    // Among the pictures the system filters pass.
    bool Counts(const TPict& pict) const { return !FUser || pict.IsDisplayedWithFilter(&FWithoutRange); }
    // Among the counted pictures.
    bool Shows(const TPict& pict) const { return !FRangeDecides || pict.IsDisplayedWithFilter(&FRangeOnly); }

private:
    // Borrowed, and tested for null only; the criteria are read from the two copies below. A later
    // change to the user filter therefore has no effect here.
    const TPicFilter* FUser;
    TPicFilter FWithoutRange;
    TPicFilter FRangeOnly;
    // Stays false without date criteria, and Shows then lets every counted picture through.
    bool FRangeDecides = false;
};

// Must come after the last AddDate of a pass, since the years are worked out from the dates
// collected so far.
void FinishTimeline(TSelTime* timeline) {
    if (timeline) {
        timeline->RecomputeYears();
        timeline->update();
    }
}

// Summed in 64 bits because the files of a large selection can together pass the 2 GB limit of a
// 32-bit int. The pointers must not be null.
qint64 SelectedSize(const std::vector<TPict*>& selected) {
    qint64 size = 0;
    for (const TPict* pict : selected) {
        size += pict->Data.filesize;
    }
    return size;
}

} // namespace

// ---- Sort order -----------------------------------------------------------------------------------

TPictAttrType TFormBaseView::GetCurSortOrder() {
    return FSortOrder;
}

bool TFormBaseView::GetCurSortOrderAsc() {
    return FSortAscending;
}

// Stores the choice without sorting anything. The list follows at the next filter pass, which is
// why UserChangedSort refreshes right after this call.
void TFormBaseView::SetSortOrder(TPictAttrType order, bool ascending) {
    FSortOrder = order;
    FSortAscending = ascending;
}

bool TFormBaseView::GetSeqSortSupport() {
    return false;
}

void TFormBaseView::OnSortOrderChanged(TPictAttrType, bool) {}

void TFormBaseView::UserChangedSort(TPictAttrType order, bool ascending) {
    CvGuard(" Error in FormBaseView.UserChangedSort: ", [&] {
        // Choosing the current order again costs no refresh and does not reach OnSortOrderChanged.
        if (order == GetCurSortOrder() && ascending == GetCurSortOrderAsc()) {
            return;
        }
        // The direction has to be compared here, before SetSortOrder overwrites the old one. A new
        // direction marks both the date list and the general order as stale.
        if (ascending != GetCurSortOrderAsc() && FIndexFile) {
            TPictList& list = FIndexFile->GetPictList();
            list.SetMustResortDates();
            list.SetMustResortAll();
        }
        // Saved before the refresh and restored after it, because the new order can move the
        // cursor's picture to another place.
        if (FThumbView) {
            FThumbView->SaveCursorPicPos();
        }
        SetSortOrder(order, ascending);
        RefreshDisplayedPics();
        if (FThumbView) {
            FThumbView->RestoreCursorPicPos();
        }
        OnSortOrderChanged(order, ascending);
    });
}

// ---- Filters ----------------------------------------------------------------------------------------

TPicFilter* TFormBaseView::GetCurFilter() {
    return FCurFilter.get();
}

void TFormBaseView::SetFilter() {}

void TFormBaseView::ClearFilter() {}

bool TFormBaseView::IsFilterEnabled() {
    return CvGuard("BaseView.IsFilterEnabled: ", [&] {
        const TPicFilter* filter = GetCurFilter();
        // A filter object without criteria restricts nothing, so it counts as not enabled.
        return filter && filter->CriteriaCount() > 0;
    });
}

void TFormBaseView::InitializeSystemFilter(TPicFilter& filter, bool onlineOnly) {
    CvGuard("FormBaseView.InitializeSystemFilter: ", [&] {
        // Criteria from an earlier call must go first, or they would pile up when the same filter
        // object is used again.
        filter.ClearCriteria();
        // Every system criterion has to hold; with OR, an online picture would pass even if it
        // were archived.
        filter.AllAnds = true;
        if (onlineOnly) {
            filter.AddOnlineCriteria();
        }
        // Without AmPrefs the criterion is left out, so archived and deleted pictures are not
        // excluded here.
        if (AmPrefs && !AmPrefs->DisplayArchivedDeleted) {
            filter.AddCriteria(fdcArchivedDeleted, fdoIsNot, QString());
        }
    });
}

// The simpler of the two passes: it keeps library order, does no sorting, and leaves FNumHidden
// and FNumFilteredOut untouched. The hidden flag is not tested separately either, so hiding is up
// to the filters passed in.
void TFormBaseView::ApplyFilterandSetupTimeline(TPicFilter* userFilter, TPicFilter& systemFilter,
                                                TSelTime* timeline, TPicFilter* extraFilter) {
    CvGuard("TFormBaseView.ApplyFilterandSetupTimeline:", [&] {
        // Comes before the library check, so dates of an earlier pass do not stay when there is no
        // library.
        if (timeline) {
            timeline->ClearAllDates();
        }
        if (!FIndexFile) {
            return;
        }
        const TTimelineFilter dates(userFilter);
        TPictList& list = FIndexFile->GetPictList();
        std::vector<TPict*> shown;
        shown.reserve(list.Picts().size());
        qint64 size = 0;
        for (const auto& owned : list.Picts()) {
            TPict* pict = owned.get();
            // Reset for every picture, passed or not, so that no position from the previous pass
            // survives.
            pict->FFilteredPos = -1;
            if (!pict->IsDisplayedWithFilter(&systemFilter) ||
                (extraFilter && !pict->IsDisplayedWithFilter(extraFilter)) || !dates.Counts(*pict)) {
                continue;
            }
            // The date is added before the range is tested. With the filter "caption sea, years
            // 2001 to 2003", a 2005 picture with that caption counts in the bar but does not show.
            if (timeline) {
                AddTimelineDate(*timeline, pict->Data.pict_date);
            }
            if (dates.Shows(*pict)) {
                shown.push_back(pict);
                // Without a user filter the pass counts no total size.
                size += userFilter ? pict->Data.filesize : 0;
            }
        }
        // The list takes over the vector, which must not be used after this line.
        list.SetFilteredPicts(std::move(shown), size);
        FinishTimeline(timeline);
    });
}

// Sorts first and filters second: the sorted list is walked in order, so the pictures that pass
// come out sorted without another sort. The counters set here feed SetupActiveFilterMsg, which has
// to run afterwards.
void TFormBaseView::ApplyFiltersAndSort(TPicFilter* userFilter, TPicFilter& systemFilter, bool ascending,
                                        TPictAttrType sortOrder, TPicFilter* extraFilter,
                                        TSelTime* timeline) {
    CvGuard("PictList.ApplyFiltersAndSort: ", [&] {
        // Reset before the library check, so a view without a library reports nothing hidden or
        // filtered out.
        FNumFilteredOut = 0;
        FNumHidden = 0;
        if (timeline) {
            timeline->ClearAllDates();
        }
        if (!FIndexFile) {
            return;
        }
        TPictList& list = FIndexFile->GetPictList();
        // When an extra filter is given, it alone is asked for the hidden criterion; the user
        // filter is then not looked at.
        const bool wantHidden =
            extraFilter ? HasCriterion(extraFilter, fdcIsHidden) : HasCriterion(userFilter, fdcIsHidden);
        // A filter that asks about hidden pictures needs to see them, or the hidden test below
        // would drop its matches whatever the preference says.
        const bool showHidden = (AmPrefs && AmPrefs->ShowHidden) || wantHidden;
        // Built only for a date bar, because the constructor copies the user filter's criteria.
        std::optional<TTimelineFilter> dates;
        if (timeline) {
            dates.emplace(userFilter);
        }

        if (sortOrder == atPicDate) {
            // The date list is kept between passes and sorted again only when marked stale or last
            // sorted in the other direction.
            if (list.MustResortDates() || list.LastSortedDatesAsc() != ascending) {
                list.ResortDateList(ascending);
            }
            // The pictures to show are collected from the date list, so one missing there would
            // silently vanish from the view.
            if (list.PicsByDate().size() != list.Picts().size()) {
                throw ECvException(QStringLiteral("Assertion failure"));
            }
        } else if (sortOrder != atUserSeq && (list.MustResortAll() || list.LastSortedAllBy() != sortOrder ||
                                              list.LastSortedAllAsc() != ascending)) {
            // Skipped for the user sequence, and when the last sort had the same key and direction
            // and nothing marked it stale.
            list.ResortAll(sortOrder, ascending);
        }

        qint64 size = 0;
        // Has side effects (date bar, counters, size), so it must run exactly once per picture.
        // The order of the tests decides what is counted: a picture raises at most one of the two
        // counters, and the first test that fails wins.
        const auto passes = [&](TPict* pict) {
            if (!pict->IsDisplayedWithFilter(&systemFilter)) {
                return false;
            }
            const bool extraPasses = !extraFilter || pict->IsDisplayedWithFilter(extraFilter);
            // The date bar counts hidden pictures too.
            if (dates && extraPasses && dates->Counts(*pict)) {
                AddTimelineDate(*timeline, pict->Data.pict_date);
            }
            // Comes before the extra and user filters, so a hidden picture is counted as hidden
            // even if one of those would also reject it.
            if (!showHidden && pict->hidden) {
                ++FNumHidden;
                return false;
            }
            // Not counted as filtered out, because clearing the user filter would not bring this
            // picture back.
            if (!extraPasses) {
                return false;
            }
            if (userFilter && !pict->IsDisplayedWithFilter(userFilter)) {
                ++FNumFilteredOut;
                return false;
            }
            size += pict->Data.filesize;
            return true;
        };
        std::vector<TPict*> shown;
        shown.reserve(list.Picts().size());
        if (sortOrder == atPicDate) {
            // The filters run in library order, where the records lie one after the other in
            // memory; the walk in date order then reads one mark per picture.
            for (const auto& owned : list.Picts()) {
                // The mark of -2 cannot be confused with the -1 of a rejected picture or with a
                // list index.
                owned->FFilteredPos = passes(owned.get()) ? PassedMark : -1;
            }
            // Reads the marks instead of calling passes again, which would count each picture
            // twice.
            for (TPict* pict : list.PicsByDate()) {
                if (pict->FFilteredPos == PassedMark) {
                    shown.push_back(pict);
                }
            }
        } else {
            for (const auto& owned : list.Picts()) {
                owned->FFilteredPos = -1;
                if (passes(owned.get())) {
                    shown.push_back(owned.get());
                }
            }
        }
        list.SetFilteredPicts(std::move(shown), size);
        // No sort ran above for the user sequence, so the list is told about it here, once the
        // filtered pictures are in place.
        if (sortOrder == atUserSeq) {
            list.SetFilteredSort(atUserSeq, ascending);
        }
        FinishTimeline(timeline);
    });
}

void TFormBaseView::SetupActiveFilterMsg() {
    CvGuard("FormBaseView.SetupActiveFilterMsg: ", [&] {
        if (!FThumbView) {
            return;
        }
        const TPicFilter* filter = GetCurFilter();
        // Without criteria, or when they rejected nothing, the grid shows no message. An old text
        // must be cleared, as it would otherwise stay.
        if (!filter || filter->CriteriaCount() == 0 || FNumFilteredOut == 0) {
            FThumbView->FilterMessage.clear();
            return;
        }
        const int shown = FIndexFile ? FIndexFile->GetPictList().FilteredCount() : 0;
        // With 40 pictures shown and 10 rejected by the user filter this reads "40 of 50
        // displayed." Hidden pictures and those the extra filter rejected are not in the total.
        FThumbView->FilterMessage = QString::number(shown) + " of " +
                                    QString::number(shown + FNumFilteredOut) +
                                    " displayed.  Click to show all.";
    });
}

// Empties the filter and, through the now missing criteria, the grid's message. It does not
// refresh the pictures; that is left to the caller.
void TFormBaseView::ResetFilter() {
    CvGuard(" Error in FormBaseView.ResetFilter: ", [&] {
        if (TPicFilter* filter = GetCurFilter()) {
            filter->ClearCriteria();
        }
        SetupActiveFilterMsg();
    });
}

// Adds one criterion that holds the ids of all selected pictures, next to whatever the filter
// already contains. Without a selection the criterion is still added, with no operand.
void TFormBaseView::LoadFilterWithSelectedPics(TPicFilter& filter) {
    TFilterCriteria* criteria = filter.AddCriteria();
    criteria->FldType = fdcPicId;
    criteria->Operation = fdoIs;
    if (const std::vector<TPict*>* selected = GetSelectedList()) {
        for (TPict* pict : *selected) {
            criteria->AddIdOperand(pict->GetId());
        }
    }
}

void TFormBaseView::AddLocationCriteria(double latitude, double longitude, double rangeMiles,
                                        TPicFilter& filter) {
    // The operands are told apart by position: latitude, then longitude, then the range in miles.
    TFilterCriteria* criteria = filter.AddCriteria(fdcGPSLocation, fdoIsLessThan, USAFloatToStr(latitude));
    criteria->AddOperand(USAFloatToStr(longitude));
    criteria->AddOperand(USAFloatToStr(rangeMiles));
}

// ---- Quick search -----------------------------------------------------------------------------------

void TFormBaseView::AddQuickSearchCriteria(TPicFilter& filter, const QString& text) {
    CvGuard("BaseView.AddQuickSearchCriteria: ", [&] {
        // An empty text adds no criterion, so a quick search for nothing leaves the filter empty
        // and therefore not enabled.
        if (text.isEmpty()) {
            return;
        }
        const int checked = AmPrefs ? AmPrefs->QuickFlds : DefaultQuickFlds;
        for (const TQuickField& field : QuickFields) {
            // With QuickFlds at 5 (1 + 4) the caption row and the exact keyword row are used, and
            // the other eight are skipped.
            if ((checked & field.Bit) == 0) {
                continue;
            }
            TFilterCriteria* criteria = filter.AddCriteria(field.Field, field.Operation, text);
            if (field.SecondOperand) {
                criteria->AddOperand(QString::fromLatin1(field.SecondOperand));
            }
        }
    });
}

void TFormBaseView::PerformQuickFilter(const QString& text) {
    CvGuard("BaseView.PerformQuickFilter: ", [&] {
        TPicFilter* filter = GetCurFilter();
        if (!filter) {
            return;
        }
        filter->ClearCriteria();
        // A match in one checked field is enough. With AND, the text would have to be in the
        // caption, the file name and the keywords at once.
        filter->AllAnds = false;
        AddQuickSearchCriteria(*filter, text);
        // Follows the criteria, because the date bar takes its range from the finished filter.
        // RefreshDisplayedPics is not called here or in ClearQuickFilter.
        SetTimelineFromFilter(*filter, MainTimeline());
    });
}

void TFormBaseView::ClearQuickFilter() {
    CvGuard("BaseView.ClearQuickFilter: ", [&] {
        TPicFilter* filter = GetCurFilter();
        if (!filter) {
            return;
        }
        filter->ClearCriteria();
        SetTimelineFromFilter(*filter, MainTimeline());
    });
}

// ---- Timeline ---------------------------------------------------------------------------------------

void TFormBaseView::SetTimelineFromFilter(TPicFilter& filter, TSelTime* timeline) {
    if (timeline && DateToolbarVisible()) {
        timeline->SetRangeFromFilter(filter);
    }
}

void TFormBaseView::AddTimelineToFilter(TPicFilter& filter, TSelTime* timeline) {
    // The range of a hidden date bar is left out, so it cannot narrow the view without the user
    // seeing why.
    if (timeline && DateToolbarVisible()) {
        timeline->AddRangeToFilter(filter);
    }
}

void TFormBaseView::SetTimelineFromViewFilter() {
    if (TPicFilter* filter = GetCurFilter(); filter && MainTimeline) {
        SetTimelineFromFilter(*filter, MainTimeline());
    }
}

void TFormBaseView::SelTimePicChangedDates() {
    CvGuard("BaseView.SelTimePicChangedDates: ", [&] {
        // The list is refreshed first, so the selection feedback works with the pictures of the
        // new range.
        RefreshDisplayedPics();
        OnSelectionChange(nullptr);
    });
}

void TFormBaseView::OnPicDateChanged() {
    RefreshDisplayedPics();
}

// ---- Selection --------------------------------------------------------------------------------------

void TFormBaseView::AddToSelectedList(TPict* pict) {
    CvGuard(" Error in FormBaseView.AddToSelectedList: ", [&] {
        if (!pict) {
            return;
        }
        // Set even without a grid, since the mark is what a later RebuildSelectedList reads.
        pict->FSelected = true;
        if (!FThumbView) {
            return;
        }
        // Adding a picture that is already listed leaves the size as it was, and then nobody is
        // notified.
        const std::size_t before = FThumbView->SelectedPics().size();
        FThumbView->AddToSelectedList(pict);
        if (FThumbView->SelectedPics().size() != before) {
            OnSelectionChange(nullptr);
        }
    });
}

void TFormBaseView::RebuildSelectedList() {
    CvGuard(" Error in FormBaseView.RebuildSelectedList: ", [&] {
        // The grid's list is the selection list: it rebuilds it from the marks, in display order.
        if (FIndexFile && FThumbView) {
            FThumbView->RebuildSelectedList();
        }
    });
}

void TFormBaseView::ClearAllSelectedLists() {
    CvGuard("FormBaseView.ClearAllSelectedLists: ", [&] {
        if (FThumbView) {
            FThumbView->UnselectAllNoDisp();
        }
        if (FIndexFile) {
            // Covers the whole library, not just the shown pictures; a mark left on a filtered-out
            // picture would select it again at the next rebuild. Unlike UnselectAll, this method
            // does not call OnSelectionChange.
            for (const auto& pict : FIndexFile->GetPictList().Picts()) {
                pict->FSelected = false;
            }
        }
        if (FThumbView) {
            FThumbView->RebuildSelectedList();
        }
    });
}

void TFormBaseView::UnselectAll() {
    CvGuard("BaseView.UnselectAll: ", [&] {
        if (FThumbView) {
            FThumbView->UnselectAll(false);
        }
        OnSelectionChange(nullptr);
    });
}

void TFormBaseView::OnSelectAll() {
    CvGuard("BaseView.OnSelectAll: ", [&] {
        if (FThumbView) {
            FThumbView->SelectAll();
            FThumbView->setFocus();
        }
        OnSelectionChange(nullptr);
    });
}

void TFormBaseView::OnSelectAllUpdate(QAction* action) {
    CvGuard("BaseView.OnSelectAllUpdate: ", [&] {
        if (action) {
            action->setEnabled(FIndexFile && FIndexFile->GetPictList().FilteredCount() > 0);
        }
    });
}

void TFormBaseView::MoveCursor(int step) {
    try {
        // While the viewer shows, a step moves the viewer, not the grid.
        if ((step == 1 || step == -1) && FormPicFullScn && FormPicFullScn->isVisible()) {
            step == 1 ? FormPicFullScn->OnNextPicture() : FormPicFullScn->OnPreviousPicture();
            return;
        }
        if (!FThumbView) {
            return;
        }
        // With 6 columns, step 2 becomes 6 and step -2 becomes -6, the same column one row down or
        // up. Other steps count pictures and pass unchanged.
        const int offset = step == 2 ? FThumbView->Columns() : step == -2 ? -FThumbView->Columns() : step;
        FThumbView->MoveSelectionRelative(FThumbView->LocateLastSelected(), offset);
    } catch (const std::exception&) {
        // Moving the cursor is a convenience; a failure leaves the selection as it was.
    }
}

QString TFormBaseView::GetSelectionMsg() {
    return CvGuard("FormBaseView.GetSelectionMsg: ", [&]() -> QString {
        const std::vector<TPict*>* selected = GetSelectedList();
        if (!FIndexFile || !selected) {
            return {};
        }
        const TPictList& list = FIndexFile->GetPictList();
        // Builds texts such as "120 Pics: 3 Selected (size)". The size is left out for a single
        // selected picture.
        QString text = QString::number(list.FilteredCount()) + " Pics";
        if (!selected->empty()) {
            const int count = FThumbView ? FThumbView->GetSelectedPicCount() : int(selected->size());
            text += ": " + QString::number(count) + " Selected";
            if (count > 1) {
                text += " (" + FormattedSizeInt(true, SelectedSize(*selected)) + ")";
            }
        } else if (list.FilteredSize() > 0) {
            // The filtered size is 0 after ApplyFilterandSetupTimeline ran without a user filter,
            // and no size is shown then.
            text += " (" + FormattedSizeInt(true, list.FilteredSize()) + ")";
        }
        return text;
    });
}
