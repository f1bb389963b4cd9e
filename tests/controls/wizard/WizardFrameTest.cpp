/*
 * Exercises the wizard frame on a live dialog, then the size gauge helper by itself. The frame
 * tests build a fixture whose Next, Back and Cancel handlers append to one string log, so an
 * expected log checks which handler ran, for which page and in what order. Clicks are delivered
 * synchronously, so a test may assert right after one. A handler that runs too early or twice
 * shows up as an extra log entry.
 */
#include "controls/wizard/WizardFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

// Sends the press and release straight to the widget's centre. sendEvent returns only after the
// widget has handled the event, so no event loop has to turn between a click and the checks after
// it. The release carries NoButton as its held buttons because Qt reports the state after the
// event.
void ClickFrame(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

struct Wizard {
    // Must stay declared before Frame: members are initialised in declaration order, and the frame
    // is constructed on this dialog.
    QDialog Dialog;
    TWizardFrame* Frame;
    QStringList Log;

    explicit Wizard(const TWizardFrameLayout& layout = {}) : Frame(new TWizardFrame(Dialog, layout)) {
        QVBoxLayout* l = nullptr;
        Frame->AddPage(QStringLiteral("tsIntro"), l);
        Frame->AddPictPage(QStringLiteral("tsFinish"), l);
        // Logs before it changes the page, so the entry names the page the click came from. Next
        // is the only handler here that moves; Back and Cancel just log.
        Frame->OnNext = [this](const QString& page) {
            Log << "next " + page;
            Frame->ShowPage(QStringLiteral("tsFinish"));
        };
        Frame->OnBack = [this](const QString& page) { Log << "back " + page; };
        Frame->OnCancel = [this] { Log << QStringLiteral("cancel"); };
        // Without this the children would report themselves hidden whatever the layout, and a
        // check that Back is not visible would prove nothing.
        Dialog.show();
    }
};

} // namespace

TEST(WizardFrameTest, ButtonsDispatchOnTheShownPageByName) {
    Wizard w;
    EXPECT_EQ(w.Frame->CurrentPageName(), "tsIntro");
    ClickFrame(w.Frame->BtnNext);
    ClickFrame(w.Frame->BtnBack);
    // An unknown name is ignored: tsFinish, reached through the Next click, stays current.
    w.Frame->ShowPage(QStringLiteral("tsNoSuchPage"));
    EXPECT_EQ(w.Frame->CurrentPageName(), "tsFinish");
    ClickFrame(w.Frame->BtnCancel);
    EXPECT_EQ(w.Log, QStringList({"next tsIntro", "back tsFinish", "cancel"}));
    EXPECT_TRUE(w.Frame->CancelRequested());

    w.Frame->SetButtons(false, true, QStringLiteral("Finish"));
    EXPECT_FALSE(w.Frame->BtnNext->isEnabled());
    EXPECT_EQ(w.Frame->BtnNext->text(), "Finish");
    EXPECT_EQ(w.Frame->BtnBack->text(), "< Back");
}

TEST(WizardFrameTest, CancelDuringAStepWaitsUntilTheStepReturns) {
    Wizard w;
    bool seenInStep = false;
    int toldStep = 0;
    // Counts the notices given to the step itself, apart from the wizard's own cancel, which goes
    // to the log. One click must give exactly one of each.
    w.Frame->OnStepCancel = [&] { ++toldStep; };
    w.Frame->RunStep([&] {
        ClickFrame(w.Frame->BtnCancel);
        seenInStep = w.Frame->CancelRequested();
        // Only the flag: the wizard's own cancel has not run under the step.
        EXPECT_TRUE(w.Log.isEmpty());
        w.Frame->RunStep([&] {}); // a nested step does not end the outer one
        EXPECT_TRUE(w.Log.isEmpty());
    });
    EXPECT_TRUE(seenInStep);
    EXPECT_EQ(toldStep, 1);
    EXPECT_EQ(w.Log, QStringList({"cancel"}));

    // A step that throws still ends and its Cancel still comes; the next Cancel acts at once.
    w.Log.clear();
    // The exception has to pass through RunStep to the caller, yet the pending cancel is still
    // delivered, once. The log was cleared first, so one entry here and two after the next click
    // are counted from zero.
    EXPECT_THROW(w.Frame->RunStep([&] {
        ClickFrame(w.Frame->BtnCancel);
        throw std::runtime_error("failed");
    }),
                 std::runtime_error);
    EXPECT_FALSE(w.Frame->StepRunning());
    EXPECT_EQ(w.Log, QStringList({"cancel"}));
    ClickFrame(w.Frame->BtnCancel);
    EXPECT_EQ(w.Log, QStringList({"cancel", "cancel"}));
}

