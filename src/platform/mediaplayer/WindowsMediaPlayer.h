#pragma once
// TWindowsMediaPlayer: stands in for the Windows Media Player control the video player drives:
// URL, uiMode ("full" shows the control bar, "none" hides it), stretchToFit, the context-menu
// switch, the play state, its settings (auto start, volume 0..100), its controls (play, pause,
// stop, current position in seconds) and the current media's duration.
#include "platform/mediaplayer/MediaPlayerControl.h"

class TMovieController;

class TWindowsMediaPlayer : public TMediaPlayerControl {
    Q_OBJECT
public:
    // Play states.
    static constexpr int wmppsUndefined = 0;
    static constexpr int wmppsStopped = 1;
    static constexpr int wmppsPaused = 2;
    static constexpr int wmppsPlaying = 3;
    static constexpr int wmppsBuffering = 6;
    static constexpr int wmppsMediaEnded = 8;
    static constexpr int wmppsReady = 10;

    explicit TWindowsMediaPlayer(QWidget* parent = nullptr);
    ~TWindowsMediaPlayer() override;

    QString URL() const { return FURL; }
    void SetURL(const QString& url);
    QString uiMode() const { return FUiMode; }
    void SetUiMode(const QString& mode);
    bool stretchToFit() const { return StretchToFit(); }
    void SetStretchToFitProperty(bool stretch) { SetStretchToFit(stretch); }
    bool enableContextMenu() const { return FContextMenu; }
    void SetEnableContextMenu(bool enable) { FContextMenu = enable; }
    int playState() const { return FPlayState; }
    QString versionInfo() const;

    // settings
    bool AutoStart() const { return FAutoStart; }
    void SetAutoStart(bool autoStart) { FAutoStart = autoStart; }
    int Volume() const;
    void SetVolume(int volume);

    // controls
    void Play();
    void Pause();
    void Stop();
    double CurrentPosition() const;

    // currentMedia: present once a URL opened; duration in seconds.
    bool HasCurrentMedia() const;
    double CurrentMediaDuration() const;

    TMovieController* ControlBar() const { return FBar; }

Q_SIGNALS:
    void PlayStateChange(int newState);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetPlayState(int state);

    QString FURL;
    QString FUiMode = QStringLiteral("full");
    bool FContextMenu = true;
    bool FAutoStart = true;
    int FPlayState = wmppsUndefined;
    TMovieController* FBar = nullptr;
};
