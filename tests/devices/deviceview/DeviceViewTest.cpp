// The device view in the running program: a card in the Devices tree, its pictures by folder,
// "Select new", import, settings, clearing and ejecting; and a card named on the command line.
#include "DeviceFixture.h"
#include "DialogFixtures.h"
#include "devices/deviceview/DevProperties.h"
#include "devices/deviceview/FormClearDevice.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "common/PersonClick.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>

using namespace devicetest;
using namespace importtest;
using dialogfixtures::WhenShown;

namespace {

// Runs the whole program against a folder that plays the card, from start-up to the library
// database. Each test first writes pictures and builds a library, then calls Start, and from there
// works through tree selections and named actions as a user would. Dialog answers are set up
// before the action that opens the dialog, because the trigger comes back only after the dialog
// has closed. The fixture supplies the paths, the Mounted switch and the Calls list of unmounts
// and ejects. Tree items are looked up again by name after a refresh, an import or an eject
// instead of being kept.
class DeviceViewTest : public DeviceProgramTest {};

TEST_F(DeviceViewTest, ACardShowsByFolderImportsClearsAndEjects) {
    // Three camera pictures, one of them already in the library, and a small file the size
    // limit hides.
    const QString dcim = Card + "/DCIM/100CAM/";
    for (int i = 0; i < 3; ++i) {
        WriteCameraJpeg(dcim + QString("IMG_%1.JPG").arg(i), i);
    }
    WriteJpeg(dcim + "THUMB.JPG", 9, 80, 60);
    // Guards the set-up: at 51200 bytes or more this file could pass the size limit, and the count
    // of three shown pictures below would fail for the wrong reason.
    ASSERT_LT(QFileInfo(dcim + "THUMB.JPG").size(), 50 * 1024);
    QDir().mkpath(Pics);
    // A byte-for-byte copy under another name, so the card's IMG_0.JPG can be recognised by its
    // content but not by its file name. The folder is made first because QFile::copy creates none.
    QFile::copy(dcim + "IMG_0.JPG", Pics + "known.jpg");
    LibraryContent content;
    content.autoScan = true;
    content.prefs = [this](TAmPrefs& prefs) { prefs.ImportFixedPart = Dest; };
    BuildLibraryWith(content);
    TFormMainFrm& frm = Start();
    TFormAlbumView& album = View(frm);
    // "Select new" further down needs the library's picture to be known by its CRC. A CRC of 0
    // counts as not yet computed, so being listed is not enough to go on.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            TPict* known = album.IndexFile()->GetPictList().LocatePicByName(Pics + "known.jpg");
            return known && known->GetCrc() != 0;
        },
        20000));

    TFormDeviceView& view = ShowDevices(frm);
    EXPECT_EQ(frm.CurViewIndex, TFormMainFrm::viewDevice);
    QStandardItem* card = Child(view.RemovableRoot, "CARD (" + Card + ")");
    ASSERT_TRUE(card) << "the card is listed as its name (mount point)";
    Select(view, card);
    ASSERT_TRUE(testsupport::waitFor([&] { return AllBuilt(view); }, 20000));
    EXPECT_EQ(view.ShownPicts().size(), 3u) << "files of 50 KB or less stay hidden";
    EXPECT_EQ(view.LblImportInfo->text(), "   Pictures on devices must be imported in order to modify.");

    // Read again after a refresh, the card's thumbnails come from the library's mirror.
    view.RefreshTree();
    // Moving to the root first makes the next line a real change of selection, so the card is
    // loaded afresh.
    Select(view, view.RemovableRoot);
    Select(view, Child(view.RemovableRoot, "CARD"));
    // Checked at once, without waitFor: a wait would also let thumbnails pass that were decoded a
    // second time.
    EXPECT_TRUE(AllBuilt(view)) << "nothing is decoded again";
    card = Child(view.RemovableRoot, "CARD");

    // By folder: the card's folders are its albums.
    QStandardItem* folder = Child(card, "DCIM");
    ASSERT_TRUE(folder);
    Select(view, folder);
    EXPECT_EQ(view.ShownPicts().size(), 3u);
    Select(view, card);

    // "Select new": the picture the library holds already is not new.
    ASSERT_TRUE(testsupport::waitFor([&] { return AllBuilt(view); }, 20000));
    view.OnSelectNew();
    QStringList selected;
    for (const TPict* pict : *view.GetSelectedList()) {
        selected << ExtractFileName(pict->FileName());
    }
    // Sorted because the order within the selection is not what is tested.
    selected.sort();
    EXPECT_EQ(selected, QStringList({"IMG_1.JPG", "IMG_2.JPG"}));
    // Three are shown, IMG_0 to IMG_2, and two selected; the size is the sum of those two files
    // alone, formatted by the program's own function.
    EXPECT_EQ(view.GetSelectionMsg(), "3 Pics: 2 Selected (" +
                                          FormattedSizeInt(true, QFileInfo(dcim + "IMG_1.JPG").size() +
                                                                     QFileInfo(dcim + "IMG_2.JPG").size()) +
                                          ")");

    // Import in device mode: the new ones lose their mark and their batch shows.
    QString finished;
    WhenWizardRuns([&](TFormImportWizard& form) {
        form.rbSelectedImages->setChecked(true);
        // The files must stay on the card, or the later check that clearing removes IMG_1.JPG
        // would pass without clearing anything.
        form.cbRemoveFilesAfterImport->setChecked(false);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        // Read between the second and third press of Next: by then the copying is done and its
        // message is set, and the last press ends the wizard.
        finished = form.lbFinishedMsg->text();
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
    });
    Trigger(frm, "ActionImport");
    EXPECT_EQ(finished, "Copied: 2 images successfully. ");
    card = Child(view.RemovableRoot, "CARD");
    ASSERT_TRUE(card);
    Select(view, card);
    ASSERT_TRUE(testsupport::waitFor([&] { return AllBuilt(view); }, 20000));
    for (TPict* pict : view.ShownPicts()) {
        EXPECT_FALSE(pict->IsNew()) << pict->FileName().toStdString();
    }
    // Both copied pictures belong to one import, so they make a single batch.
    EXPECT_EQ(view.BatchesFromRemovable->rowCount(), 1);

    // Clear, after the confirmation: the card's pictures go, the library's stay.
    view.ConfirmClear = [](const QString& name, const QString& extra) {
        EXPECT_TRUE(name.startsWith("CARD"));
        EXPECT_TRUE(extra.isEmpty());
        return true;
    };
    Trigger(frm, "ActionClearDevice");
    EXPECT_FALSE(QFile::exists(dcim + "IMG_1.JPG"));
    // The small file goes too, although the size limit kept it out of the view: clearing is not
    // confined to the pictures shown.
    EXPECT_FALSE(QFile::exists(dcim + "THUMB.JPG"));
    EXPECT_TRUE(QFile::exists(Pics + "known.jpg"));
    EXPECT_TRUE(QFile::exists(Dest + "/IMG_1.JPG")) << "the imported copy is the library's";
    // The log lies on the card itself and must outlast the clearing that it records.
    QFile log(Card + "/Ndx/SyncLog.xml");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("<Cleared Date="));
    EXPECT_TRUE(view.ShownPicts().empty());

    // Settings: a display device writes AmProp.xml.
    WhenShown<TFormRemDevProperties>([](TFormRemDevProperties& form) {
        EXPECT_EQ(form.cbDisplayType->currentText(), "Generic removable device");
        form.rbDisplay->setChecked(true);
        // The fourth entry of the list; it is read back below as dszVGA, so a change in the order
        // of entries shows up here.
        form.cbResizeTo->setCurrentIndex(3);
        EXPECT_TRUE(testsupport::clickOn(form.BtnOk));
    });
    Trigger(frm, "ActionDeviceProperties");
    ASSERT_TRUE(QFile::exists(Card + "/AmProp.xml"));
    TImageDev* device = view.GetSelectedDevice();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->Settings.DisplayDevice);
    EXPECT_EQ(device->Settings.ShrinkSize, dszVGA);
    EXPECT_EQ(device->Settings.DisplayPath, "Ambrelis\\");
    // Copied as text, because the device is looked up again after the eject and the old pointer is
    // not used any more.
    const QString devId = device->DevId;

    // Eject: unmount, then eject, and the card leaves the tree; back in, it is the same device.
    Trigger(frm, "ActionEjectDevice");
    // The whole list is compared, so this also shows that no earlier step, clearing included,
    // unmounted or ejected the card.
    EXPECT_EQ(Calls, QStringList({"Unmount " + Card, "Eject " + Card}));
    EXPECT_FALSE(Child(view.RemovableRoot, "CARD"));
    // Set before the refresh, which is what reads the drives again and can list the card.
    Mounted = true;
    view.RefreshTree();
    card = Child(view.RemovableRoot, "CARD");
    ASSERT_TRUE(card);
    Select(view, card);
    ASSERT_TRUE(view.GetSelectedDevice());
    EXPECT_EQ(view.GetSelectedDevice()->DevId, devId);
    EXPECT_TRUE(view.GetSelectedDevice()->Settings.DisplayDevice);
}

