#pragma once
// A camera card of distinct pictures for the benchmarks that compare against a peer: copies of a
// few masters would let the page cache, the decoders and the peers' caches see one picture many
// times, which no real card does. Each picture has its own content, an EXIF date of its own and
// an embedded thumbnail of its own, as a camera writes them.
#include "common/BenchPhotos.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

struct TBenchCardLayout {
    int Folders = 10;
    int PerFolder = 200;
    int Width = 1200;
    int Height = 900;
    // The folders' names: the folder's number (100, 101, ...) then this.
    QString FolderSuffix = QStringLiteral("CANON");
    // Set: the folders are made below root/DCIM, as on a memory card.
    bool Dcim = false;
    // Set: sensor-like noise throughout (DensePhoto), coded as densely as a camera's big
    // pictures and quicker to make at 12 megapixels; else soft waves with grain (WavyPhoto).
    bool Dense = false;
    // The names' number starts here (IMG_0000.JPG by default).
    int FirstNumber = 0;
};

// Makes the card's pictures below root (IMG_0000.JPG ...) and returns their paths in order. The
// pixels are made on a few threads; exiftool then writes the dates and thumbnails of the whole card
// in one run.
inline QStringList MakeBenchCard(const QString& root, const TBenchCardLayout& layout = {}) {
    QStringList files;
    const QString base = layout.Dcim ? root + "/DCIM" : root;
    for (int f = 0; f < layout.Folders; ++f) {
        const QString folder = base + QString("/%1%2").arg(100 + f).arg(layout.FolderSuffix);
        QDir().mkpath(folder);
        for (int i = 0; i < layout.PerFolder; ++i) {
            files << folder + QString("/IMG_%1.JPG")
                                  .arg(layout.FirstNumber + f * layout.PerFolder + i, 4, 10, QChar('0'));
        }
    }
    const QString thumbs = root + "/.thumbs";
    QDir().mkpath(thumbs);
    std::atomic<int> next{0};
    const auto make = [&] {
        for (int i = next++; i < files.size(); i = next++) {
            const quint32 seed = 7919u * quint32(i) + 17u;
            const int shift = (i * 37) % 1000;
            const QImage picture = layout.Dense ? DensePhoto(layout.Width, layout.Height, seed)
                                                : WavyPhoto(layout.Width, layout.Height, seed, shift);
            picture.save(files[i], "JPEG", 90);
            WavyPhoto(160, 120, seed, shift / 8).save(thumbs + QString("/%1.jpg").arg(i), "JPEG", 80);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::clamp(QThread::idealThreadCount() / 2, 1, 4); ++t) {
        pool.emplace_back(make);
    }
    make();
    for (std::thread& t : pool) {
        t.join();
    }
    // One exiftool process for the whole card: a run per file would take minutes.
    QFile arguments(root + "/.exiftool-args");
    if (arguments.open(QIODevice::WriteOnly)) {
        for (int i = 0; i < files.size(); ++i) {
            const int second = i % 60, minute = (i / 60) % 60, hour = 8 + i / 3600;
            const QString date = QString("2024:05:%1 %2:%3:%4")
                                     .arg(1 + (i / 200) % 28, 2, 10, QChar('0'))
                                     .arg(hour, 2, 10, QChar('0'))
                                     .arg(minute, 2, 10, QChar('0'))
                                     .arg(second, 2, 10, QChar('0'));
            arguments.write(QString("-q\n-overwrite_original\n-DateTimeOriginal=%1\n-CreateDate=%1\n"
                                    "-ThumbnailImage<=%2/%3.jpg\n%4\n-execute\n")
                                .arg(date, thumbs)
                                .arg(i)
                                .arg(files[i])
                                .toUtf8());
        }
        arguments.close();
        if (QProcess::execute("exiftool", {"-@", arguments.fileName()}) != 0) {
            std::fprintf(stderr, "exiftool failed: the card's pictures have no EXIF dates\n");
        }
        arguments.remove();
    }
    QDir(thumbs).removeRecursively();
    return files;
}
