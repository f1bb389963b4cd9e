// Starting and ending the slide show, moving through it, its timers, the task bar and the mouse.
#include "dialogs/slideshow/SlideShow.h"

#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"
#include "controls/players/LibVideoPlayer.h"
#include "controls/viewer/PicViewer.h"
#include "dialogs/slideshow/SlideShowTaskbar.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

// The constructor does not set this; the destructor clears it if it still points at the form being
// destroyed.
TFormSlideShow* FormSlideShow = nullptr;

void StartSlideShow(const std::vector<TPict*>& pictures, TCvIndexFile* library, const QString& audioFile,
                    int startIndex) {
    // Without a form the request is dropped.
    if (FormSlideShow) {
        FormSlideShow->StartShow(pictures, library, audioFile, startIndex);
    }
}

TFormSlideShow::TFormSlideShow(QWidget* parent) : QDialog(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FormSlideShow"));
    setWindowTitle(QStringLiteral("Slide Show"));
    // Without tracking, Qt reports mouse moves only while a button is held, and the bar would not
    // appear on a plain move.
    setMouseTracking(true);
    // These functions are replaceable members; the defaults here use the real clock, random
    // generator, modal loop and audio.
    Clock = [] { return QDateTime::currentDateTimeUtc(); };
    // Gives 0 to count - 1. Callers check the picture count first, as an empty range has no valid
    // index.
    RandomIndex = [](int count) { return int(QRandomGenerator::global()->bounded(count)); };
    RunModal = [](TFormSlideShow& show) { show.exec(); };
    MakeAudio = [] { return std::make_unique<TMediaSlideShowAudio>(); };
    ReadPrefs = [] { return TSlideShowPrefs(); };

    const auto timer = [this](int interval, void (TFormSlideShow::*handler)()) {
        auto* t = new QTimer(this);
        t->setInterval(interval);
        connect(t, &QTimer::timeout, this, handler);
        return t;
    };
    // The 1000 ms is a starting value; StartShowNow sets the interval from the preferences. None
    // of the timers runs yet.
    SlideShowTimer = timer(1000, &TFormSlideShow::SlideShowTimerTimer);
    TimerHideCursor = timer(100, &TFormSlideShow::TimerHideCursorTimer);
    TimerDisplay = timer(10, &TFormSlideShow::TimerDisplayTimer);
    TimerDisplay->setSingleShot(true);

    ActionEscape = new QAction(QStringLiteral("Close Show"), this);
    ActionEscape->setShortcut(Qt::Key_Escape);
    connect(ActionEscape, &QAction::triggered, this, [this] { StopSlideShow(); });
    // The shortcut works only once the action belongs to a widget.
    addAction(ActionEscape);

    CreatePages();
    Taskbar = new TFormSlideShowTaskbar(this);
    // Makes the bar a child inside the show instead of a window of its own, so its position is
    // relative to the show.
    Taskbar->setWindowFlags(Qt::Widget);
    Taskbar->hide();
    Taskbar->OnCommand = [this](int command) { OnTaskbarCommand(command); };
    Taskbar->installEventFilter(this);
}

TFormSlideShow::~TFormSlideShow() {
    if (FormSlideShow == this) {
        FormSlideShow = nullptr;
    }
    FreeVideoPlayer();
    if (FAudio) {
        // The audio callback captures this form, so notification is switched off before the
        // members are destroyed.
        FAudio->Notify = false;
    }
}

// Null when the index is out of range, which includes an empty list. The picture belongs to
// FPicts, so the pointer must not be kept beyond CleanUp.
TPict* TFormSlideShow::GetCurPic() const {
    return FCurIndex >= 0 && FCurIndex < Count() ? FPicts[std::size_t(FCurIndex)].get() : nullptr;
}

bool TFormSlideShow::IsVideo(const TPict* pict) const {
    return pict && IsVideoFile(pict->FileName());
}

// ---- Starting ----------------------------------------------------------------------------------

