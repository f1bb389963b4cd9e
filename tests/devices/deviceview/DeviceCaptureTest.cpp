// Capturing through the device view with a stand-in scanner: pictures it delivers join one
// import batch while the user asks for more, and a capture started afresh makes a new one.
#include "DeviceFixture.h"
#include "Library/Utils/library/PictureBatch.h"

using namespace devicetest;

namespace {

// Delivers one picture per capture, as a capture layer does: saved into the watch folder and
// added to the library.
class TStandInScanner : public TTwainImageDev {
public:
    explicit TStandInScanner(QString folder) : Folder(std::move(folder)) { SetDevName("Stand-in scanner"); }
    void LoadImageList() override {
        TTwainImageDev::LoadImageList();
        TCvIndexFile* library = DeviceLibrary().Index;
        const QString file = Folder + QString("scan%1.jpg").arg(++Made);
        importtest::WriteJpeg(file, Made);
        TPict* pict = library->AddNewPic(TPict::CreateWithInit(file), false);
        library->SetupPicDirId(*pict);
        ++AcquiredCount;
        OnImageAcquired(*pict);
    }
    QString Folder;
    int Made = 0;
};

class DeviceCaptureTest : public DeviceProgramTest {};

TEST_F(DeviceCaptureTest, CapturesJoinABatchWhileTheUserScansMore) {
    BuildLibraryWith();
    ImageDevices().TwainSourceNames = [] { return QStringList{"Stand-in scanner"}; };
    ImageDevices().AddImageDev(std::make_unique<TStandInScanner>(Pics));
    TFormMainFrm& frm = Start();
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
