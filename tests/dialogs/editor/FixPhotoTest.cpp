// The image editor on generated pictures: its tools' undo steps, the manual-adjust page, crop
// aspects, red eye, zoom, and the file side (backup, JPEG fall-back, Save As, closing).
#include "dialogs/editor/FixPhoto.h"
#include "DialogFixtures.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/pict/PictureModule.h"
#include "common/PersonClick.h"
#include "controls/viewer/PicViewer.h"
#include "dialogs/viewer/ImageWindowServices.h"
#include "imaging/ImagingFixtures.h"
#include "imaging/LibImageBox.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

using namespace dialogfixtures;

namespace {

// Holds one editor at a time together with what it depends on. Tests either drive a form directly
// through Open, or call FixPhotoInEditor and steer the form it creates through a WhenShown
// callback; the second way leaves Form empty.
class FixPhotoTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFileAccess(); }
    void TearDown() override {
        Form.reset();
        // One test replaces the file access hooks with lambdas that capture its local counter by
        // reference, so the hooks must not outlive that test. The form is dropped first, while the
        // members it was used with still exist.
        ResetFileAccess();
    }

    // Writes a JPEG into the temporary folder whatever the extension of the name, and returns its
    // full path.
    QString Picture(const QString& name, int width = 400, int height = 300) {
        return fixtures::WritePicture(Path(name), fixtures::DetailedImage(width, height), "JPG", 90);
    }
    QString Path(const QString& name) const { return Dir.path() + "/" + name; }

    // The editor shown and loaded, as its timer would load it.
    TFormFixPhoto& Open(const QString& file, const QString& backup = {}) {
        // A second call within one test builds the new form before the assignment destroys the old
        // one. Each call therefore starts with a fresh undo stack, which the loops below rely on
        // for their depth counts.
        Form = std::make_unique<TFormFixPhoto>();
        Form->SetFiles(file, backup);
        Form->resize(1000, 700);
        Form->show();
        // Called directly so that the picture is loaded before Open returns and no test has to
        // wait in an event loop.
        Form->Timer1Timer();
        return *Form;
    }
    // Returns a copy, so an image taken before an edit can be compared with one taken later. A
    // failed copy marks the test as failed but does not stop it.
    QImage Pixels() {
        QImage image;
        EXPECT_TRUE(Form->Image().CopyToBitmap(image));
        return image;
    }
    int Depth() { return Form->Image().UndoStackDepth(); }

    QTemporaryDir Dir;
    TPictureModule Module;
    // Stands in for message boxes: it records each one in Shown as "title: text" and answers from
    // Ok, Yes and YesNoCancel, which a test sets beforehand.
    ScriptedBoxes Boxes;
    // Declared last, so that it is destroyed before the members above even without TearDown.
    std::unique_ptr<TFormFixPhoto> Form;
};

// Each tool page: what opens it and its apply, Done and Cancel buttons.
struct ToolCase {
    const char* Page;
    std::function<void(TFormFixPhoto&)> Open;
    std::function<QPushButton*(TFormFixPhoto&)> Apply, Done, Cancel;
    // True where a second apply restores the picture, as with a flip. Two quarter turns make a
    // half turn instead, so the rotations keep the default.
    bool TwiceUndoesItself = false;
};