void TFormSlideShow::StartShow(const std::vector<TPict*>& pictures, TCvIndexFile* library,
                               const QString& audioFile, int startIndex) {
    CvGuard("SlideShow.StartShow(a) failed: ", [&] {
        FreeVideoPlayer();
        FLibrary = library;
        FAudioFile = audioFile;
        FFocusPending = true;
        FStarting = true;
        if (pictures.empty()) {
            FStarting = false;
            return;
        }
        FErrorText.clear();
        Viewer->ClearSelection();
        Viewer->hide();
        FPrefs = ReadPrefs ? ReadPrefs() : TSlideShowPrefs();
        SetupDisplayPrefs();
        ApplyBackground();
        Notebook1->setCurrentWidget(PanelStartup);
        // Empties the list of the previous show; the copies below are appended and would otherwise
        // follow the old pictures.
        CleanUp();
        FLastDisplayedIndex = -1;
    });
    // The return above leaves just the lambda, so the test is repeated to end the method.
    if (pictures.empty()) {
        return;
    }
    CvGuard("SlideShow.StartShow(b) failed: ", [&] {
        // The show works on its own copies because this method returns before the show runs, and
        // the caller's pictures may change or go by then. Null entries are skipped.
        for (const TPict* source : pictures) {
            if (source) {
                auto copy = std::make_unique<TPict>();
                copy->AssignFields(*source);
                FPicts.push_back(std::move(copy));
            }
        }
    });
    CvGuard("SlideShow.StartShow(c) failed: ", [&] {
        FCurIndex = FPrefs.SSRandom && Count() > 0 ? RandomIndex(Count()) : startIndex;
        // Keeps the caller's index even when a random picture comes first; it is handed back when
        // the show ends.
        FStartIndex = startIndex;
        // Must follow CleanUp, which overwrites FLastIndex.
        FLastIndex = FCurIndex;
        Viewer->SetMouseMode(pvmPan);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // The window is put on the primary screen before it goes full screen, so that it fills
            // that screen.
            setGeometry(screen->geometry());
        }
        setWindowState(windowState() | Qt::WindowFullScreen);
        FDisplayPending = true;
    });
    CvGuard("SlideShow.StartShow(d) failed: ", [&] {
        TimerDisplay->start(10);
        FStarting = false;
    });
    CvGuard("SlideShow.StartShow(PostMessage): ", [&] {
        // Queued, so the caller gets control back before the modal loop starts; StartShowMsg runs
        // at a later turn of the event loop.
        QMetaObject::invokeMethod(
            this, [this] { StartShowMsg(); }, Qt::QueuedConnection);
    });
}

void TFormSlideShow::StartShowMsg() {
    // Reports where the show began and ended, whether it closed normally or threw. FLastIndex was
    // saved by CleanUp during closing: a show started at 3 and closed at picture 7 reports (3, 7).
    const auto selectLast = [this] {
        if (SelectDisplayedPic) {
            SelectDisplayedPic(FStartIndex, FLastIndex);
        }
    };
    try {
        StartShowNow();
        // Blocks until the show is closed. The timers started in StartShowNow do their work inside
        // this loop.
        RunModal(*this);
    } catch (...) {
        selectLast();
        throw;
    }
    selectLast();
}

void TFormSlideShow::StartShowNow() {
    CvGuard("SlideShow.StartShowNow failed: ", [&] {
        Viewer->ChangeAutoFitValue(true);
        Viewer->SetCursorHidden(false);
        Taskbar->SetColor(QColor(23, 23, 23));
        Taskbar->SetPaused(false);
        // Centres the bar: in a show 1920 wide, a bar 400 wide starts at 760.
        Taskbar->move((width() - Taskbar->width()) / 2, Taskbar->y());
        ShowSlideShowTaskBar();
        QCoreApplication::processEvents();
        Taskbar->move(Taskbar->x(), 20);
        FFocusPending = true;
        // The delay is in seconds and the timer counts milliseconds: 5 gives 5010.
        SlideShowTimer->setInterval(FPrefs.SSDelay * 1000 + 10);
        if (OkToStartTimer()) {
            SlideShowTimer->start();
        }
        ApplyResizeMethod();
        UpdateCaptionBars();
        StartAudio();
        // Stamped before the hide timer starts, so the bar stays for its full time at the
        // beginning.
        FLastActivity = Clock();
        TimerHideCursor->start();
    });
}

bool TFormSlideShow::OkToStartTimer() const {
    const TPict* pict = GetCurPic();
    // A picture may be timed at once. A video allows it only if a player exists and is not
    // playing; otherwise OnVideoDonePlaying starts the timer.
    return !IsVideo(pict) || (FVideoPlayer && !FVideoPlayer->GetPlaying());
}

TSlideShowAudio& TFormSlideShow::AudioPlayer() {
    // Made at first use and kept for later shows, so the callback is connected once.
    if (!FAudio) {
        FAudio = MakeAudio();
        FAudio->OnNotify = [this](bool playedToEnd) { MediaPlayerAudioNotify(playedToEnd); };
    }
    return *FAudio;
}

