#include "platform/imaging/PipDraw.h"

#include "platform/imaging/PipImage.h"
#include "platform/imaging/PipResample.h"
#include "platform/imaging/PipTransition.h"

#include <algorithm>
#include <cmath>

namespace pip {

// A reduced picture larger than this is not kept between drawings (bytes stay bounded by it).
constexpr qint64 kKeptReductionPixels = 16 * 1024 * 1024;

struct FrameKey {
    qint64 image = 0;
    QSize frame;
    QRect target;
    int filter = -1;
    QRgb background = 0;
    bool operator==(const FrameKey&) const = default;
};

struct DrawState {
    // The whole picture reduced with a filter, reused while panning or repainting.
    qint64 reducedImage = 0;
    QSize reducedSize;
    int reducedFilter = -1;
    QImage reduced;
    // The last frame composed, and what it was composed from.
    FrameKey composedKey;
    QImage composed;
    // What the last drawing put on the device: where the next transition starts.
    QImage shown;
    TransitionPlay transition;
};

namespace {

DrawState& StateOf(Session& s) {
    if (!s.drawState) {
        s.drawState = std::make_shared<DrawState>();
    }
    return *s.drawState;
}

QImage Filled(const QSize& size, QRgb color) {
    QImage frame(size, QImage::Format_RGB32);
    if (frame.isNull()) {
        throw PipError(
            QStringLiteral("Not enough memory for a frame of %1 x %2").arg(size.width()).arg(size.height()));
    }
    frame.fill(color);
    return frame;
}

const QImage& Reduced(DrawState& st, const QImage& img, const QSize& size, int filter) {
    if (st.reduced.isNull() || st.reducedImage != img.cacheKey() || st.reducedSize != size ||
        st.reducedFilter != filter) {
        st.reduced = Resampled(img, size.width(), size.height(), filter);
        st.reducedImage = img.cacheKey();
        st.reducedSize = size;
        st.reducedFilter = filter;
    }
    return st.reduced;
}

// A reduction too large to keep: the source under the visible part (with a margin for the
// kernel) reduced on its own.
void DrawReducedPart(QPainter& p, const QImage& img, const QRect& target, const QRect& visible, int filter) {
    const double sx = double(target.width()) / img.width();
    const double sy = double(target.height()) / img.height();
    const QRect v = visible.translated(-target.topLeft());
    const int margin = int(std::ceil(4 / std::min(sx, sy)));
    const int x0 = std::max(0, int(std::floor(v.left() / sx)) - margin);
    const int y0 = std::max(0, int(std::floor(v.top() / sy)) - margin);
    const int x1 = std::min(img.width(), int(std::ceil((v.right() + 1) / sx)) + margin);
    const int y1 = std::min(img.height(), int(std::ceil((v.bottom() + 1) / sy)) + margin);
    const QImage part = img.copy(x0, y0, x1 - x0, y1 - y0);
    const int w = std::max(1, int(std::lround(part.width() * sx)));
    const int h = std::max(1, int(std::lround(part.height() * sy)));
    p.drawImage(QPoint(target.left() + int(std::lround(x0 * sx)), target.top() + int(std::lround(y0 * sy))),
                Resampled(Normalised(part), w, h, filter));
}

// The frame without any transition: the background and the picture scaled into target.
QImage Compose(DrawState& st, const QImage& img, const QSize& frameSize, const QRect& target, int filter,
               QRgb background) {
    QImage frame = Filled(frameSize, background);
    const QRect visible = target & frame.rect();
    if (visible.isEmpty()) {
        return frame;
    }
    QPainter p(&frame);
    if (filter == 0 || target.size() == img.size()) {
        // Nearest neighbour, or a picture shown at its own size, needs no kernel.
        p.drawImage(target, img);
    } else if (target.width() < img.width() && target.height() < img.height()) {
        if (qint64(target.width()) * target.height() <= kKeptReductionPixels) {
            p.drawImage(target.topLeft(), Reduced(st, img, target.size(), filter));
        } else {
            DrawReducedPart(p, img, target, visible, filter);
        }
    } else {
        // Only the visible part is enlarged: its cost is bounded by the device, not the zoom.
        p.drawImage(visible.topLeft(),
                    ResampleRegion(img, target.size(), visible.translated(-target.topLeft()),
                                   KernelOfFilter(filter)));
    }
    return frame;
}

} // namespace

QRgb FromColorRef(PipInt color) {
    const auto c = static_cast<uint32_t>(color);
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

int DrawSession(Session& s, QPainter& painter, const DrawSettings& d) {
    if (!s.HasImage()) {
        throw PipError(QStringLiteral("No image loaded"));
    }
    const QImage& img = s.state.image;
    const QRect dest = d.dest.normalized();
    if (dest.isEmpty()) {
        return -1;
    }
    // Frames are made in device pixels, so a high-density screen gets its full detail.
    const double dpr = painter.device() ? std::max(1.0, double(painter.device()->devicePixelRatio())) : 1.0;
    const QSize frameSize(int(std::lround(dest.width() * dpr)), int(std::lround(dest.height() * dpr)));
    double scale = d.zoom > 0 ? d.zoom : 1.0;
    if (d.autoFit) {
        scale = std::min(double(dest.width()) / img.width(), double(dest.height()) / img.height());
        if (d.expansionLimit > 0) {
            scale = std::min(scale, d.expansionLimit);
        }
    }
    scale *= dpr;
    // Sizes are truncated as the viewer truncates them, so its mapping of points agrees.
    const QSize scaled(std::max(1, int(img.width() * scale + 1e-6)),
                       std::max(1, int(img.height() * scale + 1e-6)));
    const auto place = [&](int size, int extent, int origin) {
        if (size <= extent || !d.useOrigin) {
            return (extent - size) / 2;
        }
        return -int(std::lround(origin * scale));
    };
    const QRect target(place(scaled.width(), frameSize.width(), d.origin.x()),
                       place(scaled.height(), frameSize.height(), d.origin.y()), scaled.width(),
                       scaled.height());

    DrawState& st = StateOf(s);
    const FrameKey key{img.cacheKey(), frameSize, target, std::max(0, d.resizeMethod), d.background};
    if (st.composed.isNull() || !(st.composedKey == key)) {
        st.composed = Compose(st, img, frameSize, target, key.filter, d.background);
        st.composedKey = key;
    }
    if (d.transition) {
        st.transition.Start(st.shown.size() == frameSize ? st.shown : Filled(frameSize, d.background),
                            img.cacheKey(), d.transitionType, d.transitionDelay);
    } else if (!st.transition.RunsFor(img.cacheKey(), frameSize)) {
        // A new picture, a new size or a changed image ends a transition where it stands.
        st.transition.Cancel();
    }
    st.shown = st.transition.Running() ? st.transition.Step(st.composed) : st.composed;

    painter.save();
    painter.setClipRect(dest);
    painter.drawImage(QRectF(dest), st.shown, QRectF(st.shown.rect()));
    painter.restore();
    return st.transition.Running() ? st.transition.Delay() : -1;
}

} // namespace pip
