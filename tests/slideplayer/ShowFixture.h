#pragma once
// Shows built by our own writer for the player's tests: slides of one flat colour each, so a
// screenshot tells which slide is on screen.
#include "export/slideshow/CvSlideshow.h"
#include "export/slideshow/SaveShowProgram.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>

#include <vector>

namespace showfixture {

inline const std::vector<QColor>& Colors() {
    static const std::vector<QColor> colors{QColor(220, 30, 30), QColor(30, 200, 40), QColor(40, 60, 230)};
    return colors;
}

// Writes a show of the first count colours to target from the given player program.
inline bool BuildShow(const QString& folder, const QString& stub, const QString& target, int count,
                      const std::function<void(TCvSlideshow&)>& adjust = {}) {
    TCvSlideshow show;
    show.ImageSize = 5;
    for (int i = 0; i < count; ++i) {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(Colors()[size_t(i)]);
        const QString file = QDir(folder).filePath(QString("Slide%1.jpg").arg(i));
        image.save(file, "JPEG", 95);
        show.Files << file;
        show.Captions << QString("Caption %1").arg(i);
    }
    show.ShowCaptions = true;
    if (adjust) {
        adjust(show);
    }
    return SaveShowProgram(show, stub, target);
}

// A stand-in for the player program where only the appended show matters.
inline QString FakeStub(const QString& folder) {
    const QString path = QDir(folder).filePath("stub");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(4096, 'E'));
    return path;
}

inline bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

} // namespace showfixture
