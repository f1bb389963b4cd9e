// The editor's tools: pages, undo, the automatic and manual fixes, crop, red eye, effects,
// rotation and the filters.
#include "Library/Utils/core/errors/CvException.h"
#include "controls/viewer/PicViewer.h"
#include "controls/viewer/RedEyeFixer.h"
#include "dialogs/DialogServices.h"
#include "dialogs/editor/FixPhoto.h"
#include "imaging/LibImageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>

// Runs the photo editor's changes against one image box, with stacks of saved states behind undo,
// redo and cancel. One-step changes pass through ApplyOp, which saves a state, runs the operation
// and refreshes the actions. Manual adjust, crop and red eye first note the undo depth with
// StartCurOperation, then open their property page, so that CancelCurOperation can return to that
// depth. Manual adjust shows its effect on a reduced preview before it is applied to the image.
// GuardedHandler is the outermost layer: a std::exception that reaches it becomes an error dialog
// and goes no further.
void TFormFixPhoto::GuardedHandler(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        // The override cursor would otherwise still be showing over the error dialog.
        HideHourglass();
        ShowDialogError(ExceptionMessage(e));
    }
}

// ---- Pages ----------------------------------------------------------------------------------

void TFormFixPhoto::DisplayPropertyPage(const QString& page) {
    PlainGuard("FormFixPhoto.DisplayPropertyPage: ", [&] {
        if (CurrentPage() == "ManualFix" && PanelProperties->isVisible()) {
            DialogPrompter().ShowMessage(
                QStringLiteral("Error"),
                QStringLiteral("You must either Cancel or Apply your changes before leaving Manual Adjust"),
                true, false);
            return;
        }
        PanelProperties->setVisible(true);
        Notebook1->setCurrentIndex(FPages.at(page));
        UpdateActions();
    });
}

// Sets the page directly because DisplayPropertyPage would refuse to leave manual adjust; applying
// or cancelling an adjustment depends on this route.
void TFormFixPhoto::ShowSelectTool() {
    Notebook1->setCurrentIndex(FPages.at("SelectTool"));
    UpdateActions();
}

void TFormFixPhoto::ClosePropertyPage() {
    FViewer->ClearSelection();
    FViewer->SetMouseMode(pvmPan);
    FViewer->update();
    ShowSelectTool();
}

// The page changes even when cancelling fails, since GuardedHandler reports the error and returns.
void TFormFixPhoto::CancelAndShowSelectTool() {
    GuardedHandler([&] { CancelCurOperation(); });
    ShowSelectTool();
}

// ---- Undo -----------------------------------------------------------------------------------

int TFormFixPhoto::CanUndo() {
    // While the manual adjust page is current the stack is reported as empty, whatever its real
    // depth.
    return CurrentPage() == "ManualFix" ? 0 : Image().UndoStackDepth();
}

int TFormFixPhoto::CanRedo() {
    return CurrentPage() == "ManualFix" ? 0 : Image().RedoStackDepth();
}

void TFormFixPhoto::SaveUndoState() {
    try {
        Image().PushUndo();
    } catch (const std::exception& e) {
        // The change still goes ahead; only its undo step is missing, which the log records.
        qWarning("FormFixPhoto.SaveUndoState: %s", e.what());
    }
}

// Marks the depth that CancelCurOperation goes back to, so a tool must call it before saving its
// first state.
void TFormFixPhoto::StartCurOperation() {
    FStartDepth = CanUndo();
}

void TFormFixPhoto::CancelCurOperation() {
    PlainGuard("FormFixPhoto.CancelCurOperation: ", [&] {
        // With a start depth of 3 and two red-eye clicks since, the depth is 5 and two pops bring
        // it back to 3. An empty stack also ends the loop, and the limit of 1000 ends it should a
        // pop ever fail to lower the depth.
        for (int i = 0; i < 1000 && Image().UndoStackDepth() > FStartDepth && Image().UndoStackDepth() >= 1;
             ++i) {
            Image().PopUndo();
        }
        FViewer->ClearSelection();
        FViewer->SetMouseMode(pvmPan);
        UpdateActions();
    });
}

