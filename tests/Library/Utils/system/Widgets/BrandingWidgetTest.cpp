/*
 * Runs one tagged caption through FixBranding on five kinds of control and compares each with the
 * text that FixBrandingTags gives for it.
 */
#include "Library/Utils/system/Branding.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

TEST(BrandingWidgetTest, LabelsChoicesAndMemosChangeButtonsDoNot) {
    const QString caption = "About <TAG=PRODUCT>";
    const QString fixed = FixBrandingTags(caption);
    // Without a real difference between the two texts, the comparisons below would hold even if no
    // control had changed.
    ASSERT_NE(fixed, caption);

    QLabel label(caption);
    QRadioButton radio(caption);
    QCheckBox check(caption);
    QPlainTextEdit memo(caption);
    QPushButton button(caption);
    for (QObject* control :
         std::initializer_list<QObject*>{&label, &radio, &check, &memo, &button, nullptr}) {
        // The list ends with a null pointer, which FixBranding has to accept without failing.
        FixBranding(control);
    }
    EXPECT_EQ(label.text(), fixed);
    EXPECT_EQ(radio.text(), fixed);
    EXPECT_EQ(check.text(), fixed);
    EXPECT_EQ(memo.toPlainText(), fixed);
    EXPECT_EQ(button.text(), caption);
}

} // namespace
