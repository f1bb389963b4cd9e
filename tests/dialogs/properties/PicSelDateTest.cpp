// The picture date dialog: the text it starts from, what the calendar writes, the check on OK
// and the text the control gets back.
#include "dialogs/properties/PicSelDate.h"

#include "DialogFixtures.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "common/PersonClick.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>

using namespace dialogfixtures;

// Feeds a table of texts through one dialog and one line edit, both reused for every row, so each
// row sets the control's text afresh. A row passes when the dialog's opening text, its state after
// OK, the return value and the control's final text all agree.
TEST(PicSelDateTest, EditsTheControlsTextInItsNormalForm) {
    AlbumLibrary locale;
    ScriptedBoxes boxes;
    TFormPicDate dialog;
    QLineEdit control;
    struct TCase {
        const char* What;
        QString Start;
        QString Shown;
        QString Typed; // empty: keep
        bool ClickCalendar;
        bool Accepted;
        QString Result;
    };
    const QString today = DateToStr(NowLocal());
    const TCase cases[] = {
        {"a year alone", "5/17/2001", "5/17/2001", "1999", false, true, "1999"},
        {"month and year in its normal form", "1/2005", "01/2005", {}, false, true, "01/2005"},
        {"an empty control starts today", "", today, {}, false, true, today},
        {"an invalid text is kept and refused", "31/31/31", "31/31/31", {}, false, false, "31/31/31"},
        {"the calendar writes a short date", "3/2010", "03/2010", {}, true, true, "3/15/2010"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Without this, the box from the refused "31/31/31" row would still be listed and fail the
        // calendar row after it.
        boxes.Shown.clear();
        control.setText(c.Start);
        // Registered before EditControlDate runs, because these steps must act while the dialog is
        // open.
        WhenShown<TFormPicDate>([&](TFormPicDate& shown) {
            EXPECT_EQ(shown.EditDate->text(), c.Shown);
            if (!c.Typed.isEmpty()) {
                shown.EditDate->setText(c.Typed);
            }
            if (c.ClickCalendar) {
                // "3/2010" has no day, so the calendar stands on the 1st; clicking the 15th then
                // turns "03/2010" into "3/15/2010", with no padded month.
                EXPECT_EQ(shown.Calendar->selectedDate(), QDate(2010, 3, 1));
                shown.CalendarClick(QDate(2010, 3, 15));
            }
            EXPECT_TRUE(testsupport::clickOn(shown.BtnOk));
            // A refused text keeps the dialog open with the date box shown.
            EXPECT_EQ(shown.isVisible(), !c.Accepted);
            // Comparing two booleans checks both directions: red when refused, not red when
            // accepted.
            EXPECT_EQ(shown.EditDate->palette().color(QPalette::Text) == QColor(Qt::red), !c.Accepted);
        });
        EXPECT_EQ(dialog.EditControlDate(&control), c.Accepted);
        EXPECT_EQ(control.text(), c.Result);
        EXPECT_EQ(boxes.Shown.isEmpty(), c.Accepted);
    }
}
