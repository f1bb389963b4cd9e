#pragma once
// Matching one picture against a rule filter (TPicFilter) or a view filter (TPictFilter): the
// TPict methods of the filter-matching block in Pict.h and the helpers they share.
//
// On Linux file names are case-sensitive, so file-name criteria and the view filter's folder
// compare paths exactly; captions, keywords and the other texts compare without case.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/pict/Pict.h"

#include <QStringView>

#include <cstddef>
#include <vector>

class TPicFilter;

// Runs every filter over every picture in one pass over the pictures, calling
// onMatch(pict, filterIndex) for each picture a filter lets through. Each record is read from
// memory once for all filters: refreshing all smart albums of a large library this way costs
// a third of running the filters one after the other over the whole list.
template <class Pictures, class OnMatch>
void MatchPicturesWithFilters(const Pictures& pictures, const std::vector<const TPicFilter*>& filters,
                              OnMatch&& onMatch) {
    for (const auto& pict : pictures) {
        for (std::size_t f = 0; f < filters.size(); ++f) {
            if (pict->IsDisplayedWithFilter(filters[f])) {
                onMatch(*pict, f);
            }
        }
    }
}

// Whether a rotation (0, 90, 180, 270 or their indexes 0..3) is what an EXIF orientation asks.
bool OrientationMatchesRotation(int rotation, int orientation);

namespace FilterMatch {

// A stored text read as a number: "." or "," as decimal separator, blanks around allowed;
// 0 when it is not a number. Allocates nothing, unlike the locale-aware readers.
double ReadNumber(QStringView text);

// The local day number of today by the library clock.
TDateTime LocalToday();

} // namespace FilterMatch
