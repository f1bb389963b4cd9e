/*
 * Checks the dialog that edits one thumbnail display mode. The modes live in the global
 * ThumbnailDisplays slots, and the dialog writes each change straight into its slot and, when
 * given one, into the grid's CellDisplay. Cancelling therefore means putting the old values back,
 * while OK just leaves the slot as edited. Each test first resets its slot to the defaults, opens
 * a form on that slot's index, works the controls and then compares the slot with a copy or with
 * expected values.
 */
#include "dialogs/editor/FormCustomThumbnails.h"

#include "Library/Utils/pict/PictureModule.h"
#include "common/PersonClick.h"
#include "controls/grid/ThumbView.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {

// The display slots exist only while the picture module runs.
class FormCustomThumbnailsTest : public ::testing::Test {
protected:
    TPictureModule Module;
    // Returns the live slot by reference, so a test sees the dialog's edits at once; a state to
    // compare with later has to be copied.
    TThumbnailDisplay& Mode(int i) { return *ThumbnailDisplays[size_t(i)]; }

    // Compares field by field. A display setting not listed here would go unchecked by the restore
    // tests.
    static bool Same(const TThumbnailDisplay& a, const TThumbnailDisplay& b) {
        return a.tName == b.tName && a.tHeight == b.tHeight && a.tWidth == b.tWidth &&
               a.tMinSize == b.tMinSize && a.tMaxSize == b.tMaxSize && a.tSpacing == b.tSpacing &&
               a.tDispAuto == b.tDispAuto && a.tShadow == b.tShadow && a.tDispEdge == b.tDispEdge &&
               a.tDispFilenames == b.tDispFilenames && a.tDispKeywords == b.tDispKeywords &&
               a.tDispRating == b.tDispRating && a.tDispPdf == b.tDispPdf;
    }
};

} // namespace

// In automatic mode the two sliders stand for the smallest and largest size; otherwise they stand
// for height and width.
TEST_F(FormCustomThumbnailsTest, AutomaticModeShowsTheBoundsWithTheirCaptions) {
    Mode(3).RestoreToDefault(3);
    Mode(3).tDispAuto = true;
    Mode(3).tMinSize = 60;
    Mode(3).tMaxSize = 200;
    Mode(3).tHeight = 120;
    Mode(3).tWidth = 150;
    TFormCustomThumbnails form(3, nullptr);
    form.show();
    EXPECT_EQ(form.TrackHeight->value(), 60);
    EXPECT_EQ(form.TrackWidth->value(), 200);
    EXPECT_EQ(form.LblHeightCaption->text(), QStringLiteral("Min. size"));
    EXPECT_EQ(form.LblWidthCaption->text(), QStringLiteral("Max. size"));
    // Until the first change the value labels show the height and width.
    EXPECT_EQ(form.LblHeight->text(), QStringLiteral("120"));
    EXPECT_EQ(form.LblWidth->text(), QStringLiteral("150"));
    // Showing the lower bound of 60 on the height slider must not write it into the stored height.
    EXPECT_EQ(Mode(3).tHeight, 120);

    // Leaving automatic mode reloads the sliders with the stored height and width, which the
    // bounds shown before have not touched.
    form.ChkAutoSize->setChecked(false);
    EXPECT_EQ(form.TrackHeight->value(), 120);
    EXPECT_EQ(form.TrackWidth->value(), 150);
    EXPECT_EQ(form.LblHeightCaption->text(), QStringLiteral("Height"));
    EXPECT_FALSE(Mode(3).tDispAuto);
    form.reject();
}

TEST_F(FormCustomThumbnailsTest, EditsApplyLiveToTheGridAndCancelRestores) {
    TThumbView grid;
    Mode(1).RestoreToDefault(1);
    // Copied through Assign in a lambda so that the result can be const. A reference to the slot
    // would follow the edits and make the final comparison meaningless.
    const TThumbnailDisplay before = [&] {
        TThumbnailDisplay copy;
        copy.Assign(Mode(1));
        return copy;
    }();
    TFormCustomThumbnails form(1, &grid);
    form.show();
    form.TrackHeight->setValue(200);
    form.TrackSpacing->setValue(9);
    // Inverts the stored value, so the box really changes whatever the default is.
    form.CheckBox("Filename")->setChecked(!before.tDispFilenames);
    form.CheckBox("PDF")->setChecked(!before.tDispPdf);
    EXPECT_EQ(Mode(1).tHeight, 200);
    EXPECT_EQ(grid.CellDisplay.tHeight, 200);
    EXPECT_EQ(grid.CellDisplay.tSpacing, 9);
    EXPECT_EQ(grid.CellDisplay.tDispFilenames, !before.tDispFilenames);
    EXPECT_EQ(form.LblSpacing->text(), QStringLiteral("9"));
    EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(Same(Mode(1), before));
    // The grid must go back along with the slot, or it would keep showing the cancelled height of
    // 200.
    EXPECT_EQ(grid.CellDisplay.tHeight, before.tHeight);
}

TEST_F(FormCustomThumbnailsTest, ClosingByEscapeOrTheWindowButtonAlsoRestores) {
    Mode(0).RestoreToDefault(0);
    TThumbnailDisplay before;
    before.Assign(Mode(0));
    // Each way gets its own form on the same slot. The second pass also relies on the first having
    // restored it.
    for (int way = 0; way < 2; ++way) {
        TFormCustomThumbnails form(0, nullptr);
        form.show();
        form.TrackWidth->setValue(250);
        form.CheckBox("Keywords")->setChecked(!before.tDispKeywords);
        if (way == 0) {
            QTest::keyClick(&form, Qt::Key_Escape);
        } else {
            form.close();
        }
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_TRUE(Same(Mode(0), before)) << way;
    }
}

TEST_F(FormCustomThumbnailsTest, OkKeepsTheEdits) {
    Mode(2).RestoreToDefault(2);
    TFormCustomThumbnails form(2, nullptr);
    form.show();
    form.TrackWidth->setValue(111);
    form.CheckBox("Ratings")->setChecked(true);
    EXPECT_TRUE(testsupport::clickOn(form.BtnOK));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Mode(2).tWidth, 111);
    EXPECT_TRUE(Mode(2).tDispRating);
}

// Takes the defaults from the slot itself, then alters two fields before opening the form, so the
// button has something to reset.
TEST_F(FormCustomThumbnailsTest, RestoreToDefaultResetsTheModeAndTheControls) {
    Mode(1).RestoreToDefault(1);
    TThumbnailDisplay defaults;
    defaults.Assign(Mode(1));
    Mode(1).tHeight = 50;
    Mode(1).tDispFilenames = !defaults.tDispFilenames;
    TFormCustomThumbnails form(1, nullptr);
    form.show();
    EXPECT_TRUE(testsupport::clickOn(form.BtnRestoreDefault));
    EXPECT_TRUE(Same(Mode(1), defaults));
    // The slider runs from 40 to 275, so a default height outside that range appears as the nearer
    // end; a height of 300 would show as 275.
    EXPECT_EQ(form.TrackHeight->value(), std::clamp(defaults.tHeight, 40, 275));
    EXPECT_EQ(form.CheckBox("Filename")->isChecked(), defaults.tDispFilenames);
    EXPECT_TRUE(testsupport::clickOn(form.BtnOK));
}
