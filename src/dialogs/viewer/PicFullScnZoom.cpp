// The viewer's zoom: the zoom list, zooming in and out within limits, fit and 100 %, zoom to a
// dragged region, the start-up zoom and the last zoom kept at close; and loading the image, a
// reduced decode first at fit and the full image after it from a worker thread.
#include "dialogs/viewer/PicFullScn.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "controls/players/LibVideoPlayer.h"
#include "controls/viewer/PicViewer.h"
#include "imaging/LibImageBox.h"
#include "imaging/PictImaging.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QThreadPool>

#include <cmath>
#include <memory>

namespace {
// Zoom factors, where 1.0 is 100 %. They bound ZoomIn at 4000 % and ZoomOut at 5 %; a list entry
// or a dragged region is not held to them here.
constexpr double kMaxZoom = 40.0;
constexpr double kMinZoom = 0.05;
} // namespace

void TFormPicFullScn::SetupZoomList() {
    QStringList entries;
    SetupZoomDropDown(entries, FZoomPercents);
    // Filling the list moves its current index, and no slot may take that for a choice by the
    // user. The connection below adds up, so a second call would make each change run cbZoomChange
    // twice.
    const QSignalBlocker block(cbZoom);
    cbZoom->clear();
    cbZoom->addItems(entries);
    connect(cbZoom, &QComboBox::currentIndexChanged, this, [this](int index) {
        try {
            cbZoomChange(index);
        } catch (const std::exception& e) {
            // An exception must not leave a slot into Qt's event loop, so it ends in the log.
            AddToLog(ExceptionMessage(e));
        }
    });
}

double TFormPicFullScn::GetCBScale() const {
    return CvGuard("PicFullScn.GetCBScale failed: ",
                   [&] { return GetZoomFromNdx(cbZoom->currentIndex(), FZoomPercents); });
}

// Callers in this code block the combo box's signals first and redraw themselves; otherwise moving
// the list would start cbZoomChange as well.
void TFormPicFullScn::SelectZoomEntry(int index) {
    if (cbZoom->currentIndex() != index) {
        cbZoom->setCurrentIndex(index);
    }
}

void TFormPicFullScn::UncheckZoomRegion() {
    Action("ActionZoomRegion")->setChecked(false);
}

void TFormPicFullScn::cbZoomChange(int) {
    CvGuard("cbZoomClick failed: ", [&] {
        if (Action("ActionZoomRegion")->isChecked()) {
            UncheckZoomRegion();
        }
        // Provisional for the first two entries: RedrawToNewScale puts the fit factor or the
        // custom zoom in its place.
        FZoom = GetCBScale();
        if (VideoPlayer) {
            VideoPlayer->SetStretchToFit(Prefs.FSVideoSize == 1);
        }
        RedrawToNewScale();
    });
}

// Applies the current list entry to the viewer. Entry 0 is fit, entry 1 is the custom zoom, and
// the others use the FZoom that the caller has set.
void TFormPicFullScn::RedrawToNewScale() {
    CvGuard("FormPicFullScn.RedrawToNewScale: ", [&] {
        const int index = cbZoom->currentIndex();
        if (index == 0) {
            Viewer->ChangeAutoFitValue(true);
            FZoom = Viewer->ComputeAutoFitZoom();
        } else {
            EnsureFullImage();
            if (index == 1) {
                // FZoom is overwritten here, so whoever selects entry 1 has to store the new
                // factor in FCustomZoom before redrawing.
                FZoom = FCustomZoom;
            }
            Viewer->ChangeAutoFitValue(false);
            Viewer->ChangeZoomValue(FZoom);
        }
        Viewer->update();
        ChangeCustomZoom();
        Viewer->FixCursor();
    });
}

void TFormPicFullScn::ChangeCustomZoom() {
    CvGuard("PicFullScn.ChangeCustomZoom failed: ", [&] {
        // Entry 1 exists only once the list is filled. A custom zoom of 1.25 shows as "Custom
        // (125)".
        if (cbZoom->count() > 1) {
            cbZoom->setItemText(1, "Custom (" + QString::number(std::lround(FCustomZoom * 100)) + ")");
        }
    });
}

