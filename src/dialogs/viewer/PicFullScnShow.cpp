// The viewer's showing: starting on a list, the display of the current picture by kind (image,
// video, PDF, message page), the strip, bars and status bar, navigation, window modes, the docked
// pane and closing.
#include "dialogs/viewer/PicFullScn.h"

#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "controls/ALStatusBar.h"
#include "controls/CvHtmlMemo.h"
#include "controls/RatingChanger.h"
#include "controls/players/LibVideoPlayer.h"
#include "controls/viewer/PicViewer.h"
#include "dialogs/DialogServices.h"
#include "dialogs/properties/ObjectPropPicture.h"
#include "imaging/PictImaging.h"
#include "imaging/PictThumbnailBuild.h"
#include "platform/pdf/PdfDocControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <QScopeGuard>

#include <algorithm>

namespace {

// The colour number has red in its lowest byte and blue in the third, the reverse of the usual
// 0xRRGGBB. So 0x00FF8000 becomes red 0, green 128, blue 255.
QColor ToQColor(quint32 color) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

void PumpShowEvents() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The image-page bars' text colour must stay readable on the background.
QColor ReadableCaptionColor(const QColor& font, const QColor& background) {
    // The three tests run in order on the result so far. White on white or on middle grey turns
    // black, black on black turns white, and a colour that still equals the background, such as
    // blue on blue, turns red.
    QColor color = font;
    const bool greyOrWhite = background == Qt::white || background == QColor(128, 128, 128);
    if (color == Qt::white && greyOrWhite) {
        color = Qt::black;
    }
    if (color == Qt::black && background == Qt::black) {
        color = Qt::white;
    }
    if (color == background) {
        color = Qt::red;
    }
    return color;
}

} // namespace

// ---- Starting and closing -----------------------------------------------------------------------

void TFormPicFullScn::StartFullScn(const std::vector<TPict*>& pictures, TCvIndexFile* library,
                                   TCvGroup* group, int startIndex) {
    // Starting runs in four guarded steps: resetting the old showing, copying the pictures,
    // setting the window mode, and arming the timer. The image itself is loaded later by
    // TimerDisplayTimer, and the window appears through the queued StartFullScnMsg.
    CvGuard("PicFullScn.StartFullScn(a) failed: ", [&] {
        FreeVideoPlayer();
        if (Host.LoadPrefs) {
            Host.LoadPrefs(Prefs);
        }
        FLibrary = library;
        FFocusPending = true;
        FPicturesChanged = false;
        // While this is set RedisplayPic refuses to work, so the mode change and layout below
        // cannot load a picture from a half-built state.
        FStarting = true;
        if (Host.StopMainPaneVideo) {
            Host.StopMainPaneVideo();
        }
        Pane->HidePreview();
        FGroup = group;
        if (pictures.empty()) {
            // Must be reset on this way out too, or every later RedisplayPic would be refused.
            FStarting = false;
            return;
        }
        FErrorText.clear();
        ResetDisplayParms();
        Viewer->ClearSelection();
        UncheckZoomRegion();
        Notebook1->widget(pgStartup)->setPalette(QPalette(ToQColor(Prefs.FSBackgroundColor)));
        Notebook1->setCurrentIndex(pgStartup);
        // Lets the next showEvent hide the main window once more.
        FActivated = false;
        // Runs ahead of CleanUp because it may open the pane on the current picture; CleanUp then
        // takes that picture from the pane before it frees the old list.
        SetupDisplayPrefs();
        CleanUp();
        FLastDisplayedIndex = -1;
    });
    if (pictures.empty()) {
        return;
    }
    CvGuard("PicFullScn.StartFullScn(b) failed: ", [&] {
        for (TPict* pict : pictures) {
            if (pict) {
                // The viewer works on copies of its own. An edit reaches the library through
                // UpdateBaseViewPic alone, and the caller's list need not outlive this call.
                auto copy = TPict::CreateWithInit(pict->FileName());
                copy->AssignFields(*pict);
                FPictures.push_back(std::move(copy));
            }
        }
    });
    // Keeps the index inside the list of copies, which is shorter than the caller's if that held
    // null entries. With five copies a start of 7 becomes 4; with none it becomes 0.
    const int start = std::clamp(startIndex, 0, std::max(0, Count() - 1));
    FStartIndex = FCurIndex = FLastIndex = start;
    CvGuard("PicFullScn.StartFullScn(c) failed: ", [&] {
        Viewer->SetMouseMode(pvmPan);
        UpdateStatusBar();
        DispThumbnails();
        // Tells SetWindowMode not to take the present geometry for the user's own window size.
        FFirstModeChange = true;
        SetWindowMode(FFullScreen);
        RedisplayPic(false);
        // Set by hand, because the RedisplayPic just above returned at once while FStarting is
        // set. The timer started below finds this mark and does the loading.
        FDisplayPending = true;
    });
    CvGuard("PicFullScn.StartFullScn(d) failed: ", [&] {
        UpdateStatusBar();
        DispThumbnails();
        TimerDisplay->start(10);
        FStarting = false;
        // The window shows once the caller's handler has returned.
        QMetaObject::invokeMethod(
            this, [this] { StartFullScnMsg(); }, Qt::QueuedConnection);
    });
}

