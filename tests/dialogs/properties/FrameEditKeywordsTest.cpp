// The keyword panel: how it opens for pictures that agree or differ, on a read-only library,
// typed keywords, and what OK hands over.
#include "dialogs/properties/FrameEditKeywords.h"

#include "DialogFixtures.h"
#include "common/PersonClick.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

using namespace dialogfixtures;

namespace {

// One call of FinishedEditingKeywords. It is filled by position from the callback's arguments, so
// the two bools must stay in this order: swapped, they would still compile and the checks would
// read the wrong one.
struct TResult {
    QStringList Keywords;
    bool Add = false;
    bool AssignOnly = false;
};

class FrameEditKeywordsTest : public ::testing::Test {
protected:
    FrameEditKeywordsTest() {
        // The panel gets library and write state through callbacks, so a test can flip ReadOnly
        // between two DisplayEditKeywords calls on the same panel.
        Panel.Library = [this] { return &Lib.Library; };
        Panel.IsReadOnly = [this] { return ReadOnly; };
        Panel.FinishedEditingKeywords = [this](const QStringList& keywords, bool add, bool assignOnly) {
            // Calls are collected rather than overwritten, so a test can prove that OK reported
            // exactly once and Cancel not at all.
            Results.push_back({keywords, add, assignOnly});
        };
        // Another picture of the library carries "Zoo": offered, unchecked.
        Lib.AddPicture("other.jpg", {"Zoo"});
    }
    // Each item as text=state (0 unchecked, 1 greyed, 2 checked).
    QStringList Items() const {
        QStringList items;
        for (int row = 0; row < Panel.ListKeywords->count(); ++row) {
            // The row order is part of the comparison, so Items() also checks the sorting: "beach"
            // before "Snow" holds only when case is ignored.
            items << Panel.ListKeywords->item(row)->text() + "=" +
                         QString::number(Panel.ListKeywords->item(row)->checkState());
        }
        return items;
    }

    // Lib stands before Panel so that it is destroyed after it; the panel reads the library
    // through a callback into this fixture.
    AlbumLibrary Lib;
    TFormEditKeywords Panel;
    bool ReadOnly = false;
    std::vector<TResult> Results;
};

} // namespace

