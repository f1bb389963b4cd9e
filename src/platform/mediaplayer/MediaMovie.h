#pragma once
// TMediaMovie: one opened movie, from a file or a web address, played through the multimedia
// engine (opened with the first movie made). Opening waits (processing events, bounded) until
// the movie's streams are known, so its natural size and duration can be read at once, as the
// player controls expect. Where the engine cannot be loaded every open fails with the reason.
// Owned by the control that shows it; user-interface thread only.
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QImage;
class QWidget;
class TMoviePlayback;

class TMediaMovie : public QObject {
    Q_OBJECT
public:
    explicit TMediaMovie(QObject* parent = nullptr);
    ~TMediaMovie() override;

    // True when the engine loads and has a back end that can play here.
    static bool BackendAvailable();
    // Longest wait of OpenFile/OpenUrl and LoadIntoRam, in milliseconds.
    static void SetOpenTimeout(int ms);
    static int OpenTimeout();

    bool OpenFile(const QString& path);
    bool OpenUrl(const QUrl& url);
    void Close();
    bool IsOpen() const { return FOpen; }
    bool IsFromFile() const { return FFromFile; }
    QString ErrorText() const { return FErrorText; }
    QString Source() const { return FSource; }

    // Waits until a streamed movie is buffered (bounded by the open timeout).
    void LoadIntoRam();

    QSize NaturalSize() const;
    bool HasVideo() const;
    bool HasAudio() const;
    // Milliseconds.
    qint64 Duration() const;
    qint64 Position() const;
    void SetPosition(qint64 ms);

    void Play();
    void Pause();
    void Stop();
    void GotoBeginning();
    bool IsPlaying() const;
    bool IsPaused() const;
    // The movie stands at (or past) its end.
    bool AtEnd() const;

    // 0.0 .. 1.0; kept even where the machine has no sound output.
    double Volume() const { return FVolume; }
    void SetVolume(double volume);

    // 1.0 is the normal speed.
    void SetRate(double rate);

    // A new child of parent that shows the pictures (a black area without the engine).
    QWidget* NewVideoWidget(QWidget* parent);
    // Each new picture is handed over as an image instead.
    void SetFrameReceiver(std::function<void(const QImage&)> receiver);

Q_SIGNALS:
    void EndReached();
    void BufferingStarted();
    void BufferingStopped();
    void PositionChanged(qint64 ms);
    void PlayingChanged(bool playing);
    // The player's status changed or it met an error (the open waits on these).
    void StatusChanged();

private:
    bool OpenSource(const QUrl& url, bool fromFile);
    bool WaitForStatus(const std::function<bool()>& done);
    void OnPlaybackStatus(int status);

    std::unique_ptr<TMoviePlayback> FPlayer;
    QString FEngineError;
    bool FOpen = false;
    bool FFromFile = true;
    bool FBuffering = false;
    double FVolume = 1.0;
    QString FErrorText;
    QString FSource;
};
