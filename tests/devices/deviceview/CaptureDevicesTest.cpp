// Scanners and cameras from the running program: SANE's test scanner and gphoto2's directory
// camera in the device view, Capture/Scan... through their dialogs into the library, and the
// scanner's "Scanner Settings".
#include "DeviceFixture.h"
#include "Library/Utils/library/PictureBatch.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "devices/capture/CameraForms.h"
#include "devices/capture/Capture.h"
#include "devices/capture/ScanSourceForm.h"
#include "devices/capture/TwainDevProperties.h"
#include "platform/registry/RegistryStore.h"
#include "platform/scanner/SaneTestScanner.h"

#include <QComboBox>
#include <QDirIterator>
#include <QListWidget>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>

#include <QRadioButton>
#include <QSpinBox>
#include <atomic>

using namespace devicetest;

namespace {

// Paths are given relative to the folder and sorted, because QDirIterator promises no order and
// the tests pick files by position. A folder that does not exist yet gives an empty list, which
// lets a caller poll for the first file to arrive.
QStringList FilesIn(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

// A file that cannot be opened gives an empty array, so the comparison fails at the caller and not
// in here.
QByteArray Bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Finds an open dialog by its class among the top-level windows. A hidden form counts as absent,
// so a null result means "not yet" or "no longer", and callers ask again instead of keeping the
// pointer.
template <class T> T* Shown() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* form = dynamic_cast<T*>(w); form && form->isVisible()) {
            return form;
        }
    }
    return nullptr;
}

// The fixture offers one test scanner and one directory camera with three pictures to the running
// program. SelectCaptureDevice brings the program to the point where a capture can start, and
// Imported and FilesIn then look at the result from both sides, the library index and the disk.
class CaptureDevicesTest : public DeviceProgramTest {
protected:
    void SetUp() override {
        DeviceProgramTest::SetUp();
        QDir().mkpath(Camera + "DCIM/100TEST");
        for (int i = 1; i <= 3; ++i) {
            WriteCameraJpeg(Camera + QString("DCIM/100TEST/IMG_000%1.JPG").arg(i), i, 320, 240);
        }
        // The camera has to be registered before a test starts the program. The part before the
        // bar is the name the tests look for under WiaRoot, and the part after it leads to the
        // folder just filled.
        RegistryStore::Default().WriteValue(RegistryRoot::CurrentUser, GetAppRegistryKey(), "ExtraCameras",
                                            RegistryValue::FromString("Directory Browse|disk:" + Camera));
    }
    void TearDown() override {
        // The program goes first and the capture devices after it, so nothing in the program can
        // still be using a device when it is freed.
        DeviceProgramTest::TearDown();
        FreeCaptureDevices();
    }
    // The program on its device view, the capture device named name selected, capturing into
    // the test's import folder with the device's own naming.
    TImageDev& SelectCaptureDevice(TFormMainFrm& frm, QStandardItem* TFormDeviceView::*root,
                                   const QString& name) {
        // The root node is passed as a pointer to member because the view is first reached here.
        // It is read anew at every poll, so a node that is made or replaced while waiting is still
        // found.
        TFormDeviceView& view = ShowDevices(frm);
        // Scanners and cameras are listed on a worker: the node comes with the answer.
        testsupport::waitFor([&] { return Child(view.*root, name) != nullptr; }, 10000);
        // The result of the wait is not looked at: after a timeout the node is simply null here,
        // and the check below reports it by name.
        QStandardItem* node = Child(view.*root, name);
        EXPECT_TRUE(node) << name.toStdString();
        if (!node) {
            // The method returns a reference and has none to give, and ASSERT macros work only in
            // functions returning void. The exception ends the test, and GoogleTest reports it as
            // a failure.
            throw std::runtime_error("no device");
        }
        Select(view, node);
        TImageDev& device = *view.GetSelectedDevice();
        // With the global settings switched off, the device's own templates decide where files go.
        // Import ends in a slash, and the same text serves as the prefix that Imported looks for.
        device.UseGlobal = false;
        device.ImportFolderTemplate = Import;
        device.ImportFilenameTemplate = "<FileName>";
        // The question whether to scan another page is answered with no, so no further dialog
        // waits for a click.
        view.AskScanMore = [](const std::vector<TPict*>&) { return false; };
        // The actions are brought up to date by hand after the selection, because a test checks
        // right away whether capture is enabled.
        frm.MainActions->UpdateActions();
        return device;
    }
    // The pictures are picked by path from the index and stay in its list; the vector holds plain
    // pointers to them.
    std::vector<TPict*> Imported(TFormMainFrm& frm) {
        std::vector<TPict*> picts;
        TPictList& list = View(frm).IndexFile()->GetPictList();
        for (int i = 0; i < list.Count(); ++i) {
            if (list.GetPict(i)->FileName().startsWith(Import)) {
                picts.push_back(list.GetPict(i));
            }
        }
        return picts;
    }
    // Both paths are built from Dir, which belongs to the base class and so exists before these
    // members do. GoogleTest calls TearDown before the fixture is destroyed, so the SANE scanner
    // outlasts the freeing of the capture devices.
    QString Import = Dir.path() + "/import/";
    QString Camera = Dir.path() + "/camera/";
    SaneTestScanner Sane{1};
};

