// The other-fields panel: fields that agree or differ, the date kinds, the date checks and what
// reaches the pictures.
#include "dialogs/properties/FrameEditOther.h"

#include "DialogFixtures.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "common/PackedField.h"
#include "common/PersonClick.h"
#include "dialogs/properties/PicSelDate.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

using namespace dialogfixtures;

namespace {

class FrameEditOtherTest : public ::testing::Test {
protected:
    FrameEditOtherTest() {
        // The receiver of Ok, as the main window does it: every field into every picture shown.
        Panel.FinishedEditingOther = [this] {
            // Counts accepted OKs; a refused date must not get this far.
            ++Finished;
            for (TPict* pict : Shown) {
                // Called for each picture without any filter here, so it is CopyFieldsToPict that
                // has to leave out the fields whose box is not ticked.
                Panel.CopyFieldsToPict(*pict);
            }
        };
    }
    // The n-th picture of a case was written on the n-th of January 2010, at 8.
    TPict& Picture(const QString& caption, TDateTime date = 0, int accuracy = 0) {
        // Names is never reset, which keeps file names distinct over all cases, whereas Count
        // restarts with each case to give predictable days.
        TPict& pict = Lib.AddPicture(QString("p%1.jpg").arg(++Names));
        // Incremented before its use as a day of the month, so the first picture gets day 1 and
        // not the invalid day 0.
        ++Count;
        pict.caption = caption;
        // The same for all pictures, so the comment is the field that agrees in every test.
        pict.comment = "same";
        pict.Data.pict_date = date;
        pict.Data.date_accuracy = quint8(accuracy);
        // File dates are held in UTC. The local 8:00 is converted here so that the panel,
        // converting back, yields 8:00 in whatever zone the test runs.
        pict.Data.filedate = LocalToUtcDateTime(EncodeDate(2010, 1, Count) + EncodeTime(8, 0, 0));
        return pict;
    }
    void Show(std::vector<TPict*> picts) {
        // Set before the panel opens because the OK callback loops over Shown. A call such as
        // Show({Shown[0], Shown[1]}) works since the argument is a finished copy before the old
        // vector is replaced.
        Shown = std::move(picts);
        Panel.DisplayOtherProperties(QPoint(20, 20), Shown);
    }

    AlbumLibrary Lib;
    // Takes the place of the message boxes and keeps their texts in Shown, prefixed with the kind,
    // as in "Error: ...".
    ScriptedBoxes Boxes;
    TFormAssignOtherFields Panel;
    std::vector<TPict*> Shown;
    int Finished = 0;
    int Count = 0;
    int Names = 0;
};

} // namespace

TEST_F(FrameEditOtherTest, FieldsThatDifferShowMultipleValuesAndAreWrittenOnlyWhenTicked) {
    const TDateTime day = EncodeDate(2020, 6, 1);
    // The captions run A, B, A: the first and last are equal, so a comparison of just those two
    // would wrongly report agreement.
    Show({&Picture("A", day), &Picture("B", day), &Picture("A", day)});
    // A field has a plain label and a "change all" box; one of them is shown, depending on whether
    // the pictures agree.
    const auto& caption = Panel.Fields[TFormAssignOtherFields::fCaption];
    const auto& comment = Panel.Fields[TFormAssignOtherFields::fComment];
    EXPECT_TRUE(caption.Label->isHidden() && !caption.ChangeAll->isHidden());
    // The placeholder is real text in the memo. It stays out of the pictures because the field is
    // not written while its box is unticked.
    EXPECT_EQ(Panel.MemoCaption->toPlainText(), "<Multiple values>");
    EXPECT_FALSE(Panel.MemoCaption->isEnabled());
    // The comments and dates agree: label shown, box hidden, editor usable.
    EXPECT_TRUE(!comment.Label->isHidden() && comment.ChangeAll->isHidden());
    EXPECT_TRUE(Panel.ChkChangeDates->isHidden());
    EXPECT_EQ(Panel.EditDate->text(), "6/1/2020");
    // An unticked box answers false, which is what protects the differing captions on OK.
    EXPECT_FALSE(Panel.ChangeAllCaptions());
    Panel.MemoComment->setPlainText("new comment");
    EXPECT_TRUE(testsupport::clickOn(Panel.BtnOk));
    EXPECT_EQ(Finished, 1);
    // The callback ran for this picture too, yet its caption survives while the comment, which
    // agreed, is written without any box.
    EXPECT_EQ(Shown[1]->caption, "B");
    EXPECT_EQ(Shown[0]->caption, "A");
    EXPECT_EQ(Shown[1]->comment, "new comment");

    // Ticking enables the editor and clears the placeholder; what is typed is written.
    Show({Shown[0], Shown[1]});
    // Three clicks follow: on clears the text, off brings the placeholder back, on again allows
    // typing. This shows that the box can be toggled freely before OK.
    EXPECT_TRUE(testsupport::clickOn(caption.ChangeAll));
    EXPECT_TRUE(Panel.MemoCaption->isEnabled());
    EXPECT_TRUE(Panel.MemoCaption->toPlainText().isEmpty());
    EXPECT_TRUE(testsupport::clickOn(caption.ChangeAll));
    EXPECT_EQ(Panel.MemoCaption->toPlainText(), "<Multiple values>");
    EXPECT_TRUE(testsupport::clickOn(caption.ChangeAll));
    Panel.MemoCaption->setPlainText("Both");
    EXPECT_TRUE(testsupport::clickOn(Panel.BtnOk));
    EXPECT_EQ(Shown[0]->caption, "Both");
    EXPECT_EQ(Shown[1]->caption, "Both");
}