void TFormFixPhoto::UndoFix() {
    PlainGuard("FormFixPhoto.UndoFix: ", [&] {
        // The current picture has to reach the redo stack before PopUndo replaces it, or RedoFix
        // would have nothing to return to.
        Image().PushRedo();
        Image().PopUndo();
        // The fixer was loaded from a bitmap of the image as it was, so it needs the restored
        // pixels.
        if (CurrentPage() == "FixRedEye") {
            UpdateRedEyeFixerBitmap();
        }
        UpdateActions();
    });
}

void TFormFixPhoto::RedoFix() {
    PlainGuard("FormFixPhoto.RedoFix: ", [&] {
        // Mirrors UndoFix: the picture about to be replaced is kept first, so the redo can itself
        // be undone.
        Image().PushUndo();
        Image().PopRedo();
        if (CurrentPage() == "FixRedEye") {
            UpdateRedEyeFixerBitmap();
        }
        UpdateActions();
    });
}

// ---- One-step changes -----------------------------------------------------------------------

void TFormFixPhoto::DisplayHourglass() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TFormFixPhoto::HideHourglass() {
    // Qt stacks override cursors, so a single restore could leave an earlier hourglass showing.
    while (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
    }
}

// The state is saved before op runs, so undo has the earlier picture to go back to. If op throws,
// the outer handler shows the error and the closing UpdateActions still runs.
void TFormFixPhoto::ApplyOp(const char* prefix, bool hourglass, const std::function<void(TCvImageBox&)>& op) {
    GuardedHandler([&] {
        PlainGuard(prefix, [&] {
            SaveUndoState();
            if (hourglass) {
                DisplayHourglass();
            }
            // The destructor clears the hourglass whether op returns or throws.
            struct TRestore {
                TFormFixPhoto* Form;
                bool On;
                ~TRestore() {
                    if (On) {
                        Form->HideHourglass();
                    }
                }
            } restore{this, hourglass};
            op(Image());
        });
    });
    UpdateActions();
}

void TFormFixPhoto::Filter(const char* prefix, bool hourglass, const std::function<void(TCvImageBox&)>& op) {
    ApplyOp(prefix, hourglass, op);
}

// Turning and mirroring share one undo state. Their order counts: a quarter turn followed by a
// mirror gives a different picture from a mirror followed by the same turn.
void TFormFixPhoto::Rotate(double degrees, bool mirror, bool refit) {
    ApplyOp(mirror ? "FormFixPhoto.FlipClick: " : "FormFixPhoto.RotateClick: ", false, [&](TCvImageBox& b) {
        if (degrees != 0) {
            b.OpRotateFine(degrees);
        }
        if (mirror) {
            b.OpMirror();
        }
    });
    // A turn can change the picture's width and height, which makes the previous fit scale out of
    // date.
    if (refit) {
        ResetZoomToFit();
    }
}

// ---- Manual adjust --------------------------------------------------------------------------

void TFormFixPhoto::ActionManualAdjustExecute() {
    PlainGuard("FormFixPhoto.ManualLevelsClick: ", [&] {
        if (CurrentPage() == "ManualFix" && PanelProperties->isVisible()) {
            DisplayPropertyPage("ManualFix"); // tells the user to finish first
            return;
        }
        StartCurOperation();
        // The preview is a reduced copy; each slider change starts again from it (its undo state).
        FPreview->CopyFromSession(Image());
        FPreview->ImageBox().OpResizeEx(800, 600, 0, true);
        // This state is the unadjusted baseline. It is pushed after the resize, so that going back
        // to it gives the reduced picture and not the full-size one.
        FPreview->ImageBox().PushUndo();
        FPreview->show();
        FViewer->hide();
        // Signals are blocked so that zeroing one slider cannot run a change handler while the
        // others still hold values from the last adjustment.
        for (QSlider* s : {tbBrightness, tbContrast, tbSaturation, tbHue}) {
            QSignalBlocker block(s);
            s->setValue(0);
        }
        for (QLineEdit* e : {EditBrightness, EditContrast, EditSaturation, EditHue}) {
            QSignalBlocker block(e);
            e->setText(QStringLiteral("0"));
        }
        FLastBrightness = FLastContrast = FLastSaturation = FLastHue = 0;
        SaveUndoState();
        DisplayPropertyPage("ManualFix");
    });
}

