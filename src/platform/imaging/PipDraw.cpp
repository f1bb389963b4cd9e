#include "platform/imaging/PipDraw.h"

#include <algorithm>
#include <cmath>

namespace pip {

QRgb FromColorRef(PipInt color) {
    const auto c = static_cast<uint32_t>(color);
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

void DrawSession(const Session& s, QPainter& painter, const DrawSettings& d) {
    if (!s.HasImage()) {
        throw PipError(QStringLiteral("No image loaded"));
    }
    const QImage& img = s.state.image;
    const QRect dest = d.dest.normalized();
    painter.save();
    painter.setClipRect(dest);
    painter.fillRect(dest, QColor::fromRgb(d.background));
    double scale = d.zoom > 0 ? d.zoom : 1.0;
    if (d.autoFit) {
        scale = std::min(double(dest.width()) / img.width(), double(dest.height()) / img.height());
        if (d.expansionLimit > 0) {
            scale = std::min(scale, d.expansionLimit);
        }
    }
    const double sw = img.width() * scale;
    const double sh = img.height() * scale;
    auto place = [&](double size, int start, int extent, int origin) {
        if (size <= extent) {
            return start + (extent - size) / 2.0;
        }
        return d.useOrigin ? start - origin * scale : start + (extent - size) / 2.0;
    };
    const QRectF target(place(sw, dest.left(), dest.width(), d.origin.x()),
                        place(sh, dest.top(), dest.height(), d.origin.y()), sw, sh);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, d.resizeMethod != 0);
    painter.drawImage(target, img);
    painter.restore();
}

} // namespace pip
