/*
 * Plays a video file or web address through one of three engines, Windows Media, QuickTime or
 * RealPlayer, inside a control with a shared progress bar and volume slider. Opening frees the
 * previous engine, picks one by extension or by probing the file, and creates its child widget;
 * the engine pointer that is not null then decides where play, pause and volume calls go. Engine
 * signals and two 200 ms timers become the player's own signals, which the outer control shows on
 * its form or passes on. A failed open leaves an error panel instead. Opening can run the event
 * loop, so deletion during it must be deferred.
 */
#include "controls/players/LibVideoPlayer.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/system/LibShell.h"
#include "controls/players/LibQuickTimePlayer.h"
#include "controls/players/LibVideoPlayerForm.h"
#include "platform/mediaplayer/MediaMovie.h"
#include "platform/mediaplayer/RealPlayerControl.h"
#include "platform/mediaplayer/WindowsMediaPlayer.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Joins the two names into the prefix given to PlainGuard, so "VideoPlayer." and "Open" give
// "VideoPlayer.Open: ". The temporary byte array lives until the full expression ends, so the
// pointer stays valid while the body runs. decltype(auto) hands back whatever the body returns,
// void included.
template <class F> decltype(auto) Guard(const char* prefix, const char* operation, F&& body) {
    return PlainGuard((QByteArray(prefix) + operation + ": ").constData(), std::forward<F>(body));
}

// One detector is shared by all players in the process. It starts empty, and
// SupportedByWindowsMedia then falls back to DetectWithMovieLayer. A function-local static is
// built on first use, so static initialisation order does not matter.
TVideoPlayer::TMediaDetector& Detector() {
    static TVideoPlayer::TMediaDetector detector;
    return detector;
}

// The detector on the movie layer: a file that opens is good, its tracks are its streams.
TMediaDetection DetectWithMovieLayer(const QString& fileName) {
    TMediaDetection result;
    if (!QFileInfo::exists(fileName)) {
        result.Status = TVideoPlayer::FILE_NOT_FOUND_STATUS;
        return result;
    }
    TMediaMovie movie;
    if (!movie.OpenFile(fileName)) {
        result.Status = TVideoPlayer::VFW_E_INVALID_FILE_FORMAT;
        return result;
    }
    // Video is added before audio, so stream 0 is the picture whenever there is one; the MPEG test
    // in SupportedByWindowsMedia depends on this order. A file with sound only gives a single
    // audio stream.
    if (movie.HasVideo()) {
        result.Streams.push_back({true, false});
    }
    if (movie.HasAudio()) {
        result.Streams.push_back({false, true});
    }
    return result;
}

// Returns the extension with its dot, in capitals, or an empty string. The last dot must come
// after the last slash of either kind: "a.b/clip.mov" gives ".MOV", while "a.b/clip" gives nothing
// because its dot belongs to the folder. With neither dot nor slash both positions are -1 and the
// result is also empty.
QString UpperExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return dot > slash ? name.mid(dot).toUpper() : QString();
}

// Compares the first four characters without regard to case, so https addresses match as well.
bool IsWebAddress(const QString& name) {
    return name.left(4).toUpper() == QLatin1String("HTTP");
}

} // namespace

TVideoPlayer::TVideoPlayer(QWidget* parent) : QWidget(parent) {
    Guard("VideoPlayer.", "Create", [&] {
        // This timer runs for the player's whole life, not per file, and as a child object it is
        // deleted with the player. It is separate from FProgressTimer, which FreeCurrentPlayer
        // removes with each engine.
        FVolumeTimer = new QTimer(this);
        FVolumeTimer->setInterval(200);
        connect(FVolumeTimer, &QTimer::timeout, this, &TVideoPlayer::CheckVolumeRange);
        FVolumeTimer->start();
    });
}

TVideoPlayer::~TVideoPlayer() {
    // An exception that leaves a destructor ends the program, so a failure while freeing the
    // engine is caught and logged here.
    try {
        FreeCurrentPlayer();
    } catch (...) {
        AddCaughtToLog(QStringLiteral("VideoPlayer.Destroy: "));
    }
}

// Replaces the detector for every player, not just for one. Passing an empty function brings back
// the movie layer.
void TVideoPlayer::SetMediaDetector(TMediaDetector detector) {
    Detector() = std::move(detector);
}

