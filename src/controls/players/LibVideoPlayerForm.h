#pragma once
// TFormVideoPlayerControl: the program's own control bar under a video (play, stop, pause,
// volume, progress), with the black panel the video is shown in.
#include <QWidget>

class QLabel;
class QProgressBar;
class QSlider;
class QToolButton;
class TVideoPlayer;

class TFormVideoPlayerControl : public QWidget {
    Q_OBJECT
public:
    explicit TFormVideoPlayerControl(QWidget* parent = nullptr);

    QWidget* PanelBackground;
    QWidget* PanelControls;
    QToolButton* sbPlay;
    QToolButton* sbStop;
    QToolButton* sbPause;
    QSlider* tbVolume;
    QProgressBar* pbPlaying;
    QLabel* LabelBuffering;
    // The player the bar drives (not owned).
    TVideoPlayer* Player = nullptr;
    // Cleared while the program moves the volume bar, so the move is not echoed to the player.
    bool VolumeEcho = true;

    void sbPlayClick();
    void sbPauseClick();
    void sbStopClick();
    void tbVolumeChange();
    void ShowBuffering(bool buffering);
    // Places the panels: the video above, the bar (when shown) 25 pixels high at the bottom.
    void Relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
};
