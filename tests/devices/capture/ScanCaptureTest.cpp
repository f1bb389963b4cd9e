// Scanning from SANE's test scanner through the scan dialog into the library.
#include "devices/capture/ScanCapture.h"
#include "CaptureFixture.h"
#include "common/PackedField.h"
#include "devices/capture/ScanSourceForm.h"
#include "platform/scanner/Scanner.h"
#include "platform/scanner/ScannerWorker.h"

#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QImageReader>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

using namespace capturetest;

namespace {

TFormScanSource* ShownScanForm() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* form = dynamic_cast<TFormScanSource*>(w); form && form->isVisible()) {
            return form;
        }
    }
    return nullptr;
}

// Presses Scan in the dialog (after set), then Close once pages pages are in (pages is
// counted by the capture's picture handler).
void DriveScanDialog(const std::function<void(TFormScanSource&)>& set, const int& pages, int expected) {
    QTimer::singleShot(0, [=, &pages] {
        ASSERT_TRUE(testsupport::waitFor([] { return ShownScanForm() != nullptr; }, 5000));
        TFormScanSource& form = *ShownScanForm();
        if (set) {
            set(form);
        }
        QTest::mouseClick(form.BtnScan, Qt::LeftButton);
        auto* poll = new QTimer();
        QObject::connect(poll, &QTimer::timeout, [poll, &pages, expected] {
            TFormScanSource* f = ShownScanForm();
            if (!f) {
                poll->deleteLater();
            } else if (pages >= expected && f->BtnClose->isEnabled()) {
                poll->deleteLater();
                QTest::mouseClick(f->BtnClose, Qt::LeftButton);
            }
        });
        poll->start(5);
    });
}

class ScanCaptureTest : public CaptureProgramTest {
protected:
    // Scans as the device does and waits for the scan's end: the pictures it filed, -1 when it
    // did not end.
    int Scan(TFormAlbumView& view, const std::function<void(TPict&)>& onImage = {}) {
        int filed = -1;
        CaptureFromScanner(view, Device, nullptr, onImage, [&](int count) { filed = count; });
        testsupport::waitFor([&] { return filed >= 0; }, 60000);
        return filed;
    }
};

TEST_F(ScanCaptureTest, ScanPutsEachPageIntoTheImportFolderInOneNewBatch) {
    TFormAlbumView& view = StartLibrary();
    QStringList names = CaptureScannerNames();
    ASSERT_EQ(names.size(), 1);
    Device.Name = names[0];
    Device.DevTypeName = "Twain";
    Device.DevLocation = names[0];
    Device.TwainDpi = 25;
    const int batches = view.IndexFile()->GetBatchCount();
    int handed = 0;
    // The dialog is the source's own: it starts from the scanner's settings, not the device's.
    DriveScanDialog(
        [](TFormScanSource& form) {
            EXPECT_EQ(form.edResolution->value(), 50);
            EXPECT_EQ(form.cbMode->currentText(), "Gray");
            form.edResolution->setValue(25);
            form.cbMode->setCurrentText("Color");
        },
        handed, 1);
    EXPECT_EQ(Scan(view, [&](TPict&) { ++handed; }), 1);
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(FilesIn(Import), QStringList{"Scan_001.jpg"});
    const QImage scanned(Import + "Scan_001.jpg");
    EXPECT_NEAR(scanned.width(), 80 / 25.4 * 25, 1.5);
    EXPECT_FALSE(scanned.isGrayscale()) << "the colour chosen in the dialog";

    // The feeder's ten pages, in a second batch of their own.
    DriveScanDialog(
        [](TFormScanSource& form) {
            form.cbSource->setCurrentText("Automatic Document Feeder");
            form.edResolution->setValue(25);
        },
        handed, 11);
    EXPECT_EQ(Scan(view, [&](TPict&) { ++handed; }), 10);
    const std::vector<TPict*> picts = Imported(view);
    ASSERT_EQ(picts.size(), 11u);
    ASSERT_EQ(view.IndexFile()->GetBatchCount(), batches + 2);
    std::map<QString, int> perBatch;
    for (TPict* p : picts) {
        TPictureBatch* batch = view.IndexFile()->LocateBatchById(p->batch_id);
        ASSERT_NE(batch, nullptr);
        EXPECT_EQ(batch->source, names[0]);
        ++perBatch[GuidToString(p->batch_id)];
        EXPECT_TRUE(p->HasThumbnailLoaded());
        EXPECT_GT(Unpacked(p->Data.filesize), 0);
    }
    EXPECT_EQ(perBatch.size(), 2u);
    EXPECT_EQ(FilesIn(Import).size(), 11);
}

TEST_F(ScanCaptureTest, FormatsResolutionsAndAFailedSave) {
    TFormAlbumView& view = StartLibrary();
    TScannerWorker scanner(ProgramScanner());
    TAlbumViewCaptureLibrary library(view);
    TScanCapture capture(scanner, Device, library);
    const QImage page = [] {
        QImage image(40, 30, QImage::Format_RGB888);
        image.fill(Qt::blue);
        return image;
    }();
    const struct {
        int Format;
        const char* File;
        const char* Kind;
    } formats[] = {{cfJPEG, ".jpg", "JPEG"},
                   {cfBitmap, ".bmp", "BMP"},
                   {cfTIFF, ".tif", "TIFF"},
                   {cfWiaNative, ".jpg", "JPEG"}};
    QStringList seen;
    for (const auto& f : formats) {
        Device.ImportFormat = f.Format;
        TPict* pict = capture.OnImageAcquired(page);
        ASSERT_NE(pict, nullptr);
        EXPECT_TRUE(pict->FileName().startsWith(Import + "Scan")) << pict->FileName().toStdString();
        EXPECT_TRUE(pict->FileName().endsWith(f.File)) << pict->FileName().toStdString();
        EXPECT_FALSE(seen.contains(pict->FileName()));
        seen << pict->FileName();
        QImageReader reader(pict->FileName());
        EXPECT_EQ(reader.format().toUpper(), QByteArray(f.Kind).toLower().toUpper()) << f.File;
    }
    for (auto [dpi, used] : {std::pair{0, 300}, {40000, 300}, {4, 300}, {5, 5}, {32000, 32000}}) {
        EXPECT_EQ(TScanCapture::ScanResolution(dpi), used) << dpi;
    }
    // An import folder that cannot be made: the page leaves no picture behind.
    const int before = view.IndexFile()->GetPictList().Count();
    testsupport::writeFile(Dir.path() + "/blocked", "x");
    Device.ImportFolder = Dir.path() + "/blocked/sub/";
    EXPECT_THROW(capture.OnImageAcquired(page), std::exception);
    EXPECT_EQ(view.IndexFile()->GetPictList().Count(), before);
}

