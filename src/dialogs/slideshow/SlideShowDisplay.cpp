// What the slide show puts on screen: its pages, the display of the current picture, video or
// message, the caption bars and the display preferences.
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"
#include "controls/CvHtmlMemo.h"
#include "controls/players/LibVideoPlayer.h"
#include "controls/viewer/PicViewer.h"
#include "dialogs/slideshow/SlideShow.h"
#include "dialogs/slideshow/SlideShowTaskbar.h"

#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Builds a page with an empty, margin-free column layout and two read-only bars. The bars are
// children of the page but are not yet in the layout: the caller adds them after its own content,
// which puts them at the bottom.
QWidget* PageWithBars(QWidget* parent, const char* name, TCvHtmlMemo*& caption, TCvHtmlMemo*& fileName,
                      QVBoxLayout*& layout) {
    auto* page = new QWidget(parent);
    page->setObjectName(QString::fromLatin1(name));
    page->setAutoFillBackground(true);
    page->setMouseTracking(true);
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    caption = new TCvHtmlMemo(page);
    caption->SetReadOnly(true);
    fileName = new TCvHtmlMemo(page);
    fileName->SetReadOnly(true);
    return page;
}

// The image page's text colour: readable on its background whatever the preferences say.
QColor CorrectedFontColor(const QColor& font, const QColor& background) {
    const QColor grey(128, 128, 128);
    // White text turns black on white and on exactly this grey; on any other background it falls
    // through to the tests below.
    if (font == QColor(Qt::white) && (background == QColor(Qt::white) || background == grey)) {
        return Qt::black;
    }
    if (font == QColor(Qt::black) && background == QColor(Qt::black)) {
        return Qt::white;
    }
    // Black on black has already returned, so a remaining match such as blue on blue becomes red.
    // Colours that differ pass through unchanged.
    return font == background ? QColor(Qt::red) : font;
}

} // namespace

// Creates the stacked pages and fills the public widget pointers, so it has to run before any
// display, preference or resize code that uses them. The video page starts with bars only, because
// GetVideoPlayer adds the player on first use.
void TFormSlideShow::CreatePages() {
    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    Notebook1->setAutoFillBackground(true);
    Notebook1->setMouseTracking(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Notebook1);

    PanelStartup = new QWidget(Notebook1);
    PanelStartup->setObjectName(QStringLiteral("PanelStartup"));
    PanelStartup->setAutoFillBackground(true);

    QVBoxLayout* imageLayout = nullptr;
    PanelImageBox = PageWithBars(Notebook1, "PanelImageBox", HtmlPicCaption, HtmlPicFilename, imageLayout);
    Viewer = new TPicViewer(PanelImageBox);
    Viewer->setObjectName(QStringLiteral("Viewer"));
    Viewer->setMouseTracking(true);
    Viewer->hide();
    imageLayout->addWidget(Viewer, 1);
    imageLayout->addWidget(HtmlPicCaption);
    imageLayout->addWidget(HtmlPicFilename);
    connect(Viewer, &TPicViewer::OnMouseDown, this, [this] { OnDDViewerMouseDown(); });

    QVBoxLayout* videoLayout = nullptr;
    PanelVideoBox =
        PageWithBars(Notebook1, "PanelVideoBox", HtmlVideoCaption, HtmlVideoFilename, videoLayout);
    // Holds the bars at the bottom while the page has no player; GetVideoPlayer later inserts the
    // player at index 0, ahead of this stretch.
    videoLayout->addStretch(1);
    videoLayout->addWidget(HtmlVideoCaption);
    videoLayout->addWidget(HtmlVideoFilename);

    PanelArchive = new QWidget(Notebook1);
    PanelArchive->setObjectName(QStringLiteral("PanelArchive"));
    PanelArchive->setAutoFillBackground(true);
    PanelArchive->setMouseTracking(true);
    PanelArchivedImage = new QLabel(PanelArchive);
    PanelArchivedImage->setObjectName(QStringLiteral("PanelArchivedImage"));
    PanelArchivedImage->setFixedSize(150, 150);
    PanelArchivedImage->setAlignment(Qt::AlignCenter);
    LbArchiveMsg = new QLabel(PanelArchive);
    LbArchiveMsg->setObjectName(QStringLiteral("LbArchiveMsg"));

    // The first page added to a QStackedWidget becomes the current one, so the show opens on
    // PanelStartup. The filter routes the events of the pages, and of the viewer below, through
    // eventFilter.
    for (QWidget* page : {PanelStartup, PanelImageBox, PanelVideoBox, PanelArchive}) {
        Notebook1->addWidget(page);
        page->installEventFilter(this);
    }
    Viewer->installEventFilter(this);
    // Hidden until UpdateCaptionBars finds both a text and the preference that allows it.
    for (TCvHtmlMemo* bar : {HtmlPicCaption, HtmlPicFilename, HtmlVideoCaption, HtmlVideoFilename}) {
        bar->hide();
    }
}