// Serves both the preview and the real image, so both get the same operations in the same order. A
// slider at zero skips its step; hue and saturation share one call, made when either is non-zero.
void TFormFixPhoto::ApplyManualAdjust(TCvImageBox& box) {
    if (tbBrightness->value() != 0) {
        box.OpBrightness(tbBrightness->value());
    }
    if (tbContrast->value() != 0) {
        box.OpContrast(tbContrast->value());
    }
    if (tbSaturation->value() != 0 || tbHue->value() != 0) {
        box.OpHSVAdjust(qint16(tbHue->value()), qint16(tbSaturation->value()), 0);
    }
}

void TFormFixPhoto::tbBrightnessChange() {
    PlainGuard("FormFixPhoto.tbBrightnessChange: ", [&] {
        const std::pair<QSlider*, QLineEdit*> pairs[] = {{tbBrightness, EditBrightness},
                                                         {tbContrast, EditContrast},
                                                         {tbSaturation, EditSaturation},
                                                         {tbHue, EditHue}};
        for (const auto& [slider, edit] : pairs) {
            // The field is rewritten only when it differs, and with its signals blocked, so that
            // the text does not in turn drive the slider.
            if (edit->text() != QString::number(slider->value())) {
                QSignalBlocker block(edit);
                edit->setText(QString::number(slider->value()));
            }
        }
        // Nothing is recomputed when all four values match the ones last drawn, but the text
        // fields have been brought in line by then.
        if (tbBrightness->value() == FLastBrightness && tbContrast->value() == FLastContrast &&
            tbSaturation->value() == FLastSaturation && tbHue->value() == FLastHue) {
            return;
        }
        TCvImageBox& preview = FPreview->ImageBox();
        // Each change starts from the baseline instead of adding to the last result: moving
        // brightness from 10 to 20 applies 20 to the unadjusted copy, not 20 on top of 10.
        preview.PeekUndo();
        ApplyManualAdjust(preview);
        FLastBrightness = tbBrightness->value();
        FLastContrast = tbContrast->value();
        FLastSaturation = tbSaturation->value();
        FLastHue = tbHue->value();
        FPreview->update();
    });
}

void TFormFixPhoto::EditAdjustChange(QLineEdit* edit, QSlider* slider) {
    bool ok = false;
    // Half-typed text such as "-" does not parse, and 250 parses but is out of range; both leave
    // the slider where it was.
    const int value = edit->text().trimmed().toInt(&ok);
    if (ok && value >= -100 && value <= 100) {
        slider->setValue(value);
    }
}

void TFormFixPhoto::doneMakingManualChanges() {
    PlainGuard("FormFixPhoto.doneMakingManualChanges: ", [&] {
        // The sliders are applied afresh to the full-size image; the preview's pixels are not
        // used.
        SaveUndoState();
        ApplyManualAdjust(Image());
        FViewer->show();
        FPreview->hide();
        ShowSelectTool();
    });
}

void TFormFixPhoto::BtnCancelManualColorAdjustmentClick() {
    FViewer->show();
    FPreview->hide();
    ShowSelectTool();
}

// ---- Crop -----------------------------------------------------------------------------------

void TFormFixPhoto::ActionCropExecute() {
    PlainGuard("FormFixPhoto.CropClick: ", [&] {
        // DisplayPropertyPage makes the same test, so this call shows the message without
        // switching. Returning here keeps the start depth of the adjustment in progress.
        if (CurrentPage() == "ManualFix" && PanelProperties->isVisible()) {
            DisplayPropertyPage("Crop");
            return;
        }
        StartCurOperation();
        lbCropTypes->setCurrentIndex(0);
        DisplayPropertyPage("Crop");
        FViewer->SetSelectionAspectRatio(0);
        FViewer->SetMouseMode(pvmSelect);
        FixCursor();
    });
}

