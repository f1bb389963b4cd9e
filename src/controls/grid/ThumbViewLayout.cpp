/*
 * Computes the grid's cell size, columns and rows from plain integers, with no state kept between
 * calls. Automatic sizing tries ever larger cells until the pictures overflow or a limit is
 * reached.
 */
#include "controls/grid/ThumbViewLayout.h"

#include "controls/RoundEven.h"

#include <algorithm>

TThumbCellSize ComputeAutoCellSize(const TThumbAutoSizeInput& in) {
    int h = in.MinSize;
    int w = RoundEven(in.MinSize * 1.3);
    const int textHeight = in.TextLines * in.LineHeight;
    bool overflow = false;
    for (;;) {
        // From a minimum of 50 the search starts at 65 by 50 and tries 66 by 51, 67 by 52, then 68
        // by 52, as 68 divides by 4.
        ++w;
        if (w % 4 != 0) {
            ++h;
        }
        const int columns = std::max(1, (in.ControlWidth - in.ScrollBarWidth - kThumbLeftMargin) / w);
        const int rowHeight = textHeight + h;
        const int rows =
            rowHeight > 0 ? (in.ControlHeight - kThumbTopMargin - in.PicturesHeaderHeight) / rowHeight : 0;
        overflow = qint64(in.FilteredCount) > qint64(columns) * rows;
        const bool done = w >= in.MaxSize || h >= in.MaxSize;
        if (overflow || done) {
            break;
        }
    }
    if (overflow) {
        --w;
        --h;
    }
    w = std::min(w, in.MaxSize);
    return {w, h};
}

int ThumbGridColumns(int controlWidth, int scrollBarWidth, int cellWidth) {
    if (cellWidth <= 0) {
        return 1;
    }
    return std::max(1, (controlWidth - scrollBarWidth - kThumbLeftMargin) / cellWidth);
}

// Pictures and tiles are rounded up separately: 10 pictures and 3 tiles in 4 columns give 3 + 1 +
// 1 = 5.
int ThumbGridTotalRows(int filteredCount, int tileCount, int columns) {
    return CeilDiv(filteredCount, columns) + CeilDiv(tileCount, columns) + 1;
}

int ThumbGridVisibleRows(int controlHeight, int topOffset, int subObjHeaderHeight, int picturesHeaderHeight,
                         int bannerHeight, int rowHeight) {
    const int room = controlHeight - kThumbTopMargin - topOffset - subObjHeaderHeight - picturesHeaderHeight -
                     bannerHeight;
    if (rowHeight <= 0 || room <= 0) {
        return 0;
    }
    return CeilDiv(room, rowHeight);
}