// ---- Requesting and carrying out a display -----------------------------------------------------

void TFormSlideShow::RedisplayPic(bool force) {
    CvGuard("SlideShow.RedisplayPic failed: ", [&] {
        // Requests made while the show is starting are dropped, not queued.
        if (FStarting) {
            return;
        }
        // An unforced request for the index already requested is ignored; force repeats it, for
        // example to show the same picture again under new preferences. Without a current picture
        // nothing is scheduled.
        if ((FLastDisplayedIndex != FCurIndex || force) && GetCurPic()) {
            FDisplayPending = true;
            // TimerDisplayTimer skips a file whose name equals FDisplayedFile, so without this a
            // forced redisplay of the same file would do nothing.
            FDisplayedFile.clear();
            // Starting a running QTimer restarts it, so several moves within 10 ms end in one
            // display, that of the index current when the timer fires.
            TimerDisplay->start(10);
            FLastDisplayedIndex = FCurIndex;
        }
    });
}

void TFormSlideShow::TimerDisplayTimer() {
    CvGuard("SlideShow.TimerDisplayTimer failed: ", [&] {
        // Stopped first, so one request leads to one display even if the timer is a repeating one.
        TimerDisplay->stop();
        TPict* pict = GetCurPic();
        if (!pict || pict->FileName() == FDisplayedFile || !FDisplayPending) {
            return;
        }
        // Cleared before the display because DisplayPicture and DisplayArchive process events: a
        // request arriving in there sets the flag anew, and clearing it afterwards would lose that
        // request.
        FDisplayPending = false;
        if (SafeFileExists(pict->FileName())) {
            // Set only for a file that exists. For a missing one the name stays empty, as
            // RedisplayPic left it, and the message page is shown instead.
            FDisplayedFile = pict->FileName();
            if (IsVideo(pict)) {
                DisplayVideo(*pict);
            } else {
                DisplayPicture(*pict);
            }
        } else {
            DisplayArchive("File not available: " + pict->FileName());
        }
        FLastDisplayedIndex = FCurIndex;
    });
}

void TFormSlideShow::FocusPending(QWidget* widget) {
    if (!FFocusPending) {
        return;
    }
    // The flag is used up by the first display that gets this far, so later pictures do not take
    // the focus again.
    FFocusPending = false;
    // Focus is a nicety: the keys also reach the window without it.
    widget->setFocus();
}

void TFormSlideShow::DisplayPicture(TPict& pict) {
    CvGuard("SlideShow.DisplayPicture failed: ", [&] {
        Notebook1->setCurrentWidget(PanelImageBox);
        StopVideo();
        Viewer->show();
        // The bars share the layout with the viewer, so showing or hiding them changes the room
        // left for the picture; they are settled before it is loaded.
        UpdateCaptionBars();
        // Copied from the preferences for each picture and before DisplayPic, so a changed
        // transition applies from the next picture on.
        Viewer->UseTransition = FPrefs.SSUseTrans;
        Viewer->TransitionDelay = FPrefs.SSTransDelay;
        // The preference counts effects from 1 and the viewer from 0: 3 becomes 2, while 0 selects
        // 99.
        Viewer->TransitionType = FPrefs.SSTransEffect == 0 ? 99 : FPrefs.SSTransEffect - 1;
        Viewer->DisplayPic(pict.FileName(), false);
        QCoreApplication::processEvents();
        FocusPending(PanelImageBox);
    });
}

