// Picture devices: kinds told apart on fixture trees, their defaults, reading a card, writing
// pictures to a device and clearing it without leaving the device or touching the library.
#include "DeviceModelFixture.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/objects/LibXML.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"

#include <QImage>
#include <QImageReader>

namespace {

// Builds small folder trees that look like cards, sticks and discs, opens each as a
// TRemovableImageDev and checks what the device makes of them. The order matters: Location first,
// then LoadDevSettings, which settles kind and defaults, then LoadImageList, which fills the
// device's Index; tests that need special settings set them around these steps. The fixture's
// Library plays the user's own library, whose pictures ClearDevice must spare. Paths that lead off
// the device are tried in loading, saving and clearing alike.
class ImageDevTest : public DeviceModelTest {
protected:
    std::unique_ptr<TRemovableImageDev> Removable(const QString& root) {
        auto device = std::make_unique<TRemovableImageDev>();
        // The kind is worked out from the files under Location, so it has to be set before
        // LoadDevSettings runs. SettingsLoaded becomes true even for a drive with no AmProp.xml.
        device->Location = root;
        device->LoadDevSettings();
        return device;
    }
};

TEST_F(ImageDevTest, DriveKindsAndTheirDefaults) {
    const QString psp = Drive("psp").MountPoint;
    Touch(psp + "/MEMSTICK.IND");
    // The PSP tree has the index file and all three folders. The "almost" tree below has the index
    // file but just one of the folders, and stays generic.
    for (const char* sub : {"/PSP/GAME/", "/PSP/MUSIC/", "/PSP/SAVEDATA/"}) {
        QDir().mkpath(psp + sub);
    }
    const QString u3 = Drive("u3").MountPoint;
    QDir().mkpath(u3 + "/System/Apps");
    Touch(u3 + "/LaunchU3.exe");
    const QString card = Drive("card").MountPoint;
    const QString almostPsp = Drive("almost").MountPoint;
    Touch(almostPsp + "/Memstick.ind");
    QDir().mkpath(almostPsp + "/PSP/Game");

    struct Case {
        QString root;
        TRemovableDevType type;
        bool display, backup;
        QString displayPath, backupPath;
        int width, height;
    };
    // A drive that is not for display can still have a display path and size: the bare card gets
    // 640 x 480, while the U3 stick gets 0 x 0 and no path.
    const std::vector<Case> cases = {
        {psp, dstPSP, true, false, "PSP\\Photo\\<Album>", "Ambrelis", 480, 272},
        {u3, dstU3, false, true, "", "Documents\\Ambrelis", 0, 0},
        {card, dstGeneric, false, false, "Ambrelis\\", "Ambrelis", 640, 480},
        {almostPsp, dstGeneric, false, false, "Ambrelis\\", "Ambrelis", 640, 480},
    };
    for (const Case& c : cases) {
        auto device = Removable(c.root);
        SCOPED_TRACE(c.root.toStdString());
        EXPECT_TRUE(device->SettingsLoaded);
        EXPECT_EQ(device->Settings.RemDevType, c.type);
        EXPECT_EQ(device->Settings.DisplayDevice, c.display);
        EXPECT_EQ(device->Settings.BackupDevice, c.backup);
        EXPECT_EQ(device->Settings.DisplayPath, c.displayPath);
        EXPECT_EQ(device->Settings.BackupPath, c.backupPath);
        EXPECT_EQ(device->Settings.GetDisplayWidth(), c.width);
        EXPECT_EQ(device->Settings.GetDisplayHeight(), c.height);
        EXPECT_EQ(device->IsImportOnly(), !c.display && !c.backup);
        // A backup device takes smart and empty albums too.
        EXPECT_EQ(device->Settings.IncludeSmart, c.backup);
    }
    // The stored path loses its Album tag and gets forward slashes behind the drive's root. The
    // index folder of the U3 stick is Ndx below its backup path.
    EXPECT_EQ(Removable(psp)->GetDisplayPath(), psp + "/PSP/Photo/");
    EXPECT_EQ(Removable(u3)->GetNdxPath(), u3 + "/Documents/Ambrelis/Ndx/");
}

TEST_F(ImageDevTest, SavingAnImportOnlyCardWritesOnlyItsRow) {
    const QString card = Drive("card").MountPoint;
    auto device = Removable(card);
    device->Name = "CARD";
    device->MinSize = 20;
    ASSERT_TRUE(device->SaveDevSettings(*LibraryDb->NdxDb));
    EXPECT_FALSE(QFile::exists(card + "/AmProp.xml"));
    device->Settings.DisplayDevice = true;
    ASSERT_TRUE(device->SaveDevSettings(*LibraryDb->NdxDb));
    EXPECT_TRUE(QFile::exists(card + "/AmProp.xml"));
    TCvQuery query(LibraryDb->NdxDb.get());
    query.GetSQL() << "select count(*), min(min_size), min(dev_subtype), min(hostname) from device_settings";
    query.Open();
    EXPECT_EQ(query.GetCvField(0)->GetAsInteger(), 1) << "the second save updates the row";
    EXPECT_EQ(query.GetCvField(1)->GetAsInteger(), 20);
    EXPECT_EQ(query.GetCvField(2)->GetAsString(), "dstGeneric");
    EXPECT_EQ(query.GetCvField(3)->GetAsString(), ComputerName);
}

TEST_F(ImageDevTest, ACardIsReadByFolderOrByItsLibrary) {
    const QString card = Drive("card").MountPoint;
    // The pixels vary on purpose: at quality 100 such a pattern compresses poorly, which takes the
    // file past the 50 KB limit that a plain fill might not reach.
    QImage big(900, 700, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y) {
        for (int x = 0; x < big.width(); ++x) {
            big.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 13) % 256, (x * y) % 256));
        }
    }
    QDir().mkpath(card + "/DCIM/100CAM");
    ASSERT_TRUE(big.save(card + "/DCIM/100CAM/IMG_1.JPG", "JPEG", 100));
    fixtures::WriteJpeg(card + "/DCIM/100CAM/small.jpg");
    QDir().mkpath(card + "/.hidden");
    fixtures::WriteJpeg(card + "/.hidden/x.jpg");
    auto device = Removable(card);
    device->LoadImageList();
    EXPECT_FALSE(device->DisplayAsAlbums);
    TPictList& list = device->Index->GetPictList();
    // Both pictures are in the index; the size limit acts later, in the filter, so small.jpg is
    // loaded but not shown.
    EXPECT_EQ(list.Picts().size(), 2u) << "hidden folders are skipped";
    ASSERT_TRUE(device->Index->GetAlbums().FindAlbumByName("DCIM")) << "first-level folders become albums";
    device->SelectionChanged(nullptr, true);
    std::vector<TPict*> shown;
    list.BuildFilteredList(shown, device->DevFilter.get());
    ASSERT_EQ(shown.size(), 1u) << "50 KB or less is not shown";
    EXPECT_EQ(shown.front()->FileName(), card + "/DCIM/100CAM/IMG_1.JPG");

    // The same card carrying a library in Ndx shows its albums.
    {
        TAmDB made(dbSQLite);
        QDir().mkpath(card + "/Ndx");
        made.ConnectToDatabases(card + "/Ndx", false);
        made.CloseDatabases();
    }
    // Changes nothing but the case of the name. On a case-sensitive file system that is another
    // name, and the library still has to be found.
    QFile::rename(card + "/Ndx/am_ndx.sq3", card + "/Ndx/Am_Ndx.sq3");
    auto withLibrary = Removable(card);
    withLibrary->LoadImageList();
    EXPECT_TRUE(withLibrary->NdxFolderExists);
    EXPECT_TRUE(withLibrary->DisplayAsAlbums);
}

