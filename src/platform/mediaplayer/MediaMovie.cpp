/*
 * Wraps an asynchronous playback object so that a movie can be opened with one blocking call.
 * OpenSource hands the address over, then WaitForStatus runs a nested event loop until the
 * playback reports a final status, an error, or the timeout passes. The callbacks set in the
 * constructor become Qt signals, and StatusChanged among them is what wakes that loop. FOpen holds
 * the outcome: while it is false, sizes and times read as empty or zero, and play, pause and seek
 * do nothing.
 */
#include "platform/mediaplayer/MediaMovie.h"

#include "platform/movieengine/MovieEngine.h"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>

namespace {
// Shared by the movies of the process and read when a wait starts, so a new value applies from the
// next wait on and leaves a running one alone.
std::atomic<int> gOpenTimeoutMs{10000};
}

// Without an engine FPlayer stays null, which the other methods test for; FEngineError is kept for
// OpenSource to put into its error text.
TMediaMovie::TMediaMovie(QObject* parent) : QObject(parent) {
    FPlayer = NewMoviePlayback(true, &FEngineError);
    if (!FPlayer) {
        return;
    }
    FPlayer->OnStatusChanged = [this](TMoviePlayback::TStatus status) { OnPlaybackStatus(status); };
    // An error is passed on as a status change, because that signal wakes WaitForStatus, which
    // then asks HasError itself.
    FPlayer->OnError = [this] { Q_EMIT StatusChanged(); };
    FPlayer->OnPositionChanged = [this](qint64 ms) { Q_EMIT PositionChanged(ms); };
    FPlayer->OnStateChanged = [this](TMoviePlayback::TState state) {
        Q_EMIT PlayingChanged(state == TMoviePlayback::psPlaying);
    };
}

TMediaMovie::~TMediaMovie() {
    if (FPlayer) {
        FPlayer->Stop();
    }
}

// EndReached goes out first and StatusChanged last, so FBuffering is up to date when a waiting
// open looks again.
void TMediaMovie::OnPlaybackStatus(int status) {
    if (status == TMoviePlayback::msEndOfMedia) {
        Q_EMIT EndReached();
    }
    const bool buffering = status == TMoviePlayback::msLoading || status == TMoviePlayback::msStalled ||
                           status == TMoviePlayback::msBuffering;
    // Signals a change of buffering, not each status: msLoading followed by msStalled gives one
    // BufferingStarted, and msBuffered after them one BufferingStopped. Movies from files report
    // neither.
    if (!FFromFile && buffering != FBuffering) {
        FBuffering = buffering;
        buffering ? Q_EMIT BufferingStarted() : Q_EMIT BufferingStopped();
    }
    Q_EMIT StatusChanged();
}

bool TMediaMovie::BackendAvailable() {
    const auto probe = NewMoviePlayback(false);
    return probe && probe->Available();
}

void TMediaMovie::SetOpenTimeout(int ms) {
    gOpenTimeoutMs = ms;
}

int TMediaMovie::OpenTimeout() {
    return gOpenTimeoutMs;
}

// Returns whether done holds at the end, so an error or a timeout normally gives false. FPlayer
// must exist; both callers make sure of it. The test before the loop matters: a state already
// reached may bring no further signal, and the wait would then last the full timeout.
bool TMediaMovie::WaitForStatus(const std::function<bool()>& done) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // With the loop as context the connection ends when the loop goes out of scope, so the lambda
    // cannot run later with references to locals that are gone.
    connect(this, &TMediaMovie::StatusChanged, &loop, [&] {
        if (done() || FPlayer->HasError()) {
            loop.quit();
        }
    });
    timeout.start(gOpenTimeoutMs);
    // Keys and clicks wait until the movie is open: one that moved on to another picture would
    // free this player (and the windows above it) while the wait still runs in it.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done();
}

// The previous movie is closed first, so it is gone even when the new one fails. FFromFile is set
// before the source is handed over, because OnPlaybackStatus reads it while the movie loads.
bool TMediaMovie::OpenSource(const QUrl& url, bool fromFile) {
    Close();
    FFromFile = fromFile;
    FSource = fromFile ? url.toLocalFile() : url.toString();
    if (!FPlayer) {
        FErrorText = QStringLiteral("The movie player cannot be loaded: %1").arg(FEngineError);
        return false;
    }
    FPlayer->SetSource(url);
    const auto loaded = [this] {
        const auto status = FPlayer->Status();
        return status == TMoviePlayback::msLoaded || status == TMoviePlayback::msBuffered ||
               status == TMoviePlayback::msBuffering || status == TMoviePlayback::msEndOfMedia;
    };
    // An invalid source also ends the wait, so a bad address need not use up the timeout. That is
    // why loaded() is asked again afterwards: running out of time and an invalid source both leave
    // FOpen false.
    WaitForStatus([&] { return loaded() || FPlayer->Status() == TMoviePlayback::msInvalid; });
    FOpen = loaded();
    FErrorText = FOpen ? QString()
                       : (FPlayer->ErrorText().isEmpty() ? QStringLiteral("The movie could not be opened")
                                                         : FPlayer->ErrorText());
    if (!FOpen) {
        FPlayer->SetSource(QUrl());
    }
    return FOpen;
}