// The table stores pointers to members and not widgets, so it can be built without a form and each
// entry is resolved against the form passed in at the call.
std::vector<ToolCase> ToolCases() {
    const auto action = [](QAction* TFormFixPhoto::*a) {
        return [a](TFormFixPhoto& f) { (f.*a)->trigger(); };
    };
    const auto filter = [](const char* item) {
        return [item](TFormFixPhoto& f) { f.FilterItems.at(item)->trigger(); };
    };
    const auto button = [](QPushButton* TFormFixPhoto::*b) { return [b](TFormFixPhoto& f) { return f.*b; }; };
    using F = TFormFixPhoto;
    // A page with several apply buttons appears once for each button tested, with the same Done
    // and Cancel.
    return {
        {"AutoFix", action(&F::ActionAutoAdjust), button(&F::BtnAutoLevels), button(&F::BtnAutoDone),
         button(&F::BtnAutoCancel)},
        {"AutoFix", action(&F::ActionAutoAdjust), button(&F::BtnAutoSharpen), button(&F::BtnAutoDone),
         button(&F::BtnAutoCancel)},
        {"Blur", filter("Blur"), button(&F::BtnApplyBlur), button(&F::BtnBlurDone),
         button(&F::BtnBlurCancel)},
        {"Sharpen", filter("Sharpen"), button(&F::BtnManualSharpen), button(&F::BtnSharpenDone),
         button(&F::BtnSharpenCancel)},
        {"Soften", filter("Soften"), button(&F::BtnSoften), button(&F::BtnSoftenDone),
         button(&F::BtnSoftenCancel)},
        {"OilPaint", filter("Oil Paint"), button(&F::BtnOilPaint), button(&F::BtnOilPaintDone),
         button(&F::BtnOilPaintCancel)},
        {"Rotate", action(&F::ActionRotate), button(&F::BtnRotateRight), button(&F::BtnRotateDone),
         button(&F::BtnRotateCancel)},
        {"Rotate", action(&F::ActionRotate), button(&F::BtnFlipVert), button(&F::BtnRotateDone),
         button(&F::BtnRotateCancel), true},
        {"Rotate", action(&F::ActionRotate), button(&F::BtnFlipHoriz), button(&F::BtnRotateDone),
         button(&F::BtnRotateCancel), true},
        {"Rotate", action(&F::ActionRotate), button(&F::BtnRotateLeft), button(&F::BtnRotateDone),
         button(&F::BtnRotateCancel)},
    };
}

// Runs the same script for each table entry: two applies and Cancel, then one apply and Done, then
// undo and redo. The depth should go 1, 3, 1, 2, and after the undo and redo 2 again.
TEST_F(FixPhotoTest, EachApplyIsOneUndoStepDoneKeepsThemCancelTakesThemBack) {
    for (const ToolCase& tool : ToolCases()) {
        SCOPED_TRACE(tool.Page);
        Open(Picture("tool.jpg"));
        Form->FilterItems.at("Negative")->trigger(); // an earlier change the page must keep
        const QImage before = Pixels();
        tool.Open(*Form);
        ASSERT_EQ(Form->CurrentPage(), tool.Page);
        EXPECT_TRUE(testsupport::clickOn(tool.Apply(*Form)));
        EXPECT_TRUE(testsupport::clickOn(tool.Apply(*Form)));
        // One state from the negative and one from each of the two applies; opening the page adds
        // none.
        EXPECT_EQ(Depth(), 3);
        // The flag is the expected result of the comparison: a double flip must equal the start,
        // and the other tools must not.
        EXPECT_EQ(Pixels() == before, tool.TwiceUndoesItself);
        EXPECT_TRUE(testsupport::clickOn(tool.Cancel(*Form)));
        EXPECT_EQ(Depth(), 1);
        EXPECT_EQ(Pixels(), before) << "cancel returns to the state before the page opened";
        EXPECT_EQ(Form->CurrentPage(), "SelectTool");
        tool.Open(*Form);
        // A single apply this time, because a second flip would restore the picture and the check
        // for changed pixels after Done could not hold.
        EXPECT_TRUE(testsupport::clickOn(tool.Apply(*Form)));
        EXPECT_TRUE(testsupport::clickOn(tool.Done(*Form)));
        // The negative plus one apply makes 2, so Done adds no state of its own.
        EXPECT_EQ(Depth(), 2);
        EXPECT_NE(Pixels(), before);
        EXPECT_TRUE(Form->ActionUndo->isEnabled());
        // Takes back just the tool's step, leaving the negative in place and one step to redo.
        Form->ActionUndo->trigger();
        EXPECT_EQ(Pixels(), before);
        EXPECT_EQ(Form->Image().RedoStackDepth(), 1);
        Form->ActionRedo->trigger();
        EXPECT_EQ(Depth(), 2);
    }
}

