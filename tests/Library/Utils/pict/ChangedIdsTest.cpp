/*
 * Exercises a map from old ids to new ones: the first replacement recorded for an id wins over a
 * later one, an unknown id looks up as NullGuid but GetNewId hands it back unchanged, and clearing
 * forgets the changes.
 */
#include "Library/Utils/pict/ChangedIds.h"

#include <gtest/gtest.h>

TEST(ChangedIds, LooksUpTheFirstRecordedReplacement) {
    const TGUID a = ParseGuid("{00000000-0000-0000-0000-00000000000A}");
    const TGUID b = ParseGuid("{00000000-0000-0000-0000-00000000000B}");
    const TGUID c = ParseGuid("{00000000-0000-0000-0000-00000000000C}");
    const TGUID never = ParseGuid("{00000000-0000-0000-0000-0000000000FF}");
    TChangedIds ids;
    EXPECT_EQ(ids.AddIdChg(a, b, "first")->Text, "first");
    ids.AddIdChg(a, c, "second");
    EXPECT_EQ(ids.LookupIdChg(a), b);
    EXPECT_EQ(ids.GetNewId(a), b);
    EXPECT_EQ(ids.LookupIdChg(never), NullGuid);
    EXPECT_EQ(ids.GetNewId(never), never);
    ids.Clear();
    EXPECT_EQ(ids.Count(), 0);
    EXPECT_EQ(ids.GetNewId(a), a);
}