// An old index can hold full paths from where it was written. The part below its FPicDir is kept
// and put behind the disc's mount point: /media/old/DISC/Trip/a.jpg becomes Trip/a.jpg on the
// disc.
TEST_F(ImageDevTest, ALegacyDiscIsReRootedWhereItIsMounted) {
    // A disc written elsewhere: its index names the folder it was made from.
    const QString disc = Drive("disc").MountPoint;
    {
        TCvIndexFile written;
        written.FPicDir = "/media/old/DISC/";
        written.AddNewPic(TPict::CreateWithInit("/media/old/DISC/Trip/a.jpg"), false);
        written.AddNewPic(TPict::CreateWithInit("/media/old/DISC/b.jpg"), false);
        QDir().mkpath(disc + "/Ndx");
        ASSERT_TRUE(written.SaveIndexFile(disc + "/Ndx/corvane.cnx", 0));
    }
    Touch(disc + "/Ndx/AMTHUMBS.CVD");
    auto device = std::make_unique<TRemovableImageDev>();
    device->Location = disc;
    // The kind is set by hand before LoadDevSettings. With corvane.cnx and AMTHUMBS.CVD in Ndx,
    // the device is then taken for a library disc with UseSqlNdx off.
    device->Settings.RemDevType = dstCDDVD;
    device->LoadDevSettings();
    EXPECT_TRUE(device->IsDiscavoDisc);
    EXPECT_FALSE(device->UseSqlNdx);
    EXPECT_EQ(device->GetImageIndex(), 33);
    device->LoadImageList();
    QStringList names;
    for (const auto& pict : device->Index->GetPictList().Picts()) {
        names << pict->FileName();
    }
    // Sorted, so the test does not depend on the order of the list. The pictures themselves were
    // never created: re-rooting works on names.
    names.sort();
    EXPECT_EQ(names, QStringList({disc + "/Trip/a.jpg", disc + "/b.jpg"}));
    EXPECT_TRUE(device->DisplayAsAlbums) << "a disc of ours shows its library";
}

