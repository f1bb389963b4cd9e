#include "videothumb/VideoThumbnail.h"

#include "imaging/LibImageBox.h"
#include "imaging/LibVideoFrameGrabber.h"

#include <QFileInfo>
#include <QPainter>
#include <QPolygon>
#include <QSaveFile>

namespace {

// The resampling of thumbnails (Lanczos) where the program's preferences are not at hand.
constexpr qint32 kThumbnailResizeMethod = 6;

// A dark frame with film perforations along both edges and a play mark in the middle. Drawn
// without text, so that it needs no fonts in a run without a display.
QImage DrawPlaceholder(int width, int height, QColor mark) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(48, 48, 52));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 22));
    const int strip = height / 8;
    painter.drawRect(0, 0, width, strip);
    painter.drawRect(0, height - strip, width, strip);
    painter.setBrush(QColor(200, 200, 200));
    const int hole = strip / 2;
    for (int x = hole / 2; x + hole < width; x += hole * 2) {
        painter.drawRect(x, hole / 2, hole, hole);
        painter.drawRect(x, height - strip + hole / 2, hole, hole);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(mark);
    const int cx = width / 2;
    const int cy = height / 2;
    const int r = height / 5;
    painter.drawPolygon(QPolygon({QPoint(cx - r * 2 / 3, cy - r), QPoint(cx - r * 2 / 3, cy + r), QPoint(cx + r, cy)}));
    painter.end();
    return image;
}

bool IsRealMedia(const QString& file) {
    const QString ext = QFileInfo(file).suffix().toUpper();
    return ext == "RM" || ext == "RMVB" || ext == "RAM";
}

QImage GrabFrame(const TCvVideoJob& job) {
    TVideoFrameGrabber grabber;
    grabber.SetFilename(job.VideoFile);
    QImage frame;
    if (job.Position < 0) {
        grabber.GrabPosterFrame(frame);
    } else {
        grabber.SetSecondsOffset(job.Position);
        grabber.GrabFrame(frame);
    }
    return frame;
}

} // namespace

QImage VideoPlaceholderBitmap() {
    return DrawPlaceholder(160, 120, QColor(230, 230, 230));
}

QImage RealVideoPlaceholderBitmap() {
    return DrawPlaceholder(320, 240, QColor(90, 160, 230));
}

QImage BuildVideoThumbnail(const TCvVideoJob& job) {
    if (IsRealMedia(job.VideoFile)) {
        return RealVideoPlaceholderBitmap();
    }
    try {
        const QImage frame = GrabFrame(job);
        if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0) {
            return VideoPlaceholderBitmap();
        }
        TCvImageBox box;
        if (!box.LoadFromBitmap(frame)) {
            return VideoPlaceholderBitmap();
        }
        box.OpResizeEx(job.Width, job.Height, kThumbnailResizeMethod, true);
        if (box.ImageBitsPerPixel() > 8) {
            box.OpReduceColors(256, 8, true);
        }
        QImage thumbnail;
        return box.CopyToBitmap(thumbnail) && !thumbnail.isNull() ? thumbnail : VideoPlaceholderBitmap();
    } catch (const std::exception&) {
        return VideoPlaceholderBitmap();
    }
}

bool MakeThumbnail(const TCvVideoJob& job) {
    try {
        const QImage thumbnail = BuildVideoThumbnail(job);
        // Written aside and renamed over the output, so a run ended half-way leaves no torn file.
        QSaveFile file(job.OutputFile);
        return !thumbnail.isNull() && file.open(QIODevice::WriteOnly) && thumbnail.save(&file, "BMP") &&
               file.commit();
    } catch (const std::exception&) {
        return false;
    }
}
