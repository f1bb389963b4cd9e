/*
 * Pins the exact texts of the small formatting helpers, including their results for null, zero,
 * empty and negative input.
 */
#include "Library/Utils/WebUtilsBase.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

TEST(WebUtilsBase, PointerTextsForObjectReports) {
    for (const bool dollar : {false, true}) {
        for (const bool link : {false, true}) {
            EXPECT_EQ(PointerToString(nullptr, dollar, link), "nil");
        }
    }
    const void* p = reinterpret_cast<const void*>(quintptr(0xABCDEF));
    EXPECT_EQ(PointerToString(p, false, false), "00ABCDEF");
    EXPECT_EQ(PointerToString(p, true, false), "$00ABCDEF");
    EXPECT_EQ(PointerToString(p, true, true),
              "<a class=url href=\"/cvweb/bin/cv.dll/stats?objectaddress=$00ABCDEF\">$00ABCDEF</a>");
    // Eight digits are a minimum width, not a limit: a larger address keeps all twelve of its
    // digits.
    EXPECT_EQ(PointerToString(reinterpret_cast<const void*>(quintptr(0x7F0012345678)), false, false), "7F0012345678");
}

TEST(WebUtilsBase, DurationsLeaveOutZeroParts) {
    EXPECT_EQ(DurationToStr(1.5), "1 days 12 hrs");
    EXPECT_EQ(DurationToStr(0), "");
    // 123.25 seconds as a fraction of a day; the zero days and hours leave no trace in the text.
    EXPECT_EQ(DurationToStr((2 * 60 + 3.25) / 86400), "2 min 3 sec 250 ms");
}

TEST(WebUtilsBase, TextHelpers) {
    EXPECT_EQ(ProperCase("mY piCTURES,two words"), "My Pictures,Two Words");
    EXPECT_EQ(ProperCase(""), "");
    EXPECT_EQ(WebSafeString("a&b<c>\"d\"'e'", false), "a&amp;b&lt;c&gt;&quot;d&quot;'e'");
    // The apostrophe is escaped only when the second argument is true; the line above leaves it as
    // it is.
    EXPECT_EQ(WebSafeString("'", true), "&#39;");
    EXPECT_EQ(DashString(3), "---");
    EXPECT_EQ(DashString(-1), "");
    EXPECT_EQ(BlankString(2), "  ");
    EXPECT_EQ(JoinLines({"a", "b"}), "a, b");
}
