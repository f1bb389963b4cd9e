#pragma once
// The background sound of the slide show: one audio file played from the start again each time
// it ends. TSlideShowAudio is the seam the show talks to; TMediaSlideShowAudio plays through the
// multimedia engine and stays silent on a machine without an audio output, where Qt 6.4's FFmpeg
// back end would crash. Tests give the show a player of their own to drive the loop.
#include <QString>

#include <functional>
#include <memory>

class TMoviePlayback;

class TSlideShowAudio {
public:
    virtual ~TSlideShowAudio() = default;
    // Takes the file; false when it cannot be played here (the show then runs silent).
    virtual bool Open(const QString& fileName) = 0;
    virtual bool IsOpen() const = 0;
    // Plays from the start.
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // Whether the end of playback is reported to OnNotify.
    bool Notify = false;
    // The player's notification: true for a successful end of playback.
    std::function<void(bool playedToEnd)> OnNotify;
};

class TMediaSlideShowAudio : public TSlideShowAudio {
public:
    TMediaSlideShowAudio();
    ~TMediaSlideShowAudio() override;

    static bool AudioOutputPresent();
    bool Open(const QString& fileName) override;
    bool IsOpen() const override { return FOpen; }
    void Play() override;
    void Stop() override;

private:
    std::unique_ptr<TMoviePlayback> FPlayer;
    bool FOpen = false;
};

using TSlideShowAudioFactory = std::function<std::unique_ptr<TSlideShowAudio>()>;