TEST_F(FrameEditOtherTest, DateKindsAndChecks) {
    struct TCase {
        const char* What;
        std::vector<TDateTime> Dates; // one picture each; 0: no date
        // A plain function pointer, so the lambdas capture nothing and get the panel as their
        // argument.
        void (*Edit)(TFormAssignOtherFields&);
        QString Box;                  // empty: accepted
        // In the order of Dates. For a refused edit it repeats the old dates, proving that nothing
        // was written.
        std::vector<TDateTime> After; // the pictures' dates afterwards
        // Left at 0 by the rows that keep or set a full date; the row with a year alone expects 2.
        int Accuracy = 0;             // of the first picture afterwards
    };
    // Carries a time of day, so a case that silently dropped the time would fail.
    const TDateTime d2020 = EncodeDate(2020, 6, 1) + EncodeTime(9, 30, 0);
    const TCase cases[] = {
        {"one picture: an invalid date is refused, not cleared",
         {d2020},
         [](TFormAssignOtherFields& p) { p.EditDate->setText("13/45/2020"); },
         "Error: Incorrect date format.\nValid formats include: mm/dd/yyyy, mm/yyyy and yyyy",
         {d2020}},
        {"a time without a date",
         {d2020},
         [](TFormAssignOtherFields& p) {
             // The time has to be typed as well, since the error is about a time left standing
             // with no date.
             p.EditDate->clear();
             p.EditTime->setText("10:15 AM");
         },
         "Error: You can not specify a time without a date.",
         {d2020}},
        {"a bad time",
         {d2020},
         [](TFormAssignOtherFields& p) { p.EditTime->setText("25:99"); },
         "Error: Incorrect time format.",
         {d2020}},
        {"an exact year alone",
         {d2020},
         [](TFormAssignOtherFields& p) {
             // The time is cleared too, because 9:30 AM from the old date would still be in its
             // field. "1999" becomes midnight of 1 January 1999 with accuracy 2.
             p.EditDate->setText("1999");
             p.EditTime->clear();
         },
         {},
         {EncodeDate(1999, 1, 1)},
         2},
        {"an exact date and time",
         {d2020},
         [](TFormAssignOtherFields& p) {
             // 6:05 PM is stored as 18:05, and a full date puts the accuracy at 0.
             p.EditDate->setText("7/4/2021");
             p.EditTime->setText("6:05 PM");
         },
         {},
         {EncodeDate(2021, 7, 4) + EncodeTime(18, 5, 0)}},
        {"one year back; no date stays none",
         {d2020, 0},
         [](TFormAssignOtherFields& p) {
             // The two dates differ, so the date controls are locked until this box is ticked; the
             // click on the offset button would not work before it.
             EXPECT_TRUE(testsupport::clickOn(p.ChkChangeDates));
             EXPECT_TRUE(testsupport::clickOn(p.rbDateOffset));
             // Subtracting one year turns 1 June 2020 9:30 into 1 June 2019 9:30. The picture
             // without a date keeps 0 instead of getting a date counted from day zero.
             p.rbSubFromDate->setChecked(true);
             p.EditAddYrs->setValue(1);
         },
         {},
         {EncodeDate(2019, 6, 1) + EncodeTime(9, 30, 0), 0}},
        {"each its own file date",
         {d2020, 0},
         [](TFormAssignOtherFields& p) {
             // Here a picture without a date does get one: the first takes 1 January 2010 and the
             // second 2 January, both at 8:00.
             EXPECT_TRUE(testsupport::clickOn(p.ChkChangeDates));
             EXPECT_TRUE(testsupport::clickOn(p.rbFileDate));
         },
         {},
         {EncodeDate(2010, 1, 1) + EncodeTime(8, 0, 0), EncodeDate(2010, 1, 2) + EncodeTime(8, 0, 0)}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Boxes.Shown.clear();
        // The file date row expects January 1 and 2, so the days must start over for each case.
        Count = 0;
        std::vector<TPict*> picts;
        for (TDateTime date : c.Dates) {
            picts.push_back(&Picture("x", date));
        }
        Show(picts);
        // In this table the cases with two pictures have differing dates, so the box is hidden
        // exactly for the single ones.
        EXPECT_EQ(Panel.ChkChangeDates->isHidden(), c.Dates.size() == 1);
        c.Edit(Panel);
        EXPECT_TRUE(testsupport::clickOn(Panel.BtnOk));
        // A refusal must raise exactly one box, and an accepted edit none.
        EXPECT_EQ(Boxes.Shown, c.Box.isEmpty() ? QStringList() : QStringList{c.Box});
        // After a refusal the panel stays open so the entry can be corrected.
        EXPECT_EQ(Panel.isVisible(), !c.Box.isEmpty());
        for (std::size_t i = 0; i < picts.size(); ++i) {
            // Dates are day counts in floating point; adding and converting times leaves rounding
            // errors, so they are compared with a tolerance.
            EXPECT_TRUE(DateTimesNearlyEqual(picts[i]->Data.pict_date, c.After[i]))
                << i << ": " << DateTimeToStr(picts[i]->Data.pict_date).toStdString();
        }
        EXPECT_EQ(Unpacked(picts[0]->Data.date_accuracy), c.Accuracy);
        // Closes the panel that a refused case left open before the next case shows its pictures.
        Panel.CancelClick();
    }
}

TEST_F(FrameEditOtherTest, DatesThatDifferWaitForTheirBoxAndTheOffsetsStayWithin0To99) {
    Show({&Picture("x", EncodeDate(2020, 1, 1)), &Picture("x", EncodeDate(2021, 1, 1))});
    EXPECT_FALSE(Panel.ChkChangeDates->isHidden());
    EXPECT_EQ(Panel.EditDate->text(), "<Multiple values>");
    EXPECT_FALSE(Panel.ChangeAllDates());
    // The offset choice is locked along with the date field, so no kind of date change can be
    // prepared before the box is ticked.
    EXPECT_FALSE(Panel.rbDateOffset->isEnabled() || Panel.EditDate->isEnabled() ||
                 Panel.BtnCalendar->isEnabled());
    EXPECT_TRUE(testsupport::clickOn(Panel.ChkChangeDates));
    EXPECT_TRUE(Panel.EditDate->isEnabled() && Panel.BtnCalendar->isEnabled());
    EXPECT_TRUE(Panel.EditDate->text().isEmpty());
    EXPECT_TRUE(testsupport::clickOn(Panel.ChkChangeDates));
    EXPECT_EQ(Panel.EditDate->text(), "<Multiple values>");
    // Ok without the box ticked writes no date, even though the text is no date.
    EXPECT_TRUE(testsupport::clickOn(Panel.BtnOk));
    EXPECT_TRUE(Boxes.Shown.isEmpty());
    EXPECT_EQ(Unpacked(Shown[0]->Data.pict_date), EncodeDate(2020, 1, 1));

    // The spin boxes clamp rather than refuse: 150 becomes 99 and -3 becomes 0, so the offset
    // calculation never sees a negative number.
    for (QSpinBox* spin : {Panel.EditAddYrs, Panel.EditAddMos, Panel.EditAddDays, Panel.EditAddHrs,
                           Panel.EditAddMins, Panel.EditAddSecs}) {
        spin->setValue(150);
        EXPECT_EQ(spin->value(), 99);
        spin->setValue(-3);
        EXPECT_EQ(spin->value(), 0);
    }
}

TEST_F(FrameEditOtherTest, PanelStaysInsideTheScreenAndReadOnlyShowsClose) {
    const QRect available = Panel.screen()->availableGeometry();
    Show({&Picture("x")});
    // Just 40 pixels are left to the right edge, so the panel has to move left. The vertical
    // position fits and must stay as asked.
    Panel.PlaceAt(QPoint(available.right() - 40, available.top() + 5));
    EXPECT_LE(Panel.x() + Panel.width(), available.x() + available.width());
    EXPECT_EQ(Panel.y(), available.top() + 5);
    // The same rule with fixed numbers, independent of the real screen: 990 + 376 exceeds 1000, so
    // x becomes 1000 - 376 = 624, and 700 + 425 exceeds 800, so y becomes 375.
    EXPECT_EQ(TQuickEditPanel::KeepInside(QPoint(990, 700), QSize(376, 425), QRect(0, 0, 1000, 800)),
              QPoint(624, 375));

    // Set after the panel was already used, so the read-only state has to be asked for again at
    // the next display.
    Panel.IsReadOnly = [] { return true; };
    Show({&Picture("x")});
    EXPECT_FALSE(Panel.BtnOk->isEnabled() || Panel.BtnCalendar->isEnabled());
    EXPECT_TRUE(Panel.MemoCaption->isReadOnly() && Panel.EditDate->isReadOnly());
    EXPECT_EQ(Panel.BtnCancel->text(), "Close");
}

// The calendar is the panel's own modal dialog: the activation it takes does not close the
// panel, any other loss of activation does.
TEST_F(FrameEditOtherTest, TheCalendarDoesNotCloseThePanelAndWritesTheDateBack) {
    int closeRequests = 0;
    Panel.CloseRequest = [&] { ++closeRequests; };
    Show({&Picture("x", EncodeDate(2020, 6, 1))});
    // Must be arranged before the click: the calendar is modal, so the click below does not return
    // until the dialog has closed.
    WhenShown<TFormPicDate>([this](TFormPicDate& dialog) {
        QEvent deactivate(QEvent::WindowDeactivate);
        // Sent by hand because a test platform need not deliver real activation changes. It
        // imitates the panel losing activation to the calendar.
        QApplication::sendEvent(&Panel, &deactivate);
        // A month and year without a day is accepted and comes back with a two-digit month,
        // "02/1999".
        dialog.EditDate->setText("2/1999");
        EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
    });
    EXPECT_TRUE(testsupport::clickOn(Panel.BtnCalendar));
    EXPECT_EQ(closeRequests, 0);
    EXPECT_EQ(Panel.EditDate->text(), "02/1999");
    // The same event once the calendar is gone must ask to close, which shows that the exception
    // ends with the dialog.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&Panel, &deactivate);
    EXPECT_EQ(closeRequests, 1);
}

TEST_F(FrameEditOtherTest, ARealErrorBoxOfThePanelDoesNotCloseIt) {
    int closeRequests = 0;
    Panel.CloseRequest = [&] { ++closeRequests; };
    Show({&Picture("x", EncodeDate(2020, 6, 1))});
    Panel.EditDate->setText("no date");
    // Without the scripted prompter the program opens a true QMessageBox, which takes activation
    // as it would for a user.
    SetDialogPrompter(nullptr); // the program's real message box
    QString shown;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
        // Copied out because the box no longer exists when the text is checked.
        shown = box.text();
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(&Panel, &deactivate);
        // Ends the modal loop; without it the click on OK would never return.
        box.accept();
    });
    EXPECT_TRUE(testsupport::clickOn(Panel.BtnOk));
    // Put back at once, so later message boxes are collected again instead of waiting for a
    // person.
    SetDialogPrompter(&Boxes);
    // No "Error: " in front here, as that prefix comes from the scripted boxes. The list of valid
    // formats follows, so just the start is compared.
    EXPECT_TRUE(shown.startsWith("Incorrect date format.")) << shown.toStdString();
    EXPECT_EQ(closeRequests, 0);
    EXPECT_TRUE(Panel.isVisible());
}
