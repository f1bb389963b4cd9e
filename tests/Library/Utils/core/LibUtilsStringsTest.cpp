/*
 * Exercises the string and list helpers: freeing owned objects, splitting and merging lists,
 * decoding query strings, classifying text and shortening GUIDs to codes. Expected lists are
 * compared whole, so order, kept quotes and empty entries all count. Malformed escapes are tested
 * both where they are tolerated and where they throw ECvException.
 */
#include "Library/Utils/core/LibUtilsStrings.h"
#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPair>

#include <vector>

namespace {
// Adds one to the caller's counter on destruction, which makes each delete visible. It holds a
// reference, so the counter must outlive the object.
struct Counted {
    explicit Counted(int& counter) : FCounter(counter) {}
    ~Counted() { ++FCounter; }
    int& FCounter;
};
} // namespace

TEST(LibUtilsStrings, OwningListsFreeTheirObjects) {
    int freed = 0;
    std::vector<Counted*> list{new Counted(freed), nullptr, new Counted(freed)};
    LibUtils::ListFreeObjects(list, "pictures");
    // Three entries but two objects: the null entry is skipped and not counted.
    EXPECT_EQ(freed, 2);
    EXPECT_TRUE(list.empty());
    ListFreeObjects<std::vector<Counted*>>(nullptr);

    QList<QPair<QString, Counted*>> lines{{"a", new Counted(freed)}, {"b", nullptr}};
    StringListFreeObjects(lines, "lines");
    // The counter runs on through the test: 2 from the first list plus 1 here.
    EXPECT_EQ(freed, 3);
    EXPECT_TRUE(lines.isEmpty());

    Counted* one = new Counted(freed);
    FreeObjectAndNil(one, "one");
    EXPECT_EQ(one, nullptr);
    EXPECT_EQ(freed, 4);
}

TEST(LibUtilsStrings, CommaTextsAndSplitting) {
    QStringList list{"RED"};
    // Duplicates are found regardless of case, so Red and red both match RED; the empty item
    // between the two commas is dropped.
    AddCommaTextUnique("Red, \"blue sky\" , red,,  green", list);
    EXPECT_EQ(list, (QStringList{"RED", "\"blue sky\"", "green"}));
    AddCommaTextUnique("\"say \"\"hi\"\"\",GREEN", list);
    // The doubled quotes inside collapse to single ones while the outer pair stays. GREEN is
    // already present, so this entry remains last.
    EXPECT_EQ(list.last(), "\"say \"hi\"\"");
    EXPECT_EQ(IndexOfText(list, "Green"), 2);
    EXPECT_EQ(IndexOfText(list, "yellow"), -1);

    QStringList parts{"old"};
    SplitString(parts, "a,,b,", ',');
    // The old content is replaced, and a separator at the end adds no empty last part.
    EXPECT_EQ(parts, (QStringList{"a", "", "b"}));
    SplitString(parts, "", ',');
    EXPECT_TRUE(parts.isEmpty());
}

TEST(LibUtilsStrings, QueryStringsDecodeTheirPairs) {
    QStringList lines;
    SplitQueryString("?a=1&b=x+y%21", lines);
    EXPECT_EQ(lines, (QStringList{"a=1", "b=x y!"}));
    lines.clear();
    SplitQueryString("a=%%41&&c=%E2%82%AC&bad=%zz", lines);
    // "%%" stands for one percent sign, so %%41 becomes %41 and not A. "&&" yields an empty entry,
    // and the pair with the bad escape is kept undecoded, while UrlDecode throws on the same text.
    EXPECT_EQ(lines, (QStringList{"a=%41", "", "c=€", "bad=%zz"}));
    lines.clear();
    ExtractUrlStrings(",", " ", " \"x,y\" , 'q' ,last", true, false, lines);
    // A comma inside quotes does not split. The quotes go, but the blank after a closing quote
    // stays, hence "x,y " with a space at its end.
    EXPECT_EQ(lines, (QStringList{"x,y ", "q ", "last"}));
    try {
        UrlDecode("100%2");
        FAIL();
    } catch (const ECvException& e) {
        EXPECT_EQ(e.Message(), "Error parsing");
    }
    EXPECT_THROW(UrlDecode("%zz"), ECvException);
    EXPECT_EQ(RemoveQuotes("'a' \"b\"", true), "a b");
    EXPECT_EQ(RemoveQuotes("'a'", false), "'a'");
}

TEST(LibUtilsStrings, TextTests) {
    EXPECT_TRUE(IsValidEmailAddress("anna@example.com"));
    EXPECT_FALSE(IsValidEmailAddress("anna@example"));
    EXPECT_FALSE(IsValidEmailAddress("@example.com"));
    EXPECT_FALSE(IsValidEmailAddress("an na@example.com"));
    EXPECT_FALSE(IsValidEmailAddress("anna@exa;mple.com"));
    EXPECT_TRUE(IsHtmlText("a <b>bold</b> text"));
    EXPECT_TRUE(IsHtmlText("line<br>break"));
    EXPECT_FALSE(IsHtmlText("3 < 4"));
    EXPECT_EQ(StripOutNulls(QString("a") + QChar(0) + "b"), "ab");
    EXPECT_EQ(AppendCrLf(""), "");
    EXPECT_EQ(AppendCrLf("x"), "x\r\n");
    // The sublanguage sits above the low ten bits: 1 * 1024 + 9 = 0x409.
    EXPECT_EQ(MakeLocaleId(MakeLanguageId(9, 1), 0), 0x409u);
}

TEST(LibUtilsStrings, AuthCodesAreFifteenCharactersOfTheGuid) {
    const QString guid = "{0123ABCD-4567-89EF-0123-456789ABCDEF}";
    const QString code = GuidTextToAuthCode(guid);
    // The first three groups hold 8 + 4 + 4 = 16 hex digits, one more than the code has.
    EXPECT_EQ(code.size(), 15);
    EXPECT_EQ(code, GuidToAuthCode(ParseGuid(guid)));
    for (const QChar c : code) {
        EXPECT_TRUE(QString("0123456789ABCDEF").contains(c));
    }
    // Only the first three groups count.
    EXPECT_EQ(code, GuidTextToAuthCode("{0123ABCD-4567-89EF-FFFF-FFFFFFFFFFFF}"));
    EXPECT_EQ(NewAuthCode().size(), 15);
}
