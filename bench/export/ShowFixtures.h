/*
 * Paints a synthetic photograph and saves it as a JPEG for the benchmarks to decode.
 */
#pragma once
// A camera-like picture: sky, hills and fine noise, so that decoding costs what a photograph
// costs.
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>

inline bool WriteCameraJpeg(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same picture on every run.
    QRandomGenerator rng(42);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // One value from 0 to 23 goes to all three channels, so the noise varies brightness
            // rather than colour.
            const int n = int(rng.bounded(24));
            line[x] = qRgb(std::min(255, 60 + x * 120 / width + n), std::min(255, 90 + y * 100 / height + n),
                           std::min(255, 180 - y * 80 / height + n));
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 100, 50, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(-width * 0.2, height * 0.6, width * 0.9, height * 0.8));
    // Painting must end before the image is saved.
    p.end();
    return image.save(path, "JPEG", 92);
}
