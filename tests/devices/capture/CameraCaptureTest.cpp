// A camera's chosen pictures into the library: gphoto2's directory camera through the picture
// list, and a scripted camera for names that must not reach outside the import folder.
#include "devices/capture/CameraCapture.h"
#include "CaptureFixture.h"
#include "devices/capture/CameraForms.h"
#include "devices/capture/CaptureNames.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "common/PackedField.h"
#include "common/PersonClick.h"
#include "platform/camera/CameraWorker.h"
#include "platform/camera/CvWia.h"
#include <QElapsedTimer>
#include <QImageReader>
#include <QProcess>
#include <QProgressDialog>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <set>
#include <sys/stat.h>

#include <QListWidget>
#include <QPushButton>

using namespace capturetest;

namespace {

class CameraCaptureTest : public CaptureProgramTest {
protected:
    // Chooses the first and third picture of the card in the picture list.
    void ChooseFirstAndThird() {
        ProgramCameraForms().OnSelectShown = [this](TFormCameraPictures& form) {
            Listed = form.lvPictures->count();
            form.lvPictures->item(0)->setSelected(true);
            form.lvPictures->item(2)->setSelected(true);
            EXPECT_TRUE(testsupport::clickOn(form.BtnOk));
        };
    }
    // Captures as the device does and waits for the capture's end: the pictures it filed, -1
    // when it did not end.
    int Capture(TFormAlbumView& view) {
        int filed = -1;
        CaptureFromCamera(view, Device, nullptr, {}, [&](int count) { filed = count; });
        testsupport::waitFor([&] { return filed >= 0; }, 60000);
        return filed;
    }
    // A capture from the scripted camera of wia, its pictures filed as they come.
    TCameraCapture ScriptedCapture(TCvWia& wia, TCaptureLibrary& library) {
        wia.RefreshDevices();
        Device.Name = "Scripted";
        Device.ImportFormat = cfWiaNative;
        return TCameraCapture(wia, Device, library);
    }
    int Listed = 0;
};

TEST_F(CameraCaptureTest, ChosenPicturesAreCopiedUnchangedOrConvertedIntoOneBatch) {
    TFormAlbumView& view = StartLibrary();
    const QStringList cameras = CaptureCameraNames()();
    ASSERT_TRUE(cameras.contains("Directory Browse")) << cameras.join(", ").toStdString();
    Device.Name = "Directory Browse";
    Device.DevTypeName = "Wia";
    Device.DevLocation = "Directory Browse";
    Device.ImportFormat = cfWiaNative;
    ChooseFirstAndThird();
    const int batches = view.IndexFile()->GetBatchCount();
    EXPECT_EQ(Capture(view), 2);
    EXPECT_EQ(Listed, 3);
    QStringList files = FilesIn(Import);
    ASSERT_EQ(files.size(), 2) << files.join(", ").toStdString();
    EXPECT_EQ(Bytes(Import + files[0]), Bytes(Card + "DCIM/100TEST/IMG_0001.JPG")) << files[0].toStdString();
    EXPECT_EQ(Bytes(Import + files[1]), Bytes(Card + "DCIM/100TEST/IMG_0003.JPG")) << files[1].toStdString();
    EXPECT_TRUE(files[0].startsWith("IMG_0001")) << "the camera's name reaches the template";

    // The same pictures as TIFF: converted, ".tif" although the template keeps ".JPG".
    Device.ImportFormat = cfTIFF;
    ChooseFirstAndThird();
    EXPECT_EQ(Capture(view), 2);
    files = FilesIn(Import);
    ASSERT_EQ(files.size(), 4);
    int tiffs = 0;
    for (const QString& f : files) {
        if (f.endsWith(".tif")) {
            ++tiffs;
            EXPECT_EQ(QImageReader(Import + f).format(), "tiff");
        }
    }
    EXPECT_EQ(tiffs, 2);
    const std::vector<TPict*> picts = Imported(view);
    ASSERT_EQ(picts.size(), 4u);
    std::set<QString> batchIds;
    for (TPict* p : picts) {
        ASSERT_NE(view.IndexFile()->LocateBatchById(p->batch_id), nullptr);
        batchIds.insert(GuidToString(p->batch_id));
        EXPECT_TRUE(p->HasThumbnailLoaded());
        EXPECT_GT(Unpacked(p->Data.pict_date), 40000.0) << "the file's time stamp";
    }
    EXPECT_EQ(batchIds.size(), 2u) << "one batch per capture";
    EXPECT_EQ(view.IndexFile()->GetBatchCount(), batches + 2);

    // Nothing chosen, and a camera that is gone: no pictures, no message.
    ProgramCameraForms().OnSelectShown = [](TFormCameraPictures& form) {
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    };
    EXPECT_EQ(Capture(view), 0);
    Device.Name = "Gone";
    EXPECT_EQ(Capture(view), 0);
    EXPECT_EQ(FilesIn(Import).size(), 4);
}

// A camera picture arrives as it was on the card: its EXIF date is the record's and stays in the
// file (nothing is queued to write the card file's time stamp into it), and the file gets the
// mode new files get.
TEST_F(CameraCaptureTest, CapturedPictureKeepsItsExifDateBytesAndUsualMode) {
    const QString card = Card + "DCIM/100TEST/IMG_0001.JPG";
    ASSERT_EQ(QProcess::execute("exiftool",
                                {"-q", "-overwrite_original", "-DateTimeOriginal=2020:05:03 12:00:00", card}),
              0);
    const QByteArray original = Bytes(card);
    TFormAlbumView& view = StartLibrary();
    Device.Name = "Directory Browse";
    Device.DevTypeName = "Wia";
    Device.DevLocation = "Directory Browse";
    Device.ImportFormat = cfWiaNative;
    ProgramCameraForms().OnSelectShown = [](TFormCameraPictures& form) {
        form.lvPictures->item(0)->setSelected(true);
        EXPECT_TRUE(testsupport::clickOn(form.BtnOk));
    };
    ASSERT_EQ(Capture(view), 1);
    const std::vector<TPict*> picts = Imported(view);
    ASSERT_EQ(picts.size(), 1u);
    TPict& pict = *picts[0];
    EXPECT_DOUBLE_EQ(pict.Data.pict_date, EncodeDateTime(QDate(2020, 5, 3), QTime(12, 0)));
    EXPECT_FALSE(pict.exif_upd_req) << "nothing to write back into a copied picture";
    EXPECT_EQ(Bytes(pict.FileName()), original);
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(pict.FileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// ---- names from the camera -------------------------------------------------------------------

class NamedItemsBackend : public TCameraBackend, public TCameraSession {
public:
    QStringList Names;
    QByteArray Jpeg;
    QList<TCameraInfo> Detect() override {
        TCameraInfo info;
        info.Properties = {{"Name", 8, QString("Scripted")}};
        return {info};
    }
    std::unique_ptr<TCameraSession> Connect(const TCameraInfo&) override {
        struct Borrowed : TCameraSession {
            TCameraSession& S;
            explicit Borrowed(TCameraSession& s) : S(s) {}
            QList<TCameraItem> Items() override { return S.Items(); }
            QImage Preview(const TCameraItem& i) override { return S.Preview(i); }
            void Download(const TCameraItem& i, const QString& f, const QString& t) override {
                S.Download(i, f, t);
            }
        };
        return std::make_unique<Borrowed>(*this);
    }
    QList<TCameraItem> Items() override {
        QList<TCameraItem> items;
        for (const QString& n : Names) {
            TCameraItem item;
            item.Name = n;
            item.Formats = {"jpg"};
            item.Properties = {{"Item Name", 8, n}, {"Filename extension", 8, QString("jpg")}};
            items << item;
        }
        return items;
    }
    QImage Preview(const TCameraItem&) override { return {}; }
    void Download(const TCameraItem& item, const QString&, const QString& target) override {
        if (item.Name == FailOn) {
            throw std::runtime_error("the card was removed");
        }
        // A slow camera takes its time over each picture.
        QThread::msleep(DownloadMs);
        testsupport::writeFile(target, Jpeg);
    }
    unsigned long DownloadMs = 0;
    // The item the camera cannot give.
    QString FailOn;
};

TEST_F(CameraCaptureTest, ItemNamesNeverLeadOutsideTheImportFolder) {
    TFormAlbumView& view = StartLibrary();
    auto owned = std::make_unique<NamedItemsBackend>();
    NamedItemsBackend& backend = *owned;
    backend.Names = {"../../victim", "..", "a/b\\c", QString("nul") + QChar(0) + "x"};
    backend.Jpeg = Bytes(Card + "DCIM/100TEST/IMG_0002.JPG");
    // What a name escaping the private folder would overwrite or delete.
    testsupport::writeFile(Dir.path() + "/victim.jpg", "keep");
    TCvWia wia(QString(), std::move(owned), false);
    TAlbumViewCaptureLibrary library(view);
    TCameraCapture capture = ScriptedCapture(wia, library);
    EXPECT_TRUE(capture.LoadImageList(nullptr));
    EXPECT_EQ(capture.AcquiredCount, 4);
    EXPECT_EQ(Bytes(Dir.path() + "/victim.jpg"), "keep");
    for (const QString& f : FilesIn(Import)) {
        EXPECT_FALSE(f.contains('/')) << f.toStdString();
    }
    EXPECT_EQ(FilesIn(Import).size(), 4);
}

// A picture the camera cannot give ends the transfer with its reason, which the capture passes on
// (the user sees it); the pictures before it stay filed.
TEST_F(CameraCaptureTest, APictureTheCameraCannotGiveEndsTheTransferWithItsReason) {
    TFormAlbumView& view = StartLibrary();
    auto owned = std::make_unique<NamedItemsBackend>();
    owned->Names = {"A.jpg", "B.jpg", "C.jpg", "D.jpg"};
    owned->FailOn = "C.jpg";
    owned->Jpeg = Bytes(Card + "DCIM/100TEST/IMG_0002.JPG");
    TCvWia wia(QString(), std::move(owned), false);
    TAlbumViewCaptureLibrary library(view);
    TCameraCapture capture = ScriptedCapture(wia, library);
    try {
        capture.LoadImageList(nullptr);
        ADD_FAILURE() << "the transfer ended without a word";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("the card was removed")) << e.what();
    }
    EXPECT_EQ(capture.AcquiredCount, 2);
    EXPECT_EQ(FilesIn(Import).size(), 2);
}

TEST(CaptureNames, ItemNamesAndTargets) {
    const struct {
        QString In;
        const char* Out;
    } names[] = {{"IMG_0001.JPG", "IMG_0001.JPG"},
                 {"..", "_"},
                 {".", "_"},
                 {"../x", "..x"},
                 {"a/b\\c", "abc"},
                 {"", ""},
                 {QString("a") + QChar(0) + "b", "ab"}};
    for (const auto& n : names) {
        EXPECT_EQ(SafeItemName(n.In), QLatin1String(n.Out)) << n.In.toStdString();
    }
    EXPECT_EQ(CaptureTargetFor(cfWiaNative, ".JPG").Extension, ".jpg");
    EXPECT_EQ(CaptureTargetFor(cfWiaNative).Extension, ".jpg");
    EXPECT_EQ(CaptureTargetFor(cfTIFF, ".JPG").Extension, ".tif");
    EXPECT_EQ(CaptureTargetFor(cfBitmap).Extension, ".bmp");
    EXPECT_TRUE(CaptureInsideFolder("/a/b/c.jpg", "/a/b/"));
    EXPECT_FALSE(CaptureInsideFolder("/a/b/../c.jpg", "/a/b"));
    EXPECT_FALSE(CaptureInsideFolder("/a/bc/d.jpg", "/a/b"));
}

// Fifty pictures from a camera that takes 200 ms over each (ten seconds in all), through the
// program's camera worker and dialogs: all are chosen in the list, then the transfer is ended.
class SlowCameraTest : public CameraCaptureTest {
protected:
    void SetUp() override {
        CameraCaptureTest::SetUp();
        View = &StartLibrary();
        auto owned = std::make_unique<NamedItemsBackend>();
        for (int i = 1; i <= 50; ++i) {
            owned->Names << QString("IMG_%1").arg(i, 4, 10, QChar('0'));
        }
        owned->Jpeg = Jpeg = Bytes(Card + "DCIM/100TEST/IMG_0002.JPG");
        owned->DownloadMs = 200;
        Wia = std::make_unique<TCvWia>(QString(), std::move(owned), false);
        Worker = std::make_unique<TCameraWorker>();
        Forms = std::make_unique<TCameraForms>(nullptr, Worker.get());
        Forms->OnSelectShown = [](TFormCameraPictures& form) {
            QTest::mouseClick(form.BtnSelectAll, Qt::LeftButton);
            QTest::mouseClick(form.BtnOk, Qt::LeftButton);
        };
        Wia->Dialogs = Forms.get();
        Device.Name = "Scripted";
        Device.ImportFormat = cfWiaNative;
        Library = std::make_unique<TAlbumViewCaptureLibrary>(*View);
        Capture = std::make_unique<TCameraCapture>(*Wia, Device, *Library, Worker.get());
        Worker->Start(
            [this] {
                Wia->RefreshDevices();
                Capture->LoadImageList(nullptr);
            },
            [this](const QString&) { Ended = true; });
    }
    void TearDown() override {
        Worker.reset();
        Capture.reset();
        Forms.reset();
        Wia.reset();
        Library.reset();
        CameraCaptureTest::TearDown();
    }
    // Waits until a few pictures are in, with the transfer's progress showing.
    bool WaitForTransfer() {
        return testsupport::waitFor(
            [this] {
                return Forms->Transfer() && Forms->Transfer()->isVisible() && Capture->AcquiredCount >= 3;
            },
            10000);
    }
    // Every picture in the import folder is whole.
    void ExpectWholePictures(int count) {
        const QStringList files = FilesIn(Import);
        EXPECT_EQ(files.size(), count);
        for (const QString& f : files) {
            EXPECT_EQ(Bytes(Import + f), Jpeg) << f.toStdString();
        }
    }
    TFormAlbumView* View = nullptr;
    QByteArray Jpeg;
    std::unique_ptr<TCvWia> Wia;
    std::unique_ptr<TCameraWorker> Worker;
    std::unique_ptr<TCameraForms> Forms;
    std::unique_ptr<TAlbumViewCaptureLibrary> Library;
    std::unique_ptr<TCameraCapture> Capture;
    bool Ended = false;
};

TEST_F(SlowCameraTest, CancelInTheProgressEndsTheTransferAndKeepsTheWholePicturesBefore) {
    {
        TWindowGapProbe probe;
        ASSERT_TRUE(WaitForTransfer());
        std::printf("slow camera: longest window-thread gap while transferring %lld ms\n", probe.LongestMs());
    }
    QPushButton* cancel = Forms->Transfer()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    QElapsedTimer cancelled;
    cancelled.start();
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Well before the fifty pictures would be in.
    ASSERT_TRUE(testsupport::waitFor([this] { return Ended; }, 5000));
    std::printf("slow camera: Cancel to the transfer's end %lld ms\n", cancelled.elapsed());
    EXPECT_LT(Capture->AcquiredCount, 50);
    ExpectWholePictures(Capture->AcquiredCount);
    EXPECT_FALSE(Worker->Busy());
}

// A capture asked for while the worker still ends the last one (a cancelled transfer finishing
// the pictures under way) starts once that one ended; one more while it waits is refused.
TEST_F(SlowCameraTest, ACaptureAskedForDuringTheLastOneStartsWhenItEnded) {
    ASSERT_TRUE(WaitForTransfer());
    QStringList order;
    bool waitingRan = false;
    ASSERT_TRUE(Worker->Start([&] { waitingRan = Ended; }, [&](const QString&) { order << "second"; }));
    EXPECT_FALSE(Worker->Start([] {}, [&](const QString&) { order << "third"; }));
    QPushButton* cancel = Forms->Transfer()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitFor([&] { return order.size() == 1; }, 10000));
    EXPECT_EQ(order, QStringList{"second"});
    EXPECT_TRUE(Ended);
    EXPECT_TRUE(waitingRan) << "the waiting run began after the first one ended";
    EXPECT_FALSE(Worker->Busy());
}

TEST_F(SlowCameraTest, TheProgramsEndDuringATransferStopsItAndLeavesOnlyWholePictures) {
    ASSERT_TRUE(WaitForTransfer());
    // As the program's end does: the worker is stopped and waited for.
    Worker.reset();
    EXPECT_FALSE(Ended) << "an ended program reports nothing";
    EXPECT_LT(Capture->AcquiredCount, 50);
    ExpectWholePictures(Capture->AcquiredCount);
}

} // namespace
