// The picture property pane's preview: the shown file in the picture viewer, a video player or
// the PDF document control, below the pages at a height the user sets with the splitter.
#include "dialogs/properties/ObjectPropPicture.h"

#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"
#include "controls/players/LibVideoPlayer.h"
#include "controls/viewer/PicViewer.h"
#include "platform/pdf/PdfDocControl.h"

#include <QLayout>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

namespace {

// The document control stays null until the first PDF is shown, so callers hide it through this
// null check.
void HideIfThere(QWidget* widget) {
    if (widget) {
        widget->setVisible(false);
    }
}

} // namespace

void TFormObjectPropPicture::TimerPreviewPic() {
    // One run per start: without the stop the timer would fire again. FWaitingFile is emptied
    // after a successful showing, and a further tick would then take the empty name as a request
    // to clear the preview.
    TimerPreview->stop();
    PlainGuard(" Error in FormMainFrm.TimerPreviewPicTimer: ", [&] {
        // PropertiesShown is an optional callback; without one, the form's own visibility decides.
        const bool paneShown = PropertiesShown ? PropertiesShown() : isVisible();
        if (!PreviewPanel->isVisible() || !paneShown) {
            return;
        }
        if (FullScreenViewerVisible && FullScreenViewerVisible()) {
            // The video player is given up while the full-screen viewer is open. FWaitingFile is
            // kept, so a later start of the timer can still show the file.
            FreeVideoPreview();
            return;
        }
        // An empty name means there is nothing to preview. Whoever starts the timer must therefore
        // set FWaitingFile first, as ShowPreview does.
        if (FWaitingFile.isEmpty()) {
            Viewer->setVisible(false);
            HideIfThere(FDocControl);
            FPreviewedFile.clear();
            FreeVideoPreview();
            return;
        }
        // The file is on display already; loading it again would restart a playing video.
        if (FWaitingFile == FPreviewedFile) {
            return;
        }
        const QString file = StoredPathToOsPath(FWaitingFile);
        if (IsPictureFile(file)) {
            FreeVideoPreview();
            HideIfThere(FDocControl);
            Viewer->setVisible(true);
            Viewer->DisplayPic(file, false);
        } else if (IsVideoFile(file)) {
            Viewer->setVisible(false);
            HideIfThere(FDocControl);
            CreateVideoPreview();
            // CreateVideoPreview logs a failure and leaves the pointer null. Returning here skips
            // the bookkeeping at the end, so the file does not count as previewed.
            if (!FVideoPreview) {
                return;
            }
            FVideoPreview->SetAutoStart(Settings.AutoStartVideo);
            try {
                FVideoPreview->Open(file, veAuto);
            } catch (...) {
                // The files stay as they were: the next showing of the preview tries again.
                AddCaughtToLog(QStringLiteral("FPP.OpenVideoPreview: "));
                FreeVideoPreview();
                return;
            }
        } else if (IsPdfFile(file)) {
            Viewer->setVisible(false);
            FreeVideoPreview();
            ShowPdf(file);
        } else {
            // A file of another type shows nothing, but it is still recorded as previewed below.
            Viewer->setVisible(false);
            HideIfThere(FDocControl);
            FreeVideoPreview();
        }
        FPreviewedFile = FWaitingFile;
        FWaitingFile.clear();
    });
}

void TFormObjectPropPicture::CreateVideoPreview() {
    try {
        // A new player is made for each video; the earlier one goes first so that two never share
        // the panel's layout.
        FreeVideoPreview();
        // The engine's own controls: the preview is too small for the program's control bar.
        FVideoPreview = new TVideoPlayerCtl(PreviewPanel);
        FVideoPreview->setObjectName(QStringLiteral("VideoPreview"));
        FVideoPreview->SetShowCommonPlayerControls(false);
        FVideoPreview->SetShowInternalPlayerControls(true);
        PreviewPanel->layout()->addWidget(FVideoPreview);
        FVideoPreview->setVisible(true);
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral("FPP.CreateVideoPreview: ") + ExceptionMessage(e));
        // Removes a player whose set-up failed halfway. If the constructor itself threw, the
        // pointer is still null and the delete does nothing.
        delete FVideoPreview;
        FVideoPreview = nullptr;
    }
}

void TFormObjectPropPicture::FreeVideoPreview() {
    if (!FVideoPreview) {
        return;
    }
    // The member is cleared before the player is touched, so a nested call finds nothing left to
    // free and cannot delete the player twice.
    TVideoPlayerCtl* player = FVideoPreview;
    FVideoPreview = nullptr;
    // Deleting the player now would destroy an object whose Open is still on the call stack, so
    // the player is told to delete itself later.
    if (player->Opening()) {
        // Reached from inside the preview's open, which waits in an event loop.
        player->DeleteWhenOpened();
        return;
    }
    // A failing Stop is logged and the player is deleted all the same.
    try {
        player->Stop();
    } catch (const std::exception& e) {
        AddToLog(QStringLiteral("FPP.FreeVideoPreview: ") + ExceptionMessage(e));
    }
    delete player;
}