TEST_F(DeviceViewTest, ACardOnTheCommandLineOpensTheViewOnIt) {
    WriteCameraJpeg(Card + "/DCIM/IMG_1.JPG", 1, 400, 300);
    BuildLibraryWith();
    TFormMainFrm& frm = Start({Card});
    // The view is only fetched here, not opened with ShowDevices as in the other tests: the
    // program has to switch to it by itself because of the argument.
    TFormDeviceView& view = DeviceView(frm);
    // The card may be selected only after Start has returned, once events are processed, hence the
    // wait of up to 5 seconds.
    ASSERT_TRUE(testsupport::waitFor([&] { return view.GetSelectedDevice() != nullptr; }, 5000));
    EXPECT_EQ(frm.CurViewIndex, TFormMainFrm::viewDevice);
    EXPECT_EQ(view.GetSelectedDevice()->Location, Card);
    // The path from the command line is used up once its card is selected, so it cannot pull the
    // selection back later.
    EXPECT_TRUE(view.OpenDrive.isEmpty());
}

TEST_F(DeviceViewTest, CommandsFollowTheSelection) {
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    TFormDeviceView& view = ShowDevices(frm);
    // Nothing selected: nothing shown, and the device commands wait.
    EXPECT_EQ(view.LblImportInfo->text(), "Click on a device in order to import or capture images.");
    EXPECT_TRUE(view.ShownPicts().empty());
    // The enabled states are worked out in this call, so it is made by hand before each round of
    // checks, here and after the card is selected.
    frm.MainActions->UpdateActions();
    for (const char* name : {"ActionDeviceProperties", "ActionClearDevice", "ActionEjectDevice",
                             "ActionDeviceSyncOrCapture", "ActionRemoveRemoteDevice"}) {
        EXPECT_FALSE(frm.MainActions->Action(name)->isEnabled()) << name;
    }
    Select(view, Child(view.RemovableRoot, "CARD"));
    frm.MainActions->UpdateActions();
    EXPECT_TRUE(frm.MainActions->Action("ActionDeviceProperties")->isEnabled());
    EXPECT_TRUE(frm.MainActions->Action("ActionClearDevice")->isEnabled());
    EXPECT_TRUE(frm.MainActions->Action("ActionEjectDevice")->isEnabled());
    EXPECT_FALSE(frm.MainActions->Action("ActionDeviceSyncOrCapture")->isEnabled()) << "import only";
    // The splitter keeps the tree between 191 and 499 pixels.
    for (const auto& [width, allowed] :
         std::vector<std::pair<int, bool>>{{190, false}, {191, true}, {499, true}, {500, false}}) {
        EXPECT_EQ(TFormDeviceView::SplitterWidthAllowed(width), allowed) << width;
    }
}

