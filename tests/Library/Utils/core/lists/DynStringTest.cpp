/*
 * Checks a growable byte buffer: its starting capacity, when it enlarges, and how reads and text
 * conversion treat zero bytes and positions out of range.
 */
#include "Library/Utils/core/lists/DynString.h"

#include <gtest/gtest.h>

#include <QStringList>

TEST(DynString, ACapacityOfZeroOrLessStartsAtOneHundred) {
    EXPECT_EQ(TString(0).Capacity(), 100);
    EXPECT_EQ(TString(-5).Capacity(), 100);
    EXPECT_EQ(TString(7).Capacity(), 7);
}

TEST(DynString, GrowAddsTheRequestAndTheGrowStepOnlyWhenFull) {
    TString s(10);
    s.Add("12345678");
    s.Grow(1); // 8 + 1 < 10: no change
    EXPECT_EQ(s.Capacity(), 10);
    s.Grow(2); // 8 + 2 >= 10
    // The old capacity, the request and the default step add up to 112.
    EXPECT_EQ(s.Capacity(), 10 + 2 + 100);
    s.GrowStep = 1000;
    for (int i = 0; i < 200; ++i) {
        // This call has to grow the buffer too, whatever its name suggests: 8 + 200 = 208 is more
        // than 112.
        s.AddCharUnchecked('x');
    }
    EXPECT_EQ(s.Length(), 208);
    EXPECT_GT(s.Capacity(), s.Length());
}

TEST(DynString, CharAtIsOneBasedAndZeroOutsideAndAsStringStopsAtZero) {
    TString s;
    s.AddPChar("ab");
    s.AddChar('\0');
    s.AddStrings(QStringList{QStringLiteral("c"), QStringLiteral("é")});
    EXPECT_EQ(s.CharAt(1), 'a');
    EXPECT_EQ(s.CharAt(3), '\0');
    EXPECT_EQ(s.CharAt(0), 0);
    EXPECT_EQ(s.CharAt(99), 0);
    EXPECT_EQ(s.AsString(), QStringLiteral("ab"));
    EXPECT_EQ(s.Length(), 6); // a b NUL c and two UTF-8 bytes
    s.Clear();
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.AsString(), QString());
}