// Prepares one redoable step first, then checks that cancelling a tool page neither discards it
// nor adds the blurs it takes back.
TEST_F(FixPhotoTest, CancelAfterThreeBlursLeavesRedoAlone) {
    Open(Picture("blur.jpg"));
    Form->FilterItems.at("Grey Scale")->trigger();
    Form->ActionUndo->trigger();
    ASSERT_EQ(Form->Image().RedoStackDepth(), 1);
    const QImage before = Pixels();
    Form->FilterItems.at("Blur")->trigger();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(testsupport::clickOn(Form->BtnApplyBlur));
    }
    EXPECT_TRUE(testsupport::clickOn(Form->BtnBlurCancel));
    EXPECT_EQ(Pixels(), before);
    // Undoing a step normally makes it redoable, so three blurs taken back by ordinary undos would
    // show up in this count.
    EXPECT_EQ(Form->Image().RedoStackDepth(), 1);
}

// Unlike the tool pages, this one adds an undo state when it opens, works on a separate preview,
// and blocks undo and page changes until Done or Cancel. The depth runs 1 after the negative, 2 at
// the first opening, still 2 after Cancel, 3 at the second opening and 4 after Done.
TEST_F(FixPhotoTest, ManualAdjustPageHoldsUndoAndOtherPages) {
    Open(Picture("manual.jpg"));
    Form->FilterItems.at("Negative")->trigger();
    const QImage before = Pixels();
    Form->ActionManualAdjust->trigger();
    ASSERT_EQ(Form->CurrentPage(), "ManualFix");
    EXPECT_EQ(Form->CanUndo(), 0) << "undo is off on this page, though the image has states";
    EXPECT_FALSE(Form->ActionUndo->isEnabled());
    EXPECT_TRUE(Form->PreviewViewer()->isVisible());
    EXPECT_LE(Form->PreviewViewer()->ImageBox().ImageWidth(), 800);

    // Another tool is refused with a message and the page stays, so pending slider changes are not
    // lost by accident.
    Form->ActionCrop->trigger();
    EXPECT_EQ(Form->CurrentPage(), "ManualFix");
    EXPECT_TRUE(Boxes.Shown.contains(
        "Error: You must either Cancel or Apply your changes before leaving Manual Adjust"));

    // Numbers just beyond 100 in either direction and text that is no number must leave the slider
    // where it was, at 0.
    for (const char* text : {"101", "abc", "-101"}) {
        Form->EditBrightness->setText(text);
        EXPECT_EQ(Form->tbBrightness->value(), 0) << text;
    }
    Form->EditBrightness->setText("40");
    EXPECT_EQ(Form->tbBrightness->value(), 40);
    EXPECT_NE(Form->PreviewViewer()->ImageBox().GetPixelColor(10, 10), 0u);

    EXPECT_TRUE(testsupport::clickOn(Form->BtnManualCancel));
    EXPECT_EQ(Pixels(), before) << "cancel leaves the image unchanged";
    EXPECT_EQ(Depth(), 2) << "but one more undo state";

    Form->ActionManualAdjust->trigger();
    // Moves the slider itself, where the brightness part above went through the edit box. A real
    // change is needed for Done to alter the pixels.
    Form->tbContrast->setValue(30);
    EXPECT_TRUE(testsupport::clickOn(Form->BtnManualDone));
    EXPECT_NE(Pixels(), before);
    EXPECT_EQ(Depth(), 4) << "one state at opening and one for Done";
    EXPECT_TRUE(Form->Viewer()->isVisible());
}