bool TMediaMovie::OpenFile(const QString& path) {
    return OpenSource(QUrl::fromLocalFile(path), true);
}

bool TMediaMovie::OpenUrl(const QUrl& url) {
    return OpenSource(url, false);
}

// Works with nothing open too, as OpenSource calls it before each open. FErrorText is left as it
// is.
void TMediaMovie::Close() {
    if (FPlayer) {
        FPlayer->Stop();
        FPlayer->SetSource(QUrl());
    }
    FOpen = false;
    FBuffering = false;
    FSource.clear();
}

void TMediaMovie::LoadIntoRam() {
    if (!FOpen || FFromFile) {
        return;
    }
    // The result is not used: when the time runs out, the movie stays open and can be played with
    // what has arrived. The invalid status is included so that a broken stream ends the wait.
    WaitForStatus([this] {
        const auto status = FPlayer->Status();
        return status == TMoviePlayback::msBuffered || status == TMoviePlayback::msEndOfMedia ||
               status == TMoviePlayback::msInvalid;
    });
}

QSize TMediaMovie::NaturalSize() const {
    return FOpen ? FPlayer->NaturalSize() : QSize();
}

bool TMediaMovie::HasVideo() const {
    return FOpen && FPlayer->HasVideo();
}

bool TMediaMovie::HasAudio() const {
    return FOpen && FPlayer->HasAudio();
}

qint64 TMediaMovie::Duration() const {
    return FOpen ? FPlayer->Duration() : 0;
}

qint64 TMediaMovie::Position() const {
    return FOpen ? FPlayer->Position() : 0;
}

void TMediaMovie::SetPosition(qint64 ms) {
    if (FOpen) {
        FPlayer->SetPosition(ms);
    }
}

void TMediaMovie::Play() {
    if (FOpen) {
        FPlayer->Play();
    }
}

void TMediaMovie::Pause() {
    if (FOpen) {
        FPlayer->Pause();
    }
}

void TMediaMovie::Stop() {
    // Stopping keeps the position, as a movie's rate of 0 does; a movie that ran to its end
    // has stopped already and stays at its end.
    if (FOpen && FPlayer->State() == TMoviePlayback::psPlaying) {
        FPlayer->Pause();
    }
}

void TMediaMovie::GotoBeginning() {
    SetPosition(0);
}

bool TMediaMovie::IsPlaying() const {
    return FPlayer && FPlayer->State() == TMoviePlayback::psPlaying;
}

bool TMediaMovie::IsPaused() const {
    return FPlayer && FPlayer->State() == TMoviePlayback::psPaused;
}

void TMediaMovie::SetVolume(double volume) {
    // Out of range values are clamped, so 1.7 is stored as 1.0. FVolume is stored even without a
    // player, and no open movie is needed.
    FVolume = std::clamp(volume, 0.0, 1.0);
    if (FPlayer) {
        FPlayer->SetVolume(float(FVolume));
    }
}

void TMediaMovie::SetRate(double rate) {
    if (FPlayer) {
        FPlayer->SetRate(rate);
    }
}

QWidget* TMediaMovie::NewVideoWidget(QWidget* parent) {
    return FPlayer ? FPlayer->NewVideoWidget(parent) : new QWidget(parent);
}

void TMediaMovie::SetFrameReceiver(std::function<void(const QImage&)> receiver) {
    if (FPlayer) {
        FPlayer->SetFrameReceiver(std::move(receiver));
    }
}

// Either the status or the position can tell the end. The test for a duration above 0 keeps a
// movie of unknown length, at position 0 of 0, from counting as ended.
bool TMediaMovie::AtEnd() const {
    return FOpen && (FPlayer->Status() == TMoviePlayback::msEndOfMedia ||
                     (FPlayer->Duration() > 0 && FPlayer->Position() >= FPlayer->Duration()));
}
