// Which pictures a view shows and in what order: the system and user filters, the quick
// search, the date timeline, the sort order and the selection list.
#include "main/BaseView.h"

#include "Library/Utils/CvException.h"
#include "Library/Utils/PicFilter.h"
#include "Library/Utils/Pict.h"

// Keeps the view's sort state as a pair, attribute and direction, which SetSortOrder stores and
// two getters read back. The current filter is held by the view and lent out as a plain pointer. A
// change of picture dates is passed on as a refresh of the displayed pictures.
TPictAttrType TFormBaseView::GetCurSortOrder() { return FSortOrder; }
bool TFormBaseView::GetCurSortOrderAsc() { return FSortAscending; }
// Ownership stays with FCurFilter: callers must not delete the result, and must expect null while
// no filter is held.
TPicFilter* TFormBaseView::GetCurFilter() { return FCurFilter.get(); }
void TFormBaseView::SelTimePicChangedDates() {}
void TFormBaseView::ClearAllSelectedLists() {}
// Both fields are set together so that the getters agree. Nothing is sorted or redrawn here, so a
// caller that wants the new order on screen has to start that itself.
void TFormBaseView::SetSortOrder(TPictAttrType order, bool ascending) {
    FSortOrder = order;
    FSortAscending = ascending;
}
bool TFormBaseView::GetSeqSortSupport() { return false; }
void TFormBaseView::SetFilter() {}
QString TFormBaseView::GetSelectionMsg() { return {}; }
bool TFormBaseView::IsFilterEnabled() { return false; }
void TFormBaseView::SetupActiveFilterMsg() {}
void TFormBaseView::OnSelectAll() {}
void TFormBaseView::ClearFilter() {}
void TFormBaseView::OnSortOrderChanged(TPictAttrType, bool) {}
void TFormBaseView::OnSelectAllUpdate(QAction*) {}
// Runs whatever FSortOrder is, so a view sorted by another attribute refreshes too.
void TFormBaseView::OnPicDateChanged() { RefreshDisplayedPics(); }
void TFormBaseView::InitializeSystemFilter(TPicFilter&, bool) {}
void TFormBaseView::ApplyFilterandSetupTimeline(TPicFilter*, TPicFilter&, TSelTime*, TPicFilter*) {}
void TFormBaseView::ApplyFiltersAndSort(TPicFilter*, TPicFilter&, bool, TPictAttrType, TPicFilter*) {}
void TFormBaseView::AddQuickSearchCriteria(TPicFilter&, const QString&) {}
void TFormBaseView::PerformQuickFilter(const QString&) {}
void TFormBaseView::ClearQuickFilter() {}
void TFormBaseView::ResetFilter() {}
void TFormBaseView::LoadFilterWithSelectedPics(TPicFilter&) {}
void TFormBaseView::SetTimelineFromFilter(TPicFilter&, TSelTime*) {}
void TFormBaseView::AddTimelineToFilter(TPicFilter&, TSelTime*) {}
void TFormBaseView::AddLocationCriteria(double, double, double, TPicFilter&) {}
void TFormBaseView::UserChangedSort(TPictAttrType, bool) {}
void TFormBaseView::AddToSelectedList(TPict*) {}
void TFormBaseView::RebuildSelectedList() {}
void TFormBaseView::UnselectAll() {}
void TFormBaseView::MoveCursor(int) {}
