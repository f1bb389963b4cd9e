#pragma once
// The program started on a small library, an import folder of its own, SANE's test scanner and
// a directory camera of three JPEGs named in the registry.
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/PictureBatch.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "StartedProgram.h"
#include "devices/capture/Capture.h"
#include "platform/registry/RegistryStore.h"
#include "platform/scanner/SaneTestScanner.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

namespace capturetest {

// The longest stretch the window's thread went without turning its event loop while it lives:
// a clock ticking every 5 ms notes the gaps between its ticks. Printed as a figure, not held to
// a bound: the time a machine under load takes is not the program's fault.
class TWindowGapProbe {
public:
    TWindowGapProbe() {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = FClock.nsecsElapsed();
            FLongest = std::max(FLongest, now - FLast);
            FLast = now;
        });
        FClock.start();
        FTimer.start();
    }
    qint64 LongestMs() const { return FLongest / 1000000; }

private:
    QElapsedTimer FClock;
    QTimer FTimer;
    qint64 FLast = 0;
    qint64 FLongest = 0;
};

inline QByteArray Bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Files below folder, relative, sorted.
inline QStringList FilesIn(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

class CaptureProgramTest : public StartedProgramTest {
protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        QDir().mkpath(Card + "DCIM/100TEST");
        for (int i = 1; i <= 3; ++i) {
            QImage image(320 + 16 * i, 240, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 70, 160, 200));
            QPainter(&image).drawText(20, 40, QString::number(i));
            image.save(Card + QString("DCIM/100TEST/IMG_000%1.JPG").arg(i), "JPEG", 85);
        }
        RegistryStore::Default().WriteValue(RegistryRoot::CurrentUser, GetAppRegistryKey(), "ExtraCameras",
                                            RegistryValue::FromString("Directory Browse|disk:" + Card));
        Device.ImportFolder = Import;
        Device.ImportFilename = "";
    }
    void TearDown() override {
        FreeCaptureDevices();
        StartedProgramTest::TearDown();
    }
    TFormAlbumView& StartLibrary() {
        BuildLibraryWith();
        TFormMainFrm& frm = Start();
        return *dynamic_cast<TFormAlbumView*>(frm.AlbumView());
    }
    // The pictures of the library in the import folder, and the batches they are in.
    std::vector<TPict*> Imported(TFormAlbumView& view) {
        std::vector<TPict*> picts;
        TPictList& list = view.IndexFile()->GetPictList();
        for (int i = 0; i < list.Count(); ++i) {
            if (list.GetPict(i)->FileName().startsWith(Import)) {
                picts.push_back(list.GetPict(i));
            }
        }
        return picts;
    }
    QString Import = Dir.path() + "/import/";
    QString Card = Dir.path() + "/card/";
    TCaptureSettings Device;
    SaneTestScanner Sane{1};
};

} // namespace capturetest
