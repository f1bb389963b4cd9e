#pragma once
// The multimedia engine under the movie players and the show's sound: players and a sound output
// on Qt Multimedia (FFmpeg back end), kept in a module of its own (libammovie.so) that is opened
// when the first one is made, so a start that plays nothing never loads Qt Multimedia. Callers
// see only this interface; user-interface thread only.
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QIODevice;
class QWidget;

// One media player with, where it was asked for and the machine has an output, its sound.
class TMoviePlayback {
public:
    // The media status and playback state of Qt Multimedia's player, in its order.
    enum TStatus {
        msNoMedia,
        msLoading,
        msLoaded,
        msStalled,
        msBuffering,
        msBuffered,
        msEndOfMedia,
        msInvalid
    };
    enum TState { psStopped, psPlaying, psPaused };

    virtual ~TMoviePlayback() = default;
    // Whether a back end can play here.
    virtual bool Available() const = 0;
    virtual void SetSource(const QUrl& url) = 0;
    virtual TStatus Status() const = 0;
    virtual TState State() const = 0;
    virtual bool HasError() const = 0;
    virtual QString ErrorText() const = 0;
    // The first video track's resolution, else the media's.
    virtual QSize NaturalSize() const = 0;
    virtual bool HasVideo() const = 0;
    virtual bool HasAudio() const = 0;
    // Milliseconds.
    virtual qint64 Duration() const = 0;
    virtual qint64 Position() const = 0;
    virtual void SetPosition(qint64 ms) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void SetRate(double rate) = 0;
    // 0.0 .. 1.0; nothing where the player has no sound.
    virtual void SetVolume(float volume) = 0;
    // A new child of parent that shows the pictures, keeping their aspect ratio; it replaces
    // the frame receiver. The parent owns it.
    virtual QWidget* NewVideoWidget(QWidget* parent) = 0;
    // Each new picture is handed over as an image instead.
    virtual void SetFrameReceiver(std::function<void(const QImage&)> receiver) = 0;

    std::function<void(TStatus)> OnStatusChanged;
    std::function<void(TState)> OnStateChanged;
    std::function<void(qint64 ms)> OnPositionChanged;
    std::function<void()> OnError;
};

// 16-bit PCM read from a device as the default sound output asks for it.
class TSoundOutput {
public:
    virtual ~TSoundOutput() = default;
    virtual void Start(QIODevice* source) = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
};

// The module's entries. Objects made are the caller's to delete.
struct TMovieEngine {
    bool (*SoundOutputPresent)();
    // withSound: attach the machine's sound output where it has one (Qt 6.4's FFmpeg back end
    // crashes when it renders sound with no output device).
    TMoviePlayback* (*NewPlayback)(bool withSound);
    // Null where the machine has no default sound output or it cannot take that format.
    TSoundOutput* (*NewSoundOutput)(int sampleRate, int channels);
};

// The engine, or null with the reason in *error when its module cannot be opened.
const TMovieEngine* MovieEngine(QString* error = nullptr);
// A program that cannot count on the module beside it (a self-running show is copied anywhere)
// links the engine in and hands it over before the first use.
void UseLinkedMovieEngine(const TMovieEngine* engine);
// A player, or null with the reason in *error.
std::unique_ptr<TMoviePlayback> NewMoviePlayback(bool withSound, QString* error = nullptr);
// "Qt Multimedia x.y.z", without opening the module.
QString MovieEngineVersionText();

// The module's one entry.
extern "C" const TMovieEngine* AmMovieEngine();
using TMovieEngineFn = const TMovieEngine* (*)();
inline constexpr const char* kMovieEngineModule = "libammovie.so";
inline constexpr const char* kMovieEngineEntry = "AmMovieEngine";