// Chooses several aspects one after another on the same picture. Each choice must make a new
// selection from the whole picture and not trim the previous one; otherwise the 4:6 selection
// would limit the ones after it.
TEST_F(FixPhotoTest, CropAspectsSelectThePictureTrimmedToTheirRatio) {
    Open(Picture("crop.jpg", 400, 300));
    Form->ActionCrop->trigger();
    const struct {
        // Position in both the list box and kCropAspects, so reordering the aspects means changing
        // these numbers too.
        int Index;
        double Ratio;
    } cases[] = {{16, 11.7 / 8.4}, {6, 4.0 / 3}, {9, 4.0 / 6}, {15, 1.0}, {7, 16.0 / 9}};
    for (const auto& c : cases) {
        Form->lbCropTypes->setCurrentIndex(c.Index);
        // Setting the index from code does not emit activated in Qt, which is reserved for the
        // user's choice, so the signal is sent by hand.
        Q_EMIT Form->lbCropTypes->activated(c.Index);
        const QRect sel = Form->Viewer()->CurSelection();
        // Must stop the test on failure, since the next line divides by the height.
        ASSERT_GT(sel.height(), 0) << c.Index;
        // A selection has whole-pixel sides, so the ratio is seldom exact. For example, 11.7 / 8.4
        // is about 1.393, and 400 by 287 gives 1.394.
        EXPECT_NEAR(double(sel.width()) / sel.height(), c.Ratio, 0.02) << kCropAspects[c.Index].Caption;
    }
    Form->lbCropTypes->setCurrentIndex(15);
    Q_EMIT Form->lbCropTypes->activated(15);
    EXPECT_TRUE(testsupport::clickOn(Form->BtnCrop));
    // The window-to-picture mapping of the selection may lose a pixel.
    EXPECT_NEAR(Form->Image().ImageWidth(), Form->Image().ImageHeight(), 2);
    // The largest square in a 400 by 300 picture is 300 by 300, so the height stays and the width
    // comes down to it.
    EXPECT_NEAR(Form->Image().ImageHeight(), 300, 2);
    // Choosing aspects leaves the undo stack alone; the crop itself is the one step.
    EXPECT_EQ(Depth(), 1);
    EXPECT_EQ(Form->cbZoom->currentIndex(), 0);
}

// One step multiplies the zoom by 1.25 or 0.8 and the result is held between 0.05 and 40. From 38
// a step in would give 47.5 and stops at 40; from 0.06 a step out would give 0.048 and stops at
// 0.05.
TEST_F(FixPhotoTest, ZoomStepsAreCappedAndTheCustomEntryFollows) {
    Open(Picture("zoom.jpg"));
    const struct {
        double From;
        bool In;
        double To;
    } cases[] = {{38, true, 40}, {1, true, 1.25}, {0.06, false, 0.05}, {1, false, 0.8}};
    for (const auto& c : cases) {
        Form->SetZoom(c.From);
        c.In ? Form->ZoomIn() : Form->ZoomOut();
        EXPECT_DOUBLE_EQ(Form->Zoom(), c.To);
        EXPECT_DOUBLE_EQ(Form->CustomZoom(), c.To);
        EXPECT_EQ(Form->cbZoom->currentIndex(), 1);
        // The entry shows a rounded percentage: 1.25 reads "Custom (125)" and 0.05 reads "Custom
        // (5)". Rounding keeps floating-point error in the product out of the text.
        EXPECT_EQ(Form->cbZoom->itemText(1), "Custom (" + QString::number(std::lround(c.To * 100)) + ")");
    }
    // Ctrl with plus or equals zooms in, with minus out, on the main keyboard and the keypad.
    const struct {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        double Factor;
    } keys[] = {{Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 1.25},
                {Qt::Key_Equal, Qt::ControlModifier, 1.25},
                {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 0.8},
                {Qt::Key_Minus, Qt::ControlModifier, 0.8}};
    for (const auto& k : keys) {
        // Starts each key from the same zoom so the factors do not build up: 2 becomes 2.5 or 1.6.
        Form->SetZoom(2);
        QTest::keyClick(Form.get(), Qt::Key(k.Key), k.Modifiers);
        EXPECT_DOUBLE_EQ(Form->Zoom(), 2 * k.Factor) << k.Key;
    }
    Form->ActionZoom100->trigger();
    EXPECT_EQ(Form->cbZoom->currentText(), "100 (Ctrl+U)");
    EXPECT_DOUBLE_EQ(Form->Viewer()->CurrentZoom(), 1.0);
    Form->ActionFullScreen->trigger();
    // Entry 0 is the one that fits the picture to the window, which is also what the crop test
    // expects after cropping.
    EXPECT_EQ(Form->cbZoom->currentIndex(), 0);
    EXPECT_TRUE(Form->Viewer()->AutoFitImage());
}

