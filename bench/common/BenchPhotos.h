#pragma once
// Pictures made for the benchmarks, with noise from a fixed seed so that every run codes the
// same data.
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>

// Gradients, texture and sensor-like noise, so the coded data is as dense as a photograph's.
inline QImage DensePhoto(int width, int height, uint32_t seed) {
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>((seed >> 24) % 25) - 12;
            const int tex = ((x * 7 + y * 3) % 97 < 48) ? 18 : -18;
            const int r = std::clamp(x * 255 / width + noise + tex, 0, 255);
            const int g = std::clamp(y * 255 / height + noise - tex / 2, 0, 255);
            const int b = std::clamp(128 + (x - y) * 100 / width + noise, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return img;
}

// Soft waves with a little grain, shifted to the right by shift pixels so that pictures differ.
inline QImage WavyPhoto(int width, int height, quint32 noise, int shift = 0) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 29);
            line[x] = qRgb(int(120 + 90 * std::sin((x + shift) / 53.0) * std::cos(y / 71.0)) + grain,
                           int(110 + 80 * std::sin((x + y) / 97.0)) + grain,
                           int(100 + 70 * std::cos((x - y) / 131.0)) + grain);
        }
    }
    return image;
}
