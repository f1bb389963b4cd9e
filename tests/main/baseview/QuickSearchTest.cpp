/*
 * Checks how typing in the quick search field, ticking its menu items and pressing its clear
 * button reach the current view. Keys restart a delay that the test moves forward by hand, so no
 * real time passes; when it runs out, the view is asked to search and then to refresh. The ticked
 * items are kept as a sum of bits in AmPrefs->QuickFlds, from which the view makes its filter
 * criteria.
 */
#include "main/baseview/QuickSearch.h"

#include "Library/Utils/filters/PicFilter.h"
#include "SteppedSearchDelay.h"
#include "admin/AmPrefs.h"
#include "main/baseview/BaseView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

// A view that notes what the quick search asks of it.
class TNotingView : public TMainFrameView {
public:
    // Gives the search a real widget to work with, although the widget is never shown.
    QWidget* Form() override { return &Widget; }
    void PerformQuickFilter(const QString& text) override { Calls << "search " + text; }
    void ClearQuickFilter() override { Calls << "clear"; }
    void RefreshDisplayedPics() override { Calls << "refresh"; }
    QWidget Widget;
    QStringList Calls;
};

class QuickSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeAmPrefs();
        Search = std::make_unique<TQuickSearch>(&Field, nullptr);
        // The search takes ownership of the delay; the raw pointer kept here is only for moving
        // time and is valid until TearDown resets Search.
        auto delay = std::make_unique<SteppedSearchDelay>();
        Delay = delay.get();
        Search->SetDelay(std::move(delay));
        Search->CurrentView = [this] { return &View; };
    }
    void TearDown() override {
        // The search goes first, while the preferences it works with still exist.
        Search.reset();
        FinalizeAmPrefs();
    }
    void Uncheck() {
        for (int i = 0; i < TQuickSearch::FieldCount; ++i) {
            // setChecked does not emit triggered, so clearing the items does not act like a user's
            // choice; the test uses trigger for that.
            Search->Item(i)->setChecked(false);
        }
    }

    QLineEdit Field;
    TNotingView View;
    std::unique_ptr<TQuickSearch> Search;
    SteppedSearchDelay* Delay = nullptr;
};

} // namespace

TEST_F(QuickSearchTest, FiveFastKeysSearchOnceFourHundredMillisecondsAfterTheLast) {
    for (const char key : QByteArray("beach")) {
        QTest::keyClick(&Field, key);
        // The last round already lets 100 ms pass after the final key. Another 299 make 399, still
        // too early, and 1 more reaches 400. Each earlier key restarted the wait, or the search
        // would have come during the typing.
        Delay->Advance(100);
    }
    EXPECT_EQ(View.Calls, QStringList());
    Delay->Advance(299);
    EXPECT_EQ(View.Calls, QStringList()) << "399 ms after the last key";
    Delay->Advance(1);
    EXPECT_EQ(View.Calls, (QStringList{"search beach", "refresh"}));
    Delay->Advance(5000);
    EXPECT_EQ(Delay->Fired, 1);
}

TEST_F(QuickSearchTest, AFreshLibraryChecksCaptionKeywordsAndFilenameWithPath) {
    // 21 is 1 + 4 + 16: the bits of Caption, Keywords (Exact) and Filename (With path) in the
    // table of the next test.
    EXPECT_EQ(AmPrefs->QuickFlds, 21);
    Search->SetupQuickFilterFlds();
    QStringList checked;
    for (int i = 0; i < TQuickSearch::FieldCount; ++i) {
        if (Search->Item(i)->isChecked()) {
            checked << Search->Item(i)->text();
        }
    }
    EXPECT_EQ(checked, (QStringList{"Caption", "Keywords (Exact)", "Filename (With path)"}));
    EXPECT_EQ(Search->CheckedFields(), 21);
}

// Each item ticked alone: the bit stored in QuickFlds and the one criterion the view adds for it.
TEST_F(QuickSearchTest, EachItemAloneStoresItsBitAndAddsItsCriterion) {
    struct Case {
        const char* Caption;
        int Bit;
        const char* Criterion;
    };
    // The rows follow the order of the menu, not of the bits: 512 stands fourth and 16 comes
    // before 8. Both filename items use the same field and operation and differ only in the second
    // operand, 0 or 2.
    const Case cases[] = {
        {"Caption", 1, "fdcCaption fdoContains sea"},
        {"Comment", 2, "fdcComment fdoContains sea"},
        {"Keywords (Exact)", 4, "fdcKeyword fdoIs sea"},
        {"Keywords (Partial)", 512, "fdcKeyword fdoIsInRange sea"},
        {"Filename (With path)", 16, "fdcFilename fdoContains sea|0"},
        {"Filename (Without path)", 8, "fdcFilename fdoContains sea|2"},
        {"Author", 32, "fdcAuthor fdoContains sea"},
        {"Copyright", 64, "fdcCopyright fdoContains sea"},
        {"Camera Make", 128, "fdcCameraMake fdoContains sea"},
        {"Camera Model", 256, "fdcCameraModel fdoContains sea"},
    };
    TFormBaseView view;
    ASSERT_EQ(std::size(cases), std::size_t(TQuickSearch::FieldCount));
    for (int i = 0; i < TQuickSearch::FieldCount; ++i) {
        const Case& c = cases[i];
        // Without this the bits of earlier rounds would add up and the filter would get more than
        // one criterion.
        Uncheck();
        QAction* item = Search->Item(i);
        EXPECT_EQ(item->text(), c.Caption);
        item->trigger();
        EXPECT_EQ(AmPrefs->QuickFlds, c.Bit) << c.Caption;
        EXPECT_TRUE(Delay->Running()) << "a new choice searches again";
        TPicFilter filter;
        view.AddQuickSearchCriteria(filter, QStringLiteral("sea"));
        ASSERT_EQ(filter.Criteria.size(), 1u) << c.Caption;
        const TFilterCriteria& got = *filter.Criteria.front();
        EXPECT_EQ(FilterFldTypeName(got.FldType) + " " + FilterOperationName(got.Operation) + " " +
                      got.Operands.join('|'),
                  c.Criterion);
    }
}

TEST_F(QuickSearchTest, TheClearButtonEmptiesTheFieldLaterWithoutASearch) {
    QTest::keyClicks(&Field, "sea");
    Search->ClearButton()->trigger();
    EXPECT_EQ(Field.text(), "sea") << "queued, as the message it stands for";
    // Delivers the queued clearing; until then the text is still there.
    QCoreApplication::processEvents();
    EXPECT_EQ(Field.text(), "");
    EXPECT_FALSE(Delay->Running());
    Delay->Advance(1000);
    // Emptying the field changes its text too, but that must not start the delay: the view is told
    // to clear at once, and a further second brings no search.
    EXPECT_EQ(View.Calls, (QStringList{"clear", "refresh"}));
}