// Shows the window application-modal. Qt's nested modal loop would hold the caller's stack (and
// every test) until the viewer closes; the close handler does what follows the loop instead.
void TFormPicFullScn::StartFullScnMsg() {
    try {
        // The call was queued, so the list may have been emptied by the time it runs; an empty
        // viewer is not shown.
        if (FPictures.empty()) {
            return;
        }
        // Arms FormClose again, which lets just one pass through per showing.
        FClosing = false;
        setWindowModality(Qt::ApplicationModal);
        // Done at the first showing alone, so a width the user drags later survives the next
        // start. A window of 1200 with a pane of 300 is split into 900 and 300; the lower bound of
        // 1 covers a window narrower than the pane.
        if (!FPaneWidthSet) {
            FPaneWidthSet = true;
            Splitter->setSizes({std::max(1, width() - Prefs.FSObjectPropSize), Prefs.FSObjectPropSize});
        }
        // Counts changes from here on; what happened before the window appeared does not make the
        // view refresh on closing.
        FViewRefreshNeeded = false;
        if (FFullScreen && screen()) {
            setGeometry(screen()->geometry());
        }
        FFullScreen ? showFullScreen() : show();
        // Repeated now that the window is visible. The call in StartFullScn met a hidden window
        // and could not switch it to full screen.
        SetWindowMode(FFullScreen);
        activateWindow();
        raise();
        if (Host.HasCurrentView && Host.HasCurrentView()) {
            SetPropertiesCaption();
            RealignPropertyPane();
        }
    } catch (const std::exception& e) {
        // Worked out before close(), which hides the window and would make the isVisible() test
        // answer differently.
        const QString prefix = !isEnabled()
                                   ? QStringLiteral("PicFullScn.StartFullScnMsg (Not Enabled) failed: ")
                               : isVisible() ? QStringLiteral("PicFullScn.StartFullScnMsg (Visible) failed: ")
                                             : QStringLiteral("PicFullScn.StartFullScnMsg failed: ");
        close();
        throw ECvPlainError(prefix + ExceptionMessage(e));
    }
}

void TFormPicFullScn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Hides the main window once per start. Later show events, such as coming back from the
    // taskbar, leave it as it is.
    if (!FActivated) {
        FActivated = true;
        if (Host.MainWindow) {
            if (QWidget* main = Host.MainWindow()) {
                main->hide();
            }
        }
    }
}

// A window shown again without a place of its own is placed anew by the window manager, which
// finds the screen taken by the full-screen viewer and puts it in the corner. Its position, as
// the window manager last left it, is made its own: it comes back where it was. A maximized or
// full-screen window is placed by the window manager as before.
void TFormPicFullScn::ShowWhereItWas(QWidget& window) {
    QWindow* handle = window.windowHandle();
    // A window that has never had a native handle has no position to keep and is simply shown.
    if (handle && window.windowState() == Qt::WindowNoState) {
        handle->setPosition(handle->position());
    }
    window.show();
}

void TFormPicFullScn::CloseShow() {
    CvGuard("PicFullScn.CloseShow failed: ", [&] {
        // The pane's edits are written while the copies still exist; the close at the end frees
        // them.
        Pane->ApplyChangesAndResetToNothing();
        FDisplayedFile.clear();
        // Stopped before the events are pumped, so a display that was still waiting cannot start
        // in the middle of closing.
        TimerDisplay->stop();
        PumpShowEvents();
        Viewer->ClearSelection();
        close();
    });
}

void TFormPicFullScn::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TFormPicFullScn::FormClose() {
    // Closing can be asked for again while it is under way, for instance from events that run
    // inside it. A second pass would write, clean up and signal twice.
    if (FClosing) {
        return;
    }
    FClosing = true;
    try {
        SetLastZoomVal();
        // Comes before CleanUp, which frees the copies the pane's last edits have to be written
        // from.
        Pane->ApplyChangesAndResetToNothing();
        // Also keeps the current index in FLastIndex, which is passed to the host further down.
        CleanUp();
        FDisplayedFile.clear();
        TimerDisplay->stop();
        const bool withView = Host.HasCurrentView && Host.HasCurrentView();
        if (withView) {
            if (Host.MainWindow) {
                if (QWidget* main = Host.MainWindow()) {
                    // The main window returns before hide() below, so a window of the application
                    // stays on screen throughout.
                    ShowWhereItWas(*main);
                }
            }
            SavePanePrefs();
            // UpdateBaseViewPic sets the mark, so a showing without changes spares the host the
            // refresh.
            if (FViewRefreshNeeded && Host.RefreshDisplayedPics) {
                Host.RefreshDisplayedPics();
            }
        }
        hide();
        FreeVideoPlayer();
        if (withView && Host.SelectDisplayedPic) {
            // Lets the host move its selection: a viewer opened at index 2 and left at index 5
            // passes 2 and 5. It runs after the viewer is hidden and its player let go.
            Host.SelectDisplayedPic(FStartIndex, FLastIndex, FPicturesChanged);
        }
    } catch (const std::exception& e) {
        AddToLog("PicFullScn.FormClose failed: " + ExceptionMessage(e));
    }
    // Sent outside the try block, so listeners waiting for the end of the viewer hear of it even
    // if a step above failed.
    Q_EMIT Closed();
}

void TFormPicFullScn::CleanUp() {
    CvGuard("PicFullScn.CleanUp failed: ", [&] {
        // Must be read before the index is reset. A second call during the same showing would
        // store 0 here and lose the last position.
        FLastIndex = FCurIndex;
        FCurIndex = 0;
        // The pane holds a plain pointer to one of the copies and has to let go before the list
        // frees them.
        if (Pane && Pane->CurPict()) {
            Pane->ClearPic();
        }
        FPictures.clear();
    });
}

TPict* TFormPicFullScn::GetCurPic() const {
    return PictureAt(FCurIndex);
}

// Answers null outside the list, including on an empty list and for the -1 that
// RemoveCurrentFromList leaves for a moment. Callers test the result instead of the index.
TPict* TFormPicFullScn::PictureAt(int index) const {
    return index >= 0 && index < Count() ? FPictures[std::size_t(index)].get() : nullptr;
}

// ---- Display preferences --------------------------------------------------------------------------

