// The library's print layouts: seeding, the layouts text, finding the paper group of a page and
// the layouts generated for a paper without stored ones.
#include "print/layout/LayoutManager.h"

#include "Library/Utils/objects/LibXML.h"
#include "PrintFixtures.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

#include <clocale>

using printfixtures::TestPage;

namespace {

// Joins the columns of one result row with '|' so that a whole row compares as one string. Numbers
// are compared as the database layer writes them, which is why the tests expect "11.0" and not
// "11". A value holding '|' itself would shift the fields that section('|', ...) picks out.
QStringList Rows(TCvDB& db, const QString& sql) {
    QStringList rows;
    TCvQuery query(&db);
    query.GetSQL() << sql;
    for (query.Open(); !query.Eof(); query.Next()) {
        QStringList values;
        for (int i = 0; i < query.FieldCount(); ++i) {
            values << query.GetCvField(i)->GetAsString();
        }
        rows << values.join('|');
    }
    return rows;
}

// Member order matters: Db opens a file inside Dir, so Dir is built first and removed last, after
// the database is closed. Manager is built on Page, and tests change Page afterwards; the next
// GetLayouts works with the changed measures.
class LayoutManagerTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    std::unique_ptr<TCvDB> Db = printfixtures::LayoutsDb(Dir.filePath("lib.sq3"));
    TestPage Page;
    TLayoutManager Manager{Page};
};

TEST_F(LayoutManagerTest, AnEmptyTableIsSeededOnceWithThirtyRows) {
    Manager.LoadLayoutsFromDB(Db.get());
    // A second manager on the same database finds the table filled. Were it to seed again, the
    // count below would be 60.
    TLayoutManager again(Page);
    again.LoadLayoutsFromDB(Db.get());
    const QStringList rows = Rows(*Db, "select layout_seq, layout_name, rotated, paper_width, paper_height, "
                                       "picture_info from print_layouts order by layout_seq");
    // Stops the test here on a wrong count, since the fixed indexes below would run past the end
    // of a shorter list.
    ASSERT_EQ(rows.size(), 30);
    EXPECT_EQ(rows[0], "1|Fit To Page|1|8.5|11.0|<picture width=8 height=10.5 left=.25 top=.25/>");
    EXPECT_EQ(rows[1], "2|One 3.5x5|0|8.5|11.0|<picture width=5 height=3.5 left=center top=center/>");
    // The two heights of 5 start at .25 and 5.55, leaving .3 inch between them; the left of .75
    // centres a width of 7 on 8.5.
    EXPECT_EQ(rows[7], "8|Two 5x7|1|8.5|11.0|<picture width=7 height=5 left=.75 top=.25/>"
                       "<picture width=7 height=5 left=.75 top=5.55/>");
    // The second column starts at .5 + 2.16 + .25 = 2.91, so neighbours are a quarter inch apart.
    EXPECT_TRUE(
        rows[10].startsWith("11|Contact Prints (6x3)|1|8.5|11.0|<picture width=2.16 height=1.53 left=.5 "
                            "top=.3/><picture width=2.16 height=1.53 left=2.91 top=.3/>"));
    EXPECT_TRUE(rows[14].endsWith("<picture width=1.625 height=1.875 left=5.05 top=6.135/>"));
    // The second paper starts its own run at sequence 16. Its Fit To Page keeps the 8 x 10.5
    // picture of the first paper, although the sheet is 8.27 x 11.69.
    EXPECT_EQ(rows[15], "16|Fit To Page|1|8.27|11.69|<picture width=8 height=10.5 left=.25 top=.25/>");
    EXPECT_EQ(rows[29].section('|', 1, 4), "12 Thumbnails (No edges)|1|8.27|11.69");
    EXPECT_EQ(Rows(*Db, "select count(distinct layout_id) from print_layouts"), QStringList{"30"});
}

TEST_F(LayoutManagerTest, AFailedSeedLeavesNoRows) {
    // The check refuses the row with sequence 20, so the seed fails partway. A count of 0 then
    // shows that the rows before it were rolled back with it, and the closed transaction leaves
    // the connection ready for the next one. The table needs its own file because the fixture's
    // has no such check.
    auto db = printfixtures::LayoutsDb(Dir.filePath("check.sq3"), " check (layout_seq < 20)");
    EXPECT_THROW(SetupInitialLayoutsInDb(*db), std::exception);
    EXPECT_EQ(Rows(*db, "select count(*) from print_layouts"), QStringList{"0"});
    EXPECT_FALSE(db->InTransaction());
}

TEST_F(LayoutManagerTest, APageFindsItsPaperGroupWithinOneHundredthOfAnInch) {
    Manager.LoadLayoutsFromDB(Db.get());
    struct Case {
        double width, height;
        bool portrait;
        QString group;
    };
    // The stored papers are 8.5 x 11 and 8.27 x 11.69. The third case is .01 off in both
    // directions and still matches; the fourth is .02 off in width and gets a generated group
    // named after the page. TestPage swaps its measures when Portrait is false, so the second and
    // fifth cases both present 11 x 8.5, which must match as well.
    const std::vector<Case> cases = {
        {8.5, 11, true, "paper1"},          {8.5, 11, false, "paper1"}, {8.26, 11.7, true, "paper2"},
        {8.25, 11.69, true, "AutoGen Odd"}, {11, 8.5, true, "paper1"},
    };
    Page.Name = "Odd";
    for (const Case& c : cases) {
        Page.Width = c.width;
        Page.Height = c.height;
        Page.Portrait = c.portrait;
        QStringList names;
        Manager.GetLayouts(names);
        EXPECT_EQ(Manager.CurrentPaper()->Name(), c.group) << c.width << "x" << c.height;
        // Listed names carry four trailing spaces, for stored and generated layouts alike.
        EXPECT_EQ(names.first(), "Fit To Page    ");
    }
}