void TFormSlideShow::StartAudio() {
    if (FAudioFile.isEmpty()) {
        return;
    }
    try {
        TSlideShowAudio& audio = AudioPlayer();
        // If the file does not open, the show runs silent and nothing is logged here.
        if (audio.Open(FAudioFile)) {
            audio.Notify = true;
            audio.Play();
        }
    } catch (const std::exception& e) {
        // The show runs silent.
        AddToLog("SlideShow.StartShowNow (audio): " + ExceptionMessage(e));
    }
}

void TFormSlideShow::MediaPlayerAudioNotify(bool playedToEnd) {
    CvGuard("SlideShow.MediaPlayerAudioNotify failed: ", [&] {
        // An end that is not a full play-through does not restart the audio. Otherwise it is
        // stopped and played again, which loops it for the length of the show.
        if (!playedToEnd || !FAudio) {
            return;
        }
        if (FAudio->IsOpen()) {
            FAudio->Stop();
        }
        FAudio->Notify = true;
        FAudio->Play();
    });
}

void TFormSlideShow::OnPrefsChanged() {
    CvGuard("SlideShow.OnPrefsChanged failed: ", [&] {
        // A hidden show needs no update, since StartShow reads the preferences afresh.
        if (!isVisible()) {
            return;
        }
        FPrefs = ReadPrefs ? ReadPrefs() : TSlideShowPrefs();
        SetupDisplayPrefs();
        ApplyBackground();
        UpdateCaptionBars();
        CenterArchiveMsg();
    });
}

// ---- Advancing and moving ------------------------------------------------------------------------

void TFormSlideShow::SlideShowTimerTimer() {
    CvGuard("SlideShow.SlideShowTimerTimer failed: ", [&] {
        // Stopped during the change, so that slow loading or the event processing below cannot
        // bring a second tick. The restart then gives the new picture its full delay.
        SlideShowTimer->stop();
        WaitUntilCurPicFinished();
        if (FPrefs.SSRandom) {
            ShowRandomPicture();
        } else {
            OnNextPicture();
        }
        // A video holds the show: its end restarts the timer.
        if (isVisible() && GetCurPic() && !IsVideo(GetCurPic())) {
            // The visibility and picture tests matter because the step above may have ended the
            // show: OnNextPicture closes it after the last picture, and FormClose empties the
            // list.
            SlideShowTimer->start();
        }
    });
}

void TFormSlideShow::WaitUntilCurPicFinished() {
    CvGuard("SlideShow.WaitUntilCurPicFinished failed: ", [&] {
        RedisplayPic(false);
        // Handles pending events, including user input, so a handler may change or end the show
        // before this returns.
        QCoreApplication::processEvents();
    });
}

void TFormSlideShow::OnNextPicture() {
    CvGuard("SlideShow.OnNextPicture failed: ", [&] {
        // With three pictures the index runs 0, 1, 2. After 2 it goes back to 0 if the show
        // cycles; otherwise the show ends.
        if (FCurIndex < Count() - 1) {
            ++FCurIndex;
        } else if (FPrefs.CycleSlideShow) {
            FCurIndex = 0;
        } else {
            StopSlideShow();
            // The show is closed and its list emptied, so there is nothing to display.
            return;
        }
        Viewer->ClearSelection();
        StopVideo();
        RedisplayPic(true);
    });
}

void TFormSlideShow::OnPreviousPicture() {
    CvGuard("SlideShow.OnPreviousPicture failed: ", [&] {
        StopVideo();
        if (FCurIndex > 0) {
            --FCurIndex;
        } else if (FPrefs.CycleSlideShow) {
            // Going back from the first picture wraps to the last when cycling. Otherwise the
            // first is displayed again; unlike going forward, this does not end the show.
            FCurIndex = Count() - 1;
        }
        Viewer->ClearSelection();
        RedisplayPic(true);
    });
}

void TFormSlideShow::ShowRandomPicture() {
    try {
        // With fewer than two pictures there is no other one to change to.
        if (Count() < 2) {
            return;
        }
        int next = FCurIndex;
        // Up to five draws look for a different picture, so the loop is bounded. With two pictures
        // the chance of five repeats is 1 in 32, and the current one is then displayed again.
        for (int draw = 0; draw < 5; ++draw) {
            next = RandomIndex(Count());
            if (next != FCurIndex) {
                break;
            }
        }
        FCurIndex = next;
        Viewer->ClearSelection();
        StopVideo();
        RedisplayPic(true);
    } catch (const std::exception& e) {
        // The show stays at its picture and the next tick draws again.
        AddToLog("SlideShow.ShowRandomPicture: " + ExceptionMessage(e));
    }
}

void TFormSlideShow::OnVideoDonePlaying() {
    // Restarts the show even while paused: pausing holds images, not a video already playing.
    SlideShowTimer->start();
}