// A zoom other than fit needs the full image: a reduced one would show, and scale from, the wrong
// size. The worker's result for it is dropped.
void TFormPicFullScn::EnsureFullImage() {
    if (FFullImageLoaded || FDisplayedFile.isEmpty() || Notebook1->currentIndex() != pgImage) {
        return;
    }
    // Raising the number makes the result of a worker still decoding this file fail its generation
    // test.
    ++FLoadGeneration;
    Viewer->DisplayPic(FDisplayedFile, false);
    FFullImageLoaded = true;
    // The fit factor is relative to the image's own pixels, so it changes with the full image. In
    // a view 1000 wide, a reduced image 1000 wide fits at 1.0, but its full image 4000 wide fits
    // at 0.25.
    if (cbZoom->currentIndex() == 0) {
        FCustomZoom = FZoom = Viewer->ComputeAutoFitZoom();
    }
    Q_EMIT FullImageReady();
}

void TFormPicFullScn::ZoomIn() {
    CvGuard("PictFullScn.ZoomIn failed: ", [&] {
        // This comes before the multiplication because at fit it sets FZoom anew, and the step has
        // to start from that value.
        EnsureFullImage();
        // 1.25 and the 0.8 of ZoomOut are reciprocal, so one step in and one out return to the
        // start: 1.0, 1.25, 1.0. At a limit they don't: 35 is cut to 40, and the step out gives
        // 32.
        FZoom *= 1.25;
        if (FZoom > kMaxZoom) {
            FZoom = kMaxZoom;
        }
        // Multiplying never lifts a zero or negative factor, so it restarts at 100 %.
        if (FZoom <= 0) {
            FZoom = 1;
        }
        FCustomZoom = FZoom;
        const QSignalBlocker block(cbZoom);
        SelectZoomEntry(1);
        ChangeCustomZoom();
        RedrawToNewScale();
    });
}

void TFormPicFullScn::ZoomOut() {
    CvGuard("PictFullScn.ZoomOut failed: ", [&] {
        EnsureFullImage();
        FZoom *= 0.8;
        if (FZoom < kMinZoom) {
            FZoom = kMinZoom;
        }
        // Stored before the redraw, which copies it back into FZoom for entry 1.
        FCustomZoom = FZoom;
        const QSignalBlocker block(cbZoom);
        SelectZoomEntry(1);
        ChangeCustomZoom();
        RedrawToNewScale();
    });
}

void TFormPicFullScn::FillScreen() {
    try {
        UncheckZoomRegion();
        const QSignalBlocker block(cbZoom);
        SelectZoomEntry(0);
        FCustomZoom = FZoom = Viewer->ComputeAutoFitZoom();
        ChangeCustomZoom();
        // Called by hand, since the blocker above keeps the list from reporting its new entry.
        cbZoomChange(0);
    } catch (const std::exception& e) {
        // Fitting is a view setting; the picture stays shown at its zoom.
        AddToLog("PicFullScn.ActionFillScreenExecute: " + ExceptionMessage(e));
    }
}

void TFormPicFullScn::Zoom100() {
    UncheckZoomRegion();
    const QSignalBlocker block(cbZoom);
    SelectZoomEntry(LocateZoomNdx(100, FZoomPercents));
    // Read back from the entry found, so that the list and the picture agree. FCustomZoom keeps
    // its value for a later return to entry 1.
    FZoom = GetCBScale();
    RedrawToNewScale();
}

void TFormPicFullScn::StartZoom() {
    CvGuard("FormPicFullScn.StartZoom: ", [&] {
        // The region is dragged over the full image, in its pixels.
        EnsureFullImage();
        Viewer->SetMouseMode(pvmZoomSelect);
        Action("ActionZoomRegion")->setChecked(true);
        Viewer->FixCursor();
    });
}

// Returns from region dragging to panning at the zoom the viewer has now. OnViewerZoomSelected
// calls it last, after storing that zoom as the custom one.
void TFormPicFullScn::EndZoom() {
    CvGuard("FormPicFullScn.EndZoom: ", [&] {
        UncheckZoomRegion();
        FZoom = Viewer->CurrentZoom();
        Viewer->SetMouseMode(pvmPan);
        Viewer->FixCursor();
        const QSignalBlocker block(cbZoom);
        SelectZoomEntry(1);
        ChangeCustomZoom();
    });
}