void TFormPicFullScn::SetupDisplayPrefs() {
    // Pushes the loaded preferences into the widgets. It runs at each start and again from
    // OnPrefsChanged, so it has to be repeatable and must not assume a current picture.
    CvGuard("PicFullScn.SetupDisplayPrefs failed: ", [&] {
        const TFullScnPrefs& prefs = Prefs;
        const QColor background = ToQColor(prefs.FSBackgroundColor);
        // The preference is a percentage and the viewer wants a factor: 400 becomes 4.0. The
        // divisor is a floating-point number so that 150 gives 1.5 and not 1.
        Viewer->SetExpansionLimit(prefs.MaxScaling / 100.0);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, background);
        Viewer->setPalette(palette);
        Viewer->setAutoFillBackground(true);
        ApplyResizeMethod();
        Notebook1->setPalette(palette);
        for (int i = 0; i < Notebook1->count(); ++i) {
            Notebook1->widget(i)->setPalette(palette);
        }
        PanelThumbs->setAutoFillBackground(true);
        PanelThumbs->setPalette(palette);
        const TFullScnFont& font = prefs.SSFont;
        const QColor imageColor = ReadableCaptionColor(ToQColor(font.Color), background);
        for (TCvHtmlMemo* bar : {HtmlPicCaption, HtmlPicFilename, HtmlVideoCaption, HtmlVideoFilename}) {
            bar->SetBackgroundColor(background);
            bar->SetFontSize(font.Size);
            bar->SetFontName(font.Name);
            bar->SetFontBold(font.Bold);
            bar->SetFontItalic(font.Italic);
            bar->SetFontUnderline(font.Underline);
            const bool imagePage = bar == HtmlPicCaption || bar == HtmlPicFilename;
            // The readable replacement colour is used on the image page's two bars; the video
            // page's bars keep the chosen colour.
            bar->SetFontColor(imagePage ? imageColor : ToQColor(font.Color));
            // Three cases share these two lines. Automatic size passes 0 to both; a fixed size of
            // 60 passes 60 as height and 0 as limit; otherwise the height is 0 and CaptionMaxHt
            // goes in as the limit.
            bar->SetFixedHeight(!prefs.CaptionAutoSize && prefs.CaptionFixedSize ? prefs.CaptionFixedHt : 0);
            bar->SetHeightLimit(!prefs.CaptionAutoSize && !prefs.CaptionFixedSize ? prefs.CaptionMaxHt : 0);
            bar->SetDisplayWhenBlank(QString());
        }
        DockTopToolbar->setVisible(prefs.ShowFSToolbar);
        StatusBar->setVisible(prefs.ShowFSStatus);
        PanelThumbs->setVisible(prefs.FSShowThumbnails);
        if (VideoPlayer) {
            VideoPlayer->SetAutoStart(prefs.FSStartVideos);
        }
        // Both methods return early when the pane is already in the wanted state, so repeating
        // this costs nothing.
        prefs.ShowFSObject ? ShowPictureProperties() : ClosePictureProperties();
    });
}

void TFormPicFullScn::ApplyResizeMethod() {
    // The chosen method counts only while the filter is on; otherwise the viewer gets 0, whatever
    // FSResizeMethod holds.
    Viewer->ResizeMethod = Prefs.FSFilter ? Prefs.FSResizeMethod : 0;
}

void TFormPicFullScn::OnPrefsChanged() {
    CvGuard("PicFullScn.OnPrefsChanged failed: ", [&] {
        // A hidden viewer needs nothing now, as StartFullScn loads the preferences itself.
        if (!isVisible()) {
            return;
        }
        if (Host.LoadPrefs) {
            Host.LoadPrefs(Prefs);
        }
        SetupDisplayPrefs();
        // Lays out the strip, the archive page and the pane for bars that may have appeared or
        // gone. resizeEvent accepts null and then skips the base class.
        resizeEvent(nullptr);
    });
}

void TFormPicFullScn::AlbumTreeChanged() {
    Pane->AlbumTreeChanged();
}

void TFormPicFullScn::FixScheme(const TObjectPropScheme& scheme) {
    Splitter->setStyleSheet("QSplitter::handle { background-color: " + scheme.Splitter.name() + "; }");
    Pane->FixScheme(scheme);
}

// ---- Requesting and carrying out a display ------------------------------------------------------------

bool TFormPicFullScn::RedisplayPic(bool force) {
    // Asks for a display and leaves the loading to TimerDisplayTimer. The answer is true just when
    // a display was scheduled.
    return CvGuard("PicFullScn.RedisplayPic failed: ", [&] {
        if (FStarting) {
            return false;
        }
        // The same index is not shown twice unless forced. Callers force it when the picture
        // behind the index has changed, as after a rotation or a removal.
        if (FLastDisplayedIndex == FCurIndex && !force) {
            return false;
        }
        RepositionThumbnails();
        // During a mode change the window has no final size yet; SetWindowMode asks again when it
        // is done.
        if (!GetCurPic() || FChangingMode) {
            return false;
        }
        FDisplayPending = true;
        // Without this the timer's handler would find the same file name as before and return, and
        // a forced redisplay would show nothing new.
        FDisplayedFile.clear();
        // Each call restarts the one timer. Three quick steps within 10 ms therefore load the
        // third picture alone.
        TimerDisplay->start(10);
        FLastDisplayedIndex = FCurIndex;
        return true;
    });
}

