/*
 * Moves an icon about in a window that belongs to another program, driven by one timer. Ticks do
 * nothing until that window is viewable; the first viewable tick reads its size, creates the
 * bounce and shows our widget. Later ticks move the icon and ask for a repaint, until the window
 * is no longer viewable and Finished is emitted once.
 */
#include "screensaver/ScnSaverPreview.h"

#include <QPainter>
#include <QTimer>
#include <QWindow>

// Starts in the middle: a width of 152 gives 76 - 16 = 60.
TPreviewBounce::TPreviewBounce(int width, int height)
    : FWidth(width), FHeight(height), FX(width / 2 - kIconSize / 2), FY(height / 2 - kIconSize / 2) {}

void TPreviewBounce::Step() {
    // The edge tests use <= and >= so a window smaller than the icon cannot send it away.
    if (FX <= 0) {
        FDx = 1;
    } else if (FX + kIconSize + 1 >= FWidth) {
        // With a width of 152 the icon turns at x = 119, as 119 + 32 + 1 = 152. In a window 20
        // wide it starts at -6, moves up to 1 and then swings between 0 and 1.
        FDx = -1;
    }
    if (FY <= 0) {
        FDy = 1;
    } else if (FY + kIconSize + 1 >= FHeight) {
        FDy = -1;
    }
    FX += FDx;
    FY += FDy;
}

TPreviewWindow::TPreviewWindow(quint64 windowId, QWidget* parent)
    : QWidget(parent), FWindowId(windowId), FTimer(new QTimer(this)), FIcon(ProgramIcon()) {
    setObjectName(QStringLiteral("Preview"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(FTimer, &QTimer::timeout, this, &TPreviewWindow::Tick);
}

void TPreviewWindow::Start() {
    FTimer->start(10);
}

void TPreviewWindow::Tick() {
    if (FDone) {
        return;
    }
    const TXWindowState state = WindowState(FWindowId);
    if (!FBounce) {
        if (state != TXWindowState::Viewable) {
            return;
        }
        const QSize size = WindowSize(FWindowId);
        FBounce = std::make_unique<TPreviewBounce>(size.width(), size.height());
        if (Embed) {
            // Called for its side effect: it creates the native window, without which
            // windowHandle() can be null on the next lines.
            winId();
            if (QWindow* host = QWindow::fromWinId(WId(FWindowId))) {
                windowHandle()->setParent(host);
            }
        }
        setGeometry(0, 0, size.width(), size.height());
        show();
        update();
        return;
    }
    if (state != TXWindowState::Viewable) {
        // Set before the signal, so a slot that calls Tick again returns at once and Finished is
        // not repeated.
        FDone = true;
        FTimer->stop();
        Q_EMIT Finished();
        return;
    }
    FBounce->Step();
    update();
}

void TPreviewWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (FBounce) {
        p.drawPixmap(FBounce->Position(), FIcon);
    }
}

QPixmap TPreviewWindow::ProgramIcon() {
    const int size = TPreviewBounce::kIconSize;
    QPixmap icon(size, size);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(QColor(70, 130, 200));
    p.drawRoundedRect(QRectF(1.5, 4.5, size - 3, size - 9), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 210, 60));
    p.drawEllipse(QPointF(size * 0.7, size * 0.35), 3.5, 3.5);
    p.setBrush(QColor(60, 150, 70));
    const QPointF hills[] = {{3, size - 6.0}, {12, 13}, {19, 20}, {23, 16}, {size - 3.0, size - 6.0}};
    p.drawPolygon(hills, 5);
    return icon;
}