TEST_F(CaptureDevicesTest, ScanFromTheDeviceViewLandsInTheImportFolderInANewBatch) {
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    TImageDev& scanner = SelectCaptureDevice(frm, &TFormDeviceView::TwainRoot, "");
    EXPECT_TRUE(scanner.IsTwain());
    QAction* capture = frm.MainActions->Action("ActionDeviceSyncOrCapture");
    ASSERT_TRUE(capture->isEnabled());
    EXPECT_EQ(capture->text(), "Capture/Scan...");
    // The count is taken before the scan, because the library may already have batches and just
    // the difference of one matters.
    const int batches = View(frm).IndexFile()->GetBatchCount();

    // The scanner's own dialog: Scan once, then Close once the page is in.
    bool dialogSeen = false;
    // The helper is queued before the capture is triggered, since the dialog may keep the trigger
    // from returning. It runs once the event loop turns and then waits for the dialog.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(testsupport::waitFor([] { return Shown<TFormScanSource>() != nullptr; }, 5000));
        dialogSeen = true;
        // A low resolution makes for a small page and a short scan.
        Shown<TFormScanSource>()->edResolution->setValue(25);
        EXPECT_TRUE(testsupport::clickOn(Shown<TFormScanSource>()->BtnScan));
        // The timer lives on the heap because this function returns while the dialog is still
        // open. It deletes itself on both ways out: when the dialog has gone, or when a file has
        // arrived and Close can be clicked. Otherwise it looks again 5 milliseconds later.
        auto* poll = new QTimer();
        QObject::connect(poll, &QTimer::timeout, [this, poll] {
            // The dialog is looked up at each tick, as it may have closed since the last one and a
            // kept pointer would then be dangling.
            TFormScanSource* form = Shown<TFormScanSource>();
            if (!form) {
                poll->deleteLater();
            } else if (!FilesIn(Import).isEmpty() && form->BtnClose->isEnabled()) {
                poll->deleteLater();
                EXPECT_TRUE(testsupport::clickOn(form->BtnClose));
            }
        });
        poll->start(5);
    });
    capture->trigger();
    // The scan runs on the scanner's worker: the window goes on until it ends.
    ASSERT_TRUE(testsupport::waitFor([] { return !ScannerBusy(); }, 30000));
    // A failed ASSERT inside the helper leaves just the helper and not the test, so the flag tells
    // the test body whether the dialog ever came up.
    EXPECT_TRUE(dialogSeen);
    const QStringList files = FilesIn(Import);
    ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
    EXPECT_TRUE(files[0].endsWith(".jpg")) << files[0].toStdString();
    const std::vector<TPict*> picts = Imported(frm);
    ASSERT_EQ(picts.size(), 1u);
    EXPECT_EQ(View(frm).IndexFile()->GetBatchCount(), batches + 1);
    // The batch id on the picture must be the one the device kept from this capture, and the index
    // must be able to find the batch by it.
    EXPECT_EQ(picts[0]->batch_id, scanner.CaptureBatchId);
    EXPECT_TRUE(View(frm).IndexFile()->LocateBatchById(picts[0]->batch_id));
    // Shown in the device view with its next refresh, a moment after the page came.
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            // The very same picture object is looked for, by its pointer, not another one with the
            // same file name.
            const std::vector<TPict*> shown = DeviceView(frm).ShownPicts();
            return std::find(shown.begin(), shown.end(), picts[0]) != shown.end();
        },
        5000));
}

