// Devices > Sync Device... in the running program: a network folder chosen in the device view,
// synced through the wizard, and found in step the second time.
#include "DeviceFixture.h"
#include "common/PersonClick.h"
#include "devices/sync/SyncDevice.h"
#include "main/albumview/AlbumView.h"
#include "main/work/ThumbViewThread.h"

#include <QPushButton>
#include <QStackedWidget>

using namespace devicetest;

namespace {

// Runs act on the sync wizard once it shows.
void WhenWizardShows(std::function<void(TFormSyncDevice&)> act) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* form = qobject_cast<TFormSyncDevice*>(QApplication::activeModalWidget());
        if (!form) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        act(*form);
    });
    poll->start();
}

class SyncProgramTest : public DeviceProgramTest {};

TEST_F(SyncProgramTest, SyncDeviceRunsThroughTheWizard) {
    BuildLibraryWith({.pictures = [this](TCvIndexFile& index) {
        for (int i = 0; i < 3; ++i) {
            const QString file = importtest::WriteJpeg(Pics + QString("p%1.jpg").arg(i), i);
            TPict& pict = fixtures::AddPicture(index, file, true);
            pict.SetFilesize(QFileInfo(file).size());
            pict.ComputeCrc();
        }
    }});
    TFormMainFrm& frm = Start();
    TFormDeviceView& view = ShowDevices(frm);

    const QString share = Dir.path() + "/share";
    QDir().mkpath(share);
    auto remote = std::make_unique<TRemoteImageDev>();
    remote->Location = share;
    remote->Name = "NAS";
    remote->Settings.DisplayDevice = true;
    remote->Settings.ShrinkSize = dszFull;
    remote->Settings.DispFnameFmt = "<FileName>";
    ASSERT_TRUE(remote->Settings.SaveToFile(remote->GetSettingsFilePath()));
    TImageDev* device = remote.get();
    ImageDevices().AddImageDev(std::move(remote));
    view.RefreshTree();
    QStandardItem* node = view.LocateDevNode(device->DevId);
    ASSERT_TRUE(node);
    view.tvDevices->setCurrentIndex(node->index());
    ASSERT_TRUE(testsupport::waitFor([&] { return view.GetSelectedDevice() == device; }, 5000));

    // The view's thumbnails are built before a sync may start: the start's scan of the watch
    // folder has come back, and the worker has nothing in hand or waiting (a scan or a picture
    // queued but not yet taken leaves it not busy for a moment; a slow machine met the sync's
    // "Please wait..." there).
    ASSERT_TRUE(testsupport::waitFor([&] { return Program->AlbumView()->FirstScanHandled(); }, 60000));
    const auto idle = [&] {
        const TThumbViewThread* worker = view.ThumbThread();
        return !worker || (!worker->GetBusy() && worker->Status().Kind == 0 &&
                           worker->ThumbQueueCount() == 0 && worker->ExifQueueCount() == 0);
    };
    ASSERT_TRUE(testsupport::waitFor(idle, 60000));
    frm.MainActions->UpdateActions();
    ASSERT_EQ(frm.MainActions->Action("ActionDeviceSyncOrCapture")->text(), "Sync Device...");
    QString caption;
    WhenWizardShows([&](TFormSyncDevice& form) {
        caption = form.windowTitle();
        if (!testsupport::waitFor([&] { return form.CurrentPage() == form.ChangeSummary; }, 10000)) {
            ADD_FAILURE() << "no summary";
            form.reject();
            return;
        }
        EXPECT_TRUE(testsupport::clickOn(form.BtnGo));
        if (!testsupport::waitFor([&] { return form.CurrentPage() == form.FinishedSyncOk; }, 20000)) {
            ADD_FAILURE() << "the sync did not finish well";
        }
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    Trigger(frm, "ActionDeviceSyncOrCapture");
    EXPECT_TRUE(Prompter->Shown.isEmpty()) << Prompter->Shown.join("\n").toStdString();
    EXPECT_EQ(caption, "Sync with device: NAS");
    QStringList copied = QDir(share).entryList({"*.jpg"}, QDir::Files);
    EXPECT_EQ(copied, (QStringList{"p0.jpg", "p1.jpg", "p2.jpg"}));

    ASSERT_TRUE(testsupport::waitFor(idle, 60000));
    bool nothingToDo = false;
    WhenWizardShows([&](TFormSyncDevice& form) {
        nothingToDo = testsupport::waitFor([&] { return form.CurrentPage() == form.NoChangesNeeded; }, 10000);
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    Trigger(frm, "ActionDeviceSyncOrCapture");
    EXPECT_TRUE(nothingToDo);
}

} // namespace
