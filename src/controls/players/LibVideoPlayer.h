#pragma once
// TVideoPlayer: plays a video file or web address through whichever engine suits it (the
// Windows Media Player stand-in, the QuickTime player control or the RealPlayer stand-in, all on
// the movie layer) behind one panel, and reports progress, volume, buffering and the end of
// playback. TVideoPlayerCtl puts the panel together with the program's own control bar.
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;
class TFormVideoPlayerControl;
class TQuickTimePlayer;
class TRealPlayerControl;
class TWindowsMediaPlayer;

enum TVideoEngine { veAuto = 0, veWindowsMedia = 1, veQuickTime = 2, veRealPlayer = 3 };

// What the media detector reports of a file: a status (0 success, E_FAIL, ...) and its streams.
struct TMediaDetection {
    quint32 Status = 0;
    struct TStream {
        bool Video = false;
        bool Audio = false;
    };
    std::vector<TStream> Streams;
};

class TVideoPlayer : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 E_FAIL_STATUS = 0x80004005;
    static constexpr quint32 VFW_E_INVALID_FILE_FORMAT = 0x8004022B;
    static constexpr quint32 FILE_NOT_FOUND_STATUS = 0x80070002;

    explicit TVideoPlayer(QWidget* parent = nullptr);
    ~TVideoPlayer() override;

    void Open(const QString& name, TVideoEngine engine);
    void Play();
    void PlayFromBeginning();
    void Pause();
    void Stop();

    bool GetPlaying() const;
    int GetVolume() const;
    void SetVolume(int volume);
    bool GetStretchToFit() const;
    void SetStretchToFit(bool stretch);
    bool ShowController() const { return FShowController; }
    void SetShowController(bool show);
    bool AutoStart() const { return FAutoStart; }
    void SetAutoStart(bool autoStart) { FAutoStart = autoStart; }
    bool FileOpened() const { return FFileOpened; }

    // Engine choice.
    TVideoEngine GetPlayerToUse(const QString& fileName) const;
    static TVideoEngine GetPlayerToUseRemote(const QString& address);
    static bool SupportedByRealPlayer(const QString& name);
    bool SupportedByWindowsMedia(const QString& name) const;
    // Looks into a media file; the default opens it with the movie layer. Tests replace it.
    using TMediaDetector = std::function<TMediaDetection(const QString& fileName)>;
    static void SetMediaDetector(TMediaDetector detector);

    void FreeCurrentPlayer();
    void ShowError(const QString& text, TVideoEngine engine);
    void CheckVolumeRange();
    // The progress timer's step for the engine present.
    void ProgressTick();

    // Engines and panels present, for the owners and tests.
    TWindowsMediaPlayer* WindowsMediaPlayer() const { return FWmp; }
    TQuickTimePlayer* QuickTimePlayer() const { return FQuickTime; }
    TRealPlayerControl* RealPlayerImage() const { return FRealImage; }
    TRealPlayerControl* RealPlayerPanel() const { return FRealPanel; }
    QWidget* ErrorPanel() const { return FErrorPanel; }
    // The texts the error panel shows (message, then the link when there is one).
    QStringList ErrorTexts() const;
    static QString DownloadPage(TVideoEngine engine);
    void DownloadPageOf(TVideoEngine engine);

Q_SIGNALS:
    void OnVolumeChanged(QObject* sender, int volume);
    void OnDisplayContextMenu(QObject* sender, int x, int y);
    void OnProgressUpdate(QObject* sender, double position);
    void OnPlayerMouseMoved(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void OnDonePlaying(QObject* sender);
    void OnStartBuffering(QObject* sender);
    void OnStopBuffering(QObject* sender);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OpenRealPlayer(const QString& name);
    bool OpenQuickTime(const QString& name, bool remote);
    bool OpenWindowsMedia(const QString& name);
    void FixupContextMenu();
    void UpdateProgress(double position);
    void StartedBuffering();
    void StoppedBuffering();
    void NotifyVolumeChange(int volume);
    void StartProgressTimer();

    TQuickTimePlayer* FQuickTime = nullptr;
    TWindowsMediaPlayer* FWmp = nullptr;
    TRealPlayerControl* FRealImage = nullptr;
    TRealPlayerControl* FRealPanel = nullptr;
    QWidget* FErrorPanel = nullptr;
    bool FAutoStart = true;
    bool FShowController = true;
    bool FFileOpened = false;
    QTimer* FProgressTimer = nullptr;
    QTimer* FVolumeTimer;
    int FLastVolume = -50;
};

class TVideoPlayerCtl : public QWidget {
    Q_OBJECT
public:
    explicit TVideoPlayerCtl(QWidget* parent = nullptr);
    ~TVideoPlayerCtl() override;

    void Open(const QString& name, TVideoEngine engine);
    // True while Open runs. Opening a movie waits in an event loop, where a window's close can
    // arrive: an owner that frees the player then calls DeleteWhenOpened instead of deleting it.
    bool Opening() const { return FOpening > 0; }
    // Hides the player; once Open has returned it stops and is deleted (deleteLater).
    void DeleteWhenOpened();
    void Stop();
    QString GetURL() const { return FURL; }
    void SetURL(const QString& url);
    bool GetAutoStart() const;
    void SetAutoStart(bool autoStart);
    bool GetPlaying() const;
    bool GetStretchToFit() const;
    void SetStretchToFit(bool stretch);
    bool GetShowCommonPlayerControls() const;
    void SetShowCommonPlayerControls(bool show);
    bool GetShowInternalPlayerControls() const;
    void SetShowInternalPlayerControls(bool show);

    TVideoPlayer* Player() const { return FPlayer; }
    TFormVideoPlayerControl* Form() const { return FForm; }

Q_SIGNALS:
    void OnDonePlaying(QObject* sender);
    void OnPlayerMouseMoved(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);
    void OnDisplayContextMenu(QObject* sender, int x, int y);

private:
    QString FURL;
    TFormVideoPlayerControl* FForm;
    TVideoPlayer* FPlayer;
    int FOpening = 0;
    bool FDeleteWhenOpened = false;
};