// Carries out what RedisplayPic asked for. An existing file goes to the video, PDF or image
// display by its type; a missing one goes to the message page, which can be clicked if the picture
// is archived.
void TFormPicFullScn::TimerDisplayTimer() {
    // Showing a picture or video lets waiting events through (DisplayRestOfPicInfo); a step to
    // another picture among them fires this timer again. A second display inside the first
    // replaced the video player under the first's feet (a crash); it waits for the first.
    if (FDisplaying) {
        TimerDisplay->start(10);
        return;
    }
    FDisplaying = true;
    // Resets the mark when the handler ends in an exception too; left set, it would make each
    // later tick merely start the timer again.
    const auto displayed = qScopeGuard([this] { FDisplaying = false; });
    CvGuard("PicFullScn.TimerDisplayTimer failed: ", [&] {
        TimerDisplay->stop();
        TPict* pict = GetCurPic();
        if (!pict || pict->FileName() == FDisplayedFile) {
            return;
        }
        // A tick without a request refreshes rating, status bar and strip, and leaves the page as
        // it is.
        if (!FDisplayPending) {
            DisplayRestOfPicInfo();
            return;
        }
        FDisplayPending = false;
        const QString file = pict->FileName();
        if (SafeFileExists(file)) {
            // Set for existing files alone. An archived or missing picture is not marked as
            // displayed, so a later request tries its file again.
            FDisplayedFile = file;
            if (IsVideoFile(file)) {
                DisplayVideo(*pict);
            } else if (IsPdfFile(file)) {
                DisplayPDF(*pict);
            } else {
                // The notice appears at most once in the viewer's life, since the mark is not
                // reset by a new start.
                if (!FCodecNoticeShown && pict->NeedsRawCodec() && Prefs.DisplayCodecDlg) {
                    FCodecNoticeShown = true;
                    if (Host.ShowRawCodecNotice) {
                        Host.ShowRawCodecNotice(file);
                    }
                }
                DisplayPicture(*pict);
            }
        } else if (pict->GetArchived()) {
            DisplayArchive(
                *pict, QStringLiteral("This picture is archived.  Click to restore from archive CD."), true);
        } else {
            DisplayArchive(*pict, "File not available: " + file, false);
        }
        FLastDisplayedIndex = FCurIndex;
        UpdateActions();
    });
}

void TFormPicFullScn::ShowImageTools(bool shown) {
    for (QAction* a : FImageTools) {
        a->setVisible(shown);
    }
}

void TFormPicFullScn::FocusPending(QWidget* target) {
    // Focus is moved once per start. Stepping through pictures later does not pull it away from a
    // field in the pane, and the chance is used up even if the target is not visible.
    if (!FFocusPending) {
        return;
    }
    FFocusPending = false;
    // Focus is a convenience; a page that cannot take it leaves the window's focus alone.
    if (target && target->isVisible()) {
        target->setFocus();
    }
}

void TFormPicFullScn::DisplayPicture(TPict& pict) {
    CvGuard("PicFullScn.DisplayPicture failed: ", [&] {
        Pane->ShowPic(&pict, FLibrary);
        Notebook1->setCurrentIndex(pgImage);
        ShowImageTools(true);
        // Stops a video left from the previous picture, which would otherwise go on playing behind
        // the image page.
        StopVideoPlayer();
        Viewer->show();
        UpdateCaptionBars();
        Viewer->UseTransition = Prefs.FSTransEnabled;
        Viewer->TransitionDelay = Prefs.FSTransDelay;
        // The preference counts effects from 1, the viewer from 0: 3 becomes 2, and 0 is passed on
        // as 99.
        Viewer->TransitionType = Prefs.FSTransEffect == 0 ? 99 : Prefs.FSTransEffect - 1;
        LoadViewerImage(pict.FileName());
        // The first entry of the zoom list means fit to window. The factor depends on the image's
        // size, so it can be computed only after the loading above; other entries keep the zoom
        // for the next picture.
        if (cbZoom->currentIndex() == 0) {
            FCustomZoom = FZoom = Viewer->ComputeAutoFitZoom();
        }
        ChangeCustomZoom();
        // Near the end on purpose: it lets waiting events run, and nothing after it touches the
        // picture.
        DisplayRestOfPicInfo();
        FocusPending(Notebook1->currentWidget());
    });
}

void TFormPicFullScn::DisplayVideo(TPict& pict) {
    try {
        // The page is switched before the player is made, so the player opens inside a page that
        // is already the current one.
        Notebook1->setCurrentIndex(pgVideo);
        ShowImageTools(false);
        TVideoPlayerCtl* player = GetVideoPlayer();
        // The open waits in an event loop, where the window's close can free the list the
        // picture belongs to: its name is copied, and a player let go meanwhile ends the showing.
        const QString file = pict.FileName();
        player->Open(file, veAuto);
        // FreeVideoPlayer sets the member to null when the viewer closes during the open. Neither
        // the player nor the picture may be used after that, so the test comes before both.
        if (player != VideoPlayer) {
            return;
        }
        FErrorText.clear();
        player->SetStretchToFit(Prefs.FSVideoSize == 1);
        Pane->ShowPic(&pict, FLibrary);
        UpdateCaptionBars();
        DisplayRestOfPicInfo();
        FocusPending(player);
    } catch (const std::exception& e) {
        // Kept in FErrorText so that UpdateStatusBar puts it in front of the file name; no message
        // box stops the stepping.
        FErrorText = "Error with video: " + ExceptionMessage(e);
        UpdateStatusBar();
    }
}

void TFormPicFullScn::DisplayPDF(TPict& pict) {
    try {
        Notebook1->setCurrentIndex(pgPdf);
        ShowImageTools(false);
        QWidget* page = Notebook1->widget(pgPdf);
        // Made at the first PDF and kept for later ones; the page is its parent and owns it.
        if (!PdfControl) {
            try {
                PdfControl = new TPdfDocControl(page);
                page->layout()->addWidget(PdfControl);
            } catch (const std::exception& e) {
                // The next PDF tries again; this one shows the warning.
                AddToLog("PicFullScn.DisplayPDF: " + ExceptionMessage(e));
                // Null leads to the warning branch below, and makes the next PDF attempt the
                // creation again.
                PdfControl = nullptr;
            }
        }
        if (PdfControl) {
            // Asked before loading, so the user learns that another program holds the file instead
            // of getting the general read error.
            if (IsFileLocked(pict.FileName())) {
                DialogPrompter().ShowMessage(QStringLiteral("File Open Error"),
                                             "Unable to open PDF file " + pict.FileName() +
                                                 " It is in use by another program.",
                                             true, false);
                return;
            }
            if (!PdfControl->LoadFile(pict.FileName())) {
                // Caught at the end of this method, where the text goes to the status bar.
                throw ECvPlainError("Unable to read " + pict.FileName());
            }
            PdfControl->SetPageMode(QStringLiteral("0"));
            PdfControl->SetShowToolbar(true);
        } else if (!(Prefs.IgnorePDFWarning) && Host.ShowPdfWarning) {
            Host.ShowPdfWarning(pict.FileName());
        }
        FErrorText.clear();
        Pane->ShowPic(&pict, FLibrary);
        UpdateCaptionBars();
        DisplayRestOfPicInfo();
    } catch (const std::exception& e) {
        FErrorText = "Error with PDF: " + ExceptionMessage(e);
        UpdateStatusBar();
    }
}