TEST_F(FrameEditKeywordsTest, OpensByWhetherThePicturesAgreeAndTheLibraryIsWritable) {
    struct TCase {
        const char* What;
        std::vector<QStringList> Keywords;
        bool ReadOnly;
        QStringList Items;
        // Serves two opposite checks: the options and the label LblSelectBelow take turns, so one
        // is hidden exactly when the other is not.
        bool OptionsShown;
        bool AssignChosen;
        bool ListEnabled;
        bool EditEnabled;
        bool OkEnabled;
        QString Cancel;
    };
    // Pictures agree when their keywords match regardless of case: "Snow" and "SNOW" agree, while
    // {"Snow", "beach"} and {"snow"} differ. Writable pictures that differ open with nothing
    // checked, because no option is chosen yet. On a read-only library the same pair shows the
    // real state instead: Snow, on both, is 2 and beach, on one of two, is 1.
    const TCase cases[] = {
        {"pictures that differ",
         {{"Snow", "beach"}, {"snow"}},
         false,
         {"beach=0", "Snow=0", "Zoo=0"},
         true,
         false,
         false,
         false,
         true,
         "Cancel"},
        {"one picture",
         {{"Snow", "beach"}},
         false,
         {"beach=2", "Snow=2", "Zoo=0"},
         false,
         true,
         true,
         true,
         true,
         "Cancel"},
        // The pictures of the cases before stay in the library with their "beach".
        {"pictures that agree",
         {{"Snow"}, {"SNOW"}},
         false,
         {"beach=0", "Snow=2", "Zoo=0"},
         false,
         true,
         true,
         true,
         true,
         "Cancel"},
        {"a read-only library",
         {{"Snow", "beach"}, {"snow"}},
         true,
         {"beach=1", "Snow=2", "Zoo=0"},
         false,
         true,
         false,
         true,
         false,
         "Close"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        ReadOnly = c.ReadOnly;
        std::vector<TPict*> picts;
        for (std::size_t i = 0; i < c.Keywords.size(); ++i) {
            // The case name and index make the file name, such as "one picture-0.jpg", so no case
            // reuses a picture of an earlier one.
            picts.push_back(&Lib.AddPicture(QString("%1-%2.jpg").arg(c.What).arg(i), c.Keywords[i]));
        }
        // One panel serves all cases, so state that DisplayEditKeywords failed to reset would show
        // up in the next case.
        Panel.DisplayEditKeywords(picts);
        EXPECT_TRUE(Panel.isVisible());
        EXPECT_EQ(Items(), c.Items);
        EXPECT_EQ(!Panel.PanelOptions->isHidden(), c.OptionsShown);
        EXPECT_EQ(Panel.LblSelectBelow->isHidden(), c.OptionsShown);
        EXPECT_EQ(Panel.RbAssignOnly->isChecked(), c.AssignChosen);
        // With the options shown, none of the three buttons may be preselected; the user has to
        // decide what the ticks will mean.
        if (c.OptionsShown) {
            EXPECT_FALSE(Panel.RbAddKeywords->isChecked() || Panel.RbRemoveKeywords->isChecked());
        }
        EXPECT_EQ(Panel.ListKeywords->isEnabled(), c.ListEnabled);
        EXPECT_EQ(Panel.EditNewKeyword->isEnabled(), c.EditEnabled);
        EXPECT_EQ(Panel.EditNewKeyword->isReadOnly(), c.ReadOnly);
        EXPECT_EQ(Panel.BtnOk->isEnabled(), c.OkEnabled);
        EXPECT_EQ(Panel.BtnCancel->text(), c.Cancel);
        Panel.CancelClick();
        EXPECT_FALSE(Panel.isVisible());
    }
    // Checked after the loop, so it covers the cancel of all four cases.
    EXPECT_TRUE(Results.empty());
}

TEST_F(FrameEditKeywordsTest, ChoosingAnOptionEnablesTheListAndOnlyAddingKeywordsTheEntry) {
    // One has Snow and the other Beach, so the pictures differ and the list stays locked until an
    // option is clicked.
    Panel.DisplayEditKeywords({&Lib.AddPicture("a.jpg", {"Snow"}), &Lib.AddPicture("b.jpg", {"Beach"})});
    EXPECT_TRUE(testsupport::clickOn(Panel.RbRemoveKeywords));
    EXPECT_TRUE(Panel.ListKeywords->isEnabled());
    // Removing works on keywords already in the list, so typing a new one makes no sense there.
    EXPECT_FALSE(Panel.EditNewKeyword->isEnabled() || Panel.BtnAdd->isEnabled());
    EXPECT_TRUE(testsupport::clickOn(Panel.RbAddKeywords));
    EXPECT_TRUE(Panel.EditNewKeyword->isEnabled());
    // Row 1 is "Snow": the sorted list is Beach, Snow, Zoo.
    Panel.ListKeywords->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(testsupport::clickOn(Panel.BtnOk));
    ASSERT_EQ(Results.size(), 1u);
    // Just the ticked keyword is handed over. Beach, which b.jpg carries but which is unchecked,
    // is not mentioned.
    EXPECT_EQ(Results[0].Keywords, QStringList{"Snow"});
    EXPECT_TRUE(Results[0].Add);
    EXPECT_FALSE(Results[0].AssignOnly);
    EXPECT_FALSE(Panel.isVisible());
}

TEST_F(FrameEditKeywordsTest, TypedKeywordsAreAddedOnceTrimmedAndCheckedAndAssignReplaces) {
    int closes = 0;
    // Setting CloseRequest lets the test count how often the panel asks its host to close; one OK
    // must ask once.
    Panel.CloseRequest = [&] { ++closes; };
    Panel.DisplayEditKeywords({&Lib.AddPicture("a.jpg", {"Snow", "Beach"})});
    Panel.ListKeywords->item(0)->setCheckState(Qt::Unchecked); // Beach
    EXPECT_FALSE(Panel.BtnAdd->isEnabled());
    // Splits at the commas into " hills ", "HILLS", an empty part and " zoo ". Blanks are trimmed,
    // the empty part is dropped, "HILLS" repeats "hills" and keeps the first spelling, and "zoo"
    // ticks the existing "Zoo" instead of adding a second row.
    Panel.EditNewKeyword->setText(" hills ,HILLS,, zoo ");
    // The default button moves to Add while text is waiting and returns to OK once the entry is
    // empty again, so Enter does not close the panel over an untaken keyword.
    EXPECT_TRUE(Panel.BtnAdd->isEnabled() && Panel.BtnAdd->isDefault());
    EXPECT_TRUE(testsupport::clickOn(Panel.BtnAdd));
    EXPECT_EQ(Items(), (QStringList{"Beach=0", "hills=2", "Snow=2", "Zoo=2"}));
    EXPECT_TRUE(Panel.EditNewKeyword->text().isEmpty());
    EXPECT_FALSE(Panel.BtnAdd->isEnabled());
    EXPECT_TRUE(Panel.BtnOk->isDefault());
    EXPECT_TRUE(testsupport::clickOn(Panel.BtnOk));
    ASSERT_EQ(Results.size(), 1u);
    EXPECT_EQ(Results[0].Keywords, (QStringList{"hills", "Snow", "Zoo"}));
    // A single picture opens with the assign option chosen, so the list replaces its keywords: the
    // unticked Beach is absent and would be lost on purpose.
    EXPECT_TRUE(Results[0].AssignOnly);
    EXPECT_EQ(closes, 1);
}
