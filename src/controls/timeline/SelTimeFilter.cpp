// The timeline's range as estimated-date criteria of a view's picture filter.
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/filters/PicFilter.h"
#include "controls/timeline/SelTime.h"

// With both ends set the range becomes one criterion with two operands, with one end set an open
// comparison.
void TSelTime::AddRangeToFilter(TPicFilter& filter) const {
    PlainGuard("SelTime.AddRangeToFilter: ", [&] {
        std::lock_guard lock(FLock);
        const int countBefore = filter.CriteriaCount();
        // Old date criteria go first, so that repeated calls replace the range instead of adding
        // another each time.
        filter.RemoveEstimatedDateCriteria();
        if (FStartDate != 0 && FEndDate != 0) {
            TFilterCriteria* crit = filter.AddDateCriteria(fdcEstimatedDate, fdoIsInRange, FStartDate);
            crit->AddDAteOperand(FEndDate);
        } else if (FStartDate != 0) {
            filter.AddDateCriteria(fdcEstimatedDate, fdoIsGreaterThan, FStartDate);
        } else if (FEndDate != 0) {
            filter.AddDateCriteria(fdcEstimatedDate, fdoIsLessThan, FEndDate);
        } else {
            for (const auto& own : FFilter->Criteria) {
                if (own->FldType == fdcEstimatedDate) {
                    filter.AddCriteria()->Assign(*own);
                }
            }
        }
        // One other criterion plus a new range goes from 1 to 2 and sets AllAnds; swapping the
        // range in a filter of 2 leaves 2, and AllAnds stays as it was.
        if (filter.CriteriaCount() != countBefore && filter.CriteriaCount() > 1) {
            filter.AllAnds = true;
        }
    });
}

void TSelTime::SetRangeFromFilter(const TPicFilter& filter) {
    PlainGuard("SelTime.SetRangeFromFilter: ", [&] {
        {
            std::lock_guard lock(FLock);
            FFilter->ClearCriteria();
            FFilter->Assign(filter);
            TDateTime start = 0;
            TDateTime end = 0;
            // Each end comes from the last criterion that sets it, so a greater-than and a
            // less-than criterion together give a closed range. An end that none sets stays 0,
            // which means open.
            for (const auto& crit : filter.Criteria) {
                if (crit->FldType != fdcEstimatedDate) {
                    continue;
                }
                switch (crit->Operation) {
                case fdoIsInRange:
                    start = crit->Date1();
                    end = crit->Date2();
                    break;
                case fdoIsGreaterThan:
                    start = crit->Date1();
                    break;
                case fdoIs:
                    start = crit->Date1();
                    end = start;
                    break;
                case fdoIsLessThan:
                    end = crit->Date1();
                    break;
                default:
                    break;
                }
            }
            FStartDate = start;
            FEndDate = end;
            RecomputeXPos();
        }
        // The repaint is requested after the lock's scope has ended.
        update();
    });
}