TEST(WizardFrameTest, LayoutsNameTheirParts) {
    TWizardFrameLayout layout;
    layout.Heading = TWizardFrameLayout::hdPanel;
    layout.StackName = QStringLiteral("Notebook");
    layout.HelpButton = true;
    layout.ButtonPanel = true;
    Wizard w(layout);
    for (const char* name : {"PanelHdg", "lbHdg", "lbHdgText", "Notebook", "PanelButtons", "BtnHelp",
                             "BtnBack", "BtnNext", "BtnCancel"}) {
        EXPECT_TRUE(w.Dialog.findChild<QWidget*>(name)) << name;
    }
    // The rest of this layout keeps its defaults, which leave out the Help button.
    Wizard bare(TWizardFrameLayout{TWizardFrameLayout::hdNone});
    EXPECT_FALSE(bare.Frame->lbHdg);
    EXPECT_FALSE(bare.Dialog.findChild<QWidget*>("BtnHelp"));
}

// A wizard with its own buttons in the row, one picture beside every page, headings per page
// and no Back.
TEST(WizardFrameTest, ExtraButtonsSidePictureAndPageHeadings) {
    TWizardFrameLayout layout;
    layout.BackButton = false;
    layout.SidePicture = true;
    Wizard w(layout);
    // The last argument is the button that the new one goes in front of.
    QPushButton* before = w.Frame->AddButton(QStringLiteral("Continue"), "BtnContinue", w.Frame->BtnNext);
    QPushButton* after = w.Frame->AddButton(QStringLiteral("Minimize"), "BtnMinimize", w.Frame->BtnCancel);
    int clicked = 0;
    QObject::connect(after, &QPushButton::clicked, [&] { ++clicked; });
    w.Dialog.resize(600, 400);
    // Lets the pending resize and layout work finish, so that the positions read below are the
    // settled ones.
    QApplication::processEvents();
    EXPECT_FALSE(w.Frame->BtnBack->isVisible());
    // In the row, in order: Continue, Next, Minimize, Cancel.
    const int x[] = {before->x(), w.Frame->BtnNext->x(), after->x(), w.Frame->BtnCancel->x()};
    EXPECT_TRUE(std::is_sorted(std::begin(x), std::end(x)))
        << x[0] << " " << x[1] << " " << x[2] << " " << x[3];
    EXPECT_EQ(after->y(), w.Frame->BtnCancel->y());
    ClickFrame(after);
    EXPECT_EQ(clicked, 1);
    EXPECT_TRUE(w.Log.isEmpty());

    ASSERT_TRUE(w.Frame->SidePicture);
    EXPECT_EQ(w.Dialog.findChild<QLabel*>("SidePicture"), w.Frame->SidePicture);
    // right() is the last column inside the picture: at x 0 and 100 wide it is 99, so pages
    // starting at 100 pass and any overlap fails.
    EXPECT_LT(w.Frame->SidePicture->geometry().right(), w.Frame->Pages->x());
    EXPECT_LT(w.Frame->SidePicture->geometry().right(), w.Frame->lbHdg->x());

    // The heading is stored while tsIntro is still shown. It replaces "Start" only once tsFinish
    // comes up.
    w.Frame->SetPageHeading(QStringLiteral("tsFinish"), QStringLiteral("All done"));
    w.Frame->SetHeading(QStringLiteral("Start"), true);
    w.Frame->ShowPage(QStringLiteral("tsFinish"));
    EXPECT_EQ(w.Frame->lbHdg->text(), "All done");
    // A page without a heading of its own leaves the one shown.
    w.Frame->ShowPage(QStringLiteral("tsIntro"));
    EXPECT_EQ(w.Frame->lbHdg->text(), "All done");
}

TEST(WizardFrameTest, GaugeFillsToCapacityAndIsFullWhenUnlimited) {
    constexpr qint64 MB = 1024 * 1024;
    struct Case {
        qint64 required, capacity;
        int maximum, value;
        const char* colour;
    };
    // With a positive capacity the gauge runs to 100 and shows the percentage, held at the top:
    // 300 MB of 100 MB gives 100, not 300. A capacity of 0 or -1 means no limit, so maximum and
    // value are both the required megabytes, in navy. With nothing required both are 1, since a
    // QProgressBar whose range is 0 to 0 shows a busy indicator instead of a full bar.
    for (const Case& c : {Case{50 * MB, 100 * MB, 100, 50, "navy"},
                          Case{92 * MB, 100 * MB, 100, 92, "yellow"}, Case{96 * MB, 100 * MB, 100, 96, "red"},
                          Case{300 * MB, 100 * MB, 100, 100, "red"}, Case{300 * MB, -1, 300, 300, "navy"},
                          Case{300 * MB, 0, 300, 300, "navy"}, Case{0, -1, 1, 1, "navy"}}) {
        QProgressBar gauge;
        QLabel caption;
        ShowSizeGauge(gauge, caption, 1234, c.required, c.capacity);
        EXPECT_EQ(gauge.maximum(), c.maximum) << c.required << "/" << c.capacity;
        EXPECT_EQ(gauge.value(), c.value) << c.required << "/" << c.capacity;
        EXPECT_TRUE(gauge.styleSheet().contains(c.colour)) << gauge.styleSheet().toStdString();
        // The count is grouped by thousands, 1234 becoming "1,234". What stands between the
        // brackets is left unchecked.
        EXPECT_TRUE(caption.text().startsWith("1,234 pictures (")) << caption.text().toStdString();
        EXPECT_TRUE(caption.text().endsWith(")"));
    }
}
