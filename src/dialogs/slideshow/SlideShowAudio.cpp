/*
 * Plays one audio file through a playback object that the first successful Open creates and later
 * ones reuse. Play does nothing until Open has succeeded; the end of the media goes to OnNotify
 * while Notify is set, and nothing here restarts the file by itself.
 */
#include "dialogs/slideshow/SlideShowAudio.h"

#include "platform/movieengine/MovieEngine.h"

TMediaSlideShowAudio::TMediaSlideShowAudio() = default;

TMediaSlideShowAudio::~TMediaSlideShowAudio() {
    if (FPlayer) {
        // Dropped before Stop, so a status change caused by stopping cannot call back into an
        // object being destroyed.
        FPlayer->OnStatusChanged = nullptr;
        FPlayer->Stop();
    }
}

bool TMediaSlideShowAudio::AudioOutputPresent() {
    const TMovieEngine* engine = MovieEngine();
    return engine && engine->SoundOutputPresent();
}

bool TMediaSlideShowAudio::Open(const QString& fileName) {
    if (!AudioOutputPresent()) {
        return false;
    }
    if (!FPlayer) {
        FPlayer = NewMoviePlayback(true);
        if (!FPlayer) {
            return false;
        }
        FPlayer->OnStatusChanged = [this](TMoviePlayback::TStatus status) {
            if (Notify && OnNotify && status == TMoviePlayback::msEndOfMedia) {
                OnNotify(true);
            }
        };
    }
    FPlayer->SetSource(QUrl::fromLocalFile(fileName));
    FOpen = !FPlayer->HasError();
    return FOpen;
}

void TMediaSlideShowAudio::Play() {
    if (FPlayer && FOpen) {
        FPlayer->SetPosition(0);
        FPlayer->Play();
    }
}

void TMediaSlideShowAudio::Stop() {
    if (FPlayer) {
        FPlayer->Stop();
    }
}