// Paints a red disc on a skin-coloured ground and corrects it in both mouse modes, calling the
// viewer's handlers directly instead of sending mouse events.
TEST_F(FixPhotoTest, RedEyeByClickOrByRectangle) {
    QImage face(120, 100, QImage::Format_RGB32);
    face.fill(QColor(200, 140, 110));
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 120; ++x) {
            // A disc of radius 8 around (60, 50), as 64 is 8 squared. The pixel checked below,
            // (58, 50), lies two pixels from the centre and so well inside.
            if ((x - 60) * (x - 60) + (y - 50) * (y - 50) <= 64) {
                face.setPixelColor(x, y, QColor(200, 30, 30));
            }
        }
    }
    // PNG is lossless, so the exact colours compared below survive the save; JPEG would shift
    // them.
    const QString file = Path("face.png");
    ASSERT_TRUE(face.save(file));
    Open(file);
    Form->ActionFixRedEye->trigger();
    ASSERT_EQ(Form->CurrentPage(), "FixRedEye");
    EXPECT_EQ(Form->Viewer()->MouseMode(), pvmRedEye);
    Form->OnViewerMouseDown(Qt::LeftButton, Qt::NoModifier, 60, 50);
    EXPECT_EQ(Depth(), 1);
    // The colour is packed with red in the lowest byte, then green, then blue: the painted (200,
    // 30, 30) reads 200 + 30 * 256 + 30 * 65536, and the corrected pixel is (34, 33, 34).
    EXPECT_EQ(Form->Image().GetPixelColor(58, 50), 34u + 33u * 256 + 34u * 65536);
    Form->ActionUndo->trigger();
    EXPECT_EQ(Form->Image().GetPixelColor(58, 50), 200u + 30u * 256 + 30u * 65536);

    // Without auto select a click does nothing; a dragged rectangle corrects the eye in it.
    EXPECT_TRUE(testsupport::clickOn(Form->cbAutoSelEye));
    EXPECT_EQ(Form->Viewer()->MouseMode(), pvmZoomSelect);
    EXPECT_EQ(Form->LblHowToFixEyes->text(), "To fix eyes, drag a rectangle around each eye.");
    Form->OnViewerMouseDown(Qt::LeftButton, Qt::NoModifier, 60, 50);
    EXPECT_EQ(Form->Image().GetPixelColor(58, 50), 200u + 30u * 256 + 30u * 65536);
    // Reaches 12 pixels from the centre on each side, which encloses the whole disc of radius 8.
    Form->OnViewerZoomSelected(QRect(QPoint(48, 38), QPoint(72, 62)));
    EXPECT_EQ(Form->Image().GetPixelColor(58, 50), 34u + 33u * 256 + 34u * 65536);
    // Cancel also takes back a correction made by rectangle.
    EXPECT_TRUE(testsupport::clickOn(Form->BtnRedEyeCancel));
    EXPECT_EQ(Form->Image().GetPixelColor(58, 50), 200u + 30u * 256 + 30u * 65536);
}

// ---- Files ------------------------------------------------------------------------------------

TEST_F(FixPhotoTest, SaveKeepsTheFirstBackupAndReturnsTheName) {
    const QString file = Picture("photo.jpg");
    const QByteArray original = testsupport::readFile(file);
    const QString backup = Path("OrigImages/photo.jpg.orig");
    // The second run edits the file already saved by the first and passes no backup name. The
    // backup must still match the bytes read before the first run, not the negative.
    for (const QString& passedBackup : {backup, QString()}) {
        // Registered before the editor starts, because FixPhotoInEditor returns only once the
        // editor has closed. Nothing in the callback closes the form, so a successful save has to
        // do it.
        WhenShown<TFormFixPhoto>([](TFormFixPhoto& form) {
            form.Timer1Timer();
            form.FilterItems.at("Negative")->trigger();
            form.ActionSave->trigger();
        });
        EXPECT_EQ(FixPhotoInEditor(file, passedBackup), file);
        EXPECT_EQ(testsupport::readFile(backup), original) << "the unedited file, never replaced";
    }
    EXPECT_NE(testsupport::readFile(file), original);
    EXPECT_TRUE(Boxes.Shown.isEmpty()) << Boxes.Shown.join("|").toStdString();
}