void TFormFixPhoto::SetSelectRectangle(double first, double second) {
    // The ratio is the second number over the first, so 4 and 6 give 1.5. A zero in either place
    // means no fixed ratio, and the test also keeps the division from having a zero divisor.
    if (first != 0 && second != 0) {
        FViewer->SetSelectionAspectRatio(second / first);
        FViewer->SelectAll();
    } else {
        FViewer->SetSelectionAspectRatio(0);
    }
}

void TFormFixPhoto::lbCropTypesClick() {
    PlainGuard("FormFixPhoto.CropTypesClick: ", [&] {
        const int index = lbCropTypes->currentIndex();
        // The list position is used directly as the row in kCropAspects, so both must keep the
        // same order. An empty choice gives -1 and is ignored.
        if (index >= 0 && index < int(std::size(kCropAspects))) {
            SetSelectRectangle(kCropAspects[index].First, kCropAspects[index].Second);
        }
    });
}

void TFormFixPhoto::CropSelection() {
    GuardedHandler([&] {
        PlainGuard("FormFixPhoto.CropSelection: ", [&] {
            const QRect sel = FViewer->CurSelection();
            // Leaving before SaveUndoState avoids an undo step that would change nothing.
            if (sel.isEmpty()) {
                return;
            }
            SaveUndoState();
            Image().SetOpRectangle(sel.left(), sel.top(), sel.right(), sel.bottom(), 0);
            Image().OpCrop();
            ShowSelectTool();
            FViewer->ClearSelection();
            FViewer->SetMouseMode(pvmPan);
            ResetZoomToFit();
            // ResetZoomToFit has already set the scale, so the list is moved to its first entry
            // without signalling a change.
            QSignalBlocker block(cbZoom);
            cbZoom->setCurrentIndex(0);
        });
    });
    UpdateActions();
}

// ---- Red eye --------------------------------------------------------------------------------

void TFormFixPhoto::UpdateRedEyeFixerBitmap() {
    QImage bitmap;
    // If no bitmap can be taken from the image, the fixer keeps the one it had.
    if (Image().CopyToBitmap(bitmap)) {
        FRedEye->LoadBitmap(bitmap);
    }
}

void TFormFixPhoto::ActionFixRedEyeExecute() {
    PlainGuard("FormFixPhoto.Button4Click: ", [&] {
        if (CurrentPage() == "ManualFix" && PanelProperties->isVisible()) {
            DisplayPropertyPage("FixRedEye");
            return;
        }
        StartCurOperation();
        UpdateRedEyeFixerBitmap();
        FRedEye->SetActiveImgBox(&Image());
        FRedEye->SetUseAutoBox(cbAutoSelEye->isChecked());
        DisplayPropertyPage("FixRedEye");
        SetupRedEyeMode();
    });
}

// Chooses how an eye is marked. With the box ticked a click reaches the fixer through
// OnViewerMouseDown; otherwise a dragged rectangle arrives through OnViewerZoomSelected, which is
// why the zoom selection mode is used here.
void TFormFixPhoto::SetupRedEyeMode() {
    if (cbAutoSelEye->isChecked()) {
        FViewer->SetMouseMode(pvmRedEye);
        LblHowToFixEyes->setText(QStringLiteral("To fix eyes, left-click in the center of every red eye."));
    } else {
        FViewer->SetSelectionAspectRatio(0);
        FViewer->SetMouseMode(pvmZoomSelect);
        LblHowToFixEyes->setText(QStringLiteral("To fix eyes, drag a rectangle around each eye."));
    }
}

void TFormFixPhoto::OnViewerMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    GuardedHandler([&] {
        PlainGuard("FormFixPhoto.OnMouseDown: ", [&] {
            // Zoom to region takes precedence over fixing, so a press that starts a zoom rectangle
            // does not alter the picture.
            if (ZoomToRegionOn() || CurrentPage() != "FixRedEye" || !cbAutoSelEye->isChecked()) {
                return;
            }
            PlainGuard("MouseDown(b): ", [&] {
                // Saved for every click, so that eyes can be undone one at a time.
                PlainGuard("MouseDown(c): ", [&] { SaveUndoState(); });
                PlainGuard("MouseDown(d): ", [&] { FRedEye->SelectPt(x, y); });
                FViewer->update();
            });
        });
    });
    UpdateActions();
}
