#pragma once
// The preview: the program's icon bouncing inside a small X window that a settings program
// hands over. It waits until that window is shown and ends once it is hidden again.
#include "screensaver/ScnSaverX11.h"

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <functional>

class QTimer;

// The icon's path: 32 x 32, one pixel a step each way, turning at the window's edges.
class TPreviewBounce {
public:
    static constexpr int kIconSize = 32;
    TPreviewBounce(int width, int height);
    QPoint Position() const { return {FX, FY}; }
    // Turns at an edge, then moves one step.
    void Step();

private:
    int FWidth;
    int FHeight;
    int FX;
    int FY;
    int FDx = 1;
    int FDy = 1;
};

class TPreviewWindow : public QWidget {
    Q_OBJECT
public:
    // windowId: the X window to draw into. The state and size of that window are asked of the
    // X server by default; tests give their own.
    explicit TPreviewWindow(quint64 windowId, QWidget* parent = nullptr);

    std::function<TXWindowState(quint64)> WindowState = X11WindowState;
    std::function<QSize(quint64)> WindowSize = X11WindowSize;
    // Whether our window is put inside the X window (tests draw on their own).
    bool Embed = true;

    // Starts the 10 ms ticks.
    void Start();
    // One tick: wait, draw, or end.
    void Tick();
    bool Drawing() const { return FBounce != nullptr; }
    QPoint IconPosition() const { return FBounce ? FBounce->Position() : QPoint(-1, -1); }

    // The drawn icon.
    static QPixmap ProgramIcon();

Q_SIGNALS:
    void Finished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    quint64 FWindowId;
    QTimer* FTimer;
    std::unique_ptr<TPreviewBounce> FBounce;
    QPixmap FIcon;
    bool FDone = false;
};