TEST_F(ScanCaptureTest, AScannerThatCannotBeOpenedIsReportedNotRaised) {
    TFormAlbumView& view = StartLibrary();
    SaneTestScanner none(1, false);
    Device.Name = "test";
    int filed = -1;
    CaptureFromScanner(view, Device, nullptr, {}, [&](int count) { filed = count; });
    // Without a source the scan ends and reports it.
    ASSERT_TRUE(testsupport::waitFor([&] { return filed == 0; }, 10000));
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    const QString text = box->text();
    box->accept();
    EXPECT_TRUE(text.startsWith("Error scanning.  Verify device is attached.\r\n")) << text.toStdString();
}

// A page the test backend sends slowly: 64 bytes each 200 ms, over a minute at 25 dpi in colour.
const QByteArray kSlowPage =
    "read-limit true\nread-limit-size 64\nread-delay true\nread-delay-duration 200000\n";

TFormScanSource* WaitForScanForm() {
    testsupport::waitFor([] { return ShownScanForm() != nullptr; }, 10000);
    return ShownScanForm();
}

void Click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Waits until the form shows a page being read (true) or none (false).
bool WaitForScanning(TFormScanSource& form, bool scanning) {
    return testsupport::waitFor(
        [&] { return form.BtnCancel->isVisible() == scanning && form.BtnScan->isEnabled() != scanning; },
        10000);
}

// A scan of the slow page started from the library's view: the dialog set to 25 dpi in colour.
class SlowScanTest : public ScanCaptureTest {
protected:
    TFormScanSource* OpenDialog() {
        View = &StartLibrary();
        Device.Name = CaptureScannerNames().value(0);
        CaptureFromScanner(*View, Device, nullptr, {}, [this](int count) { Filed = count; });
        TFormScanSource* form = WaitForScanForm();
        if (form) {
            form->edResolution->setValue(25);
            form->cbMode->setCurrentText("Color");
        }
        return form;
    }
    SaneTestScanner Slow{1, true, kSlowPage};
    TFormAlbumView* View = nullptr;
    // The scan's count of pictures once it ended.
    int Filed = -1;
};

TEST_F(SlowScanTest, CancelEndsASlowPageAtOnceAndTheScannerScansAgain) {
    TFormScanSource* form = OpenDialog();
    ASSERT_NE(form, nullptr);
    // Twice: the scanner takes the next page at once after a cancelled one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The window's thread watched from Scan until the cancelled page ended.
        TWindowGapProbe probe;
        Click(form->BtnScan);
        ASSERT_TRUE(WaitForScanning(*form, true));
        EXPECT_TRUE(ScannerBusy());
        QElapsedTimer cancelled;
        cancelled.start();
        Click(form->BtnCancel);
        // Well before the page would end by itself.
        ASSERT_TRUE(WaitForScanning(*form, false));
        std::printf("slow page: Cancel to the page's end %lld ms, longest window-thread gap %lld ms\n",
                    cancelled.elapsed(), probe.LongestMs());
    }
    EXPECT_EQ(Filed, -1) << "the dialog stays open after a cancel";
    Click(form->BtnClose);
    ASSERT_TRUE(testsupport::waitFor([&] { return Filed >= 0; }, 10000));
    EXPECT_EQ(Filed, 0);
    EXPECT_FALSE(ScannerBusy());
    EXPECT_TRUE(FilesIn(Import).isEmpty());
}

TEST_F(SlowScanTest, TheProgramsEndDuringAPageCancelsItAndLeavesNoFile) {
    TFormScanSource* form = OpenDialog();
    ASSERT_NE(form, nullptr);
    Click(form->BtnScan);
    ASSERT_TRUE(WaitForScanning(*form, true));
    // As the program's end does: the scan is aborted and its worker waited for.
    FreeCaptureDevices();
    EXPECT_FALSE(ScannerBusy());
    EXPECT_EQ(Filed, -1) << "an ended program reports nothing";
    EXPECT_TRUE(FilesIn(Import).isEmpty());
    const QPointer<TFormScanSource> old = form;
    ASSERT_TRUE(testsupport::waitFor([&] { return old.isNull(); }, 10000)) << "the dialog closed";
    // The scanner is made anew and scans again.
    Device.Name = CaptureScannerNames().value(0);
    CaptureFromScanner(*View, Device, nullptr, {}, [&](int count) { Filed = count; });
    testsupport::waitFor([] { return ShownScanForm() != nullptr && ShownScanForm()->BtnClose->isEnabled(); },
                         10000);
    ASSERT_NE(ShownScanForm(), nullptr);
    Click(ShownScanForm()->BtnClose);
    EXPECT_TRUE(testsupport::waitFor([&] { return Filed == 0; }, 10000));
}

} // namespace
