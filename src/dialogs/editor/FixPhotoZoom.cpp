// The editor's zoom: the zoom list, zoom in and out, fit, 100 % and zoom to a region.
#include "Library/Utils/core/errors/CvException.h"
#include "controls/viewer/PicViewer.h"
#include "controls/viewer/RedEyeFixer.h"
#include "dialogs/editor/FixPhoto.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>

#include <cmath>

// Keeps three things in step: the viewer's scale, the zoom list and the factors FZoom and
// FCustomZoom, where 1 stands for 100 %. List entry 0 means fit and entry 1 means custom, while
// the others take their factor from FZoomPercents. Commands set the factors and the list entry,
// and RedrawToNewScale then passes the result to the viewer. Dragged rectangles arrive in
// OnViewerZoomSelected, which the red-eye and crop pages share with zooming.
bool TFormFixPhoto::ZoomToRegionOn() const {
    return ActionZoomToRegion->isChecked();
}

void TFormFixPhoto::RedrawToNewScale() {
    PlainGuard("FormFixPhoto.RedrawToNewScale: ", [&] {
        const int index = cbZoom->currentIndex();
        if (index == 0) {
            FViewer->ChangeAutoFitValue(true);
            // The fitted factor is kept so that the next step starts from what is on screen: from
            // a fit of 0.4, ZoomIn goes to 0.5.
            FZoom = FViewer->ComputeAutoFitZoom();
        } else {
            if (index == 1) {
                // Entry 1 takes its factor from FCustomZoom, so a command that selects it must set
                // FCustomZoom beforehand or its new scale is lost.
                FZoom = FCustomZoom;
            }
            FViewer->ChangeAutoFitValue(false);
            FViewer->ChangeZoomValue(FZoom);
        }
        FViewer->update();
        AdjustCustomZoomInDropDown();
        FixCursor();
    });
}

void TFormFixPhoto::AdjustCustomZoomInDropDown() {
    if (cbZoom->count() > 1) {
        // The factor is shown as a whole percentage, so 0.333 reads "Custom (33)".
        cbZoom->setItemText(1, "Custom (" + QString::number(std::lround(FCustomZoom * 100)) + ")");
    }
}

void TFormFixPhoto::cbZoomChange() {
    PlainGuard("FormFixPhoto.cbZoomChange: ", [&] {
        if (ZoomToRegionOn()) {
            ActionZoomToRegion->setChecked(false);
        }
        const double factor = GetZoomFromNdx(cbZoom->currentIndex(), FZoomPercents);
        // A result of zero or less means the entry carries no factor of its own; RedrawToNewScale
        // then decides by the index.
        if (factor > 0) {
            FZoom = factor;
        }
        RedrawToNewScale();
    });
}

void TFormFixPhoto::ZoomIn() {
    PlainGuard("TFormFixPhoto.ZoomIn failed: ", [&] {
        // This factor and the 0.8 in ZoomOut undo each other, as in 1 to 1.25 and back to 1. At
        // the limits they do not: 35 is capped at 40, and one step out then gives 32.
        FZoom *= 1.25;
        if (FZoom > 40) {
            FZoom = 40;
        }
        // Multiplying can never lift a zero or negative factor above zero, so it restarts at 100
        // %.
        if (FZoom <= 0) {
            FZoom = 1;
        }
        FCustomZoom = FZoom;
        if (cbZoom->currentIndex() != 1) {
            cbZoom->setCurrentIndex(1);
        }
        AdjustCustomZoomInDropDown();
        RedrawToNewScale();
    });
}

void TFormFixPhoto::ZoomOut() {
    PlainGuard("TFormFixPhoto.ZoomOut failed: ", [&] {
        FZoom *= 0.8;
        if (FZoom < 0.05) {
            FZoom = 0.05;
        }
        FCustomZoom = FZoom;
        if (cbZoom->currentIndex() != 1) {
            cbZoom->setCurrentIndex(1);
        }
        AdjustCustomZoomInDropDown();
        RedrawToNewScale();
    });
}