void TFormPicFullScn::DisplayArchive(TPict& pict, const QString& text, bool clickable) {
    CvGuard("PicFullScn.DisplayArchive failed: ", [&] {
        lbArchiveMsg->setText(text);
        // The event filter reads this: a click on the message starts the restore for an archived
        // picture and has no effect for a missing file.
        FArchiveClickable = clickable;
        QFont font = lbArchiveMsg->font();
        font.setUnderline(clickable);
        lbArchiveMsg->setFont(font);
        QPalette palette = lbArchiveMsg->palette();
        palette.setColor(QPalette::WindowText,
                         clickable ? QColor(Qt::blue) : this->palette().color(QPalette::WindowText));
        lbArchiveMsg->setPalette(palette);
        lbArchiveMsg->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // The label must have its new size before CenterArchiveMsg, which computes with its width
        // and height.
        lbArchiveMsg->adjustSize();
        Notebook1->setCurrentIndex(pgArchive);
        if (pict.VerifyThumbnailIsLoaded()) {
            QImage thumb;
            pict.CopyThumbnailToBitmap(thumb);
            // Fits the thumbnail into a square of 150 and keeps its proportions: 400 by 300
            // becomes 150 by 112.
            ImageArchived->setPixmap(QPixmap::fromImage(thumb.scaled(150, 150, Qt::KeepAspectRatio)));
            PanelArchivedImage->show();
        } else {
            PanelArchivedImage->hide();
        }
        // Has to follow the showing or hiding of the image panel, since the label's place depends
        // on it.
        CenterArchiveMsg();
        StopVideoPlayer();
        Pane->ShowPic(&pict, FLibrary);
        DisplayRestOfPicInfo();
    });
}

void TFormPicFullScn::CenterArchiveMsg() {
    CvGuard("PicFullScn.CenterArchiveMsg failed: ", [&] {
        const QWidget* page = Notebook1->widget(pgArchive);
        // The middle of the page divides image and text. On a page 600 high with a label of 20,
        // the label alone sits at 280. With an image panel of 160, the panel sits at 140 and the
        // label at 320, one label height below the middle.
        const int half = page->height() / 2;
        int labelTop = half - lbArchiveMsg->height();
        // isVisibleTo asks whether the panel would show along with its page, so the layout is also
        // right while the window is not on screen yet.
        if (PanelArchivedImage->isVisibleTo(page)) {
            PanelArchivedImage->move((page->width() - PanelArchivedImage->width()) / 2,
                                     half - PanelArchivedImage->height());
            labelTop = half + lbArchiveMsg->height();
        }
        lbArchiveMsg->move((page->width() - lbArchiveMsg->width()) / 2, labelTop);
    });
}

QString TFormPicFullScn::ArchiveMessage() const {
    return lbArchiveMsg->text();
}

int TFormPicFullScn::ActivePage() const {
    return Notebook1->currentIndex();
}

void TFormPicFullScn::DisplayRestOfPicInfo() {
    TPict* pict = GetCurPic();
    RatingChangerFullScn->SetRating(pict ? pict->GetRating() : 0);
    UpdateStatusBar();
    DispThumbnails();
    // Waiting events run here, and one of them may step on or close the viewer. Callers must not
    // use their picture after this call without checking.
    PumpShowEvents();
}

// ---- Status bar, strip and bars ------------------------------------------------------------------------

QString TFormPicFullScn::GetCountDisp() const {
    return QString::number(FCurIndex + 1) + " of " + QString::number(Count());
}

QString TFormPicFullScn::StatusText(int panel) const {
    // Direct children alone are taken, in the order they were created, which therefore fixes the
    // panel numbers. A number out of range gives an empty text.
    const auto labels = StatusBar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    return panel >= 0 && panel < labels.size() ? labels[panel]->text() : QString();
}

void TFormPicFullScn::UpdateStatusBar() {
    CvGuard("PicFullScn.UpdateStatusBar failed: ", [&] {
        TPict* pict = GetCurPic();
        const auto labels = StatusBar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        // Without a picture, or before the five labels exist, the bar keeps its present texts.
        if (!pict || labels.size() < 5) {
            return;
        }
        labels[0]->setText(GetCountDisp());
        labels[1]->setText(FormattedSizeInt(true, pict->Data.filesize));
        // A width of 0 means no dimensions are known, and the field stays blank.
        labels[2]->setText(pict->Data.width > 0 ? pict->ShortFormatDescr(true) : QString());
        labels[3]->setText(pict->GetPictDateText());
        labels[4]->setText(FErrorText.isEmpty() ? pict->FileName()
                                                : FErrorText + " (" + pict->FileName() + ")");
    });
}

// Tells which picture the strip offers as next, with -1 for none. In a list of five, index 3 gives
// 4; index 4 gives 0 if the show cycles and -1 if not.
int TFormPicFullScn::NextIndex() const {
    const int n = Count();
    if (n <= 1) {
        return -1;
    }
    if (FCurIndex < n - 1) {
        return FCurIndex + 1;
    }
    return Prefs.CycleSlideShow ? 0 : -1;
}

int TFormPicFullScn::PreviousIndex() const {
    const int n = Count();
    // With fewer than three pictures the strip offers no previous one. Keys and wheel do not ask
    // this method, so they can still step back.
    if (n < 3) {
        return -1;
    }
    if (FCurIndex > 0) {
        return FCurIndex - 1;
    }
    return Prefs.CycleSlideShow ? n - 1 : -1;
}

bool TFormPicFullScn::StripShows(bool next) const {
    const QLabel* image = next ? ImgNextThumb : ImgPrevThumb;
    const QPushButton* button = next ? BtnNextThumb : BtnPrevThumb;
    // isHidden() is used because it tells the label's own state, even before the window has been
    // shown.
    return !image->isHidden() && button->isEnabled();
}