// Returns the player to the state with no engine, no error panel and no open file. Open and
// ShowError both start from here, which is what keeps at most one engine alive at a time. It may
// be called when nothing is open, since deleting a null pointer does nothing.
void TVideoPlayer::FreeCurrentPlayer() {
    Guard("VideoPlayer.", "FreeCurrentPlayer", [&] {
        delete FErrorPanel;
        delete FQuickTime;
        delete FWmp;
        delete FRealImage;
        delete FRealPanel;
        delete FProgressTimer;
        // The pointers must be cleared as well as deleted: the other methods test them to find the
        // current engine, and would otherwise call into a destroyed widget.
        FErrorPanel = nullptr;
        FQuickTime = nullptr;
        FWmp = nullptr;
        FRealImage = nullptr;
        FRealPanel = nullptr;
        FProgressTimer = nullptr;
        FFileOpened = false;
    });
}

bool TVideoPlayer::SupportedByRealPlayer(const QString& name) {
    return Guard("TVideoPlayer.", "SupportedByRealPlayer", [&] {
        const QString ext = UpperExtension(name);
        return ext == QLatin1String(".RPM") || ext == QLatin1String(".RM") || ext == QLatin1String(".RAM");
    });
}

// Decides in steps: the QuickTime and phone formats are refused by extension before the file is
// touched, then the detector's status can refuse it, and only .MPG files have their streams
// examined. A file refused here goes to QuickTime in GetPlayerToUse.
bool TVideoPlayer::SupportedByWindowsMedia(const QString& name) const {
    const QString ext = UpperExtension(name);
    if (ext == QLatin1String(".MOV") || ext == QLatin1String(".3G2") || ext == QLatin1String(".3GP")) {
        return false;
    }
    TMediaDetection detection;
    try {
        detection = Detector() ? Detector()(name) : DetectWithMovieLayer(name);
    } catch (...) {
        // A file the detector cannot read goes to the media player, which reports what it cannot play.
        return true;
    }
    if (detection.Status == E_FAIL_STATUS || detection.Status == VFW_E_INVALID_FILE_FORMAT) {
        return false;
    }
    if (ext != QLatin1String(".MPG")) {
        return true;
    }
    // An MPEG file plays when its video (or only, or first) stream is video or wave audio.
    for (size_t i = 0; i < detection.Streams.size(); ++i) {
        const auto& stream = detection.Streams[i];
        if (stream.Video || detection.Streams.size() == 1 || i == 0) {
            return stream.Video || stream.Audio;
        }
    }
    // Reached when an MPEG file has no streams at all.
    return false;
}

// RealPlayer is tried first because its test needs only the name, whereas the Windows Media test
// may open the file. QuickTime takes what both refuse.
TVideoEngine TVideoPlayer::GetPlayerToUse(const QString& fileName) const {
    try {
        if (SupportedByRealPlayer(fileName)) {
            return veRealPlayer;
        }
        if (SupportedByWindowsMedia(fileName)) {
            return veWindowsMedia;
        }
        return veQuickTime;
    } catch (...) {
        // The extension still picks a player, which reports what it cannot play.
        return UpperExtension(fileName) == QLatin1String(".MOV") ? veQuickTime : veWindowsMedia;
    }
}

// Chooses by the address text alone and never contacts the server. Anything not known as a
// QuickTime or RealPlayer extension, including an address with no extension, goes to Windows
// Media.
TVideoEngine TVideoPlayer::GetPlayerToUseRemote(const QString& address) {
    return Guard("TVideoPlayer.", "GetPlayerToUseRemote", [&] {
        QString upper = address.toUpper();
        // The query is cut off first because UpperExtension looks for the last dot:
        // "a.mov?next=b.rm" would otherwise count as ".RM" instead of ".MOV".
        const qsizetype query = upper.indexOf(QLatin1Char('?'));
        if (query >= 0) {
            upper.truncate(query);
        }
        const QString ext = UpperExtension(upper);
        if (ext == QLatin1String(".MOV") || ext == QLatin1String(".3GP") || ext == QLatin1String(".3G2")) {
            return veQuickTime;
        }
        if (ext == QLatin1String(".RPM") || ext == QLatin1String(".RM") || ext == QLatin1String(".RAM")) {
            return veRealPlayer;
        }
        return veWindowsMedia;
    });
}