void TFormPicFullScn::OnViewerZoomSelected(const QRect& rect) {
    try {
        Viewer->ChangeAutoFitValue(false);
        Viewer->ZoomToRect(rect);
        Viewer->ClearSelection();
        Viewer->update();
        Viewer->SetMouseMode(pvmPan);
        Viewer->FixCursor();
        // The viewer works out the factor from the rectangle, so it can be read only after
        // ZoomToRect. Keeping it as the custom zoom lets later redraws of entry 1 repeat it.
        FZoom = FCustomZoom = Viewer->CurrentZoom();
        ChangeCustomZoom();
        const QSignalBlocker block(cbZoom);
        SelectZoomEntry(1);
        EndZoom();
    } catch (const std::exception& e) {
        // The picture stays at its former zoom.
        AddToLog("PicFullScn.OnViewerZoomSelected: " + ExceptionMessage(e));
    }
}

// Sets the start-up zoom without redrawing. LoadViewerImage looks at the list entry chosen here to
// decide whether a reduced decode will do.
void TFormPicFullScn::ResetDisplayParms() {
    CvGuard("PicFullScn.ResetDisplayParms failed: ", [&] {
        const QSignalBlocker block(cbZoom);
        const int startup = Prefs.FSStartupSize;
        if (startup == 0) {
            SelectZoomEntry(0);
            Viewer->ChangeAutoFitValue(true);
            return;
        }
        // A negative setting means the zoom kept by SetLastZoomVal; a positive one is itself a
        // percentage.
        const int percent = startup < 0 ? Prefs.LastZoom : startup;
        SelectZoomEntry(LocateZoomNdx(percent, FZoomPercents));
        FZoom = GetCBScale();
        FCustomZoom = FZoom;
        Viewer->ChangeAutoFitValue(false);
        Viewer->ChangeZoomValue(FZoom);
    });
}

void TFormPicFullScn::SetLastZoomVal() {
    CvGuard("PicFullScn.SetLastZoomVal: ", [&] {
        if (Prefs.FSStartupSize != -1) {
            return;
        }
        // Kept as a whole percentage, 1.25 as 125, and the preferences are written only if it
        // differs from the stored one.
        const int percent = int(std::lround(FZoom * 100));
        if (percent != Prefs.LastZoom) {
            Prefs.LastZoom = percent;
            SavePrefs();
        }
    });
}

void TFormPicFullScn::LoadViewerImage(const QString& fileName) {
    // Each load takes a new number, which its worker carries along; a later load thereby outdates
    // the earlier result.
    const int generation = ++FLoadGeneration;
    FFullImageLoaded = false;
    // A view one pixel wide or high has no usable size yet to reduce the image for.
    const bool fit = cbZoom->currentIndex() == 0 && Viewer->width() > 1 && Viewer->height() > 1;
    // If the reduced decode is refused, the full image is decoded at once on this thread and no
    // worker is started.
    if (!fit || !Viewer->DisplayPic(fileName, true)) {
        Viewer->DisplayPic(fileName, false);
        FFullImageLoaded = true;
        Q_EMIT FullImageReady();
        return;
    }
    // The full decode runs beside the user-interface thread; a result for a picture no longer
    // shown is dropped.
    auto box = std::make_shared<std::unique_ptr<TCvImageBox>>();
    // The form may be destroyed while the worker runs; the pointer then turns null. It is looked
    // at only in the queued call, on the user-interface thread.
    QPointer<TFormPicFullScn> self(this);
    QThreadPool::globalInstance()->start([box, fileName, generation, self] {
        bool loaded = false;
        try {
            *box = std::make_unique<TCvImageBox>();
            QString errorText;
            loaded = LoadImageBox(**box, fileName, errorText);
        } catch (const std::exception& e) {
            AddToLog("PicFullScn.LoadFullImage: " + ExceptionMessage(e));
        }
        // The application object is the context, so the call runs on its thread and does not
        // depend on the form being alive.
        QMetaObject::invokeMethod(
            qApp,
            [box, fileName, generation, self, loaded] {
                if (!self || generation != self->FLoadGeneration || self->FDisplayedFile != fileName) {
                    return;
                }
                try {
                    if (loaded) {
                        self->Viewer->CopyFromSession(**box);
                        // The full image has other dimensions than the reduced one, so the fit
                        // factor and the custom label are worked out again.
                        if (self->cbZoom->currentIndex() == 0) {
                            self->FCustomZoom = self->FZoom = self->Viewer->ComputeAutoFitZoom();
                            self->ChangeCustomZoom();
                        }
                    }
                } catch (const std::exception& e) {
                    // The reduced image stays on screen.
                    AddToLog("PicFullScn.LoadFullImage: " + ExceptionMessage(e));
                }
                self->FFullImageLoaded = true;
                Q_EMIT self->FullImageReady();
            },
            Qt::QueuedConnection);
    });
}
