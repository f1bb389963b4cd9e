// The device list: drives coming and going keep their device, preference drives, the rows of
// device_settings, the capture layers' stand-in lists; the desktop entry for camera cards.
#include "DeviceModelFixture.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "admin/AmPrefs.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// The fixture adds one empty device list to what the base class provides. A test changes what the
// list reads, namely the plugged drives, the preferences, the database rows or the listing
// functions, and then calls RefreshAllDevices to see how the list follows. GoogleTest builds a new
// fixture for each test, so no devices carry over from one test to the next.
class ImageDevicesTest : public DeviceModelTest {
protected:
    TImageDevices Devices;
};

TEST_F(ImageDevicesTest, ACardOutAndInKeepsItsDeviceAndSettings) {
    const TDriveInfo card = Drive("CARD", "EOS_DIGITAL");
    Drives = {card};
    Devices.RefreshAllDevices(LibraryDb->NdxDb.get());
    // The lookup takes the mount point with a slash added at its end, although the device's own
    // name shows the path without it.
    TRemovableImageDev* device = Devices.LocateRemovableImageDev(card.MountPoint + "/");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetDevName(), "EOS_DIGITAL (" + card.MountPoint + ")");
    const QString id = device->DevId;
    // The changed size is saved to the same database that the later refreshes read, so row and
    // object agree when the card returns.
    device->MinSize = 7;
    ASSERT_TRUE(device->SaveDevSettings(*LibraryDb->NdxDb));
    // Taking the card out must not delete its device. The raw pointer from the first lookup is
    // used through the rest of the test, and the refresh may do no more than mark the object as
    // missing.
    Drives.clear();
    Devices.RefreshAllDevices(LibraryDb->NdxDb.get());
    EXPECT_TRUE(device->Missing);
    Drives = {card};
    Devices.RefreshAllDevices(LibraryDb->NdxDb.get());
    // The returning card takes up its old object: the count stays at 1 instead of rising to 2, and
    // the mark is taken back.
    EXPECT_EQ(Devices.GetCount(), 1);
    EXPECT_FALSE(device->Missing);
    EXPECT_EQ(device->DevId, id);
    EXPECT_EQ(device->MinSize, 7);

    // A later run finds the card again by its row.
    TImageDevices later;
    // This list has never seen the card in memory, so an equal id can come from nowhere but the
    // row saved above.
    later.RefreshAllDevices(LibraryDb->NdxDb.get());
    ASSERT_EQ(later.GetCount(), 1);
    EXPECT_EQ(later.GetImageDev(0)->DevId, id);
    // Mount points compare exactly: another letter case is another folder.
    EXPECT_FALSE(Devices.LocateRemovableImageDev(card.MountPoint.toLower()));
}

TEST_F(ImageDevicesTest, PreferenceDrivesAndNames) {
    const QString cd = Drive("cdrom").MountPoint;
    const QString stick = Drive("stick").MountPoint;
    // Drives stays empty here, so both devices come from the preferences alone. The refresh gets
    // no database and still has to build them.
    AmPrefs->AddCDDrives = cd;
    AmPrefs->AddRemDrives = stick;
    Devices.RefreshAllDevices(nullptr);
    ASSERT_EQ(Devices.GetCount(), 2);
    TRemovableImageDev* disc = Devices.LocateRemovableImageDev(cd);
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->Settings.RemDevType, dstCDDVD);
    EXPECT_EQ(disc->GetImageIndex(), 31);
    EXPECT_EQ(disc->GetDevName(), "cdrom (" + cd + ")");
    EXPECT_EQ(Devices.LocateRemovableImageDev(stick)->Settings.RemDevType, dstGeneric);
    // Both preferences are emptied again so that the two temporary paths do not stay behind in
    // AmPrefs.
    AmPrefs->AddCDDrives.clear();
    AmPrefs->AddRemDrives.clear();

    struct Case {
        TDriveInfo drive;
        QString name;
    };
    TDriveInfo labelled{"/media/ann/CARD", "Holiday"};
    TDriveInfo modelOnly{"/media/ann/disk", "", "Kingston DataTraveler"};
    TDriveInfo bare{"/run/media/ann/9C33-6BBD"};
    // The cases show the order in which a name is chosen: the label first, then the model when the
    // label is empty, and last the final folder of the mount point, which gives 9C33-6BBD for the
    // drive with neither.
    for (const Case& c : {Case{labelled, "Holiday (/media/ann/CARD)"},
                          Case{modelOnly, "Kingston DataTraveler (/media/ann/disk)"},
                          Case{bare, "9C33-6BBD (/run/media/ann/9C33-6BBD)"}}) {
        EXPECT_EQ(DriveDisplayName(c.drive), c.name);
    }
}