// Saves an edited PSD three times: with the JPEG name free, taken and overwritten, and taken but
// kept. In the last case the result goes to the next numbered name, layered_01.jpg.
TEST_F(FixPhotoTest, UnwritableFormatSavesAsJpegBesideItAndTheOriginalGoes) {
    const QString psd = Path("layered.psd");
    ASSERT_EQ(QProcess::execute("/usr/bin/convert", {"-size", "64x48", "xc:orange", psd}), 0);
    const QString jpeg = Path("layered.jpg");
    struct Case {
        bool ExistingJpeg;
        bool Overwrite;
        QString Expected;
    } cases[] = {{false, true, jpeg}, {true, true, jpeg}, {true, false, Path("layered_01.jpg")}};
    for (const Case& c : cases) {
        // Made anew for each case, since a successful save removes the original.
        ASSERT_EQ(QProcess::execute("/usr/bin/convert", {"-size", "64x48", "xc:orange", psd}), 0);
        QFile::remove(jpeg);
        QFile::remove(Path("layered_01.jpg"));
        if (c.ExistingJpeg) {
            // Smaller than the PSD on purpose: the 64 by 48 size check below then proves that the
            // file was really replaced.
            Picture("layered.jpg", 16, 16);
        }
        Boxes.Shown.clear();
        Boxes.Yes = c.Overwrite;
        WhenShown<TFormFixPhoto>([](TFormFixPhoto& form) {
            form.Timer1Timer();
            form.FilterItems.at("Grey Scale")->trigger();
            form.ActionSave->trigger();
        });
        EXPECT_EQ(FixPhotoInEditor(psd, {}), c.Expected);
        EXPECT_FALSE(QFileInfo::exists(psd));
        EXPECT_EQ(QImage(c.Expected).size(), QSize(64, 48));
        EXPECT_TRUE(Boxes.Shown.first().startsWith("Warning: Unable to save image in the existing format."));
        // The format warning always comes; the second box is the question about replacing the
        // existing JPEG.
        EXPECT_EQ(Boxes.Shown.size(), c.ExistingJpeg ? 2 : 1)
            << "the overwrite question only for a taken name";
    }
}

// Both runs edit the same photo.jpg. The first accepts photo_edited.jpg and so creates it, which
// makes the second run suggest photo_edited_01.jpg.
TEST_F(FixPhotoTest, SaveAsSuggestsAFreeEditedName) {
    const QString file = Picture("photo.jpg");
    QStringList suggestions;
    for (int run = 0; run < 2; ++run) {
        WhenShown<TFormFixPhoto>([&](TFormFixPhoto& form) {
            form.Timer1Timer();
            // Replaces the file dialog and accepts the suggestion, as a user would by pressing
            // Save at once. The checks on filter and extension sit here because these values are
            // passed nowhere else.
            form.RunSaveDialog = [&](const QString& suggestion, const QString& filter, const QString& ext) {
                suggestions << suggestion;
                EXPECT_EQ(ext, "jpg");
                EXPECT_TRUE(filter.startsWith("JPEG File Interchange Format (*.jpg"));
                return suggestion;
            };
            form.FilterItems.at("Negative")->trigger();
            form.ActionSaveAs->trigger();
        });
        const QString saved = FixPhotoInEditor(file, {});
        // Guards the call to last(), which needs a non-empty list, in case the dialog hook did not
        // run.
        ASSERT_FALSE(suggestions.isEmpty());
        EXPECT_EQ(saved, suggestions.last());
    }
    EXPECT_EQ(suggestions, QStringList({Path("photo_edited.jpg"), Path("photo_edited_01.jpg")}));
    EXPECT_TRUE(QFileInfo::exists(Path("photo_edited_01.jpg")));
}