TEST_F(LayoutManagerTest, LetterStillMatchesUnderAGermanLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Returns null and changes nothing where this locale is not installed; the test then runs with
    // only the Qt default set to German. With a decimal comma in force, a reader that follows the
    // locale would stop at the point and take 8.27 as 8.
    const char* numeric = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    Manager.LoadLayoutsFromDB(Db.get());
    Page.Width = 8.27;
    Page.Height = 11.69;
    QStringList names;
    Manager.GetLayouts(names);
    // An EXPECT, not an ASSERT, so that a mismatch still reaches the lines below. Both locales
    // belong to the whole process and would otherwise leak into later tests.
    EXPECT_EQ(Manager.CurrentPaper()->Name(), "paper2");
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);
    (void)numeric;
}

TEST_F(LayoutManagerTest, GeneratedLayoutsFollowThePaper) {
    Page.Name = "Legal";
    TXMLNode* legal = Manager.GenerateDefaultLayouts(8.5, 14);
    EXPECT_EQ(legal->Name(), "AutoGen Legal");
    QStringList names;
    QStringList rotateFalse;
    for (int i = 0; i < legal->ChildCount(); ++i) {
        names << legal->Child(i)->GetAttributeValue("name");
        // Looks for the attribute itself, not its value: a layout that may rotate carries none.
        if (legal->Child(i)->IsAttribute("rotate")) {
            rotateFalse << names.last();
        }
    }
    EXPECT_EQ(names, QStringList({"Fit To Page", "Borderless", "One 3.5x5", "One 4x6", "One 5x7", "One 8x10",
                                  "Two 3.5x5", "Two 4x6", "Two 5x7", "Four 3.5x5",
                                  "Eight Wallets (2.25x3.25)", "Contact Prints (6x3)", "Mix (1-5x7, 2-3x5.5)",
                                  "Mix (1-5x7, 1-3x5.5, 2-Wallets)", "Mix (1-5x7, 4-Wallets)"}));
    EXPECT_EQ(rotateFalse, QStringList({"One 3.5x5", "One 4x6", "One 5x7"}));
    TXMLNode* fit = legal->Child(0)->Child(0);
    EXPECT_EQ(fit->GetAttributeValue("width"), "8");
    // The page less a quarter inch on both sides: 14 - .5 = 13.5, and 8.5 - .5 = 8 for the width
    // above.
    EXPECT_EQ(fit->GetAttributeValue("height"), "13.5");
    EXPECT_EQ(fit->GetAttributeValue("left"), "0.25");
    EXPECT_EQ(legal->Child(2)->Child(0)->GetAttributeValue("left"), "center");
    EXPECT_EQ(legal->Child(11)->ChildCount(), 18);

    TXMLNode* small = Manager.GenerateDefaultLayouts(5, 7);
    // None of the fixed print sizes is offered on a 5 x 7 sheet, which leaves the two layouts that
    // take their size from the paper.
    ASSERT_EQ(small->ChildCount(), 2);
    EXPECT_EQ(small->Child(1)->GetAttributeValue("name"), "Borderless");
}

TEST(LayoutSpreadTest, SpreadsItemsInsideAQuarterInchMargin) {
    // Two items of 3.5 on 11 inches: 11 - .5 - 7 leaves 3.5, shared by three gaps of 1.1667. The
    // first item starts at .25 + 1.1667 = 1.4167, the second at 1.4167 + 3.5 + 1.1667 = 6.0833. In
    // the last case nothing is left to share, so the item sits on the margin.
    EXPECT_NEAR(LayoutSpread(1, 2, 11, 3.5), 1.416666, 1e-5);
    EXPECT_NEAR(LayoutSpread(2, 2, 11, 3.5), 6.083333, 1e-5);
    EXPECT_DOUBLE_EQ(LayoutSpread(1, 1, 8.5, 8), 0.25);
}

TEST_F(LayoutManagerTest, ANameWithAQuoteIsWrittenAsAnSqlLiteral) {
    // The row added here also keeps LoadLayoutsFromDB from seeding, so the list below holds this
    // one name. The quotes are doubled in the layouts text and must come back single once it is
    // parsed.
    AddLayoutToDb(*Db, "{00000000-0000-0000-0000-000000000001}", 1, 8.5, 11, "Bob's 'best'", false,
                  "<picture width=8 height=10 left=center top=center/>");
    const QString text = TLayoutManager::LayoutsText(*Db);
    EXPECT_TRUE(text.contains("<layout name='Bob''s ''best''' rotate=false>")) << text.toStdString();
    Manager.LoadLayoutsFromDB(Db.get());
    QStringList names;
    Manager.GetLayouts(names);
    EXPECT_EQ(names, QStringList{"Bob's 'best'    "});
    Manager.SetLayoutIndex(0);
    EXPECT_FALSE(Manager.Layout().GetRotate());
    EXPECT_EQ(Manager.Layout().PictureCount(), 1);
}

} // namespace
