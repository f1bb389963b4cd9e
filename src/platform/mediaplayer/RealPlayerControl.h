#pragma once
// TRealPlayerControl: stands in for the RealPlayer control. Two instances with the same
// console name work together: the "ImageWindow" one plays Source and shows the picture, the
// "ControlPanel" one shows play, pause and stop buttons and a position slider for it.
#include "platform/mediaplayer/MediaPlayerControl.h"

#include <QMap>

class QSlider;
class QToolButton;

class TRealPlayerControl : public TMediaPlayerControl {
    Q_OBJECT
public:
    // Play states.
    static constexpr int rpStopped = 0;
    static constexpr int rpContacting = 1;
    static constexpr int rpBuffering = 2;
    static constexpr int rpPlaying = 3;
    static constexpr int rpPaused = 4;

    explicit TRealPlayerControl(QWidget* parent = nullptr);
    ~TRealPlayerControl() override;

    QString Controls() const { return FControls; }
    void SetControls(const QString& controls);
    QString Console() const { return FConsole; }
    void SetConsole(const QString& console);
    QString Source() const { return FSource; }
    // Opens the source (image window only).
    void SetSource(const QString& source);

    void DoPlay();
    void DoPause();
    void DoStop();
    void SetPosition(qint64 ms);
    int GetPlayState() const;
    int GetVolume() const;
    void SetVolume(int volume);
    // Named display and context-menu switches.
    void SetSwitch(const QString& name, bool on) { FSwitches[name] = on; }
    bool GetSwitch(const QString& name) const { return FSwitches.value(name, false); }

    bool IsImageWindow() const;
    // The image window of this control's console, or nullptr.
    TRealPlayerControl* ImageWindow() const;

Q_SIGNALS:
    void PlayStateChange(int newState);
    void PositionChange(qint64 position, qint64 length);

private:
    void SetState(int state);
    void SetupPanel();

    QString FControls = QStringLiteral("ImageWindow");
    QString FConsole;
    QString FSource;
    int FState = rpStopped;
    QMap<QString, bool> FSwitches;
    QWidget* FPanel = nullptr;
};