// Stops playback but keeps the player, unlike FreeVideoPreview.
void TFormObjectPropPicture::StopVideoPreview() {
    if (FVideoPreview) {
        FVideoPreview->Stop();
    }
}

void TFormObjectPropPicture::ShowPdf(const QString& fileName) {
    // Made at the first PDF and then reused; other file types just hide it. After a failed
    // creation the pointer is null again, so the next PDF tries anew.
    if (!FDocControl) {
        try {
            FDocControl = new TPdfDocControl(PreviewPanel);
            FDocControl->setObjectName(QStringLiteral("DocControl"));
            PreviewPanel->layout()->addWidget(FDocControl);
        } catch (const std::exception& e) {
            AddToLog(QStringLiteral("FPP.CreateDocControl: ") + ExceptionMessage(e));
            delete FDocControl;
            FDocControl = nullptr;
            return;
        }
    }
    FDocControl->setVisible(true);
    FDocControl->LoadFile(fileName);
    FDocControl->SetPageMode(QStringLiteral("0"));
    FDocControl->SetShowToolbar(false);
}

// ---- Showing and sizing ----------------------------------------------------------------------------

void TFormObjectPropPicture::ShowPreview() {
    PlainGuard("FormObjectPropPicture.ShowPreview: ", [&] {
        PreviewPanel->setVisible(true);
        PreviewSplitter->handle(1)->setEnabled(true);
        // The preview's share is taken from the pages above it. With sizes 500 and 100, a stored
        // height of 200 and a header of 24, the preview gets 224 and the pages 376.
        const int total = PreviewSplitter->sizes().value(0) + PreviewSplitter->sizes().value(1);
        const int preview = FPreviewHeight + PreviewHeader->sizeHint().height();
        PreviewSplitter->setSizes({std::max(0, total - preview), preview});
        // Read back rather than copied from the request, because QSplitter may adjust the sizes to
        // the widgets' minimums.
        FAcceptedPreviewSizes = PreviewSplitter->sizes();
        BtnPreview->setArrowType(Qt::DownArrow);
        FWaitingFile = FCurPict ? FCurPict->FileName() : QString();
        // Forgetting the last file makes the timer load the picture even if it is the one shown
        // before.
        FPreviewedFile.clear();
        TimerPreview->start();
    });
}

void TFormObjectPropPicture::HidePreview() {
    PlainGuard("FormObjectPropPicture.HidePreview: ", [&] {
        // With the preview closed there is nothing to size, so the handle cannot be dragged.
        PreviewSplitter->handle(1)->setEnabled(false);
        FreeVideoPreview();
        const int total = PreviewSplitter->sizes().value(0) + PreviewSplitter->sizes().value(1);
        const int header = PreviewHeader->sizeHint().height();
        PreviewPanel->setVisible(false);
        Viewer->setVisible(false);
        // The header's height stays reserved. FPreviewHeight is left alone, so ShowPreview brings
        // back the user's height.
        PreviewSplitter->setSizes({std::max(0, total - header), header});
        BtnPreview->setArrowType(Qt::UpArrow);
        FPreviewedFile.clear();
    });
}

bool TFormObjectPropPicture::IsPreviewVisible() const {
    // isHidden tells whether the panel itself was hidden. isVisible would also be false whenever
    // the surrounding pane is not on screen.
    return !PreviewPanel->isHidden();
}

// The height excludes the preview header. A refused height changes nothing; one accepted while the
// preview is hidden is stored for the next ShowPreview.
void TFormObjectPropPicture::SetPreviewHeight(int height) {
    if (!AcceptPreviewHeight(height)) {
        return;
    }
    FPreviewHeight = height;
    if (IsPreviewVisible()) {
        const int total = PreviewSplitter->sizes().value(0) + PreviewSplitter->sizes().value(1);
        const int preview = height + PreviewHeader->sizeHint().height();
        PreviewSplitter->setSizes({std::max(0, total - preview), preview});
        FAcceptedPreviewSizes = PreviewSplitter->sizes();
    }
}

int TFormObjectPropPicture::GetPreviewHeight() const {
    return FPreviewHeight;
}

void TFormObjectPropPicture::PreviewSplitterMoved() {
    const QList<int> sizes = PreviewSplitter->sizes();
    // The reverse of the sum in ShowPreview: a lower part of 224 with a header of 24 gives a
    // height of 200.
    const int height = sizes.value(1) - PreviewHeader->sizeHint().height();
    if (IsPreviewVisible() && AcceptPreviewHeight(height)) {
        FPreviewHeight = height;
        FAcceptedPreviewSizes = sizes;
    } else if (!FAcceptedPreviewSizes.isEmpty()) {
        // A refused drag snaps back to the last accepted sizes. The list is empty until the
        // preview has been sized once.
        PreviewSplitter->setSizes(FAcceptedPreviewSizes);
    }
    FormResize();
}
