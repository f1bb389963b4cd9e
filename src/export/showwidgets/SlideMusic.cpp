/*
 * Plays one music file through a playback object that exists only between Open and Close. Without
 * a file name, an engine or a sound output, Open leaves FPlayer null, and Play, Pause, Resume and
 * Stop then do nothing.
 */
#include "export/showwidgets/SlideMusic.h"

#include "platform/movieengine/MovieEngine.h"

TSlideMediaPlayer::TSlideMediaPlayer() = default;

TSlideMediaPlayer::~TSlideMediaPlayer() {
    Close();
}

void TSlideMediaPlayer::SetFileName(const QString& fileName) {
    // Takes effect at the next Open; a player already open keeps its source.
    FFileName = fileName;
}

void TSlideMediaPlayer::Open() {
    Close();
    const TMovieEngine* engine = FFileName.isEmpty() ? nullptr : MovieEngine();
    if (!engine || !engine->SoundOutputPresent()) {
        return;
    }
    FPlayer.reset(engine->NewPlayback(true));
    FPlayer->SetSource(QUrl::fromLocalFile(FFileName));
}

void TSlideMediaPlayer::Play() {
    if (FPlayer) {
        FPlayer->Play();
    }
}

void TSlideMediaPlayer::Pause() {
    if (FPlayer) {
        FPlayer->Pause();
    }
}

void TSlideMediaPlayer::Resume() {
    Play();
}

void TSlideMediaPlayer::Stop() {
    if (FPlayer) {
        FPlayer->Stop();
    }
}

void TSlideMediaPlayer::Close() {
    FPlayer.reset();
}
