#include "export/showwidgets/SlideMusic.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

TSlideMediaPlayer::TSlideMediaPlayer() = default;

TSlideMediaPlayer::~TSlideMediaPlayer() {
    Close();
}

void TSlideMediaPlayer::SetFileName(const QString& fileName) {
    FFileName = fileName;
}

void TSlideMediaPlayer::Open() {
    Close();
    if (FFileName.isEmpty() || QMediaDevices::audioOutputs().isEmpty()) {
        return;
    }
    FOutput = std::make_unique<QAudioOutput>();
    FPlayer = std::make_unique<QMediaPlayer>();
    FPlayer->setAudioOutput(FOutput.get());
    FPlayer->setSource(QUrl::fromLocalFile(FFileName));
}

void TSlideMediaPlayer::Play() {
    if (FPlayer) {
        FPlayer->play();
    }
}

void TSlideMediaPlayer::Pause() {
    if (FPlayer) {
        FPlayer->pause();
    }
}

void TSlideMediaPlayer::Resume() {
    Play();
}

void TSlideMediaPlayer::Stop() {
    if (FPlayer) {
        FPlayer->stop();
    }
}

void TSlideMediaPlayer::Close() {
    FPlayer.reset();
    FOutput.reset();
}