// Choosing the file being edited counts as an ordinary save: the backup is written, in a folder
// that did not exist before, and no overwrite question is shown.
TEST_F(FixPhotoTest, SaveAsOntoItsOwnNameMakesTheBackupWithoutAsking) {
    const QString file = Picture("own.jpg");
    const QString backup = Path("b/own.jpg.orig");
    Open(file, backup);
    Form->RunSaveDialog = [&](const QString&, const QString&, const QString&) { return file; };
    Form->FilterItems.at("Negative")->trigger();
    EXPECT_TRUE(Form->ActionSaveAsExecute());
    EXPECT_TRUE(QFileInfo::exists(backup));
    EXPECT_TRUE(Boxes.Shown.isEmpty());
    EXPECT_EQ(Form->SavedFileName(), file);
}

// Closes an unchanged editor first, then a changed one with each possible answer. Cancel and Yes
// both keep the editor open, but for different reasons: Cancel stops the closing, while Yes starts
// a save that fails. No drops the edits and closes.
TEST_F(FixPhotoTest, ClosingAsksOnlyAfterAChangeAndKeepsTheEditorWhenTheSaveFails) {
    const QString file = Picture("close.jpg");
    const QByteArray original = testsupport::readFile(file);
    // Right after loading nothing is asked.
    WhenShown<TFormFixPhoto>([](TFormFixPhoto& form) {
        form.Timer1Timer();
        form.close();
        EXPECT_FALSE(form.isVisible());
    });
    EXPECT_EQ(FixPhotoInEditor(file, {}), "");
    EXPECT_TRUE(Boxes.Shown.isEmpty());

    // The backup folder cannot be made (a file stands in its place), and the backup warning is
    // answered Cancel: the save stops, so Yes to "Save Changes?" keeps the editor and its edits.
    ASSERT_TRUE(testsupport::writeFile(Path("blocked"), "x"));
    const struct {
        TYesNoCancel Answer;
        bool StaysOpen;
    } cases[] = {{ynCancel, true}, {ynYes, true}, {ynNo, false}};
    for (const auto& c : cases) {
        Open(file, Path("blocked/close.jpg.orig"));
        Boxes.Shown.clear();
        // Answers the backup warning with Cancel; the next line queues the answer to the question
        // about saving.
        Boxes.Ok = false;
        Boxes.YesNoCancel = {c.Answer};
        Form->FilterItems.at("Negative")->trigger();
        Form->close();
        EXPECT_EQ(Form->isVisible(), c.StaysOpen) << int(c.Answer);
        EXPECT_EQ(Boxes.Shown.first(), "Save Changes?: You are exiting without saving your changes.  Would "
                                       "you like to save your changes?");
        if (c.StaysOpen) {
            // The negative is still the one undo step, so the failed save or cancelled close lost
            // nothing.
            EXPECT_EQ(Depth(), 1) << "the edits stay";
            EXPECT_EQ(Form->SavedFileName(), "");
        }
    }
    EXPECT_EQ(testsupport::readFile(file), original);
}

TEST_F(FixPhotoTest, ReadOnlyFileIsReportedOnLoading) {
    const QString file = Picture("locked.jpg");
    // The hooks must be in place before Open, because the check runs while the picture loads.
    FileAccess().IsReadOnly = [](const QString&) { return true; };
    int cleared = 0;
    FileAccess().ClearReadOnly = [&](const QString&) {
        ++cleared;
        // Reports that the attribute could not be cleared, which brings up the second message.
        return false;
    };
    Open(file);
    EXPECT_EQ(cleared, 1);
    // Stops on a wrong count, since both entries are read by index below.
    ASSERT_EQ(Boxes.Shown.size(), 2);
    EXPECT_TRUE(
        Boxes.Shown[0].startsWith("File is read-only: The image file: " + file + "\r\nis read-only."));
    EXPECT_EQ(Boxes.Shown[1],
              "File is read-only: The file could not be made writable.  You will not be able to "
              "save any changes.");
}

} // namespace
