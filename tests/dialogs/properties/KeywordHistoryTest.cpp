// The keyword selection dialog: what it lists and checks, its height, and what OK returns.
#include "dialogs/properties/KeywordHistory.h"

#include "DialogFixtures.h"
#include "common/PersonClick.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>

using namespace dialogfixtures;

TEST(KeywordHistoryTest, ListsTheLibrarysKeywordsChecksTheGivenOnesAndReturnsTheChecked) {
    AlbumLibrary lib;
    lib.AddPicture("a.jpg", {"Snow", "Beach"});
    lib.AddPicture("b.jpg", {"beach", "Hills"});
    TPict& gone = lib.AddPicture("c.jpg", {"Gone"});
    // Takes this picture out of the online filter below, so its keyword "Gone" must not be listed.
    gone.FOnline = false;
    // The views' filter: only pictures online.
    SetSystemFilterBuilder([](TPicFilter& filter) { filter.AddOnlineCriteria(); });
    QMainWindow main;
    main.resize(800, 900);
    main.show();

    // "hills" is in other case than the library's "Hills": it ticks that row and is returned in
    // the library's spelling. "Nowhere" belongs to no picture but is still offered, so a given
    // keyword is not lost.
    QStringList keywords{"hills", "Nowhere"};
    WhenShown<TFormKeywordHistory>([](TFormKeywordHistory& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Keyword Selection");
        EXPECT_GE(dialog.height(), 600);
        QStringList items;
        for (int row = 0; row < dialog.ListKeywords->count(); ++row) {
            items << dialog.ListKeywords->item(row)->text() + "=" +
                         QString::number(dialog.ListKeywords->item(row)->checkState());
        }
        // The library's keywords in the order met, then a given one no picture carries.
        EXPECT_EQ(items, (QStringList{"Snow=0", "Beach=0", "Hills=2", "Nowhere=2"}));
        // Ticks all four rows; unticking row 1, Beach, then leaves Snow, Hills and Nowhere.
        dialog.SelectAllClick();
        dialog.ListKeywords->item(1)->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
    });
    // The list is both input and output: OK replaces it, and the return value tells whether that
    // happened.
    EXPECT_TRUE(ShowKeywordHIstory(&lib.Library, keywords));
    EXPECT_EQ(keywords, (QStringList{"Snow", "Hills", "Nowhere"}));

    WhenShown<TFormKeywordHistory>([](TFormKeywordHistory& dialog) {
        // All ticks are removed before Cancel, so the unchanged list afterwards proves that the
        // dialog works on its own copy.
        dialog.UnselectAllClick();
        EXPECT_TRUE(testsupport::clickOn(dialog.BtnCancel));
    });
    EXPECT_FALSE(ShowKeywordHIstory(&lib.Library, keywords));
    EXPECT_EQ(keywords, (QStringList{"Snow", "Hills", "Nowhere"}));
    // The filter builder is global to the process, so it is removed again for the tests that run
    // after this one.
    SetSystemFilterBuilder({});
}