// Updates only the factors and the custom entry's text. It neither selects a list entry nor passes
// a scale to the viewer, so CropSelection moves the list itself.
void TFormFixPhoto::ResetZoomToFit() {
    try {
        FCustomZoom = FViewer->ComputeAutoFitZoom();
        FZoom = FCustomZoom;
        AdjustCustomZoomInDropDown();
    } catch (const std::exception& e) {
        // The zoom stays as it was; the next zoom command sets it again.
        qWarning("FormFixPhoto.ResetZoomToFit: %s", e.what());
    }
}

void TFormFixPhoto::ActionFullScreenExecute() {
    try {
        ActionZoomToRegion->setChecked(false);
        cbZoom->setCurrentIndex(0);
        FZoom = FViewer->ComputeAutoFitZoom();
        FCustomZoom = FZoom;
        AdjustCustomZoomInDropDown();
        // Called directly because setCurrentIndex signals no change when the list is already on
        // entry 0.
        cbZoomChange();
    } catch (const std::exception& e) {
        qWarning("FormFixPhoto.ActionFullScreenExecute: %s", e.what());
    }
}

void TFormFixPhoto::ActionZoom100Execute() {
    try {
        ActionZoomToRegion->setChecked(false);
        const int index = LocateZoomNdx(100, FZoomPercents);
        cbZoom->setCurrentIndex(index);
        // Set after the list has moved, so that RedrawToNewScale works with the factor of the 100
        // % entry.
        FZoom = GetZoomFromNdx(index, FZoomPercents);
        RedrawToNewScale();
    } catch (const std::exception& e) {
        qWarning("FormFixPhoto.ActionZoom100Execute: %s", e.what());
    }
}

void TFormFixPhoto::ActionZoomToRegionExecute() {
    PlainGuard("FormFixPhoto.ActionZoomToRegionExecute: ", [&] {
        // The checkable action has already flipped its state.
        if (ActionZoomToRegion->isChecked()) {
            StartZoom();
        } else {
            EndZoom();
        }
    });
}

void TFormFixPhoto::StartZoom() {
    FViewer->SetSelectionAspectRatio(0);
    FViewer->SetMouseMode(pvmZoomSelect);
    ActionZoomToRegion->setChecked(true);
    FixCursor();
}

void TFormFixPhoto::EndZoom() {
    ActionZoomToRegion->setChecked(false);
    // The viewer's own scale is read back, since a zoom to a rectangle is worked out there.
    FZoom = FViewer->CurrentZoom();
    FViewer->SetMouseMode(pvmPan);
    // On the red-eye page this replaces the pan mode just set with that page's own mouse mode.
    FixCursor();
    cbZoom->setCurrentIndex(1);
    AdjustCustomZoomInDropDown();
}

void TFormFixPhoto::FixCursor() {
    if (CurrentPage() == "FixRedEye") {
        SetupRedEyeMode();
    } else {
        FViewer->FixCursor();
    }
}

void TFormFixPhoto::OnViewerZoomSelected(const QRect& rect) {
    GuardedHandler([&] {
        PlainGuard("FormFixPhoto.OnViewerZoomSelected: ", [&] {
            const QString page = CurrentPage();
            // The same drag can mark an eye, mark a crop or zoom. An active zoom to region wins on
            // every page, so it is tested in both special cases.
            if (page == "FixRedEye" && !cbAutoSelEye->isChecked() && !ZoomToRegionOn()) {
                SaveUndoState();
                FRedEye->SelectRegion(rect);
                FRedEye->RefreshEye();
                FViewer->ClearSelection();
                FViewer->update();
                return;
            }
            if (page == "Crop" && !ZoomToRegionOn()) {
                return; // the rectangle stays as the crop selection
            }
            FViewer->ZoomToRect(rect);
            FViewer->ClearSelection();
            FViewer->update();
            FViewer->SetMouseMode(pvmPan);
            FixCursor();
            FZoom = FViewer->CurrentZoom();
            // Has to precede the move to entry 1, which draws from FCustomZoom.
            FCustomZoom = FZoom;
            AdjustCustomZoomInDropDown();
            cbZoom->setCurrentIndex(1);
            EndZoom();
        });
    });
    UpdateActions();
}
