#pragma once
// A picture that looks like a photograph, for screenshots: a sky over two hills.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

namespace testsupport {

// Writes a 1200 x 800 landscape as a JPEG at path; returns path.
inline QString writeSceneJpeg(const QString& path, QColor sky, QColor land) {
    QImage image(1200, 800, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, 800);
    gradient.setColorAt(0, sky);
    gradient.setColorAt(1, sky.lighter(160));
    p.fillRect(image.rect(), gradient);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(land);
    p.drawEllipse(QRectF(-200, 500, 1000, 600));
    p.setBrush(land.darker(130));
    p.drawEllipse(QRectF(400, 550, 1100, 600));
    p.end();
    image.save(path, "JPEG", 90);
    return path;
}

} // namespace testsupport