TEST_F(ImageDevTest, ALegacyIndexWithoutItsFolderKeepsOnlyNamesOnTheDevice) {
    // A crafted disc: the index names no folder of its own and lists the user's pictures.
    const QString disc = Drive("disc").MountPoint;
    QDir().mkpath(Dir.path() + "/mine");
    const QString mine = fixtures::WriteJpeg(Dir.path() + "/mine/keep.jpg");
    {
        TCvIndexFile written;
        // Without FPicDir there is nothing to re-root by, so each name must lie on the disc as it
        // stands. The first lies plainly elsewhere; the second begins with the disc's path but
        // climbs out of it, so comparing prefixes would let it in; b.jpg stays.
        written.AddNewPic(TPict::CreateWithInit(mine), false);
        written.AddNewPic(TPict::CreateWithInit(disc + "/../mine/keep2.jpg"), false);
        written.AddNewPic(TPict::CreateWithInit(disc + "/b.jpg"), false);
        QDir().mkpath(disc + "/Ndx");
        ASSERT_TRUE(written.SaveIndexFile(disc + "/Ndx/corvane.cnx", 0));
    }
    Touch(disc + "/Ndx/AMTHUMBS.CVD");
    auto device = std::make_unique<TRemovableImageDev>();
    device->Location = disc;
    device->Settings.RemDevType = dstCDDVD;
    device->LoadDevSettings();
    ASSERT_FALSE(device->UseSqlNdx);
    device->LoadImageList();
    QStringList names;
    for (const auto& pict : device->Index->GetPictList().Picts()) {
        names << pict->FileName();
    }
    EXPECT_EQ(names, QStringList({disc + "/b.jpg"}));
}

TEST_F(ImageDevTest, PicturesWrittenToADeviceFitItsSize) {
    const QString card = Drive("card").MountPoint;
    const QString source = Dir.path() + "/lib/source.jpg";
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(source, "JPEG"));
    const QString small = Dir.path() + "/lib/small.jpg";
    QImage smallImage(300, 300, QImage::Format_RGB32);
    smallImage.fill(Qt::darkRed);
    ASSERT_TRUE(smallImage.save(small, "JPEG"));
    auto device = Removable(card);
    struct Case {
        QString source;
        TDisplayDevSize size;
        QSize expected;
    };
    // A display copy fits the display size and is never larger than its picture.
    for (const Case& c : {Case{source, dszFull, QSize(1600, 1200)}, Case{source, dszVGA, QSize(640, 480)},
                          Case{small, dszVGA, QSize(300, 300)}}) {
        // 1600 x 1200 scaled by 0.4 gives 640 x 480. The 300 x 300 picture already fits in that
        // box and keeps its size, and dszFull does not shrink at all.
        device->Settings.ShrinkSize = c.size;
        device->Settings.CompressAmt = 70;
        TPict pict;
        pict.SetFileName(c.source);
        // The size goes into the name so that the two copies of source.jpg do not share a file.
        // The Trip folder does not exist yet; saving has to make it.
        const QString dest =
            card + "/Ambrelis/Trip/" + QFileInfo(c.source).baseName() + QString::number(c.size) + ".jpg";
        pict.SetDestFilename(dest);
        device->SavePicToDevice(pict);
        EXPECT_EQ(QImageReader(dest).size(), c.expected) << int(c.size) << c.source.toStdString();
        EXPECT_EQ(pict.FileName(), dest);
        EXPECT_EQ(pict.GetOrigFilename(), c.source);
    }
    TPict unnamed;
    unnamed.SetFileName(source);
    try {
        device->SavePicToDevice(unnamed);
        ADD_FAILURE() << "no destination name";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "Unable to add/update image on device: Unable to save image to device (DestFilename=NULL)");
    }
    TPict outside;
    outside.SetFileName(source);
    // The dots climb out of the card, to escaped.jpg in the test's folder, though the text begins
    // with the card's path.
    outside.SetDestFilename(card + "/../escaped.jpg");
    EXPECT_THROW(device->SavePicToDevice(outside), std::exception);
    EXPECT_FALSE(QFile::exists(Dir.path() + "/escaped.jpg"));
}

