/*
 * Pins down both directions of comma text: splitting at commas and blanks with double quotes
 * around special items, and joining so that a split gives the same list back.
 */
#include "Library/Utils/core/lists/CommaText.h"

#include <gtest/gtest.h>

TEST(CommaText, SplitFollowsStringListRules) {
    const struct {
        const char* text;
        QStringList items;
    } cases[] = {
        {"a,,b", {"a", "", "b"}},
        {"a b", {"a", "b"}},
        {"  a , b  ", {"a", "b"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {"", {}},
        {"   ", {}},
        {"\"x, y\",z", {"x, y", "z"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"\"open, never closed", {"open, never closed"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitCommaText(QString::fromUtf8(c.text)), c.items) << c.text;
    }
}

TEST(CommaText, JoinQuotesOnlyWhatNeedsItAndRoundTrips) {
    EXPECT_EQ(JoinCommaText({"a b", "c", "d,e", "f\"g", ""}),
              QStringLiteral("\"a b\",c,\"d,e\",\"f\"\"g\","));
    // A lone empty item has to be quoted, because plain empty text reads back as no items at all.
    EXPECT_EQ(JoinCommaText({""}), QStringLiteral("\"\""));
    EXPECT_EQ(JoinCommaText({}), QString());
    const QStringList items{"one", "two words", "", "q\"uote", "comma,inside"};
    EXPECT_EQ(SplitCommaText(JoinCommaText(items)), items);
}