// Creates the player on the first video and returns the same one afterwards. PanelVideoBox is its
// QObject parent.
TVideoPlayerCtl* TFormSlideShow::GetVideoPlayer() {
    return CvGuard("SlideShow.GetVideoPlayer failed: ", [&] {
        if (!FVideoPlayer) {
            CvGuard("SlideShow.CreateVideoPlayer failed: ", [&] {
                auto* player = new TVideoPlayerCtl(PanelVideoBox);
                player->setObjectName(QStringLiteral("VideoPlayer"));
                player->SetShowCommonPlayerControls(false);
                player->SetShowInternalPlayerControls(true);
                player->SetAutoStart(FPrefs.FSStartVideos);
                player->setFocusPolicy(Qt::NoFocus);
                QPalette palette = player->palette();
                palette.setColor(QPalette::Window, FPrefs.FSBackgroundColor);
                player->setPalette(palette);
                player->setAutoFillBackground(true);
                // The cast relies on PageWithBars having given the page a QVBoxLayout. Index 0
                // puts the player above the caption and file name bars.
                static_cast<QVBoxLayout*>(PanelVideoBox->layout())->insertWidget(0, player, 1);
                connect(player, &TVideoPlayerCtl::OnDonePlaying, this, [this] { OnVideoDonePlaying(); });
                connect(player, &TVideoPlayerCtl::OnPlayerMouseMoved, this,
                        [this](QObject*, Qt::KeyboardModifiers, int, int) {
                            // The signal's own arguments are ignored; the cursor position is
                            // mapped to the show window, the coordinates that NoteMouseMoved is
                            // given here.
                            NoteMouseMoved(mapFromGlobal(QCursor::pos()));
                        });
                // Assigned last, so a failure during the setup above leaves the pointer null and
                // the next call tries again.
                FVideoPlayer = player;
            });
        }
        return FVideoPlayer;
    });
}

void TFormSlideShow::DisplayVideo(TPict& pict) {
    Notebook1->setCurrentWidget(PanelVideoBox);
    try {
        TVideoPlayerCtl* player = GetVideoPlayer();
        player->Open(pict.FileName(), veAuto);
        // Reached only when Open did not throw, so the error of an earlier video is dropped here.
        // When it does throw, the bars keep their former text and a pending focus request stays
        // pending.
        FErrorText.clear();
        player->SetStretchToFit(FPrefs.FSVideoSize == 1);
        UpdateCaptionBars();
        FocusPending(player);
    } catch (const std::exception& e) {
        // The page stays without picture; the show goes on when the user moves on.
        FErrorText = "Error with video: " + ExceptionMessage(e);
    }
}

// Shows a message page in place of the picture, with the thumbnail above the text when one can be
// loaded. TimerDisplayTimer uses it for files that are not available.
void TFormSlideShow::DisplayArchive(const QString& text) {
    CvGuard("PicFullScn.DisplayArchive failed: ", [&] {
        LbArchiveMsg->setText(text);
        QFont font = LbArchiveMsg->font();
        font.setUnderline(false);
        LbArchiveMsg->setFont(font);
        QPalette palette = LbArchiveMsg->palette();
        palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
        LbArchiveMsg->setPalette(palette);
        // The label is in no layout, so it must be sized to its new text here; CenterArchiveMsg
        // computes with its width and height.
        LbArchiveMsg->adjustSize();
        QCoreApplication::processEvents();
        Notebook1->setCurrentWidget(PanelArchive);
        TPict* pict = GetCurPic();
        if (pict && pict->VerifyThumbnailIsLoaded()) {
            QImage image(PanelArchivedImage->size(), QImage::Format_RGB32);
            pict->DisplayThumbnailInTImage(image, FPrefs.FSBackgroundColor);
            PanelArchivedImage->setPixmap(QPixmap::fromImage(image));
            PanelArchivedImage->show();
        } else {
            PanelArchivedImage->hide();
        }
        // Comes after the thumbnail is shown or hidden, since that decides which of the two
        // arrangements is used.
        CenterArchiveMsg();
        StopVideo();
    });
}

void TFormSlideShow::CenterArchiveMsg() {
    const int w = PanelArchive->width();
    const int h = PanelArchive->height();
    // isHidden tells whether the label itself was hidden. isVisible would also be false whenever
    // the page is not on screen.
    if (!PanelArchivedImage->isHidden()) {
        // The thumbnail ends at the middle of the page and the text starts one text height below
        // it. On a 1000 by 800 page the 150 pixel thumbnail goes to 425, 250 and ends at 400; a
        // label 20 high then starts at 420.
        PanelArchivedImage->move((w - PanelArchivedImage->width()) / 2, h / 2 - PanelArchivedImage->height());
        LbArchiveMsg->move((w - LbArchiveMsg->width()) / 2,
                           PanelArchivedImage->geometry().bottom() + 1 + LbArchiveMsg->height());
    } else {
        // Without a thumbnail the text ends at the middle: with the same sizes its top is at 380.
        LbArchiveMsg->move((w - LbArchiveMsg->width()) / 2, h / 2 - LbArchiveMsg->height());
    }
}

