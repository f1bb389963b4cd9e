/*
 * Checks the lookup of mask numbers, including the result 1 for id 200, the list of names and that
 * each row lies at the index equal to its id.
 */
#include "export/slideshow/TransitionTable.h"

#include <gtest/gtest.h>

TEST(TransitionTableTest, LookupsAndNames) {
    EXPECT_EQ(GetTransitionMaskNum(3), 1);
    EXPECT_EQ(GetTransitionMaskNum(135), 353);
    EXPECT_EQ(GetTransitionMaskNum(200), 1);
    EXPECT_EQ(GetTransitionMaskNum(59), 128);
    QStringList names{"stale"};
    LoadTransitionNames(names);
    // The count is exactly 136, so loading replaces the stale entry instead of appending to it.
    ASSERT_EQ(names.size(), 136);
    EXPECT_EQ(names[12], " Barn doors, horizontal ");
    EXPECT_EQ(names[59], "5-point star");
    EXPECT_EQ(names[74], "Radial, top ");
    for (int id = 0; id < TransitionCount; ++id) {
        EXPECT_EQ(TransitionRow(id).Id, id);
    }
}