// The previous video is gone as soon as this starts, even if the new one then fails. An engine
// other than veAuto is used as given, without checking the file type. FFileOpened becomes true
// only after the chosen opener reports success.
void TVideoPlayer::Open(const QString& name, TVideoEngine engine) {
    Guard("VideoPlayer.", "Open", [&] {
        FreeCurrentPlayer();
        const bool remote = IsWebAddress(name);
        if (!remote && !QFileInfo(name).isFile()) {
            // A missing file is no engine's fault, so veAuto is passed and the error panel shows
            // no download link.
            ShowError(QStringLiteral("File not found: ") + name, veAuto);
            return;
        }
        if (engine == veAuto) {
            engine = remote ? GetPlayerToUseRemote(name) : GetPlayerToUse(name);
        }
        // Checked after the choice is made, so it covers both a requested and an automatically
        // picked QuickTime.
        if (engine == veQuickTime && !TQuickTimePlayer::QuickTimeSupported()) {
            ShowError(QStringLiteral("QuickTime is required to play this video."), veQuickTime);
            return;
        }
        bool opened = false;
        if (engine == veRealPlayer) {
            opened = OpenRealPlayer(name);
        } else if (engine == veQuickTime) {
            opened = OpenQuickTime(name, remote);
        } else {
            opened = OpenWindowsMedia(name);
        }
        if (opened) {
            FFileOpened = true;
            // The context menu switches live in the engine's own controls, so they have to be set
            // again for every newly created engine.
            FixupContextMenu();
        }
    });
}

// Builds two controls, one for the picture and one for the button bar. No progress timer is
// started, because this engine reports its position by signal.
bool TVideoPlayer::OpenRealPlayer(const QString& name) {
    try {
        FRealImage = new TRealPlayerControl(this);
    } catch (...) {
        ShowError(QStringLiteral("Error creating Real Player control."), veRealPlayer);
        return false;
    }
    FRealImage->SetControls(QStringLiteral("ImageWindow"));
    // RealPlayer controls with the same console name work on the same clip. The panel below
    // therefore uses this name too and needs no source of its own.
    FRealImage->SetConsole(QStringLiteral("cv"));
    FRealImage->setGeometry(rect());
    FRealImage->SetSource(name);
    FRealImage->SetSwitch(QStringLiteral("MaintainAspect"), true);
    FRealImage->show();
    // Each change to playing reports the end of buffering, even if no start was reported before,
    // so listeners must accept a stop without a start. The Windows Media handler does the same.
    connect(FRealImage, &TRealPlayerControl::PlayStateChange, this, [this](int state) {
        Guard("TVideoPlayer.", "OnRealPlayerPlayStateChanged", [&] {
            if (state == TRealPlayerControl::rpStopped) {
                Q_EMIT OnDonePlaying(this);
            } else if (state == TRealPlayerControl::rpBuffering) {
                StartedBuffering();
            } else if (state == TRealPlayerControl::rpPlaying) {
                StoppedBuffering();
            }
        });
    });
    connect(FRealImage, &TRealPlayerControl::PositionChange, this, [this](qint64 position, qint64 length) {
        // Turns the position into a percentage: 30 out of 120 gives 25. A length of 0 reports 0
        // instead of dividing by it. The cast to double keeps the fraction.
        Guard("TVideoPlayer.", "OnRealPlayerPositionChanged",
              [&] { UpdateProgress(length == 0 ? 0 : double(position) / length * 100); });
    });
    FRealPanel = new TRealPlayerControl(this);
    FRealPanel->SetControls(QStringLiteral("ControlPanel"));
    FRealPanel->SetConsole(QStringLiteral("cv"));
    FRealPanel->setGeometry(0, height() - 30, width(), 30);
    // The picture gives up 30 pixels at the bottom when the bar is shown: in a 320 by 280 player
    // it becomes 250 high and the bar starts at 250. resizeEvent repeats these numbers, so change
    // both together.
    FRealImage->setGeometry(0, 0, width(), height() - (FShowController ? 30 : 0));
    FRealPanel->setVisible(FShowController);
    if (FAutoStart) {
        FRealImage->DoPlay();
    }
    return true;
}

