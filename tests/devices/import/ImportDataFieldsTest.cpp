// The pieces of a picture data file: fields of a CSV line, dates in the default locale, album
// paths, and the decoding of a line.
#include "devices/import/ImportDataFields.h"
#include "Library/Utils/core/LibUtilsDates.h"

#include <QLocale>

#include <gtest/gtest.h>

// Checks the text functions behind the data-file import one by one, with no program or library
// running. Most tests walk a table of input and expected result and name the failing input, so a
// new rule is best added as a row. Together they follow a line of the file: its bytes are decoded,
// it is split into fields, and single fields become dates, album paths or published states.
TEST(ImportDataFieldsTest, LinesSplitIntoFields) {
    const struct {
        const char* line;
        QStringList fields;
    } cases[] = {
        {R"(a,,b)", {"a", "", "b"}},
        {R"("a","","b")", {"a", "", "b"}},
        {R"("say ""hi""",x)", {R"(say "hi")", "x"}},
        {R"("a, b" , c)", {"a, b", "c"}}, // blanks after the closing quote belong to no field
        {R"("a","b" , " c ","""""",",")", {"a", "b", " c ", R"("")", ","}},
        {"\"a\"\t,b", {"a", "b"}},
        {R"(  a  ,  b  )", {"a", "b"}},
        {R"("""Hi"" there",next)", {R"("Hi" there)", "next"}},
        {R"("" ,x)", {"", "x"}},
        {R"(x,"")", {"x", ""}},
        {R"("open, never closed)", {"open, never closed"}},
        {R"(,,b)", {"", "b"}}, // two commas at the start give one empty field
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitDataLine(QString::fromUtf8(c.line)), c.fields) << c.line;
    }
}

TEST(ImportDataFieldsTest, DatesReadInTheDefaultLocaleThenIso) {
    // A default-built QLocale takes the current default. That default holds for the whole process,
    // so it is put back at the end; the checks in between are EXPECTs, which do not leave the test
    // early.
    const QLocale before;
    // Fixes the order of day and month: "12/1/2004" is December 1 here, not January 12.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        const char* text;
        TDateTime expected;
    } cases[] = {
        {"7/19/2003 4:21:00 PM", EncodeDateTime(QDate(2003, 7, 19), QTime(16, 21))},
        {"7/19/03 4:21 PM", EncodeDateTime(QDate(2003, 7, 19), QTime(16, 21))},
        {"12/1/2004", EncodeDateTime(QDate(2004, 12, 1), QTime(0, 0))},
        {"2003-07-19T16:21:00", EncodeDateTime(QDate(2003, 7, 19), QTime(16, 21))},
        {"2003-07-19", EncodeDateTime(QDate(2003, 7, 19), QTime(0, 0))},
        {"19.07.2003 16:21", 0},
        {"yesterday", 0},
        {"", 0},
    };
    // Text that fits neither the locale nor ISO gives 0, as "19.07.2003 16:21" does under the
    // American locale.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DateFromText(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
    QLocale::setDefault(before);
}

TEST(ImportDataFieldsTest, AlbumPathsSplitAtTheFirstBackslash) {
    QString album;
    QString rest;
    SplitAlbumPath(QStringLiteral("Trips\\2003\\July"), album, rest);
    EXPECT_EQ(album, "Trips");
    EXPECT_EQ(rest, "2003\\July");
    // With no backslash the whole trimmed text is the album. The rest still holds "2003\July" from
    // the call before, so this also shows that it is emptied.
    SplitAlbumPath(QStringLiteral(" Family "), album, rest);
    EXPECT_EQ(album, "Family");
    EXPECT_EQ(rest, "");
}

TEST(ImportDataFieldsTest, LinesAreUtf8WithoutBomElseLatin1) {
    EXPECT_EQ(DecodeDataFileLine(QByteArray("\xEF\xBB\xBF\"Caption\",x\r\n")), "\"Caption\",x");
    EXPECT_EQ(DecodeDataFileLine(QByteArray("Z\xC3\xBCrich\n")), QString::fromUtf8("Zürich"));
    // A lone FC byte is not valid UTF-8, so the line is read as Latin-1, where it is the same
    // letter that C3 BC encodes above.
    EXPECT_EQ(DecodeDataFileLine(QByteArray("Z\xFCrich")), QString::fromUtf8("Zürich"));
}

TEST(ImportDataFieldsTest, PublishedStates) {
    EXPECT_EQ(PublishedStateFromText("public"), 1);
    EXPECT_EQ(PublishedStateFromText("PRIVATE"), 2);
    EXPECT_EQ(PublishedStateFromText("Not"), 0);
}
