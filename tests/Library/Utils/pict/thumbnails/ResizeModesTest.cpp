/*
 * Fills the full and the short list of resize presets and checks first the rules both lists share,
 * then values particular to single entries.
 */
#include "Library/Utils/pict/thumbnails/ResizeModes.h"

#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

TEST(ResizeModes, PresetListsCarryTheirFlagsAndBackgrounds) {
    TResizeModes full;
    SetupFullResizeModes(full);
    TResizeModes small;
    SetupShortResizeModes(small);
    ASSERT_EQ(full.Count(), 7);
    ASSERT_EQ(small.Count(), 4);
    for (const TResizeModes* list : {&full, &small}) {
        for (int i = 0; i < list->Count(); ++i) {
            const TResizeMode* m = list->Items(i);
            SCOPED_TRACE(m->ModeName.toStdString());
            EXPECT_EQ(m->Filter, 6);
            // Option3 has to be set exactly for widths from 640 up, in both lists.
            const bool large = m->Width >= 640;
            EXPECT_EQ(m->Option3, large);
            EXPECT_EQ(m->Option1, m->ModeName == "Thumbs");
            EXPECT_EQ(m->BackColor == NoBackColor, m->ModeName != "Thumbs");
        }
    }
    EXPECT_EQ(full.Items(0)->Suffix, ".J1280");
    EXPECT_EQ(full.Items(0)->SizeIndex, 9);
    // The entries with a background colour differ between the lists in Option2 as well as in the
    // colour.
    EXPECT_TRUE(full.Items(4)->Option2);
    EXPECT_FALSE(small.Items(1)->Option2);
    EXPECT_EQ(full.Items(4)->BackColor, 0xC0C0C0u);
    EXPECT_EQ(small.Items(1)->BackColor, 0x555555u);
    EXPECT_EQ(small.Items(0)->Quality, 75);
    small.Clear();
    EXPECT_EQ(small.Count(), 0);
}
