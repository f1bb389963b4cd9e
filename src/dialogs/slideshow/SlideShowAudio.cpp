#include "dialogs/slideshow/SlideShowAudio.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

TMediaSlideShowAudio::TMediaSlideShowAudio() = default;

TMediaSlideShowAudio::~TMediaSlideShowAudio() {
    if (FPlayer) {
        FPlayer->disconnect();
        FPlayer->stop();
    }
}

bool TMediaSlideShowAudio::AudioOutputPresent() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

bool TMediaSlideShowAudio::Open(const QString& fileName) {
    if (!AudioOutputPresent()) {
        return false;
    }
    if (!FPlayer) {
        FPlayer = std::make_unique<QMediaPlayer>();
        FOutput = std::make_unique<QAudioOutput>();
        FPlayer->setAudioOutput(FOutput.get());
        QObject::connect(FPlayer.get(), &QMediaPlayer::mediaStatusChanged, FPlayer.get(),
                         [this](QMediaPlayer::MediaStatus status) {
                             if (Notify && OnNotify && status == QMediaPlayer::EndOfMedia) {
                                 OnNotify(true);
                             }
                         });
    }
    FPlayer->setSource(QUrl::fromLocalFile(fileName));
    FOpen = FPlayer->error() == QMediaPlayer::NoError;
    return FOpen;
}

void TMediaSlideShowAudio::Play() {
    if (FPlayer && FOpen) {
        FPlayer->setPosition(0);
        FPlayer->play();
    }
}

void TMediaSlideShowAudio::Stop() {
    if (FPlayer) {
        FPlayer->stop();
    }
}