TEST_F(CaptureDevicesTest, ScannerPropertiesAreScannerSettings) {
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    TImageDev& scanner = SelectCaptureDevice(frm, &TFormDeviceView::TwainRoot, "");
    // The number 600 is stored as it stands, and Auto is stored as 0. Auto comes second, so it
    // also has to replace the 600 left by the first round.
    for (auto [text, dpi] : {std::pair{"600", 600}, {"Auto", 0}}) {
        QString title;
        // The text gets a copy of its own in the capture, because a C++17 lambda cannot capture a
        // structured binding directly. The title is written through a reference and read after the
        // dialog is done.
        QTimer::singleShot(0, [&, text = QString(text)] {
            ASSERT_TRUE(
                testsupport::waitFor([] { return Shown<TFormTwainDevProperties>() != nullptr; }, 5000));
            TFormTwainDevProperties& form = *Shown<TFormTwainDevProperties>();
            title = form.windowTitle();
            form.cbDPI->setCurrentText(text);
            form.rbTiff->setChecked(true);
            EXPECT_TRUE(testsupport::clickOn(form.BtnOk));
        });
        // The checks below follow directly, so the dialog has to be finished and its values stored
        // by the time Trigger returns.
        Trigger(frm, "ActionDeviceProperties");
        EXPECT_EQ(title, "Scanner Settings");
        EXPECT_EQ(scanner.TwainDpi, dpi) << text;
        EXPECT_EQ(scanner.ImportFormat, tsfTIFF);
    }
}

TEST_F(CaptureDevicesTest, ChosenCameraPicturesAreCopiedIn) {
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    TImageDev& camera = SelectCaptureDevice(frm, &TFormDeviceView::WiaRoot, "Directory Browse");
    EXPECT_TRUE(camera.IsWia());
    // The native format asks for the camera's files as they are, which is what makes the byte
    // comparison below possible.
    camera.ImportFormat = tsfWiaNative;
    int listed = 0;
    // The hook plays the person at the selection dialog. It marks the first and third of three
    // pictures, so a copy of everything, or of one unbroken range, would show up as an error.
    ProgramCameraForms().OnSelectShown = [&](TFormCameraPictures& form) {
        listed = form.lvPictures->count();
        form.lvPictures->item(0)->setSelected(true);
        form.lvPictures->item(2)->setSelected(true);
        EXPECT_TRUE(testsupport::clickOn(form.BtnOk));
    };
    Trigger(frm, "ActionDeviceSyncOrCapture");
    // The camera's part runs on its worker: the window goes on until it ends.
    ASSERT_TRUE(testsupport::waitFor([] { return !CameraBusy(); }, 30000));
    EXPECT_EQ(listed, 3);
    const QStringList files = FilesIn(Import);
    ASSERT_EQ(files.size(), 2) << files.join(", ").toStdString();
    // The file names are kept and FilesIn sorts them, so the first file pairs with IMG_0001 and
    // the second with IMG_0003.
    EXPECT_EQ(Bytes(Import + files[0]), Bytes(Camera + "DCIM/100TEST/IMG_0001.JPG"));
    EXPECT_EQ(Bytes(Import + files[1]), Bytes(Camera + "DCIM/100TEST/IMG_0003.JPG"));
    const std::vector<TPict*> picts = Imported(frm);
    ASSERT_EQ(picts.size(), 2u);
    EXPECT_EQ(picts[0]->batch_id, picts[1]->batch_id) << "one batch for the capture";
    // The grid shows the pictures that came together with one refresh, a moment after them.
    EXPECT_TRUE(testsupport::waitFor([&] { return DeviceView(frm).ShownPicts().size() == 2u; }, 5000))
        << DeviceView(frm).ShownPicts().size();
}

