#pragma once
// Drawing a session's image onto a painter, and painting onto the image.
#include "platform/imaging/PipCore.h"

#include <QPainter>

namespace pip {

// Colours travel as 0x00BBGGRR numbers.
QRgb FromColorRef(PipInt color);

struct DrawSettings {
    QRect dest;
    QRgb background = 0;
    bool autoFit = true;
    double zoom = 1.0;
    double expansionLimit = 4.0;
    int resizeMethod = 0;
    bool useOrigin = true;
    QPoint origin;
    // Start a transition from what the session showed last; a started one goes on by itself.
    bool transition = false;
    int transitionType = 99;
    int transitionDelay = 25;
};

// Fills the rectangle with the background and draws the image scaled into it with the
// resampling filter: fitted (never enlarged beyond the limit) or at the zoom, centred where it
// is smaller than the rectangle, else starting at the origin pixel. While a transition plays,
// each call draws its next step. Answers the milliseconds after which the caller should draw
// again for the next step, or -1 when no transition is left to play.
int DrawSession(Session& s, QPainter& painter, const DrawSettings& settings);

} // namespace pip
