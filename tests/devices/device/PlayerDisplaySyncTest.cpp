// A drive that is a portable player: told apart by its system information, synced in the two
// steps the sync engine asks for, read back as a device, cancelled, and cleared.
#include "devices/device/PlayerDisplaySync.h"
#include "DeviceModelFixture.h"
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "devices/player/IpodDevice.h"

#include <QImage>

namespace {

// The fixture builds both ends of a sync. Player lays out a drive folder holding a system
// information file, Removable opens a device on that folder, and Add puts real JPEG files into a
// library index. Player has to come before Removable, because the device decides what it is from
// the file on the drive.
class PlayerDisplaySyncTest : public DeviceModelTest {
protected:
    QString Player(const QString& name, const QByteArray& sysInfo) {
        const QString root = Drive(name).MountPoint;
        Touch(root + "/iPod_Control/Device/SysInfo", sysInfo);
        return root;
    }
    // Location is set before LoadDevSettings, which needs to know where the drive is. The Player
    // member is used straight afterwards even for a drive that is no player, so it has to exist by
    // then in all cases. The empty ProcessMessages keeps the event loop from turning in the middle
    // of player work.
    std::unique_ptr<TRemovableImageDev> Removable(const QString& root) {
        auto device = std::make_unique<TRemovableImageDev>();
        device->Location = root;
        device->LoadDevSettings();
        device->Player->ProcessMessages = [] {};
        return device;
    }
    // The JPEG is written first because CreateWithInit and the size both read it from disk. The
    // day becomes part of the date in April 2012 that later decides folder and order. The index
    // takes ownership of the picture, and the returned pointer is good as long as the index keeps
    // it.
    TPict* Add(TCvIndexFile& index, const QString& name, QColor color, int day) {
        const QString file = Dir.path() + "/library/" + name;
        QDir().mkpath(Dir.path() + "/library");
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(color);
        image.save(file, "JPEG", 90);
        std::unique_ptr<TPict> pict = TPict::CreateWithInit(file);
        pict->SetFilesize(QFileInfo(file).size());
        pict->SetPictDate(EncodeDate(2012, 4, day));
        return index.GetPictList().AddPictToLists(std::move(pict));
    }
};

TEST_F(PlayerDisplaySyncTest, ADriveIsAPlayerOnlyWhenItsSystemInformationNamesAKnownModel) {
    // All three drives have the file, so its presence alone does not make a player. The model
    // number has to be a known one: xA146 is, xZ999 is not, and an empty file names none.
    struct Case {
        const char* name;
        QByteArray sysInfo;
        bool player;
    } const cases[] = {{"video", "ModelNumStr: xA146\n", true},
                       {"unknown", "ModelNumStr: xZ999\n", false},
                       {"empty", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = Removable(Player(c.name, c.sysInfo));
        EXPECT_EQ(device->IsIpod(), c.player);
        EXPECT_EQ(device->Settings.DisplayDevice, c.player);
        device->SetupDeviceName("Pocket");
        // A player adds its model in brackets to the given name, while a plain drive shows the
        // name alone.
        EXPECT_EQ(device->GetDescr(), c.player ? "Pocket (iPod Video 30GB black)" : "Pocket");
    }
}

TEST_F(PlayerDisplaySyncTest, ASyncWritesThePlayerWhichThenShowsAsADevice) {
    const QString root = Player("player", "ModelNumStr: xA146\n");
    auto device = Removable(root);
    // IpodSaveOrig asks for the full-size copies looked for below. The order is set to rising
    // picture date so that it disagrees with the order in the album.
    device->Settings.IpodSaveOrig = true;
    device->Settings.DisplayOrder = atPicDate;
    device->Settings.DisplayOrderAsc = true;
    device->LoadImageList();

    TCvIndexFile source;
    // Red is first in the album but dated the 2nd, and blue is second but dated the 1st. Sorting
    // by date therefore has to turn the two around.
    TPict* red = Add(source, "red.jpg", Qt::red, 2);
    TPict* blue = Add(source, "blue.jpg", Qt::blue, 1);
    TCvAlbum* album = source.GetAlbums().Add();
    album->SetName("Spring");
    album->AddRootGroup("Spring", gtAll, -1);
    red->AddToAlbum(album->AlbumId(), 1);
    blue->AddToAlbum(album->AlbumId(), 2);

    // One run makes both passes, first with false and then with true, over the same sync data. The
    // index in mods is a fresh copy of the device's index each time, so the cancelled run leaves
    // no half-made changes for the next one.
    auto run = [&](bool cancel) {
        TCvIndexFile mods;
        mods.Assign(*device->Index);
        QStringList texts;
        TPlayerSyncRun sync{*device,
                            device->Settings,
                            source,
                            nullptr,
                            mods,
                            device->Index.get(),
                            false,
                            [&](TPict*, const QString& text, int) { texts << text; },
                            [cancel] { return cancel; }};
        QString error;
        // Cancelling is not an error: both passes have to return true in the cancelled run as
        // well.
        EXPECT_TRUE(SyncPlayerDisplay(false, sync, error)) << error.toStdString();
        EXPECT_TRUE(SyncPlayerDisplay(true, sync, error)) << error.toStdString();
        return texts;
    };
    EXPECT_EQ(run(true), QStringList({"Adding image to iPod"})) << "cancelled at the first picture";
    EXPECT_FALSE(QFile::exists(root + "/Photos/Photo Database"));

    // One progress text comes for each picture, so a full run gives two where the cancelled run
    // stopped after one.
    EXPECT_EQ(run(false).size(), 2);
    EXPECT_EQ(device->Index->FPicsAdded, 2);
    // The folders come from the picture date: red, dated 2 April 2012, lands in 2012/04/02.
    EXPECT_TRUE(QFile::exists(root + "/Photos/Full Resolution/2012/04/02/red.jpg"));
    EXPECT_TRUE(QFile::exists(root + "/Photos/Full Resolution/2012/04/01/blue.jpg"));

    // A second device object on the same folder has nothing from the first in memory, so what it
    // lists was read back from the drive.
    auto shown = Removable(root);
    shown->LoadImageList();
    ASSERT_EQ(shown->Index->GetPictList().Count(), 2);
    TCvAlbum* spring = shown->Index->GetAlbums().FindAlbumByName("Spring");
    ASSERT_TRUE(spring);
    const TPict* first =
        shown->Index->GetPictList().LocatePicByName(root + "/Photos/Full Resolution/2012/04/01/blue.jpg");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->FDeviceKind, 99);
    // Blue had sequence 2 in the source album and comes back with 10, so the number was given anew
    // by the display order and not copied.
    EXPECT_EQ(first->GetAlbumSeq(spring->AlbumId()), 10) << "display order: by picture date";

    // Clearing takes away the photo database and the copied originals but leaves the system
    // information. Without that file the drive would no longer be recognised as a player.
    shown->ClearDevice();
    EXPECT_FALSE(QFile::exists(root + "/Photos/Photo Database"));
    EXPECT_FALSE(QFile::exists(root + "/Photos/Full Resolution/2012/04/01/blue.jpg"));
    EXPECT_TRUE(QFileInfo(root + "/Photos/Thumbs").isDir());
    EXPECT_TRUE(QFile::exists(root + "/iPod_Control/Device/SysInfo"));
}

} // namespace