TEST_F(ImageDevicesTest, RowsMakeRemoteDevicesOnce) {
    const QString share = Drive("share").MountPoint;
    TCvDB& db = *LibraryDb->NdxDb;
    // The row is stored under this computer's name as its host. Its stored compression of 0 is the
    // input for the check on 85 below.
    const auto insert = [&](const QString& id, const QString& location) {
        db.ExecSQL("insert into device_settings (hostname, dev_id, dev_type, location, name, min_size, "
                   "use_global, import_compression) values (" +
                   db.QuotedString(ComputerName) + ", " + db.QuotedString(id) + ", 'Remote', " +
                   db.QuotedString(location) + ", 'NAS', 0, 1, 0)");
    };
    // Three rows go in: two with the same share and one with a relative path. They should come to
    // a single device.
    insert("{00000000-0000-0000-0000-000000000001}", share);
    insert("{00000000-0000-0000-0000-000000000002}", share);
    insert("{00000000-0000-0000-0000-000000000003}", "relative/share");
    Devices.RefreshAllDevices(&db);
    ASSERT_EQ(Devices.GetCount(), 1) << "one device; a relative path makes none";
    TImageDev* nas = Devices.GetImageDev(0);
    EXPECT_TRUE(nas->IsRemote());
    EXPECT_EQ(nas->DevId, "{00000000-0000-0000-0000-000000000002}") << "the second row wins";
    EXPECT_EQ(nas->ImportCompression, 85) << "a stored 0 reads as 85";
    // Removing the device deletes the row ending in 2, whose id it carries. The row ending in 1
    // still names the same share, so the next refresh makes a device again and the count goes from
    // 0 back to 1.
    auto removed = Devices.RemoveImageDev(db, nas);
    EXPECT_EQ(Devices.GetCount(), 0);
    Devices.RefreshAllDevices(&db);
    EXPECT_EQ(Devices.GetCount(), 1) << "only the removed device's row went";
}

TEST_F(ImageDevicesTest, ScannersAndCamerasOfTheCaptureLayers) {
    QStringList scanners = {"Flatbed", "Slide scanner"};
    // The list is captured by reference, so changing scanners later changes what the next refresh
    // is told.
    Devices.TwainSourceNames = [&] { return scanners; };
    Devices.WiaDeviceNames = [] { return QStringList{"Camera"}; };
    Devices.RefreshAllDevices(nullptr);
    ASSERT_EQ(Devices.GetCount(), 3);
    TImageDev* flatbed = Devices.LocateTwainDeviceByName("Flatbed");
    ASSERT_TRUE(flatbed);
    EXPECT_TRUE(flatbed->IsCaptureDevice);
    EXPECT_TRUE(flatbed->IsImportOnly());
    EXPECT_EQ(flatbed->GetImageIndex(), 23);
    EXPECT_EQ(Devices.LocateWiaImageDev("Camera")->GetDevTypeName(), "WIA");
    // With Flatbed gone from the answer, its object stays in the list and is marked as missing,
    // just like a card that was taken out.
    scanners = {"Slide scanner"};
    Devices.RefreshAllDevices(nullptr);
    EXPECT_TRUE(flatbed->Missing);
    // Scanner names are matched without regard to letter case, unlike the mount points of
    // removable drives.
    EXPECT_EQ(Devices.LocateDevice("twain", "", "SLIDE SCANNER"),
              Devices.LocateTwainDeviceByName("Slide scanner"));
}

TEST_F(ImageDevicesTest, CameraCardsAreOfferedThroughADesktopEntry) {
    const QString folder = Dir.path() + "/applications";
    // The space in the program's path is there on purpose: the Exec value must be quoted, or a
    // desktop would split the path at the space. The %f stands for a single file or folder handed
    // over at launch.
    RegisterPersistentCallbacks("/opt/am brelis/ambrelis", "Ambrelis", folder);
    QFile file(folder + "/ambrelis-deviceconnect.desktop");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("Exec=\"/opt/am brelis/ambrelis\" -DeviceConnect %f\n"));
    EXPECT_TRUE(text.contains("MimeType=x-content/image-dcf;\n"));
    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    // The check by the outside tool is run where it is installed; elsewhere the two text checks
    // above have to do.
    if (!validate.isEmpty()) {
        QProcess process;
        process.start(validate, {file.fileName()});
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString();
    }
    // A folder that cannot be written only logs.
    RegisterPersistentCallbacks("/x", "Ambrelis", "/proc/no-such-folder");
}

TEST_F(ImageDevicesTest, EjectingWithoutAMediumOrABusFails) {
    EXPECT_FALSE(EjectDisk(Dir.path() + "/nothing-mounted"));
    // The first call names a path with nothing mounted. This one names a drive that is in the
    // list, so it gets past the lookup and fails for a different reason.
    Drives = {Drive("card")};
    // From the mount table a drive has no UDisks2 objects: nothing to eject it with.
    EXPECT_FALSE(EjectDisk(Drives.front().MountPoint));
}

} // namespace