// Any standard exception from creating, opening or starting the movie ends in ShowError, which
// also deletes the half-prepared control and its timer.
bool TVideoPlayer::OpenQuickTime(const QString& name, bool remote) {
    try {
        FQuickTime = new TQuickTimePlayer(this);
        FQuickTime->SetShowController(FShowController);
        FQuickTime->setGeometry(rect());
        FQuickTime->show();
        connect(FQuickTime, &TQuickTimePlayer::ContextPopup, this, [this](const QPoint& pos) {
            Guard("TVideoPlayer.", "OnQTContextPopup",
                  [&] { Q_EMIT OnDisplayContextMenu(this, pos.x(), pos.y()); });
        });
        FQuickTime->SetMaxScale(100);
        FQuickTime->SetKeepScale(true);
        connect(FQuickTime, &TQuickTimePlayer::OnStop, this,
                [this] { Guard("TVideoPlayer.", "QuickTimeStop", [&] { Q_EMIT OnDonePlaying(this); }); });
        connect(FQuickTime, &TQuickTimePlayer::OnStartBuffering, this,
                [this] { Guard("TVideoPlayer.", "QuickTimeBufferingStarted", [&] { StartedBuffering(); }); });
        connect(FQuickTime, &TQuickTimePlayer::OnStopBuffering, this,
                [this] { Guard("TVideoPlayer.", "QuickTimeBufferingStopped", [&] { StoppedBuffering(); }); });
        // Mouse moves over the video reach our listeners as they do from the other engines.
        connect(FQuickTime, &TQuickTimePlayer::OnMouseMove, this, &TVideoPlayer::OnPlayerMouseMoved);
        remote ? FQuickTime->OpenURL(name) : FQuickTime->OpenFile(name);
        // SetVolume finds the engine through FQuickTime, so the pointer must already be set. 50
        // percent arrives as 128 in QuickTime's units.
        SetVolume(50);
        if (FAutoStart) {
            remote ? Play() : PlayFromBeginning();
        }
        StartProgressTimer();
        return true;
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("Error playing file with QuickTime: ") + ExceptionMessage(e), veQuickTime);
        return false;
    }
}

// Reports an error in two stages: if the control cannot be created FWmp stays null and the panel
// gives the version as unknown, while a later failure can still ask the control for it.
bool TVideoPlayer::OpenWindowsMedia(const QString& name) {
    try {
        FWmp = new TWindowsMediaPlayer(this);
    } catch (...) {
        ShowError(QStringLiteral("Error creating windows media player control."), veWindowsMedia);
        return false;
    }
    FWmp->setGeometry(rect());
    FWmp->show();
    connect(FWmp, &TMediaPlayerControl::MouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
                Guard("TVideoPlayer.", "OnMPMouseDown", [&] {
                    if (button == Qt::RightButton) {
                        Q_EMIT OnDisplayContextMenu(this, x, y);
                    }
                });
            });
    connect(FWmp, &TMediaPlayerControl::MouseMove, this,
            [this](Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) {
                try {
                    // Modifier keys are not passed on from this engine; listeners get NoModifier
                    // whatever is held down.
                    Q_EMIT OnPlayerMouseMoved(FWmp, Qt::NoModifier, x, y);
                } catch (...) {
                    // Mouse moves come in bursts: a lost one is replaced by the next.
                }
            });
    StartProgressTimer();
    FWmp->SetUiMode(FShowController ? QStringLiteral("full") : QStringLiteral("none"));
    // Connected before the address is set, so state changes caused by loading are not missed.
    connect(FWmp, &TWindowsMediaPlayer::PlayStateChange, this, [this](int state) {
        Guard("TVideoPlayer.", "WindowsMediaPlayerPlayStateChanged", [&] {
            if (state == TWindowsMediaPlayer::wmppsMediaEnded) {
                Q_EMIT OnDonePlaying(this);
            } else if (state == TWindowsMediaPlayer::wmppsBuffering) {
                StartedBuffering();
            } else if (state == TWindowsMediaPlayer::wmppsPlaying) {
                StoppedBuffering();
            }
        });
    });
    try {
        // Set before the address, since loading the address is the step this choice governs.
        FWmp->SetAutoStart(FAutoStart);
        if (!name.isEmpty()) {
            FWmp->SetURL(name);
        }
    } catch (...) {
        ShowError(QStringLiteral("Error configuring Windows Media Player."), veWindowsMedia);
        return false;
    }
    SetVolume(66);
    return true;
}

// Creates a new timer without looking for an old one, so it must run once per opened engine, after
// FreeCurrentPlayer has removed the previous timer.
void TVideoPlayer::StartProgressTimer() {
    FProgressTimer = new QTimer(this);
    FProgressTimer->setInterval(200);
    connect(FProgressTimer, &QTimer::timeout, this, &TVideoPlayer::ProgressTick);
    FProgressTimer->start();
}

// Polls the position of the Windows Media and QuickTime engines and sends it on as a percentage:
// 15 seconds of 60 gives 25. An unknown duration of 0 gives 0. Without current media or a movie,
// nothing is sent.
void TVideoPlayer::ProgressTick() {
    if (FWmp) {
        Guard("TVideoPlayer.", "WindowsMediaPlayerPositionChange", [&] {
            if (FWmp->HasCurrentMedia()) {
                const double duration = FWmp->CurrentMediaDuration();
                UpdateProgress(duration == 0 ? 0 : FWmp->CurrentPosition() / duration * 100);
            }
        });
    } else if (FQuickTime && FQuickTime->Movie()) {
        Guard("TVideoPlayer.", "QuickTimePositionChanged", [&] {
            const double duration = FQuickTime->Movie()->GetDuration();
            const double p = duration == 0 ? 0 : FQuickTime->Movie()->GetPosition() / duration * 100;
            // With auto start on, a position still at 0 is taken as not yet started, so Play is
            // repeated on each tick until the movie moves.
            if (p == 0 && FAutoStart) {
                Play();
            }
            UpdateProgress(p);
        });
    }
}