void TFormSlideShow::StopVideo() {
    try {
        if (FVideoPlayer) {
            FVideoPlayer->Stop();
        }
    } catch (const std::exception& e) {
        // Logged and not passed on, so a player that fails to stop does not block the move to
        // another picture.
        AddToLog("SlideShow.StopVideo: " + ExceptionMessage(e));
    }
}

// True means the key was used up; for false, keyPressEvent passes it on to QDialog.
bool TFormSlideShow::CMDialogKey(int key, bool autoRepeat) {
    return CvGuard("SlideShow.CMDialogKey failed: ", [&] {
        const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
        const bool on = key == Qt::Key_Right || key == Qt::Key_Down;
        if (!back && !on) {
            return false;
        }
        // A held key repeats faster than pictures load; the repeats are dropped.
        if (FKeyGuard || autoRepeat) {
            return true;
        }
        // Raised for the length of the move, so an arrow key arriving from inside it is dropped
        // instead of starting another move.
        FKeyGuard = true;
        try {
            back ? OnPreviousPicture() : OnNextPicture();
        } catch (...) {
            // Without this reset, one failed move would disable the arrow keys from then on.
            FKeyGuard = false;
            throw;
        }
        FKeyGuard = false;
        return true;
    });
}

void TFormSlideShow::keyPressEvent(QKeyEvent* event) {
    if (!CMDialogKey(event->key(), event->isAutoRepeat())) {
        QDialog::keyPressEvent(event);
    }
}

// ---- Task bar, pausing and the mouse ------------------------------------------------------------

void TFormSlideShow::OnTaskbarCommand(int command) {
    try {
        switch (command) {
        case TFormSlideShowTaskbar::cmdPrevious:
            OnPreviousPicture();
            break;
        case TFormSlideShowTaskbar::cmdNext:
            OnNextPicture();
            break;
        case TFormSlideShowTaskbar::cmdClose:
            StopSlideShow();
            break;
        case TFormSlideShowTaskbar::cmdPause:
            PauseSlideShow();
            break;
        case TFormSlideShowTaskbar::cmdPlay:
            ResumeSlideShow();
            break;
        default:
            break;
        }
        // Using the bar counts as activity and keeps it on screen.
        FLastActivity = Clock();
    } catch (const std::exception& e) {
        AddToLog("SlideShow.OnTaskbarCommand: " + ExceptionMessage(e));
    }
}

void TFormSlideShow::PauseSlideShow() {
    CvGuard("SlideShow.PauseSlideShow failed: ", [&] {
        SlideShowTimer->stop();
        Taskbar->SetPaused(true);
    });
}

void TFormSlideShow::ResumeSlideShow() {
    CvGuard("SlideShow.ResumeSlideShow failed: ", [&] {
        // Starting the timer counts the full delay again, not the rest left when the show was
        // paused.
        SlideShowTimer->start();
        Taskbar->SetPaused(false);
    });
}

bool TFormSlideShow::CountsAsMove(const QPoint& pos) const {
    // Measured from the last recorded position: from (100, 100), a move to (101, 101) is ignored
    // and one to (102, 100) counts. Ignored moves are not recorded, so a slow drift adds up until
    // it counts.
    return std::abs(pos.x() - FLastMouse.x()) >= 2 || std::abs(pos.y() - FLastMouse.y()) >= 2;
}

void TFormSlideShow::RecordActivity(const QPoint& pos) {
    FLastActivity = Clock();
    FLastMouse = pos;
}

void TFormSlideShow::FormMouseMove(const QPoint& pos) {
    try {
        if (CountsAsMove(pos)) {
            RecordActivity(pos);
            ShowSlideShowTaskBar();
        }
    } catch (const std::exception& e) {
        AddToLog("SlideShow.FormMouseMove: " + ExceptionMessage(e));
    }
}

void TFormSlideShow::NoteMouseMoved(const QPoint& pos) {
    try {
        if (CountsAsMove(pos)) {
            RecordActivity(pos);
            // Filtered moves can come in numbers from other widgets; a bar already on screen is
            // not shown and raised again.
            if (Taskbar->isHidden()) {
                ShowSlideShowTaskBar();
            }
        }
    } catch (const std::exception& e) {
        AddToLog("SlideShow.NoteMouseMoved: " + ExceptionMessage(e));
    }
}

void TFormSlideShow::OnDDViewerMouseDown() {
    // A click delays the hiding of the bar but does not bring it up.
    CvGuard("SlideShow.OnDDViewerMouseDown failed: ", [&] { FLastActivity = Clock(); });
}

