// The real message box behind the prompters: its icon follows the box's kind, so a success is
// not shown with a warning sign.
#include "dialogs/DialogServices.h"
#include "DialogFixtures.h"
#include "dialogs/MessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace dialogfixtures;

namespace {

TEST(DialogServicesTest, MessageBoxIconFollowsTheKindOfMessage) {
    SetDialogPrompter(nullptr);
    const struct {
        const char* Caption;
        bool Error;
        QMessageBox::Icon Icon;
    } cases[] = {{"Information", false, QMessageBox::Information},
                 {"Warning", false, QMessageBox::Warning},
                 {"Error", true, QMessageBox::Critical}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caption);
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        WhenShown<QMessageBox>([&](QMessageBox& box) {
            shown = box.icon();
            EXPECT_EQ(box.windowTitle(), c.Caption);
            QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
        });
        EXPECT_TRUE(
            DialogPrompter().ShowMessage(c.Caption, "Restored picture into Ambrelis.", c.Error, false));
        EXPECT_EQ(shown, c.Icon);
    }
}

} // namespace