void TVideoPlayer::UpdateProgress(double position) {
    Guard("TVideoPlayer.", "UpdateProgress", [&] { Q_EMIT OnProgressUpdate(this, position); });
}

void TVideoPlayer::StartedBuffering() {
    Guard("TVideoPlayer.", "StartedBuffering", [&] { Q_EMIT OnStartBuffering(this); });
}

void TVideoPlayer::StoppedBuffering() {
    Guard("TVideoPlayer.", "StoppedBuffering", [&] { Q_EMIT OnStopBuffering(this); });
}

QString TVideoPlayer::DownloadPage(TVideoEngine engine) {
    // Every engine here is the FFmpeg back end of Qt Multimedia: its page helps whichever one failed.
    Q_UNUSED(engine);
    return QStringLiteral("https://ffmpeg.org/download.html");
}

void TVideoPlayer::DownloadPageOf(TVideoEngine engine) {
    // Indexed by the engine's numeric value, so the entries must follow the order of TVideoEngine.
    // The first entry, for veAuto, is empty because that case has no link to click.
    static const char* const kOperations[] = {"", "DownloadWindowsMedia", "DownloadQuickTime",
                                              "DownloadRealPlayer"};
    Guard("VideoPlayer.", kOperations[engine], [&] { DisplayURLWithBrowser(DownloadPage(engine)); });
}

// Replaces whatever is showing with a panel that holds the message and, for a known engine, a
// clickable link. FreeCurrentPlayer also clears an earlier error panel, so errors never stack up.
void TVideoPlayer::ShowError(const QString& text, TVideoEngine engine) {
    Guard("VideoPlayer.", "ShowError", [&] {
        // The version has to be read before FreeCurrentPlayer deletes the control that knows it.
        QString version = QStringLiteral("unknown");
        if (FWmp) {
            try {
                version = FWmp->versionInfo();
            } catch (...) {
                // The error panel then shows the version as unknown.
            }
        }
        FreeCurrentPlayer();
        FErrorPanel = new QWidget(this);
        FErrorPanel->setGeometry(rect());
        auto* layout = new QVBoxLayout(FErrorPanel);
        QString message = text;
        if (engine == veWindowsMedia) {
            message +=
                QStringLiteral(
                    "\r\n Please make sure you have the latest version of Windows Media Player installed."
                    "  You have version ") +
                version + QStringLiteral(" installed.  You need at least version 9.0.");
        } else if (engine == veRealPlayer) {
            message += QStringLiteral(
                "\r\n Please make sure you have the latest version of the Real Player installed.");
        } else if (engine == veQuickTime) {
            message += QStringLiteral(
                "\r\n Please make sure you have the latest version of the Apple QuickTime Player installed.");
        }
        QApplication::processEvents();
        auto* label = new QLabel(message, FErrorPanel);
        label->setObjectName(QStringLiteral("ErrorText"));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(true);
        layout->addWidget(label, 0, Qt::AlignTop);
        QApplication::processEvents();
        if (engine != veAuto) {
            static const char* const kLinks[] = {"", "Click here for Windows Media Player.",
                                                 "Click here for Real Player.", "Click here for QuickTime."};
            // This table has its own order, with RealPlayer second and QuickTime third, so the
            // index is worked out here and not taken from the enum value as in DownloadPageOf.
            const int index = engine == veWindowsMedia ? 1 : engine == veRealPlayer ? 2 : 3;
            auto* link = new QLabel(QString::fromLatin1(kLinks[index]), FErrorPanel);
            link->setObjectName(QStringLiteral("DownloadLink"));
            link->setTextFormat(Qt::PlainText);
            link->setAlignment(Qt::AlignCenter);
            link->setWordWrap(true);
            link->setCursor(Qt::PointingHandCursor);
            QPalette pal = link->palette();
            pal.setColor(QPalette::WindowText, Qt::blue);
            link->setPalette(pal);
            QFont font = link->font();
            font.setUnderline(true);
            link->setFont(font);
            // A plain QLabel has no click signal, so the player watches its events. The "engine"
            // property set below is how eventFilter recognises the link and learns which engine it
            // stands for.
            link->installEventFilter(this);
            link->setProperty("engine", int(engine));
            layout->addWidget(link, 1);
        }
        FErrorPanel->show();
    });
}

