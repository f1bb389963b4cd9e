/*
 * Tests a page control that stacks several forms in one container and shows one at a time, and
 * then a status bar that can host a child widget. Adding a form gives it the container as parent
 * and makes it current; activating another hides the one before. The forms are not owned by the
 * control.
 */
#include "controls/PageControlWithForms.h"
#include "controls/ALStatusBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>

namespace {

struct PageControlFixture : ::testing::Test {
    QWidget Container;
    TPageControlWithForms* Pages = new TPageControlWithForms(&Container);
    // Declared after Container, so these are destroyed first and leave its list of children. In
    // the other order Container would try to delete them, although they are not on the heap.
    QWidget A, B, C;
    void SetUp() override { Container.resize(300, 200); }
};

} // namespace

TEST_F(PageControlFixture, LastAddedFormIsCurrentAndFillsTheContainer) {
    Pages->AddForm(&A);
    Pages->AddForm(&B);
    Pages->AddForm(&C);
    EXPECT_EQ(Pages->CurForm(), &C);
    EXPECT_EQ(Pages->LocateFormPos(&B), 1);
    EXPECT_EQ(Pages->LocateFormPos(nullptr), -1);
    EXPECT_EQ(C.parentWidget(), &Container);
    EXPECT_EQ(C.geometry(), Container.rect());
    Container.resize(400, 250);
    // A widget that is not shown puts off its resize event, so the event is sent by hand. The
    // check uses A, which is not current, to show that hidden forms are resized too.
    QResizeEvent resize(QSize(400, 250), QSize(300, 200));
    QApplication::sendEvent(&Container, &resize);
    EXPECT_EQ(A.geometry(), QRect(0, 0, 400, 250));
}

TEST_F(PageControlFixture, AddingAFormTwiceKeepsOneEntryAndTheCurrentForm) {
    Pages->AddForm(&A);
    Pages->AddForm(&B);
    Pages->AddForm(&A);
    EXPECT_EQ(Pages->FormCount(), 2);
    EXPECT_EQ(Pages->CurForm(), &B);
}

TEST_F(PageControlFixture, SetActiveFormHidesTheCurrentAndShowsTheNew) {
    // isVisible() is true just when the parents are shown as well.
    Container.show();
    Pages->AddForm(&A);
    Pages->AddForm(&B);
    Pages->SetActiveForm(&A);
    EXPECT_TRUE(A.isVisible());
    Pages->SetActiveForm(&B);
    EXPECT_FALSE(A.isVisible());
    EXPECT_TRUE(B.isVisible());
    Pages->SetActiveForm(&B);
    EXPECT_TRUE(B.isVisible());
    EXPECT_EQ(Pages->CurForm(), &B);
}

TEST(PageControlTest, DestroyingTheControlLeavesTheFormsAlive) {
    QWidget container;
    auto* form = new QWidget;
    // The guard turns null if the form is deleted, so it can tell whether the control took the
    // form with it.
    QPointer<QWidget> guard(form);
    {
        TPageControlWithForms pages(&container);
        pages.AddForm(form);
    }
    EXPECT_FALSE(guard.isNull());
    delete form;
}

TEST(ALStatusBarTest, HoldsAChildControlOverItsFirstPanel) {
    TALStatusBar bar;
    bar.resize(400, 22);
    auto* gauge = new QProgressBar;
    // The arguments after the widget are the left edge and the width.
    bar.PlaceControl(gauge, 2, 150);
    EXPECT_EQ(gauge->parentWidget(), &bar);
    EXPECT_EQ(gauge->geometry().left(), 2);
    EXPECT_EQ(gauge->width(), 150);
}
