// Capturing through the device view with a stand-in scanner: pictures it delivers join one
// import batch while the user asks for more, and a capture started afresh makes a new one.
#include "DeviceFixture.h"
#include "Library/Utils/library/PictureBatch.h"
#include "devices/capture/CaptureDevice.h"

using namespace devicetest;

namespace {

// Delivers one picture per capture, as a capture layer does: saved into the watch folder,
// added to the library in the run's batch (the one continued, else a new one).
class TStandInScanner : public TTwainImageDev {
public:
    explicit TStandInScanner(QString folder) : Folder(std::move(folder)) { SetDevName("Stand-in scanner"); }
    QString Folder;
    int Made = 0;

protected:
    int Capture(TFormAlbumView& album, const TCaptureSettings& settings, QWidget*,
                const std::function<void(TPict&)>& onImage) override {
        TCvIndexFile* library = album.IndexFile();
        const QString file = Folder + QString("scan%1.jpg").arg(++Made);
        importtest::WriteJpeg(file, Made);
        TPict* pict = library->AddNewPic(TPict::CreateWithInit(file), false);
        library->SetupPicDirId(*pict);
        TPictureBatch* batch = library->LocateBatchById(settings.ContinueBatch);
        if (!batch) {
            batch = album.AddNewImportBatch(settings.DevTypeName, settings.DevLocation);
        }
        pict->batch_id = batch->batch_id;
        onImage(*pict);
        return 1;
    }
};

class DeviceCaptureTest : public DeviceProgramTest {};

TEST_F(DeviceCaptureTest, CapturesJoinABatchWhileTheUserScansMore) {
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    ImageDevices().TwainSourceNames = [] { return QStringList{"Stand-in scanner"}; };
    ImageDevices().WiaDeviceNames = [] { return QStringList(); };
    ImageDevices().AddImageDev(std::make_unique<TStandInScanner>(Pics));
    TFormDeviceView& view = ShowDevices(frm);
    QStandardItem* scanner = Child(view.TwainRoot, "Stand-in scanner");
    ASSERT_TRUE(scanner);
    Select(view, scanner);
    EXPECT_TRUE(view.ShownPicts().empty()) << "nothing before the first capture";
    EXPECT_EQ(view.SyncOrCaptureLabel(), "Capture/Scan...");
    EXPECT_TRUE(view.BtnImport->isHidden());
    frm.MainActions->UpdateActions();
    EXPECT_FALSE(frm.MainActions->Action("ActionClearDevice")->isEnabled()) << "scanners are not cleared";
    EXPECT_FALSE(frm.MainActions->Action("ActionEjectDevice")->isEnabled());

    // The first capture asks for more: the second one joins its batch.
    int asked = 0;
    view.AskScanMore = [&](const std::vector<TPict*>& picts) {
        EXPECT_EQ(picts.size(), std::size_t(asked + 1)) << "the batch's captures so far";
        return ++asked == 1;
    };
    view.SyncDevice();
    ASSERT_TRUE(testsupport::waitFor([&] { return asked == 2; }, 5000));
    EXPECT_EQ(view.ShownPicts().size(), 2u);
    TCvIndexFile& library = *View(frm).IndexFile();
    const TGUID first = view.GetSelectedDevice()->CaptureBatchId;
    EXPECT_FALSE(IsNullGuid(first));
    for (TPict* pict : view.ShownPicts()) {
        EXPECT_EQ(pict->batch_id, first);
    }
    EXPECT_EQ(view.BatchesFromTwain->rowCount(), 1);

    // A capture started afresh: a batch of its own, and only its picture shows.
    view.AskScanMore = [](const std::vector<TPict*>&) { return false; };
    view.SyncDevice();
    EXPECT_NE(view.GetSelectedDevice()->CaptureBatchId, first);
    EXPECT_EQ(view.ShownPicts().size(), 1u);
    EXPECT_TRUE(library.LocateBatchById(first));
    EXPECT_EQ(view.BatchesFromTwain->rowCount(), 2);
}

} // namespace