// Gives the message first and the link text second. The list is empty without an error panel and
// has one entry when the error had no engine.
QStringList TVideoPlayer::ErrorTexts() const {
    QStringList texts;
    if (!FErrorPanel) {
        return texts;
    }
    for (const char* name : {"ErrorText", "DownloadLink"}) {
        if (auto* label = FErrorPanel->findChild<QLabel*>(QString::fromLatin1(name))) {
            texts << label->text();
        }
    }
    return texts;
}

// Goes to the one engine that exists and does nothing if there is none, for example while the
// error panel is showing. Pause and Stop work the same way.
void TVideoPlayer::Play() {
    Guard("VideoPlayer.", "Play", [&] {
        if (FWmp) {
            FWmp->Play();
        } else if (FQuickTime) {
            FQuickTime->Play();
        } else if (FRealImage) {
            FRealImage->DoPlay();
        }
    });
}

void TVideoPlayer::PlayFromBeginning() {
    Guard("VideoPlayer.", "PlayFromBeginning", [&] {
        if (FWmp) {
            FWmp->Play();
        } else if (FQuickTime) {
            FQuickTime->GotoBeginning();
            FQuickTime->Play();
        } else if (FRealImage) {
            FRealImage->SetPosition(0);
            FRealImage->DoPlay();
        }
    });
}

void TVideoPlayer::Pause() {
    Guard("VideoPlayer.", "Pause", [&] {
        if (FWmp) {
            FWmp->Pause();
        } else if (FQuickTime) {
            FQuickTime->Pause();
        } else if (FRealImage) {
            FRealImage->DoPause();
        }
    });
}

void TVideoPlayer::Stop() {
    Guard("VideoPlayer.", "Stop", [&] {
        if (FWmp) {
            FWmp->Stop();
        } else if (FQuickTime) {
            FQuickTime->Stop();
        } else if (FRealImage) {
            FRealImage->DoStop();
        }
    });
}

bool TVideoPlayer::GetPlaying() const {
    return Guard("TVideoPlayer.", "GetPlaying", [&] {
        if (FQuickTime) {
            return FQuickTime->Playing();
        }
        if (FWmp) {
            return FWmp->playState() == TWindowsMediaPlayer::wmppsPlaying;
        }
        if (FRealImage) {
            return FRealImage->GetPlayState() == TRealPlayerControl::rpPlaying;
        }
        return false;
    });
}

// Gives a percentage whatever the engine. QuickTime's scale ends at 256 and may be negative, so
// 128 becomes 50, and -128 becomes -50 and is clamped to 0. Without an engine the answer is 50.
int TVideoPlayer::GetVolume() const {
    return Guard("TVideoPlayer.", "GetVolume", [&] {
        int volume = 50;
        if (FWmp) {
            volume = FWmp->Volume();
        } else if (FQuickTime) {
            volume = FQuickTime->GetVolume() * 100 / 256;
        } else if (FRealImage) {
            volume = FRealImage->GetVolume();
        }
        return std::clamp(volume, 0, 100);
    });
}

// Takes a percentage and passes it on unclamped, so callers keep it within 0 to 100. Integer
// division drops fractions on the way to QuickTime: 66 becomes 168, which GetVolume reads back as
// 65.
void TVideoPlayer::SetVolume(int volume) {
    Guard("TVideoPlayer.", "SetVolume", [&] {
        if (FWmp) {
            FWmp->SetVolume(volume);
        } else if (FQuickTime) {
            FQuickTime->SetVolume(volume * 256 / 100);
        } else if (FRealImage) {
            FRealImage->SetVolume(volume);
        }
    });
}

// Polling also catches changes made in an engine's own volume bar. SetVolume sends no signal
// itself: its change is reported at the next tick, and several changes between two ticks are
// reported as one.
void TVideoPlayer::CheckVolumeRange() {
    Guard("TVideoPlayer.", "CheckVolumeRange", [&] {
        const int volume = GetVolume();
        if (volume != FLastVolume) {
            NotifyVolumeChange(volume);
            FLastVolume = volume;
        }
    });
}

void TVideoPlayer::NotifyVolumeChange(int volume) {
    Guard("TVideoPlayer.", "NotifyVolumeChange", [&] { Q_EMIT OnVolumeChanged(this, volume); });
}

// Only Windows Media is asked. RealPlayer counts as always stretched; QuickTime and an empty
// player count as not stretched.
bool TVideoPlayer::GetStretchToFit() const {
    return PlainGuard("TVideoPlayer.GetSTretchToFit: ", [&] {
        if (FWmp) {
            return FWmp->stretchToFit();
        }
        return FRealImage != nullptr && FQuickTime == nullptr;
    });
}

