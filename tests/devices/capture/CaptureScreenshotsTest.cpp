// Screenshots of the scan dialog and the camera's picture list and transfer, for people to look
// at (docs/screenshots). The photographing test runs again under Xvfb with only itself.
#include "common/TestSupport.h"
#include "devices/capture/CameraForms.h"
#include "devices/capture/ScanSourceForm.h"
#include "devices/capture/TwainDevProperties.h"
#include "platform/camera/CvWia.h"
#include "platform/scanner/SaneDevice.h"
#include "platform/scanner/SaneTestScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Draws the scanner and camera capture dialogs with made-up content and saves each as a PNG. An
// ordinary run enters through the last test, which has the photographing test run again under
// Xvfb; that test skips itself unless AMBRELIS_SHOTS_DIR names an output folder. Shoot takes its
// file names from this array by index, so its order must match the order of the shots: 0 scan
// dialog, 1 picture list, 2 transfer, 3 scanner settings.
const char* const kShots[] = {"capture-scan-dialog.png", "capture-camera-pictures.png",
                              "capture-camera-transfer.png", "capture-scanner-settings.png"};

// Several rounds of events let posted layout and paint work settle before the grab. A failed save
// is fatal only to this function: the calling test goes on to its next window.
void Shoot(QWidget& window, const char* name) {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(window.grab().save(qEnvironmentVariable("AMBRELIS_SHOTS_DIR") + "/" + name, "PNG")) << name;
}

// A card of six pictures, each with the small EXIF preview a camera writes.
void WriteCard(const QString& folder) {
    QDir().mkpath(folder);
    for (int i = 0; i < 6; ++i) {
        QImage image(640, 480, QImage::Format_RGB32);
        // Hues run 0, 55, up to 275, so each picture can be told apart at thumbnail size.
        image.fill(QColor::fromHsv(i * 55 % 360, 120, 230));
        QPainter p(&image);
        p.setBrush(QColor::fromHsv(i * 55 % 360, 200, 120));
        p.drawEllipse(QPoint(320, 260), 160 - i * 10, 120);
        p.setFont(QFont("Sans", 48));
        p.drawText(40, 90, QString("IMG %1").arg(i + 1));
        p.end();
        const QString file = folder + QString("/IMG_%1.JPG").arg(4101 + i);
        image.save(file, "JPEG", 85);
        image.scaled(160, 120).save(folder + "/thumb.jpg", "JPEG", 80);
        QProcess::execute("exiftool",
                          {"-q", "-overwrite_original", "-ThumbnailImage<=" + folder + "/thumb.jpg", file});
    }
    // The scratch preview is a JPEG beside the pictures; left there, it could be listed as a
    // seventh item where the test expects six.
    QFile::remove(folder + "/thumb.jpg");
}

TEST(CaptureScreenshots, PhotographsTheCaptureDialogs) {
    // With an empty folder the shots would be aimed at the root directory.
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by CaptureWindowsUnderXvfb";
    }
    SaneTestScanner sane(1);
    {
        // The block ends the form, then the device, then the session, while the test scanner still
        // exists.
        TSaneSession session;
        ASSERT_TRUE(session.Ok());
        TSaneDevice device("test:0");
        device.SetValue("mode", "Color");
        device.SetValue("resolution", 300);
        TFormScanSource form;
        form.Load(device.Snapshot());
        form.show();
        Shoot(form, kShots[0]);
        form.OnClose = nullptr;
        form.hide();
    }

    QTemporaryDir card;
    WriteCard(card.path() + "/DCIM/100CANON");
    std::unique_ptr<TCameraBackend> backend = CreateGphoto2Backend();
    TCameraInfo info;
    info.Model = "Directory Browse";
    info.Port = "disk:" + card.path();
    std::unique_ptr<TCameraSession> session = backend->Connect(info);
    const QList<TCameraItem> items = session->Items();
    ASSERT_EQ(items.size(), 6);
    // The preview callback holds session and items by reference, so both are declared before the
    // form and outlive it.
    TFormCameraPictures pictures("Directory Browse", items,
                                 [&](int i) { return session->Preview(items[i]); });
    pictures.LoadAllPreviews();
    pictures.lvPictures->item(0)->setSelected(true);
    pictures.lvPictures->item(2)->setSelected(true);
    pictures.lvPictures->item(3)->setSelected(true);
    pictures.show();
    Shoot(pictures, kShots[1]);
    pictures.hide();

    TCameraForms forms;
    forms.BeginTransfer("Directory Browse", 3);
    // Rows 0, 2 and 3 were chosen; in name order the second of these is 4101 + 2, IMG_4103.
    forms.Progress(1, "IMG_4103.JPG");
    forms.Transfer()->resize(420, forms.Transfer()->sizeHint().height());
    Shoot(*forms.Transfer(), kShots[2]);
    forms.EndTransfer();

    TTwainDevSettings device;
    device.Name = "Noname flatbed scanner (test:0)";
    device.TwainDpi = 600;
    device.UseGlobal = false;
    device.ImportFolder = "/home/ann/Pictures/Scans/";
    device.ImportFilename = "Scan <Sequence fmt=(_3)>";
    TFormTwainDevProperties settings;
    settings.LoadFrom(device);
    settings.show();
    Shoot(settings, kShots[3]);
    settings.hide();
}

TEST(CaptureScreenshots, CaptureWindowsUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    // The test is named by string, so renaming it means changing this too.
    testsupport::photographUnderXvfb("CaptureScreenshots.PhotographsTheCaptureDialogs", kShots);
}

} // namespace
