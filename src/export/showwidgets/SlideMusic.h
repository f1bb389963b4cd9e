#pragma once
// The show's music on the multimedia engine. It plays only where the machine has an audio output;
// without one, or when the file cannot be played, the show runs silent.
#include "export/slideshow/CvSlideshow.h"

#include <memory>

class TMoviePlayback;

class TSlideMediaPlayer : public TSlideMusic {
public:
    TSlideMediaPlayer();
    ~TSlideMediaPlayer() override;
    void SetFileName(const QString& fileName) override;
    bool FileSet() const override { return !FFileName.isEmpty(); }
    void Open() override;
    bool IsOpen() const override { return FPlayer != nullptr; }
    void Play() override;
    void Pause() override;
    void Resume() override;
    void Stop() override;
    void Close() override;

private:
    QString FFileName;
    std::unique_ptr<TMoviePlayback> FPlayer;
};
