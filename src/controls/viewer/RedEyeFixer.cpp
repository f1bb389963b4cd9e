/*
 * Paints the red-eye engine's working bitmap with optional overlays and turns mouse input into eye
 * selections. The press and release handlers split the work by FUseAutoBox: a click selects at
 * once, or a drag gives a box. Engine changes come back through OnChanged, which schedules a
 * repaint.
 */
#include "controls/viewer/RedEyeFixer.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

TRedEyeFixer::TRedEyeFixer(QWidget* parent) : QWidget(parent) {
    try {
        setCursor(Qt::CrossCursor);
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(100, 100);
        FEngine.OnChanged = [this] { update(); };
    } catch (const std::exception& e) {
        throw ECvPlainError("Error creating TRedEyeFixer: " + ExceptionMessage(e));
    }
}

void TRedEyeFixer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // WA_OpaquePaintEvent stops Qt from clearing the widget first, so this fill has to cover
    // whatever the bitmap leaves bare.
    p.fillRect(rect(), palette().window());
    p.drawImage(0, 0, FEngine.WorkingBitmap());
    if (DrawEdges) {
        p.setPen(QPen(Qt::green, 2));
        for (const TPixel& e : FEngine.Edges()) {
            p.drawLine(e.X, e.Y, e.X + 1, e.Y + 1);
        }
    }
    const TPixel& w = FEngine.WhiteSpot();
    if (DrawWhiteSpotLoc) {
        p.setPen(Qt::black);
        p.drawLine(w.X - 4, w.Y, w.X + 4, w.Y);
        p.drawLine(w.X, w.Y - 4, w.X, w.Y + 4);
    }
    if (DrawSelBox && !FEngine.EyeRegion().isEmpty()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(FEngine.EyeRegion());
    }
}

void TRedEyeFixer::mousePressEvent(QMouseEvent* event) {
    const QPoint pt = event->position().toPoint();
    if (FUseAutoBox) {
        SelectPt(pt.x(), pt.y());
    } else {
        FRegionStart = pt;
    }
}

void TRedEyeFixer::mouseReleaseEvent(QMouseEvent* event) {
    if (!FUseAutoBox) {
        // A drag up or to the left gives a negative size, so the corners are put in order.
        SelectRegion(QRect(FRegionStart, event->position().toPoint()).normalized());
    }
}
