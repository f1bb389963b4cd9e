#include "platform/mediaplayer/MediaMovie.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QEventLoop>
#include <QMediaDevices>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {
std::atomic<int> gOpenTimeoutMs{10000};
}

TMediaMovie::TMediaMovie(QObject* parent) : QObject(parent) {
    FPlayer = new QMediaPlayer(this);
    // Qt 6.4's FFmpeg back end crashes when it renders sound with no output device, so sound
    // is attached only where the machine has one.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        FAudio = new QAudioOutput(this);
        FPlayer->setAudioOutput(FAudio);
    }
    connect(FPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia) {
            Q_EMIT EndReached();
        }
        const bool buffering = status == QMediaPlayer::LoadingMedia || status == QMediaPlayer::StalledMedia ||
                               status == QMediaPlayer::BufferingMedia;
        if (!FFromFile && buffering != FBuffering) {
            FBuffering = buffering;
            buffering ? Q_EMIT BufferingStarted() : Q_EMIT BufferingStopped();
        }
    });
    connect(FPlayer, &QMediaPlayer::positionChanged, this, &TMediaMovie::PositionChanged);
    connect(FPlayer, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        Q_EMIT PlayingChanged(state == QMediaPlayer::PlayingState);
    });
}

TMediaMovie::~TMediaMovie() {
    FPlayer->stop();
}

bool TMediaMovie::BackendAvailable() {
    QMediaPlayer probe;
    return probe.isAvailable();
}

void TMediaMovie::SetOpenTimeout(int ms) {
    gOpenTimeoutMs = ms;
}

int TMediaMovie::OpenTimeout() {
    return gOpenTimeoutMs;
}

bool TMediaMovie::WaitForStatus(const std::function<bool()>& done) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(FPlayer, &QMediaPlayer::mediaStatusChanged, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    connect(FPlayer, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
    timeout.start(gOpenTimeoutMs);
    // Keys and clicks wait until the movie is open: one that moved on to another picture would
    // free this player (and the windows above it) while the wait still runs in it.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done();
}

bool TMediaMovie::OpenSource(const QUrl& url, bool fromFile) {
    Close();
    FFromFile = fromFile;
    FSource = fromFile ? url.toLocalFile() : url.toString();
    FPlayer->setSource(url);
    const auto loaded = [this] {
        const auto status = FPlayer->mediaStatus();
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
               status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::EndOfMedia;
    };
    WaitForStatus([&] { return loaded() || FPlayer->mediaStatus() == QMediaPlayer::InvalidMedia; });
    FOpen = loaded();
    FErrorText = FOpen ? QString()
                       : (FPlayer->errorString().isEmpty() ? QStringLiteral("The movie could not be opened")
                                                           : FPlayer->errorString());
    if (!FOpen) {
        FPlayer->setSource(QUrl());
    }
    return FOpen;
}

bool TMediaMovie::OpenFile(const QString& path) {
    return OpenSource(QUrl::fromLocalFile(path), true);
}

bool TMediaMovie::OpenUrl(const QUrl& url) {
    return OpenSource(url, false);
}

void TMediaMovie::Close() {
    FPlayer->stop();
    FPlayer->setSource(QUrl());
    FOpen = false;
    FBuffering = false;
    FSource.clear();
}

void TMediaMovie::LoadIntoRam() {
    if (!FOpen || FFromFile) {
        return;
    }
    WaitForStatus([this] {
        const auto status = FPlayer->mediaStatus();
        return status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::EndOfMedia ||
               status == QMediaPlayer::InvalidMedia;
    });
}

QSize TMediaMovie::NaturalSize() const {
    if (!FOpen) {
        return QSize();
    }
    const auto tracks = FPlayer->videoTracks();
    for (const QMediaMetaData& track : tracks) {
        const QSize size = track.value(QMediaMetaData::Resolution).toSize();
        if (size.isValid()) {
            return size;
        }
    }
    return FPlayer->metaData().value(QMediaMetaData::Resolution).toSize();
}

bool TMediaMovie::HasVideo() const {
    return FOpen && FPlayer->hasVideo();
}

bool TMediaMovie::HasAudio() const {
    return FOpen && FPlayer->hasAudio();
}

qint64 TMediaMovie::Duration() const {
    return FOpen ? FPlayer->duration() : 0;
}

qint64 TMediaMovie::Position() const {
    return FOpen ? FPlayer->position() : 0;
}

void TMediaMovie::SetPosition(qint64 ms) {
    if (FOpen) {
        FPlayer->setPosition(ms);
    }
}

void TMediaMovie::Play() {
    if (FOpen) {
        FPlayer->play();
    }
}

void TMediaMovie::Pause() {
    if (FOpen) {
        FPlayer->pause();
    }
}

void TMediaMovie::Stop() {
    // Stopping keeps the position, as a movie's rate of 0 does; a movie that ran to its end
    // has stopped already and stays at its end.
    if (FOpen && FPlayer->playbackState() == QMediaPlayer::PlayingState) {
        FPlayer->pause();
    }
}

void TMediaMovie::GotoBeginning() {
    SetPosition(0);
}

bool TMediaMovie::IsPlaying() const {
    return FPlayer->playbackState() == QMediaPlayer::PlayingState;
}

bool TMediaMovie::IsPaused() const {
    return FPlayer->playbackState() == QMediaPlayer::PausedState;
}

void TMediaMovie::SetVolume(double volume) {
    FVolume = std::clamp(volume, 0.0, 1.0);
    if (FAudio) {
        FAudio->setVolume(float(FVolume));
    }
}

void TMediaMovie::SetVideoOutput(QObject* output) {
    FPlayer->setVideoOutput(output);
}

bool TMediaMovie::AtEnd() const {
    return FOpen && (FPlayer->mediaStatus() == QMediaPlayer::EndOfMedia ||
                     (FPlayer->duration() > 0 && FPlayer->position() >= FPlayer->duration()));
}