// SANE probes every backend and camera detection every port, each for seconds: the program's
// own listings, held back here, run off the window's thread while its event loop turns, and the
// tree shows each device once its answer comes.
TEST_F(CaptureDevicesTest, ScannersAndCamerasAreListedOnAWorkerWhileTheWindowGoesOn) {
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    TFormDeviceView* made = DeviceViewOf(frm);
    ASSERT_TRUE(made);
    // The semaphore starts at zero, so a listing waits until it is released. It is shared with the
    // counter through shared pointers, because a worker may still be using them when the test body
    // has ended.
    auto answer = std::make_shared<QSemaphore>();
    auto onWindowThread = std::make_shared<std::atomic<int>>(0);
    QThread* window = QThread::currentThread();
    // Wraps a listing so that it first waits for the semaphore and then notes whether it runs on
    // the window's thread. Everything is captured by value, so the wrapper depends on no local of
    // the test. The wait ends after 20 seconds even without a release, so a failing test does not
    // hold a worker for good.
    const auto heldBack = [=](std::function<QStringList()> listing) {
        return [=] {
            answer->tryAcquire(1, 20000);
            if (QThread::currentThread() == window) {
                ++*onWindowThread;
            }
            return listing();
        };
    };
    // Both listings are replaced before the device view is shown, so none gets through unheld. The
    // scanner function is passed on as it is, while the camera one is called here and returns the
    // function that does the listing.
    made->ListScannersOnWorker(heldBack(CaptureScannerNames));
    made->ListCamerasOnWorker(heldBack(CaptureCameraNames()));
    TFormDeviceView& view = ShowDevices(frm);
    int ticks = 0;
    QTimer tick;
    // The timer ticks on the window's own event loop, so five ticks can arrive only if the
    // listings do not block it.
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    EXPECT_TRUE(testsupport::waitFor([&] { return ticks >= 5; }, 5000))
        << "the window waits for the listings";
    // While the answers are held back, both listings must count as running, and both root nodes
    // must already be there without children.
    EXPECT_TRUE(view.ListingScanners());
    EXPECT_TRUE(view.ListingCameras());
    ASSERT_TRUE(view.TwainRoot && view.WiaRoot);
    EXPECT_EQ(view.TwainRoot->rowCount(), 0);
    EXPECT_EQ(view.WiaRoot->rowCount(), 0);

    // Two listings are waiting, and 100 permits leave plenty for any that start later.
    answer->release(100);
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return view.TwainRoot->rowCount() == 1 && Child(view.WiaRoot, "Directory Browse"); }, 10000));
    EXPECT_EQ(*onWindowThread, 0);
}

// The name is shared by the test that saves the picture and the one that starts it under Xvfb, so
// the two cannot drift apart.
const char* const kCaptureShots[] = {"device-view-scanner.png"};

TEST_F(CaptureDevicesTest, PhotographsTheDeviceViewWithAScanner) {
    // Without a target folder there is nowhere to save the picture, so a normal run of the suite
    // skips this test.
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by DeviceViewWithAScannerUnderXvfb";
    }
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    SelectCaptureDevice(frm, &TFormDeviceView::TwainRoot, "");
    frm.resize(1000, 640);
    frm.show();
    // Showing a window just queues its layout and painting. A few turns of the event loop let them
    // happen before the window is grabbed.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(frm.grab().save(qEnvironmentVariable("AMBRELIS_SHOTS_DIR") + "/" + kCaptureShots[0], "PNG"));
}

// A plain test without the fixture, since the program is started by the test it names. That name
// has to match the fixture and test name above exactly.
TEST(CaptureDevicesScreenshots, DeviceViewWithAScannerUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    testsupport::photographUnderXvfb("CaptureDevicesTest.PhotographsTheDeviceViewWithAScanner",
                                     kCaptureShots);
}

} // namespace