bool TFormSlideShow::WasRecentlyActive() const {
    // The bar stays for 4 seconds after the last activity: 3999 ms is still recent, 4000 is not. A
    // time never set counts as inactive.
    return FLastActivity.isValid() && FLastActivity.msecsTo(Clock()) < 4000;
}

void TFormSlideShow::TimerHideCursorTimer() {
    try {
        // Checked at each tick of 100 ms, so the bar goes at most about a tenth of a second late
        // when events flow freely.
        if (!Taskbar->isHidden() && !WasRecentlyActive()) {
            HideSlideShowTaskBar();
        }
    } catch (const std::exception& e) {
        AddToLog("SlideShow.TimerHideCursorTimer: " + ExceptionMessage(e));
    }
}

void TFormSlideShow::ShowSlideShowTaskBar() {
    CvGuard("SlideShow.ShowSlideShowTaskBar failed: ", [&] {
        // The viewer and the form hold their cursors separately, so both are restored.
        // FLastActivity is not touched here; callers must stamp it or the next tick may hide the
        // bar again.
        Viewer->SetCursorHidden(false);
        unsetCursor();
        Taskbar->show();
        Taskbar->raise();
    });
}

void TFormSlideShow::HideSlideShowTaskBar() {
    Viewer->SetCursorHidden(true);
    setCursor(Qt::BlankCursor);
    Taskbar->hide();
}

void TFormSlideShow::mouseMoveEvent(QMouseEvent* event) {
    FormMouseMove(event->position().toPoint());
    QDialog::mouseMoveEvent(event);
}

bool TFormSlideShow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Taskbar) {
        // Over the bar itself the bar stays.
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
            // Moves over the bar do not reach the position check, so the time is stamped directly.
            FLastActivity = Clock();
        }
    } else if (event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        // Converted to the form's coordinates, in which FLastMouse is kept. A position relative to
        // another widget would look like a jump.
        NoteMouseMoved(mapFromGlobal(move->globalPosition().toPoint()));
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Ending --------------------------------------------------------------------------------------

void TFormSlideShow::StopSlideShow() {
    CvGuard("SlideShow.StopSlideShow failed: ", [&] {
        TimerHideCursor->stop();
        HideSlideShowTaskBar();
        // Hiding the bar also hides the cursor, so it is given back here before the window closes.
        Viewer->SetCursorHidden(false);
        unsetCursor();
        SlideShowTimer->stop();
        // Leads to closeEvent, where the clean-up runs and the modal loop ends.
        close();
    });
}

void TFormSlideShow::reject() {
    // A rejected dialog takes the same way out as the Close button, so FormClose runs for it too.
    StopSlideShow();
}

void TFormSlideShow::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
    // Ends the modal loop without going through reject(), which would stop the show again.
    QDialog::done(QDialog::Rejected);
}

void TFormSlideShow::CleanUp() {
    CvGuard("SlideShow.CleanUp failed: ", [&] {
        // Saved before the index is reset, for the report in StartShowMsg. A second call would
        // overwrite it with 0.
        FLastIndex = FCurIndex;
        FCurIndex = 0;
        FPicts.clear();
    });
}

void TFormSlideShow::FormClose() {
    try {
        CleanUp();
        FDisplayedFile.clear();
        // Stopped so that no later tick works on the emptied list.
        TimerDisplay->stop();
        SlideShowTimer->stop();
        TimerHideCursor->stop();
        hide();
        FreeVideoPlayer();
    } catch (const std::exception& e) {
        AddToLog("SlideShow.FormClose failed: " + ExceptionMessage(e));
    }
    // A separate block, so a failure above does not leave the audio playing.
    try {
        if (FAudio) {
            // Switched off before Stop, so that stopping does not lead to a notification that
            // starts the audio again. The player itself is kept for the next show.
            FAudio->Notify = false;
            if (FAudio->IsOpen()) {
                FAudio->Stop();
            }
        }
    } catch (const std::exception& e) {
        // The show has ended either way.
        AddToLog("SlideShow.FormClose (audio): " + ExceptionMessage(e));
    }
}

void TFormSlideShow::FreeVideoPlayer() {
    try {
        if (FVideoPlayer) {
            TVideoPlayerCtl* player = FVideoPlayer;
            // Cleared before Stop, so code reached from there finds no player and cannot free it a
            // second time.
            FVideoPlayer = nullptr;
            player->Stop();
            delete player;
        }
    } catch (const std::exception& e) {
        AddToLog("SlideShow.FreeVideoPlayer: " + ExceptionMessage(e));
    }
}
