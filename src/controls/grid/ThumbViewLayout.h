#pragma once
// The thumbnail grid's layout arithmetic, apart from the widget so that it can be checked by
// tables and costs nothing per scroll: every result is a few integer operations.

// Margins of the grid's client area.
inline constexpr int kThumbLeftMargin = 7;
inline constexpr int kThumbTopMargin = 15;
inline constexpr int kThumbBannerHeight = 20;

struct TThumbCellSize {
    int Width = 0;
    int Height = 0;
};

// What automatic sizing looks at.
struct TThumbAutoSizeInput {
    int MinSize = 50;
    int MaxSize = 170;
    int ControlWidth = 0;
    int ControlHeight = 0;
    int ScrollBarWidth = 0;
    int PicturesHeaderHeight = 0;
    int TextLines = 0;
    int LineHeight = 10;
    int FilteredCount = 0;
};

// The largest cell at which every filtered picture still fits on one screen, between the
// minimum and the maximum size; the width grows by one per step and the height on three
// steps of four.
TThumbCellSize ComputeAutoCellSize(const TThumbAutoSizeInput& in);

// Columns of cells of a width; the scroll bar's width is always kept free. At least 1.
int ThumbGridColumns(int controlWidth, int scrollBarWidth, int cellWidth);
// Rows of pictures and tiles, plus one.
int ThumbGridTotalRows(int filteredCount, int tileCount, int columns);
// Rows that fit below the top bands; a partly visible last row counts.
int ThumbGridVisibleRows(int controlHeight, int topOffset, int subObjHeaderHeight, int picturesHeaderHeight,
                         int bannerHeight, int rowHeight);
// Ceiling of a / b for a >= 0, b > 0.
inline int CeilDiv(int a, int b) {
    return b > 0 ? (a + b - 1) / b : 0;
}
