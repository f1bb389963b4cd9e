// The contact sheet's page texts: metadata made harmless, the information lines in their order,
// and the print page split into pages that carry their own header and footer.
#include "print/sheets/ContactSheetHtml.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

TEST(ContactSheetHtmlTest, MetadataTextLosesItsBreaksAndMarkup) {
    struct Case {
        QString in, out;
    };
    const Case cases[] = {
        {"Harbour<br>at dawn", "Harbour at dawn"},
        {"Harbour<BR>at<Br>dawn", "Harbour at dawn"},
        {"one\r\ntwo\nthree\rfour", "one two three four"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\"quoted\" & 'single'", "&quot;quoted&quot; &amp; &#39;single&#39;"},
        // The "<br>" rule comes before escaping, so an escaped break stays text.
        {"&lt;br&gt;", "&amp;lt;br&amp;gt;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SheetText(c.in), c.out) << c.in.toStdString();
    }
}

TEST(ContactSheetHtmlTest, ACellHoldsTheImageAndTheCheckedLinesInOrder) {
    TPictureModule module;
    TPict pict;
    pict.SetUniqueId(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    pict.SetFileName(QStringLiteral("/pics/trip/harbour <1>.jpg"));
    pict.Data.filesize = 2560;
    pict.Data.width = 640;
    pict.Data.height = 480;
    pict.comment = "line one\nline two";
    pict.FKeywordList = {"boats", "sea"};
    pict.author = "Ann";
    pict.copyright = "(c) Ann";
    pict.Data.pict_date = EncodeDate(2023, 7, 1);
    TSheetOptions all;
    all.Caption = all.Date = all.FileName = all.FileSize = all.Dimensions = true;
    all.Comments = all.Keywords = all.Author = all.Copyright = true;
    const QString html = GetThumbHtml(pict, all, {4242, "abc"});

    EXPECT_TRUE(html.startsWith("<img src=\"http://127.0.0.1:4242/picture?dt=")) << html.toStdString();
    EXPECT_TRUE(html.contains("&amp;pictid={11111111-2222-3333-4444-555555555555}&amp;tk=abc\" border=1>"));
    // An empty caption shows the file name, without its folder.
    const QStringList lines = [&] {
        QStringList found;
        const QRegularExpression div("<div class=info>(.*?)</div>");
        for (auto it = div.globalMatch(html); it.hasNext();) {
            found << it.next().captured(1);
        }
        return found;
    }();
    ASSERT_EQ(lines.size(), 9) << html.toStdString();
    EXPECT_EQ(lines[0], "harbour &lt;1&gt;.jpg");
    EXPECT_EQ(lines[1], PartialDateToStr(0, false, pict.Data.pict_date));
    EXPECT_EQ(lines[2], "harbour &lt;1&gt;.jpg");
    EXPECT_EQ(lines[3], "2.5 KB");
    EXPECT_EQ(lines[4], "640x480");
    EXPECT_EQ(lines.mid(5), QStringList({"line one line two", "boats,sea", "Ann", "(c) Ann"}));
    EXPECT_TRUE(html.contains("<br><div class=info>harbour")) << "the caption starts below the image";

    // A picture without its own date shows the file's, marked; no options, no lines.
    pict.Data.pict_date = 0;
    TSheetOptions date;
    date.Date = true;
    EXPECT_TRUE(GetThumbHtml(pict, date, {1, "t"}).contains("(F)</div>"));
    EXPECT_FALSE(GetThumbHtml(pict, {}, {1, "t"}).contains("<div"));
}

TEST(ContactSheetHtmlTest, ThePrintPageHasOneBlockPerPageWithItsOwnHeaderAndFooter) {
    std::vector<QString> cells;
    for (int i = 0; i < 23; ++i) {
        cells.push_back(QStringLiteral("cell%1").arg(i));
    }
    // 5 columns, 2 rows a page: 23 cells are 5 rows, 3 pages.
    const QString page = GetPrintPage(cells, {5, 2, 816, 1056, GetMarginsDiv(150, 150, 6, 6), "7/1/2023"});
    EXPECT_EQ(PrintPageCount(23, 5, 2), 3);
    EXPECT_EQ(page.count("<div class=sheetpage>"), 3);
    EXPECT_EQ(page.count("<table id=thumbtable>"), 3);
    EXPECT_EQ(page.count("<tr>"), 5);
    for (const char* text :
         {"Page 1 of 3", "Page 2 of 3", "Page 3 of 3", "<title>Ambrelis Pro Contact Sheet</title>",
          "margin-top: 25px; margin-bottom: 25px; margin-left: 25px; margin-right: 25px",
          "<div class=pagefoot>7/1/2023</div>"}) {
        EXPECT_TRUE(page.contains(QString::fromLatin1(text))) << text;
    }
    // Page 2 starts with the eleventh cell, and a page ends before the next one's header.
    const int second = page.indexOf("Page 2 of 3");
    EXPECT_LT(page.indexOf("cell9</td>"), second);
    EXPECT_GT(page.indexOf("cell10</td>"), second);
    EXPECT_FALSE(page.contains("<script"));
    // Nothing measured yet or nothing to print: one page, no rows.
    EXPECT_EQ(PrintPageCount(0, 5, 2), 0);
    EXPECT_EQ(PrintPageCount(3, 0, 0), 1);
}

} // namespace
