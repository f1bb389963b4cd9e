/*
 * Places the video widget of a movie inside a black control and passes on the mouse events that
 * widget receives. A resize, a new stretch mode or a new reserve leads to LayoutVideo, which
 * applies the rectangle VideoRect computes from the movie's natural size.
 */
#include "platform/mediaplayer/MediaPlayerControl.h"

#include "platform/mediaplayer/MediaMovie.h"

#include <QMouseEvent>

TMediaPlayerControl::TMediaPlayerControl(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    FMovie = new TMediaMovie(this);
    FVideo = FMovie->NewVideoWidget(this);
    // Tracking is set on both widgets so that moves arrive with no button held; the filter sees
    // the video widget's events before that widget does.
    FVideo->setMouseTracking(true);
    FVideo->installEventFilter(this);
    setMouseTracking(true);
}

TMediaPlayerControl::~TMediaPlayerControl() {
    FMovie->Close();
}

void TMediaPlayerControl::SetStretchToFit(bool stretch) {
    FStretch = stretch;
    LayoutVideo();
}

void TMediaPlayerControl::SetBottomReserve(int height) {
    FBottomReserve = std::max(0, height);
    LayoutVideo();
}

// A picture smaller than the area is not enlarged. For example, 800x600 in a 400x400 area shrinks
// to 400x300 and is placed at 0, 50.
QRect TMediaPlayerControl::VideoRect() const {
    const QRect area(0, 0, width(), std::max(0, height() - FBottomReserve));
    const QSize natural = FMovie->NaturalSize();
    if (FStretch || !natural.isValid() || natural.isEmpty()) {
        return area;
    }
    // Natural size, shrunk to fit when larger than the area, centred.
    QSize size = natural;
    if (size.width() > area.width() || size.height() > area.height()) {
        size.scale(area.size(), Qt::KeepAspectRatio);
    }
    return QRect(area.left() + (area.width() - size.width()) / 2,
                 area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
}

void TMediaPlayerControl::LayoutVideo() {
    FVideo->setGeometry(VideoRect());
}

void TMediaPlayerControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutVideo();
}

// Positions are converted from the video widget to this control, so they fit VideoRect. The events
// are reported but not consumed; the base class decides the result.
bool TMediaPlayerControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FVideo) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint p = FVideo->mapTo(this, e->position().toPoint());
            Q_EMIT MouseDown(e->button(), e->modifiers(), p.x(), p.y());
        } else if (event->type() == QEvent::MouseMove) {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint p = FVideo->mapTo(this, e->position().toPoint());
            Q_EMIT MouseMove(e->buttons(), e->modifiers(), p.x(), p.y());
        }
    }
    return QWidget::eventFilter(watched, event);
}