TEST_F(ImageDevTest, ClearingStaysOnTheDeviceAndSparesTheLibrary) {
    const QString card = Drive("card").MountPoint;
    const QString outside = Dir.path() + "/outside.jpg";
    fixtures::WriteJpeg(outside);
    // The comma operator runs mkpath first and then passes on the path, so the folder exists when
    // the JPEG is written.
    fixtures::WriteJpeg((QDir().mkpath(card + "/DCIM"), card + "/DCIM/a.jpg"));
    // A library watch folder on the card: its pictures are the library's originals.
    QDir().mkpath(card + "/Library");
    fixtures::WriteJpeg(card + "/Library/original.jpg");
    fixtures::AddWatchFolder(Library, "P1", card + "/Library");
    auto device = Removable(card);
    device->LoadImageList();
    // A device library could name anything: a file outside the card among its pictures.
    device->Index->AddNewPic(TPict::CreateWithInit(outside), false);
    device->ClearDevice();
    EXPECT_FALSE(QFile::exists(card + "/DCIM/a.jpg"));
    EXPECT_TRUE(QFile::exists(card + "/Library/original.jpg"));
    EXPECT_TRUE(QFile::exists(outside));
    // The index is emptied in full, even of outside.jpg, whose file was spared.
    EXPECT_TRUE(device->Index->GetPictList().Picts().empty());

    // A U3 drive keeps its index files but still records the clearing.
    const QString u3 = Drive("u3").MountPoint;
    QDir().mkpath(u3 + "/System/Apps");
    Touch(u3 + "/LaunchU3.exe");
    Touch(u3 + "/Documents/Ambrelis/Ndx/Am_Ndx.sq3");
    auto stick = Removable(u3);
    ASSERT_TRUE(stick->IsU3());
    stick->ClearDevice();
    EXPECT_TRUE(QFile::exists(u3 + "/Documents/Ambrelis/Ndx/Am_Ndx.sq3"));
    TXML log;
    log.LoadFromFile(u3 + "/Documents/Ambrelis/Ndx/SyncLog.xml");
    EXPECT_EQ(log.Root()->Name(), "SyncLog");
    ASSERT_EQ(log.Root()->ChildCount(), 1);
    EXPECT_EQ(log.Root()->Child(0)->Name(), "Cleared");
}

TEST_F(ImageDevTest, APspWithoutADisplayFolderKeepsItsGames) {
    const QString psp = Drive("psp").MountPoint;
    Touch(psp + "/MEMSTICK.IND");
    for (const char* sub : {"/PSP/GAME/", "/PSP/MUSIC/", "/PSP/SAVEDATA/"}) {
        QDir().mkpath(psp + sub);
    }
    Touch(psp + "/PSP/GAME/save.bin");
    fixtures::WriteJpeg((QDir().mkpath(psp + "/PSP/PHOTO/Trip"), psp + "/PSP/PHOTO/Trip/a.jpg"));
    auto device = Removable(psp);
    // Set after LoadDevSettings, which gives a PSP its own default path. Pictures in PSP/PHOTO
    // still go, while the index file and the games stay.
    device->Settings.DisplayPath = "<Album>"; // its root would be the whole stick
    device->ClearDevice();
    EXPECT_TRUE(QFile::exists(psp + "/PSP/GAME/save.bin"));
    EXPECT_TRUE(QFile::exists(psp + "/MEMSTICK.IND"));
    EXPECT_FALSE(QFile::exists(psp + "/PSP/PHOTO/Trip/a.jpg"));
}

TEST_F(ImageDevTest, PathChecksOnForeignMedia) {
    const QString root = Drive("card").MountPoint;
    Touch(root + "/NDX/AM_NDX.SQ3");
    EXPECT_EQ(FindNoCase(root, "Ndx"), root + "/NDX");
    EXPECT_EQ(FindNoCase(root + "/NDX", "Am_Ndx.sq3"), root + "/NDX/AM_NDX.SQ3");
    // The link leads to the folder that holds the card. What is reached through it lies outside,
    // so up/x.jpg fails, but the link itself is an entry of the card and passes.
    QFile::link(Dir.path(), root + "/up");
    // The root is not under itself, and cardx shares the letters of card without being inside it,
    // so the comparison has to end at a folder boundary.
    const std::vector<std::pair<QString, bool>> cases = {
        {root + "/DCIM/a.jpg", true}, {root, false},        {root + "/../x", false},
        {root + "/up/x.jpg", false},  {root + "/up", true}, {Dir.path() + "/cardx/a", false},
    };
    for (const auto& [path, under] : cases) {
        EXPECT_EQ(IsStrictlyUnder(path, root), under) << path.toStdString();
    }
    // The ids that pass are a capital P followed by digits; with slashes and dots turned down,
    // such an id cannot climb out when used as a folder name.
    for (const auto& [id, ok] : std::vector<std::pair<QString, bool>>{
             {"P1", true}, {"P204", true}, {"P", false}, {"P1/..", false}, {"../P1", false}, {"p1", false}}) {
        EXPECT_EQ(IsDevicePicDirId(id), ok) << id.toStdString();
    }
}

} // namespace