// Both positions are computed by hand, so they are redone at each size change. The task bar is
// centred across and keeps its height on screen; the archive widgets and Taskbar must exist before
// the first resize event.
void TFormSlideShow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    CenterArchiveMsg();
    Taskbar->move((width() - Taskbar->width()) / 2, Taskbar->y());
}

// ---- Bars and preferences -------------------------------------------------------------------------

void TFormSlideShow::UpdateCaptionBars() {
    try {
        const TPict* pict = GetCurPic();
        const QString caption = pict ? pict->caption : QString();
        const QString fileName = pict ? pict->FileName() : QString();
        // The bars of both pages are filled whichever page is current, so switching pages needs no
        // further update. With no current picture the texts are empty and all four bars hide.
        for (TCvHtmlMemo* bar : {HtmlPicCaption, HtmlVideoCaption}) {
            bar->SetText(caption);
            bar->setVisible(!caption.isEmpty() && FPrefs.SSUseCap);
        }
        for (TCvHtmlMemo* bar : {HtmlPicFilename, HtmlVideoFilename}) {
            bar->SetText(fileName);
            bar->setVisible(!fileName.isEmpty() && FPrefs.SSUseFname);
        }
    } catch (const std::exception& e) {
        AddToLog("SlideShow.UpdateCaptionBars: " + ExceptionMessage(e));
    }
}

void TFormSlideShow::SetupBar(TCvHtmlMemo& bar, const QColor& fontColor) {
    bar.SetBackgroundColor(FPrefs.FSBackgroundColor);
    bar.SetFontSize(FPrefs.FontSize);
    // An empty name leaves the bar's present font in place.
    if (!FPrefs.FontName.isEmpty()) {
        bar.SetFontName(FPrefs.FontName);
    }
    bar.SetFontBold(FPrefs.FontBold);
    bar.SetFontItalic(FPrefs.FontItalic);
    bar.SetFontUnderline(FPrefs.FontUnderline);
    bar.SetFontColor(fontColor);
    bar.SetDisplayWhenBlank(QString());
    // Automatic size wins over fixed size, and a height limit applies when neither is set. Each
    // branch also resets the value it does not use, so changing the mode leaves no height from the
    // previous one.
    if (FPrefs.CaptionAutoSize) {
        bar.SetFixedHeight(0);
        bar.SetHeightLimit(0);
    } else if (FPrefs.CaptionFixedSize) {
        bar.SetHeightLimit(0);
        bar.SetFixedHeight(FPrefs.CaptionFixedHt);
    } else {
        bar.SetFixedHeight(0);
        bar.SetHeightLimit(FPrefs.CaptionMaxHt);
    }
}

void TFormSlideShow::ApplyResizeMethod() {
    try {
        // With the filter switched off the chosen method is ignored and 0 is used.
        Viewer->ResizeMethod = FPrefs.SSUseFilter ? FPrefs.SSResizeMethod : 0;
    } catch (const std::exception& e) {
        AddToLog("SlideShow.ApplyResizeMethod: " + ExceptionMessage(e));
    }
}

void TFormSlideShow::ApplyBackground() {
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(Notebook1), PanelStartup,
                            PanelImageBox, PanelVideoBox, PanelArchive, static_cast<QWidget*>(Viewer)}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, FPrefs.FSBackgroundColor);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
}

// Carries FPrefs over to the viewer, the pages and the bars. It reads only the stored copy, so
// FPrefs has to be refreshed before the call.
void TFormSlideShow::SetupDisplayPrefs() {
    CvGuard("SlideShow.SetupDisplayPrefs failed: ", [&] {
        // The preference is a percentage and the viewer takes a factor: 200 becomes 2.0, and
        // dividing by 100.0 keeps 150 as 1.5.
        Viewer->SetExpansionLimit(FPrefs.MaxScaling / 100.0);
        ApplyResizeMethod();
        ApplyBackground();
        // Only the image page's bars take the corrected colour; the video page's bars use the
        // preference as it is.
        const QColor corrected = CorrectedFontColor(FPrefs.FontColor, FPrefs.FSBackgroundColor);
        SetupBar(*HtmlPicCaption, corrected);
        SetupBar(*HtmlPicFilename, corrected);
        SetupBar(*HtmlVideoCaption, FPrefs.FontColor);
        SetupBar(*HtmlVideoFilename, FPrefs.FontColor);
        // A player that does not exist yet needs nothing here, because GetVideoPlayer reads the
        // same preference when it creates one.
        if (FVideoPlayer) {
            FVideoPlayer->SetAutoStart(FPrefs.FSStartVideos);
        }
    });
}
