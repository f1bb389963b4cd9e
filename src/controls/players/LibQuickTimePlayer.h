#pragma once
// TQuickTimePlayer: a control that shows and plays one QuickTime movie, with the movie
// controller bar below the picture when asked; TQuickTimeController wraps that bar with the
// controller's flags and actions. The video player panel creates the control for the QuickTime
// engine. Movies come from the QuickTime binding; the toolbox plays a movie made while the
// control's port is current in the control itself, picture and sound.
#include "imaging/video/LibQuickTime.h"

#include <QRect>
#include <QWidget>

#include <memory>

class TQuickTimePlayer;

// A movie rectangle as top, left, bottom, right (bottom and right exclusive).
struct TMovieRect {
    int Top = 0;
    int Left = 0;
    int Bottom = 0;
    int Right = 0;
    bool operator==(const TMovieRect&) const = default;
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
};

// The inputs of one layout pass.
struct TMovieLayoutInput {
    QSize Client;
    QSize Natural;
    int ControllerHeight = 0; // the visible bar's height
    int Frame = 0;            // twice the border size
    bool HasMovie = true;
    bool KeepSize = false;
    bool KeepScale = true;
    bool ShowController = false;
    int MaxScale = 0;
};

// Where the movie (and its bar) go in the client area, centred. A movie without a picture
// (no natural width or height) fills the client: there is no aspect ratio to keep.
TMovieRect LayoutMovieRect(const TMovieLayoutInput& in);

class TQuickTimeController {
public:
    explicit TQuickTimeController(TQuickTimePlayer* player);
    ~TQuickTimeController();
    TQuickTimeController(const TQuickTimeController&) = delete;
    TQuickTimeController& operator=(const TQuickTimeController&) = delete;

    bool GetVisible() const;
    void SetVisible(bool visible);
    int GetControllerHeight() const;
    int GetControllerBarHeight() const;
    int GetVisibleControllerHeight() const;
    bool GetBorderVisible() const;
    void SetBorderVisible(bool visible);
    int BorderSize() const;
    quint32 GetControlFlags() const;
    void SetControlFlags(quint32 flags);
    quint32 GetExplicitControlFlags() const;
    void SetExplicitControlFlags(quint32 flags);
    void HideControllerButton(quint32 flag);
    void ShowControllerButton(quint32 flag);
    void Play();
    // The action filter: sees every action first; never swallows one.
    bool MCFilter(int action);

    MovieController Handle() const { return FController; }
    QRect ControllerBounds() const;

private:
    int FBarHeight = 0;
    QtRect FMovieBox;
    QtRect FControllerBounds;
    TQuickTimePlayer* FPlayer;
    MovieController FController = nullptr;
};

class TQuickTimePlayer : public QWidget {
    Q_OBJECT
public:
    explicit TQuickTimePlayer(QWidget* parent = nullptr);
    ~TQuickTimePlayer() override;

    // True when movies can be played here: the toolbox loads and a media player stands under it.
    static bool QuickTimeSupported();

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& name);
    void OpenFile(const QString& name);
    void OpenURL(const QString& url);
    void SetMovie(std::unique_ptr<TQuickTimeMovie> movie);
    void CloseMovie();

    void Play();
    void Pause();
    void Stop();
    void GotoBeginning();
    bool Playing() const { return FPlaying; }

    // QuickTime volume units: -256..256, 256 full.
    int GetVolume() const;
    void SetVolume(int volume);
    int GetMovieWidth() const;
    int GetMovieHeight() const;

    bool KeepSize() const { return FKeepSize; }
    void SetKeepSize(bool value);
    bool KeepScale() const { return FKeepScale; }
    void SetKeepScale(bool value);
    bool GetShowController() const { return FShowController; }
    void SetShowController(bool value);
    bool Looping() const { return FLooping; }
    void SetLooping(bool value) { FLooping = value; }
    int MaxScale() const { return FMaxScale; }
    void SetMaxScale(int value) { FMaxScale = value; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value) { FAutoSize = value; }

    void ResizeController();
    TMovieRect MovieRect() const { return FMovieRect; }
    TQuickTimeMovie* Movie() const { return FMovie.get(); }
    TQuickTimeController* Controller() const { return FController.get(); }
    // The control's window as the toolbox knows it, and its port there.
    void* WindowHandle() { return static_cast<void*>(static_cast<QWidget*>(this)); }
    GrafPtr Port() const { return FPort; }

    // Makes the control's port current, so the movies opened next play in it.
    void InitializeWindow();
    // Offers a window event to the movie controller; true when the controller used it.
    bool ProcessMovieEvent(QEvent* event);
    // The end-of-movie step: loops or stops and reports, then waits for the next end.
    void WMQTStop();
    QSize sizeHint() const override;

Q_SIGNALS:
    void OnStop(QObject* sender);
    void OnStartBuffering(QObject* sender);
    void OnStopBuffering(QObject* sender);
    void ContextPopup(const QPoint& pos);
    void OnMouseMove(QObject* sender, Qt::KeyboardModifiers shift, int x, int y);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void ArmEndCallBack();
    void ApplyGeometry();

    bool FLastShownController = false;
    TMovieRect FLastRect;
    bool FLaidOut = false;
    GrafPtr FPort = nullptr;
    QTCallBack FEndCallBack = nullptr;
    std::unique_ptr<TQuickTimeMovie> FMovie;
    std::unique_ptr<TQuickTimeController> FController;
    bool FKeepScale = true;
    bool FLooping = false;
    QString FFileName;
    bool FPlaying = false;
    bool FKeepSize = false;
    bool FShowController = false;
    TMovieRect FMovieRect;
    int FMaxScale = 0;
    bool FAutoSize = false;
    int FVolume = 256;
};
