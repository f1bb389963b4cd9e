#pragma once
// TMediaPlayerControl: a video area on one TMediaMovie, the common part of the outside player
// controls' stand-ins. Shows the picture stretched to fit (keeping its aspect ratio) or at its
// natural size, centred, and reports mouse presses and moves over the picture.
#include <QWidget>

class TMediaMovie;

class TMediaPlayerControl : public QWidget {
    Q_OBJECT
public:
    explicit TMediaPlayerControl(QWidget* parent = nullptr);
    ~TMediaPlayerControl() override;

    TMediaMovie* Movie() const { return FMovie; }
    QWidget* VideoWidget() const { return FVideo; }
    bool StretchToFit() const { return FStretch; }
    void SetStretchToFit(bool stretch);
    // Height kept free at the bottom (for a control bar).
    void SetBottomReserve(int height);
    // Where the picture is shown, in the control's coordinates.
    QRect VideoRect() const;

Q_SIGNALS:
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void LayoutVideo();

private:
    TMediaMovie* FMovie;
    QWidget* FVideo;
    bool FStretch = true;
    int FBottomReserve = 0;
};