TEST_F(DeviceViewTest, ARemoteFolderIsAddedAndRemoved) {
    // An ordinary local folder serves as the share; the dialog asks only for a name and an
    // absolute path.
    const QString share = Dir.path() + "/share";
    WriteCameraJpeg(share + "/Trip/a.jpg", 3, 600, 450);
    BuildLibraryWith();
    TFormMainFrm& frm = Start();
    TFormDeviceView& view = ShowDevices(frm);
    // OK is pressed three times in one run of the dialog: with both fields empty, with a relative
    // path and with the real one. Only the third may close it.
    WhenShown<TFormRemoteDevProperties>([&](TFormRemoteDevProperties& form) {
        EXPECT_TRUE(testsupport::clickOn(form.BtnOk));
        EXPECT_TRUE(form.isVisible()) << "a name and path are needed";
        form.EditRemoteDevName->setText("NAS");
        form.EditShare->setText("relative/path");
        EXPECT_TRUE(testsupport::clickOn(form.BtnOk));
        EXPECT_TRUE(form.isVisible()) << "the path must be absolute";
        form.EditShare->setText(share);
        EXPECT_TRUE(testsupport::clickOn(form.BtnOk));
    });
    // The two refused presses report an error; this swallows the message so that no box waits for
    // an answer. It has to be in place before the action is triggered.
    DevDialogHost().ShowError = [](const QString&) {};
    frm.MainActions->UpdateActions();
    frm.MainActions->Action("ActionAddRemoteDevice")->trigger();
    QStandardItem* nas = Child(view.RemoteRoot, "NAS");
    ASSERT_TRUE(nas);
    EXPECT_TRUE(QFile::exists(share + "/AmProp.xml")) << "a remote device always writes its settings";
    Select(view, nas);
    EXPECT_EQ(view.GetSelectedDevice()->Location, share);
    view.AskOkCancel = [](const QString& text, const QString& title) {
        EXPECT_EQ(title, "Ok to remove device ?");
        EXPECT_EQ(text, "Are you sure you wish to remove the remote device: NAS");
        return true;
    };
    Trigger(frm, "ActionRemoveRemoteDevice");
    EXPECT_FALSE(Child(view.RemoteRoot, "NAS"));
    // Asks the database directly, since an item missing from the tree does not prove that its
    // stored settings are gone.
    TCvQuery query(LibraryDb->NdxDb.get());
    query.GetSQL() << "select count(*) from device_settings where dev_type = 'Remote'";
    query.Open();
    EXPECT_EQ(query.GetCvField(0)->GetAsInteger(), 0);
    // The host is reached through a function and shared beyond this test, so the silent handler is
    // taken out again.
    DevDialogHost().ShowError = {};
}

} // namespace