void TFormPicFullScn::DispThumbnails() {
    CvGuard("PicFullScn.DispThumbnails failed: ", [&] {
        LbCount->setText(GetCountDisp());
        // Previous is side 0 and next is side 1 in all three arrays. An index of -1 hides that
        // image and disables its button.
        const int sides[2] = {PreviousIndex(), NextIndex()};
        QLabel* images[2] = {ImgPrevThumb, ImgNextThumb};
        QPushButton* buttons[2] = {BtnPrevThumb, BtnNextThumb};
        for (int side = 0; side < 2; ++side) {
            const bool shown = sides[side] >= 0;
            if (shown) {
                DrawStripThumbnail(images[side], sides[side]);
            }
            images[side]->setVisible(shown);
            buttons[side]->setEnabled(shown);
        }
    });
}

// The copy's own thumbnail, else the library record's, which lends it under the copy's lock.
void TFormPicFullScn::DrawStripThumbnail(QLabel* image, int index) {
    CvGuard("PicFullScn.CopyResizedThumbnail failed: ", [&] {
        TPict* copy = PictureAt(index);
        // Cleared first, so a picture without a thumbnail leaves an empty place and not its
        // predecessor's image.
        image->clear();
        if (!copy) {
            return;
        }
        if (!copy->HasThumbnailLoaded() && FLibrary) {
            if (TPict* record = FLibrary->GetPictList().LocatePicById(copy->GetId())) {
                // Takes a thumbnail the record has in memory, or lets the record load it. It is
                // then kept in the copy, so the next pass through the strip finds it there.
                if (record->HasThumbnailLoaded() || record->VerifyThumbnailIsLoaded()) {
                    copy->LockBitmap();
                    copy->CopyThumbnail(*record);
                    copy->UnlockBitmap();
                }
            }
        }
        if (!copy->HasThumbnailLoaded()) {
            return;
        }
        QImage thumb;
        copy->CopyThumbnailToBitmap(thumb);
        if (!thumb.isNull()) {
            image->setPixmap(
                QPixmap::fromImage(thumb.scaled(100, 75, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
    });
}

void TFormPicFullScn::RepositionThumbnails() {
    CvGuard("PicFullScn.RepositionThumbnails failed: ", [&] {
        // Everything is placed outward from the panel's centre. In a panel 800 wide with buttons
        // of 30, the previous image starts at 265, its button at 369, the next button at 401 and
        // the next image at 435.
        const int c = PanelThumbs->width() / 2;
        const int top = (PanelThumbs->height() - 75) / 2;
        ImgPrevThumb->move(c - 100 - BtnPrevThumb->width() - 5, top);
        BtnPrevThumb->move(c - BtnPrevThumb->width() - 1, top);
        BtnNextThumb->move(c + 1, top);
        BtnOptions->move(c - BtnOptions->width() / 2, top + BtnNextThumb->height() + 4);
        ImgNextThumb->move(c + BtnNextThumb->width() + 5, top);
        // The count label fills the gap between the two images, in that example from 366 with a
        // width of 67, and its lower edge meets the bottom of the 75 pixel row.
        const int left = ImgPrevThumb->x() + 100 + 1;
        LbCount->setGeometry(left, top + 75 - LbCount->sizeHint().height(), ImgNextThumb->x() - 2 - left,
                             LbCount->sizeHint().height());
        // The label's area runs behind the buttons; at the bottom of the stacking order it cannot
        // cover them or catch their clicks.
        LbCount->lower();
    });
}

void TFormPicFullScn::UpdateCaptionBars() {
    try {
        TPict* pict = GetCurPic();
        const QString caption = pict ? pict->caption : QString();
        const QString file = pict ? pict->FileName() : QString();
        const bool showCaption = !caption.isEmpty() && Prefs.DispCaptionBar;
        const bool showFile = !file.isEmpty() && Prefs.DispFilenameBar;
        // The bars of the image page and the video page are filled together, so it does not matter
        // which page is current when this runs.
        for (TCvHtmlMemo* bar : {HtmlPicCaption, HtmlVideoCaption}) {
            bar->SetText(caption);
            bar->setVisible(showCaption);
        }
        for (TCvHtmlMemo* bar : {HtmlPicFilename, HtmlVideoFilename}) {
            bar->SetText(file);
            bar->setVisible(showFile);
        }
    } catch (const std::exception& e) {
        AddToLog("PicFullScn.UpdateCaptionBars: " + ExceptionMessage(e));
    }
}

// ---- Navigation -------------------------------------------------------------------------------------

void TFormPicFullScn::MoveTo(int index) {
    // Takes the index unchecked; one outside the list makes GetCurPic answer null and RedisplayPic
    // do nothing. The selection goes because it belonged to the old picture, and the display is
    // forced because the index may not have changed.
    FCurIndex = index;
    Viewer->ClearSelection();
    RedisplayPic(true);
}

void TFormPicFullScn::OnNextPicture() {
    CvGuard("PicFullScn.OnNextPicture failed: ", [&] {
        const int n = Count();
        int index = FCurIndex;
        // At the last picture without cycling the index stays, and the same picture is shown
        // again. The -1 left by RemoveCurrentFromList becomes 0 here.
        if (index < n - 1) {
            ++index;
        } else if (Prefs.CycleSlideShow) {
            index = 0;
        }
        StopVideoPlayer();
        MoveTo(index);
    });
}

void TFormPicFullScn::OnPreviousPicture() {
    CvGuard("PicFullScn.OnPreviousPicture failed: ", [&] {
        StopVideoPlayer();
        int index = FCurIndex;
        if (index > 0) {
            --index;
        } else if (Prefs.CycleSlideShow) {
            // Wraps from the first picture to the last: 0 becomes 4 in a list of five.
            index = Count() - 1;
        }
        MoveTo(index);
    });
}

void TFormPicFullScn::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool arrow =
        key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
    if (!arrow) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A key that arrives while one is handled, or the keyboard's repeat, is dropped.
    if (FKeyGuard || event->isAutoRepeat()) {
        // Accepted although nothing is done, so the dropped key does not travel on to a parent
        // widget.
        event->accept();
        return;
    }
    FKeyGuard = true;
    try {
        key == Qt::Key_Left || key == Qt::Key_Up ? OnPreviousPicture() : OnNextPicture();
    } catch (const std::exception& e) {
        // Released before the exception leaves; otherwise the arrow keys would stay dead for the
        // rest of the showing.
        FKeyGuard = false;
        throw ECvPlainError("PicFullScn.CMDialogKey failed: " + ExceptionMessage(e));
    }
    FKeyGuard = false;
    event->accept();
}

void TFormPicFullScn::wheelEvent(QWheelEvent* event) {
    event->accept();
    const bool up = event->angleDelta().y() > 0;
    const bool held = event->modifiers() != Qt::NoModifier || event->buttons() != Qt::NoButton;
    // The preference decides what the bare wheel does. If it is not 0, the wheel zooms and steps
    // through pictures while a modifier key or mouse button is held; if it is 0, the two are
    // exchanged.
    const bool zoom = (Prefs.FSMouseWheel != 0) ? !held : held;
    try {
        if (zoom) {
            up ? ZoomIn() : ZoomOut();
        } else {
            up ? OnPreviousPicture() : OnNextPicture();
        }
    } catch (const std::exception& e) {
        AddToLog((up ? "PicFullScn.FormMouseWheelUp failed: " : "PicFullScn.FormMouseWheelDown failed: ") +
                 ExceptionMessage(e));
    }
}

// Handles events of the watched child widgets. Where it returns true the widget does not see the
// event; the mouse and resize cases fall through to the base class, so the widget gets those as
// well.
bool TFormPicFullScn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == PanelThumbs) {
        RepositionThumbnails();
    } else if (event->type() == QEvent::MouseButtonRelease && watched == ImgPrevThumb) {
        OnPreviousPicture();
    } else if (event->type() == QEvent::MouseButtonRelease && watched == ImgNextThumb) {
        OnNextPicture();
    } else if (event->type() == QEvent::MouseButtonRelease && watched == lbArchiveMsg && FArchiveClickable) {
        lbArchiveMsgClick();
    } else if (event->type() == QEvent::Wheel && watched == Viewer) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        // Swallowed, so the image viewer does not act on the same wheel turn a second time.
        return true;
    } else if (event->type() == QEvent::ShortcutOverride && watched == cbZoom->view() &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape in the open zoom list closes the list only: taken as the list's own key, it
        // never reaches the viewer's Close.
        event->accept();
        return true;
    } else if (event->type() == QEvent::KeyPress && watched != this) {
        // Arrow keys navigate wherever the focus is, as the dialog-key handling did.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || key->key() == Qt::Key_Up ||
            key->key() == Qt::Key_Down) {
            // Keys sent to the window itself are left out by the test above, since they reach
            // keyPressEvent on their own.
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Video player ---------------------------------------------------------------------------------------

TVideoPlayerCtl* TFormPicFullScn::GetVideoPlayer() {
    return CvGuard("PicFullScn.GetVideoPlayer failed: ", [&] {
        // Made on demand: at the first video, and again at the first one after FreeVideoPlayer has
        // let the old player go.
        if (!VideoPlayer) {
            QWidget* host = Notebook1->widget(pgVideo)->findChild<QWidget*>(QStringLiteral("VideoHost"));
            VideoPlayer = new TVideoPlayerCtl(host);
            VideoPlayer->SetShowCommonPlayerControls(false);
            VideoPlayer->SetShowInternalPlayerControls(true);
            VideoPlayer->SetAutoStart(Prefs.FSStartVideos);
            VideoPlayer->setFocusPolicy(Qt::NoFocus);
            host->layout()->addWidget(VideoPlayer);
            Notebook1->widget(pgVideo)->setPalette(QPalette(Qt::black));
            connect(VideoPlayer, &TVideoPlayerCtl::OnDisplayContextMenu, this, [this](QObject*, int, int) {
                // The actions are brought up to date first, so the menu opens with states that fit
                // the current picture.
                UpdateActions();
                pmEditFullScn->popup(QCursor::pos());
            });
        }
        return VideoPlayer;
    });
}

void TFormPicFullScn::StopVideoPlayer() {
    try {
        if (VideoPlayer) {
            VideoPlayer->Stop();
        }
    } catch (const std::exception& e) {
        // A player that will not stop must not keep the user from moving on, so the failure goes
        // to the log alone.
        AddToLog("PicFullScn.StopVideoPlayer: " + ExceptionMessage(e));
    }
}

void TFormPicFullScn::FreeVideoPlayer() {
    try {
        if (VideoPlayer) {
            if (VideoPlayer->Opening()) {
                // Closed from inside the player's open (the window manager's close reaches the
                // loop it waits in): neither stopped nor freed under that open, it goes once
                // the open has returned.
                VideoPlayer->DeleteWhenOpened();
            } else {
                VideoPlayer->Stop();
                delete VideoPlayer;
            }
            // DisplayVideo compares against this member after its open returns, which is how it
            // learns that the player was let go.
            VideoPlayer = nullptr;
        }
    } catch (const std::exception& e) {
        // The player is gone or going; nothing of the library depends on it.
        AddToLog("PicFullScn.FreeVideoPlayer: " + ExceptionMessage(e));
        VideoPlayer = nullptr;
    }
}

// ---- Window modes ----------------------------------------------------------------------------------------

void TFormPicFullScn::SetWindowMode(bool fullScreen) {
    CvGuard("PicFullScn.SetWindowMode failed: ", [&] {
        FFullScreen = fullScreen;
        // Holds off RedisplayPic and changeEvent while the window passes through in-between sizes
        // and states.
        FChangingMode = true;
        if (fullScreen) {
            if (FFirstModeChange) {
                FFirstModeChange = false;
            } else if (isVisible() && !isFullScreen() && !isMaximized()) {
                // The windowed place is remembered from a normal window alone. The size of a
                // full-screen or maximized one would make Restore return to a window that fills
                // the screen.
                FWindowedBounds = geometry();
            }
            if (isVisible()) {
                // Without a window manager (a bare X server) full screen alone keeps the old size.
                if (QScreen* shown = screen()) {
                    setGeometry(shown->geometry());
                }
                showFullScreen();
            }
        } else {
            FFirstModeChange = false;
            if (isVisible()) {
                showNormal();
            }
            // Follows showNormal, so the remembered bounds apply to the normal state. A window
            // still hidden just receives its geometry here, and StartFullScnMsg shows it.
            setGeometry(FWindowedBounds);
        }
        BtnRestore->setText(fullScreen ? QStringLiteral("Restore") : QStringLiteral("Full Screen"));
        // Must be cleared before the next call, because RedisplayPic refuses while it is set. That
        // unforced call does reload after a size change, since resizeEvent has reset
        // FLastDisplayedIndex.
        FChangingMode = false;
        RedisplayPic(false);
    });
}

// A maximise by the window manager means full screen.
void TFormPicFullScn::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Changes that SetWindowMode makes itself are ignored. The switch is queued because it alters
    // the window's state again, which is better not done while Qt is still reporting this change.
    if (event->type() == QEvent::WindowStateChange && isMaximized() && !FChangingMode) {
        QMetaObject::invokeMethod(
            this, [this] { SetWindowMode(true); }, Qt::QueuedConnection);
    }
}

void TFormPicFullScn::resizeEvent(QResizeEvent* event) {
    // Null comes from OnPrefsChanged, which wants the layout below without a real resize.
    if (event) {
        QWidget::resizeEvent(event);
    }
    try {
        // Forgets what was shown, so the next RedisplayPic loads the picture again even if it is
        // not forced. Nothing is displayed from here.
        FLastDisplayedIndex = -1;
        RepositionThumbnails();
        if (Notebook1->currentIndex() == pgArchive) {
            CenterArchiveMsg();
        }
        RealignPropertyPane();
    } catch (const std::exception& e) {
        AddToLog("PicFullScn.FormResize failed: " + ExceptionMessage(e));
    }
}

// ---- Docked property pane ---------------------------------------------------------------------------------

bool TFormPicFullScn::IsPicturePropertiesShown() const {
    // isVisible() answers false while the viewer itself is not on screen, unlike the isHidden()
    // tests below, which look at the pane's own state.
    return PanelRHS->isVisible();
}

void TFormPicFullScn::ShowPictureProperties() {
    CvGuard("PicFullScn.ShowPictureProperties failed: ", [&] {
        if (!PanelRHS->isHidden()) {
            return;
        }
        // The pane gets its picture before it appears, so it does not come up empty or with an old
        // one.
        if (TPict* pict = GetCurPic()) {
            Pane->ShowPic(pict, FLibrary);
        }
        UpdateCaptionBars();
        PanelRHS->show();
        // A stored width of 150 or less is not applied and the splitter keeps its own division.
        // With a splitter of 1200, a stored 300 gives 900 and 300.
        if (Prefs.FSObjectPropSize > 150) {
            Splitter->setSizes(
                {std::max(1, Splitter->width() - Prefs.FSObjectPropSize), Prefs.FSObjectPropSize});
        }
        SetPropertiesCaption();
        RealignPropertyPane();
    });
}

void TFormPicFullScn::ClosePictureProperties() {
    CvGuard("PicFullScn.ClosePictureProperties failed: ", [&] {
        if (PanelRHS->isHidden()) {
            return;
        }
        // Edits are applied while the pane still counts as open; once it is hidden,
        // ApplyPaneFinalChanges passes it over.
        Pane->ApplyChangesAndResetToNothing();
        PanelRHS->hide();
        SetPropertiesCaption();
    });
}

void TFormPicFullScn::SetPropertiesCaption() {
    // The text names what the next click will do, so it is set again after each opening and
    // closing.
    Action("ActionToggleProperties")
        ->setText(PanelRHS->isHidden() ? QStringLiteral("Show Properties")
                                       : QStringLiteral("Hide Properties"));
}

void TFormPicFullScn::RealignPropertyPane() {
    if (!PanelRHS->isHidden()) {
        Pane->FormResize();
    }
}

void TFormPicFullScn::SavePanePrefs() {
    const bool shown = !PanelRHS->isHidden();
    const int width = PanelRHS->width();
    // Saves just when something differs. The width of a closed pane is not compared or stored, so
    // a pane closed at 300 opens at 300 again.
    if (shown != Prefs.ShowFSObject || (shown && width != Prefs.FSObjectPropSize)) {
        Prefs.ShowFSObject = shown;
        if (shown) {
            Prefs.FSObjectPropSize = width;
        }
        SavePrefs();
    }
}

// ---- Refresh ---------------------------------------------------------------------------------------------

void TFormPicFullScn::RefreshCurPic() {
    try {
        TPict* pict = GetCurPic();
        if (!pict) {
            return;
        }
        qint64 size = 0;
        TDateTime writeTime = 0;
        TDateTime creationTime = 0;
        GetFileSizeAndTimesUtc(pict->FileName(), size, writeTime, creationTime);
        // The thumbnail is rebuilt if size or write time on disk differ from what the copy holds;
        // an untouched file is spared that work.
        if (size != pict->Data.filesize || writeTime != pict->Data.filedate) {
            const int thumbSize = Prefs.ThumbSize;
            BuildThumbnail(*pict, thumbSize, thumbSize);
        }
        // Forced, since the index is unchanged although the file's content may not be.
        RedisplayPic(true);
        Pane->CurPictureChanged();
        UpdateCaptionBars();
    } catch (const std::exception& e) {
        // A refresh that fails leaves the picture as it was shown.
        AddToLog("PicFullScn.RefreshCurPic: " + ExceptionMessage(e));
    }
}
