/*
 * Checks the pane shown when no picture is selected on a real widget: the first test reads its
 * label and buttons back after ShowMessage and after resizing, the second clicks its three buttons
 * and counts the resulting signals with spies.
 */
#include "main/frame/ObjectPropNone.h"
#include "common/PersonClick.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(ObjectPropNoneTest, ShowsTheMessageOneLineEachAndOffersNewPicturesOnlyWhenAsked) {
    TFormObjectPropNone pane;
    pane.resize(217, 400);
    pane.show();
    // The same pane is asked twice, so the second pass also shows that the button comes back after
    // being hidden.
    for (const bool canSelectNew : {false, true}) {
        pane.ShowMessage("No pictures selected.\r\nTo view or change a picture,\r\nclick on the thumbnail.",
                         canSelectNew);
        // The message arrives with \r\n line ends and the label must hold plain \n.
        EXPECT_EQ(pane.LblMessage->text(),
                  "No pictures selected.\nTo view or change a picture,\nclick on the thumbnail.");
        EXPECT_EQ(pane.BtnSelectNew->isVisible(), canSelectNew);
        EXPECT_TRUE(pane.BtnSelectAll->isVisible());
    }
    // The message and the bevel follow the pane's width, less 15 pixels.
    for (const int width : {217, 320}) {
        pane.resize(width, 400);
        EXPECT_EQ(pane.LblMessage->width(), width - 15);
        EXPECT_EQ(pane.Bevel->width(), width - 15);
    }
}

TEST(ObjectPropNoneTest, ButtonsAskTheMainWindow) {
    TFormObjectPropNone pane;
    // The main window offers new pictures only when there are some; here it does.
    pane.ShowMessage("No pictures selected.", true);
    pane.show();
    QSignalSpy all(&pane, &TFormObjectPropNone::SelectAllClicked);
    QSignalSpy fresh(&pane, &TFormObjectPropNone::SelectNewClicked);
    QSignalSpy hide(&pane, &TFormObjectPropNone::HidePropertiesClicked);
    EXPECT_TRUE(testsupport::clickOn(pane.BtnSelectAll));
    EXPECT_TRUE(testsupport::clickOn(pane.BtnSelectNew));
    EXPECT_TRUE(testsupport::clickOn(pane.BtnShowProperties));
    // A total of 3, with the other two spies at 1 each, leaves exactly one signal for the
    // new-pictures button.
    EXPECT_EQ(all.count() + fresh.count() + hide.count(), 3);
    EXPECT_EQ(all.count(), 1);
    EXPECT_EQ(hide.count(), 1);
}

} // namespace