// Has an effect only while Windows Media is the engine. The value is not kept, so it does not
// carry over to the next Open.
void TVideoPlayer::SetStretchToFit(bool stretch) {
    Guard("TVideoPlayer.", "SetStretchToFit", [&] {
        if (FWmp) {
            FWmp->SetStretchToFitProperty(stretch);
        }
    });
}

// The choice is stored first, so it also applies to engines opened later, and is then applied to
// the engine that is open now.
void TVideoPlayer::SetShowController(bool show) {
    Guard("VideoPlayer.", "SetShowController", [&] {
        FShowController = show;
        if (FWmp) {
            FWmp->SetUiMode(show ? QStringLiteral("full") : QStringLiteral("none"));
        }
        if (FQuickTime) {
            FQuickTime->SetShowController(show);
        }
        if (FRealPanel) {
            FRealPanel->setVisible(show);
        }
        FixupContextMenu();
    });
}

// Ties the engines' own context menus to the controller bar: both are on or both are off. Runs
// after each successful open and each change of FShowController.
void TVideoPlayer::FixupContextMenu() {
    Guard("TVideoPlayer.", "FixupContextMenu", [&] {
        if (FWmp) {
            FWmp->SetEnableContextMenu(FShowController);
        }
        if (FQuickTime) {
            FQuickTime->SetShowController(FShowController);
        }
        if (FRealImage) {
            for (const char* name :
                 {"ShowPopupMenu", "ShowPreferences", "ShowAbout", "ShowStatistics", "EnableContextMenu"}) {
                FRealImage->SetSwitch(QString::fromLatin1(name), FShowController);
            }
        }
        if (FRealPanel) {
            for (const char* name : {"ShowPopupMenu", "ShowPreferences", "ShowAbout", "EnableContextMenu"}) {
                FRealPanel->SetSwitch(QString::fromLatin1(name), FShowController);
            }
        }
    });
}

