#include "controls/grid/ThumbViewLayout.h"

#include <gtest/gtest.h>

TEST(ThumbViewLayoutTest, ColumnsKeepTheScrollBarFreeAndNeverDropBelowOne) {
    struct Case {
        int width, scrollBar, cell, columns;
    } cases[] = {
        {7 + 17 + 500, 17, 100, 5}, {7 + 17 + 499, 17, 100, 4}, {50, 17, 100, 1},
        {1920, 17, 188, 10},        {1920, 0, 120, 15},         {0, 17, 100, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThumbGridColumns(c.width, c.scrollBar, c.cell), c.columns) << c.width << " " << c.cell;
    }
}

TEST(ThumbViewLayoutTest, TotalRowsCountPictureAndTileRowsPlusOne) {
    struct Case {
        int pictures, tiles, columns, rows;
    } cases[] = {
        {0, 0, 5, 1},           {1, 0, 5, 2}, {5, 0, 5, 2},  {6, 0, 5, 3},
        {100000, 0, 10, 10001}, {7, 3, 5, 4}, {0, 11, 5, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThumbGridTotalRows(c.pictures, c.tiles, c.columns), c.rows) << c.pictures << "/" << c.tiles;
    }
}

TEST(ThumbViewLayoutTest, VisibleRowsCountAPartlyVisibleLastRow) {
    struct Case {
        int height, top, tileHeader, picHeader, banner, rowHeight, rows;
    } cases[] = {
        {315, 0, 0, 0, 0, 100, 3},   {316, 0, 0, 0, 0, 100, 4},   {365, 0, 0, 0, 0, 100, 4},
        {365, 30, 0, 0, 20, 100, 3}, {365, 0, 13, 13, 0, 100, 4}, {1080, 0, 0, 0, 0, 134, 8},
        {10, 0, 0, 0, 0, 100, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThumbGridVisibleRows(c.height, c.top, c.tileHeader, c.picHeader, c.banner, c.rowHeight),
                  c.rows)
            << c.height;
    }
}

TEST(ThumbViewLayoutTest, AutomaticSizeGrowsUntilTheListNoLongerFitsOrTheMaximum) {
    // The width grows by one per step, the height on three steps of four.
    struct Case {
        int minSize, maxSize, width, height, count, cellW, cellH;
    } cases[] = {
        // Four pictures in a large window: grows to the maximum width.
        {50, 170, 2000, 2000, 4, 170, 129},
        // Does not fit even at the first step: round(min x 1.3) and a height one below what it reached.
        {145, 275, 300, 200, 100, 188, 145},
        {155, 275, 300, 200, 100, 202, 155},
        // Ten pictures in two rows of 100 pixels: grows until the height leaves room for one row only.
        {50, 275, 7 + 17 + 1010, 15 + 200, 10, 132, 100},
    };
    for (const Case& c : cases) {
        TThumbAutoSizeInput in;
        in.MinSize = c.minSize;
        in.MaxSize = c.maxSize;
        in.ControlWidth = c.width;
        in.ControlHeight = c.height;
        in.ScrollBarWidth = 17;
        in.FilteredCount = c.count;
        const TThumbCellSize size = ComputeAutoCellSize(in);
        EXPECT_EQ(size.Width, c.cellW) << c.minSize << " " << c.count;
        EXPECT_EQ(size.Height, c.cellH) << c.minSize << " " << c.count;
    }
}
