/*
 * Turns one movie into a player control with a URL, a play state and an optional control bar.
 * SetURL rebuilds the bar and opens the movie, then starts it if auto start is on. The movie's
 * signals and the methods here both feed SetPlayState, which emits only real changes. Layout runs
 * through SetUiMode, which is applied again after a new bar or a resize.
 */
#include "platform/mediaplayer/WindowsMediaPlayer.h"

#include "platform/mediaplayer/MediaMovie.h"
#include "platform/mediaplayer/MovieController.h"

#include <QFileInfo>

TWindowsMediaPlayer::TWindowsMediaPlayer(QWidget* parent) : TMediaPlayerControl(parent) {
    connect(Movie(), &TMediaMovie::PlayingChanged, this, [this](bool playing) {
        if (playing) {
            // Only a playing state gives way to paused or stopped below, so a movie that ends and
            // then reports it is not playing keeps wmppsMediaEnded.
            SetPlayState(wmppsPlaying);
        } else if (FPlayState == wmppsPlaying) {
            SetPlayState(Movie()->IsPaused() ? wmppsPaused : wmppsStopped);
        }
    });
    connect(Movie(), &TMediaMovie::EndReached, this, [this] { SetPlayState(wmppsMediaEnded); });
    connect(Movie(), &TMediaMovie::BufferingStarted, this, [this] { SetPlayState(wmppsBuffering); });
    SetUiMode(FUiMode);
}

// The base class stops the movie as it goes, and the movie tells of it: by then this part of the
// object is gone, so its handlers must be too.
TWindowsMediaPlayer::~TWindowsMediaPlayer() {
    disconnect(Movie(), nullptr, this, nullptr);
}

void TWindowsMediaPlayer::SetPlayState(int state) {
    if (state != FPlayState) {
        FPlayState = state;
        Q_EMIT PlayStateChange(state);
    }
}

QString TWindowsMediaPlayer::versionInfo() const {
    return QStringLiteral("Qt Multimedia " QT_VERSION_STR);
}

void TWindowsMediaPlayer::SetURL(const QString& url) {
    FURL = url;
    // The bar works on the movie, so it goes before the movie is closed or opened again; the null
    // tells SetUiMode there is none.
    delete FBar;
    FBar = nullptr;
    if (url.isEmpty()) {
        Movie()->Close();
        SetPlayState(wmppsUndefined);
        return;
    }
    const bool remote = url.left(4).compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    const bool opened = remote ? Movie()->OpenUrl(QUrl(url)) : Movie()->OpenFile(url);
    FBar = new TMovieController(Movie(), this,
                                QRect(0, 0, width(), std::max(0, height() - TMovieController::BarHeight)));
    // The new bar has to be given the current mode, and the space reserved for it depends on FBar
    // being set.
    SetUiMode(FUiMode);
    LayoutVideo();
    // Ready comes before Play, so listeners do not see it after playing; a failed open ends
    // undefined and never starts.
    SetPlayState(opened ? wmppsReady : wmppsUndefined);
    if (opened && FAutoStart) {
        Play();
    }
}

void TWindowsMediaPlayer::SetUiMode(const QString& mode) {
    FUiMode = mode;
    const bool full = mode.compare(QLatin1String("full"), Qt::CaseInsensitive) == 0;
    // Space is kept only for a bar that exists, so "full" reserves nothing before a URL is set.
    SetBottomReserve(full && FBar ? TMovieController::BarHeight : 0);
    if (FBar) {
        FBar->SetControllerBounds(QRect(0, 0, width(), height()));
        FBar->SetControllerVisible(full);
    }
}

int TWindowsMediaPlayer::Volume() const {
    return int(Movie()->Volume() * 100 + 0.5);
}

void TWindowsMediaPlayer::SetVolume(int volume) {
    Movie()->SetVolume(std::clamp(volume, 0, 100) / 100.0);
}

void TWindowsMediaPlayer::Play() {
    Movie()->Play();
}

void TWindowsMediaPlayer::Pause() {
    Movie()->Pause();
}

void TWindowsMediaPlayer::Stop() {
    Movie()->Stop();
    Movie()->GotoBeginning();
    // Needed when stopping from pause: the PlayingChanged handler leaves any state but playing
    // alone.
    SetPlayState(wmppsStopped);
}

double TWindowsMediaPlayer::CurrentPosition() const {
    // Milliseconds to seconds: 1500 gives 1.5.
    return Movie()->Position() / 1000.0;
}

bool TWindowsMediaPlayer::HasCurrentMedia() const {
    return Movie()->IsOpen();
}

double TWindowsMediaPlayer::CurrentMediaDuration() const {
    return Movie()->Duration() / 1000.0;
}

void TWindowsMediaPlayer::resizeEvent(QResizeEvent* event) {
    TMediaPlayerControl::resizeEvent(event);
    SetUiMode(FUiMode);
}