// Acts on the release of any mouse button over a widget that carries the "engine" property, and
// consumes that event. Everything else takes the normal path.
bool TVideoPlayer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched->property("engine").isValid()) {
        DownloadPageOf(TVideoEngine(watched->property("engine").toInt()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TVideoPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Guard("VideoPlayer.", "Resize", [&] {
        // These children are in no layout, so they must be resized by hand. The casts give the
        // list a single element type, and null entries are skipped.
        for (QWidget* child : {static_cast<QWidget*>(FWmp), static_cast<QWidget*>(FQuickTime),
                               static_cast<QWidget*>(FErrorPanel)}) {
            if (child) {
                child->setGeometry(rect());
            }
        }
        if (FRealImage) {
            FRealImage->setGeometry(0, 0, width(), height() - (FShowController ? 30 : 0));
        }
        if (FRealPanel) {
            FRealPanel->setGeometry(0, height() - 30, width(), 30);
        }
    });
}

// ---- TVideoPlayerCtl ----------------------------------------------------------------------

TVideoPlayerCtl::TVideoPlayerCtl(QWidget* parent) : QWidget(parent) {
    Guard("TVideoPlayerCtl.", "Create", [&] {
        resize(320, 280);
        FForm = new TFormVideoPlayerControl(this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(FForm);
        // The player is a child of the form's background panel, so the form must be created first.
        // The form in turn gets a pointer to the player for its own controls.
        FPlayer = new TVideoPlayer(FForm->PanelBackground);
        auto* videoLayout = new QVBoxLayout(FForm->PanelBackground);
        videoLayout->setContentsMargins(0, 0, 0, 0);
        videoLayout->addWidget(FPlayer);
        FPlayer->SetShowController(false);
        FForm->Player = FPlayer;

        connect(FPlayer, &TVideoPlayer::OnProgressUpdate, this, [this](QObject*, double p) {
            Guard("TVideoPlayerCtl.", "OnProgressUpdate",
                  [&] { FForm->pbPlaying->setValue(int(FForm->pbPlaying->maximum() * p / 100)); });
        });
        connect(FPlayer, &TVideoPlayer::OnVolumeChanged, this, [this](QObject*, int volume) {
            Guard("TVideoPlayerCtl.", "OnVolumeChanged", [&] {
                if (volume != FForm->tbVolume->value()) {
                    // setValue emits valueChanged at once, so the flag is down exactly while the
                    // slider follows the player. This marks the change as an echo and not as a
                    // volume the user chose.
                    FForm->VolumeEcho = false;
                    FForm->tbVolume->setValue(volume);
                    FForm->VolumeEcho = true;
                }
            });
        });
        connect(FPlayer, &TVideoPlayer::OnDonePlaying, this,
                [this] { Guard("TVideoPlayerCtl.", "DonePlaying", [&] { Q_EMIT OnDonePlaying(this); }); });
        connect(FPlayer, &TVideoPlayer::OnStartBuffering, this, [this] {
            Guard("TVideoPlayerCtl.", "OnStartBuffering", [&] {
                FForm->ShowBuffering(true);
                // Lets the buffering display appear at once instead of waiting for the engine's
                // call to return. Other pending events run here too, which is one way
                // DeleteWhenOpened can be reached in the middle of Open.
                QApplication::processEvents();
            });
        });
        connect(FPlayer, &TVideoPlayer::OnStopBuffering, this, [this] {
            Guard("TVideoPlayerCtl.", "OnStopBuffering", [&] {
                FForm->ShowBuffering(false);
                QApplication::processEvents();
            });
        });
        connect(FPlayer, &TVideoPlayer::OnPlayerMouseMoved, this,
                [this](QObject*, Qt::KeyboardModifiers shift, int x, int y) {
                    try {
                        Q_EMIT OnPlayerMouseMoved(this, shift, x, y);
                    } catch (...) {
                        // Mouse moves come in bursts: a lost one is replaced by the next.
                    }
                });
        connect(FPlayer, &TVideoPlayer::OnDisplayContextMenu, this,
                [this](QObject*, int x, int y) { Q_EMIT OnDisplayContextMenu(this, x, y); });
    });
}

TVideoPlayerCtl::~TVideoPlayerCtl() = default;

// Counts opens in progress, because events handled during one may start another. With two nested,
// the inner return brings the count from 2 to 1 and changes nothing; the outer one reaches 0 and
// carries out a pending deletion.
void TVideoPlayerCtl::Open(const QString& name, TVideoEngine engine) {
    ++FOpening;
    // The scope guard runs on every way out, including an exception. deleteLater only queues the
    // deletion, so the callers still on the stack can finish with a living object.
    const auto opened = qScopeGuard([this] {
        if (--FOpening == 0 && FDeleteWhenOpened) {
            Stop();
            deleteLater();
        }
    });
    Guard("TVideoPlayerCtl.", "Open", [&] { FPlayer->Open(name, engine); });
}

// Hides the control now and leaves the deletion to the end of the outermost Open. The flag is read
// only there, so call this while an open is running.
void TVideoPlayerCtl::DeleteWhenOpened() {
    hide();
    FDeleteWhenOpened = true;
}

void TVideoPlayerCtl::Stop() {
    Guard("TVideoPlayerCtl.", "Stop", [&] { FPlayer->Stop(); });
}

// Setting the address opens it at once, with the engine chosen automatically. A local path works
// as well, since Open tells the two apart.
void TVideoPlayerCtl::SetURL(const QString& url) {
    Guard("TVideoPlayerCtl.", "SetURL", [&] {
        FURL = url;
        Open(url, veAuto);
    });
}

bool TVideoPlayerCtl::GetAutoStart() const {
    return FPlayer->AutoStart();
}

void TVideoPlayerCtl::SetAutoStart(bool autoStart) {
    FPlayer->SetAutoStart(autoStart);
}

bool TVideoPlayerCtl::GetPlaying() const {
    return Guard("TVideoPlayerCtl.", "GetPlaying", [&] { return FPlayer->GetPlaying(); });
}

bool TVideoPlayerCtl::GetStretchToFit() const {
    return FPlayer->GetStretchToFit();
}

void TVideoPlayerCtl::SetStretchToFit(bool stretch) {
    FPlayer->SetStretchToFit(stretch);
}

// Uses isHidden because isVisible would also be false while the whole control is not on screen
// yet. This gives the panel's own setting.
bool TVideoPlayerCtl::GetShowCommonPlayerControls() const {
    return !FForm->PanelControls->isHidden();
}

// The form must be laid out again after the panel appears or disappears, so that its parts fit the
// new arrangement.
void TVideoPlayerCtl::SetShowCommonPlayerControls(bool show) {
    FForm->PanelControls->setVisible(show);
    FForm->Relayout();
}

bool TVideoPlayerCtl::GetShowInternalPlayerControls() const {
    return FPlayer->ShowController();
}

// The internal controls are the bar of the playing engine; the common ones above belong to the
// form and look the same for all engines.
void TVideoPlayerCtl::SetShowInternalPlayerControls(bool show) {
    FPlayer->SetShowController(show);
}
