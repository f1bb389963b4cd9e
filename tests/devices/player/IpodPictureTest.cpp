/*
 * Checks how pictures are placed, scaled and stored in a player's data files, and which references
 * to such files are accepted. Slot arithmetic ties the tests together: a slot number and a
 * format's slot size give the file number and the offset that Save and CreateIpodImages must
 * arrive at. The fixture loads a device from a fake drive in a temporary folder, and the tests
 * prepare data files there before they render. Tests that measure a data file call CloseFiles
 * first.
 */
#include "PlayerFixtures.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/Pict.h"
#include "common/PackedField.h"
#include "common/TestSupport.h"
#include "imaging/LibImageBox.h"

#include <gtest/gtest.h>

using namespace player;

namespace {

TEST(IpodSlotsTest, SlotSizesAndFileLimits) {
    // A slot takes two bytes a pixel, so 50 x 41 gives 4100. The non-zero counts are the smallest
    // whose total reaches 524288000 bytes: 127875 slots of 4100 make 524287500, and one more makes
    // 524291600. A format without a size must give 0 slots, not a division by zero.
    const struct {
        qint32 width, height;
        qint64 slot, perFile;
    } cases[] = {{42, 30, 2520, 208051}, {720, 480, 691200, 759}, {50, 41, 4100, 127876}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        const TCorrelationItem format(9, c.width, c.height, 4, 0, true);
        EXPECT_EQ(format.SlotSize(), c.slot);
        EXPECT_EQ(format.GetMaxSlotsPerFile(), c.perFile);
        EXPECT_EQ(format.GetMaxFileSize(), c.slot * c.perFile);
    }
}

class IpodPictureTest : public ::testing::Test {
protected:
    void SetUp() override { device.LoadIndex(fake.Root()); }
    // Declared before the device, so it is destroyed after it and the folder still exists while
    // the device shuts down.
    TFakePlayer fake;
    TIpodDevice device;
    TIpodImage* image = nullptr;
    TIpodPicture* Rendering(qint32 correlationId) {
        if (!image) {
            image = device.Images.AddImage(100);
        }
        return image->Pictures.AddPicture(correlationId);
    }
};

TEST_F(IpodPictureTest, AbsoluteSlotsMapToFileAndOffset) {
    const qint64 perFile = 127876; // format 1036, 50 x 41
    // The file number is slot / 127876 + 1 and the offset is the remainder times 4100: slot 127879
    // gives file 2, offset 12300. Slot 0 counts as no slot, like a negative one, and reads back as
    // -1.
    const struct {
        qint64 slot;
        qint32 fileNumber, offset;
    } cases[] = {{1, 1, 4100},    {perFile - 1, 1, qint32((perFile - 1) * 4100)},
                 {perFile, 2, 0}, {perFile + 3, 2, 3 * 4100},
                 {0, -1, -1},     {-5, -1, -1}};
    for (const auto& c : cases) {
        TIpodPicture* picture = Rendering(1036);
        picture->SetAbsoluteSlot(c.slot);
        EXPECT_EQ(picture->FileNumber, c.fileNumber) << c.slot;
        EXPECT_EQ(picture->Offset, c.offset) << c.slot;
        if (c.slot >= 1) {
            EXPECT_EQ(picture->GetAbsoluteSlot(), c.slot);
        } else {
            EXPECT_EQ(picture->GetAbsoluteSlot(), -1);
        }
    }
}

TEST_F(IpodPictureTest, FileNumbersAreReadFromTheReference) {
    // The number comes from the digits after the underscore; without them, or with something else
    // there, it is 1.
    const struct {
        const char* reference;
        qint32 fileNumber;
    } cases[] = {{":THUMBS:F1019_3.ithmb", 3}, {":THUMBS:F1019.ithmb", 1}, {":THUMBS:F1019_x.ithmb", 1}};
    for (const auto& c : cases) {
        TIpodPicture* picture = Rendering(1019);
        picture->SetFileSource(QString::fromLatin1(c.reference));
        EXPECT_EQ(picture->FileNumber, c.fileNumber) << c.reference;
    }
    TIpodPicture* packed = Rendering(1019);
    packed->Width = 220;
    packed->Height = 165;
    EXPECT_EQ(packed->PackedSize(), (220 << 16) | 165);
}

TEST(IpodPlacementTest, TheListThumbnailFillsAndKeepsTheMiddleOrTheTop) {
    // The larger of the two scale factors is used so that the box is covered: for 2000 x 1000 it
    // is 30/1000, giving 60 x 30 with 9 columns cut from each side. A tall picture becomes 42 x 84
    // and keeps its top 30 rows, not its middle.
    const struct {
        int boxWidth, boxHeight;
        QSize scaled;
        QRect kept;
    } cases[] = {
        {2000, 1000, {60, 30}, QRect(9, 0, 42, 30)},
        {1000, 2000, {42, 84}, QRect(0, 0, 42, 30)},
        {42, 30, {42, 30}, QRect(0, 0, 42, 30)},
    };
    for (const auto& c : cases) {
        const TListThumbnailPlacement place = PlaceListThumbnail(c.boxWidth, c.boxHeight, 42, 30);
        EXPECT_EQ(place.Scaled, c.scaled) << c.boxWidth << "x" << c.boxHeight;
        EXPECT_EQ(place.Kept, c.kept) << c.boxWidth << "x" << c.boxHeight;
    }
}

TEST_F(IpodPictureTest, APictureIsScaledIntoEachFormat) {
    QImage picture(2000, 1000, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int x = 0; x < 2000; ++x) {
        for (int y = 0; y < 1000; ++y) {
            // For the 50 x 41 format the picture becomes 82 x 41 and loses 16 columns on each
            // side; 300 red columns shrink to about 12, so they must vanish entirely.
            if (x < 300) {
                picture.setPixel(x, y, qRgb(255, 0, 0)); // outside the kept middle
            }
        }
    }
    const struct {
        qint32 correlationId;
        QSize size;
    } cases[] = {{1036, {50, 41}}, {1024, {320, 160}}, {1019, {720, 360}}};
    for (const auto& c : cases) {
        TCvImageBox box;
        ASSERT_TRUE(box.LoadFromBitmap(picture));
        TIpodPicture* rendering = Rendering(c.correlationId);
        rendering->LoadBitmapFromImgBox(box);
        EXPECT_EQ(QSize(rendering->Width, rendering->Height), c.size) << c.correlationId;
        EXPECT_EQ(rendering->Bitmap.size(), c.size) << c.correlationId;
    }
    // The list thumbnail keeps the middle: no red is left at its left edge.
    EXPECT_GT(image->Pictures.GetPicture(0)->Bitmap.pixelColor(0, 20).green(), 200);
}

TEST_F(IpodPictureTest, RenderingsAppendAndMoveOnWhenAFileIsFull) {
    const TCorrelationItem* format = device.CorrelationItems.Find(1036);
    fake.MakeDataFile(1036, format->SlotSize(), format->GetMaxSlotsPerFile()); // file 1 is full
    fake.MakeDataFile(1036, format->SlotSize(), 2, 2);
    TIpodPicture* rendering = Rendering(1036);
    rendering->Bitmap = QImage(50, 41, QImage::Format_RGB888);
    rendering->Bitmap.fill(Qt::white);
    ASSERT_TRUE(rendering->Save());
    EXPECT_EQ(rendering->FileNumber, 2);
    EXPECT_EQ(rendering->Offset, 2 * 4100);
    device.CloseFiles();
    EXPECT_EQ(QFileInfo(fake.Thumbs() + "F1036_2.ithmb").size(), 3 * 4100);
    EXPECT_FALSE(QFileInfo::exists(fake.Thumbs() + "F1_1.ithmb"));
    EXPECT_FALSE(Rendering(1)->Save()); // the full-resolution entry has no thumbnail data
    EXPECT_FALSE(QFileInfo::exists(fake.Thumbs() + "F1_1.ithmb"));
}

TEST_F(IpodPictureTest, NewPicturesTakeTheSmallestFreeSlotButSlotZeroAppends) {
    MakeDataFiles(fake, device, 4);
    const QString file = fake.Picture("p.jpg", 64, 48);
    // Slot 0 is free but does not work as an absolute slot, so the first image uses it up and is
    // appended after the four existing slots; the second then gets slot 2.
    device.FreeSlots = {0, 2};
    TIpodImage* first = device.Images.AddImage(100);
    first->CreateIpodImages(file, false);
    TIpodImage* second = device.Images.AddImage(101);
    second->CreateIpodImages(file, false);
    EXPECT_TRUE(device.FreeSlots.empty());
    for (int i = 0; i < first->Pictures.Count(); ++i) {
        EXPECT_EQ(first->Pictures.GetPicture(i)->GetAbsoluteSlot(), 4); // slot 0 taken, appended
        EXPECT_EQ(second->Pictures.GetPicture(i)->GetAbsoluteSlot(), 2);
    }
    // Data files grow by whole slots.
    const TCorrelationItem* format = device.CorrelationItems.Find(1024);
    device.CloseFiles();
    EXPECT_EQ(QFileInfo(fake.Thumbs() + "F1024_1.ithmb").size(), 5 * format->SlotSize());
}

TEST_F(IpodPictureTest, APictureThatCannotBeDecodedIsAClearErrorAndWritesNoRendering) {
    const QString broken = fake.Root() + "/broken.jpg";
    // The length is given because the data contains a zero byte, at which a plain C string would
    // end.
    testsupport::writeFile(broken, QByteArray("\xFF\xD8\xFF\xC0\x00\x11\x08\x7F\xFF\x7F\xFF", 11));
    TIpodImage* picture = device.Images.AddImage(100);
    try {
        picture->CreateIpodImages(broken, false);
        FAIL() << "a broken picture was rendered";
    } catch (const ECvException& e) {
        EXPECT_TRUE(e.Message().contains("Error loading imgbox for: " + broken)) << e.Message().toStdString();
    }
    EXPECT_TRUE(QDir(fake.Thumbs()).isEmpty());
}

TEST_F(IpodPictureTest, TheLibraryThumbnailComesFromTheScreenRendering) {
    MakeDataFiles(fake, device, 0);
    TIpodImage* picture = device.Images.AddImage(100);
    picture->CreateIpodImages(fake.Picture("p.jpg", 640, 480, Qt::blue), false);
    // Without the bitmaps in memory the thumbnail has to be read back from the data files.
    picture->FreeBitmaps();
    TPict pict;
    picture->SaveThumbnailToPic(pict);
    QImage thumbnail;
    pict.CopyThumbnailToBitmap(thumbnail);
    EXPECT_EQ(thumbnail.size(), QSize(120, 90));
    EXPECT_EQ(Unpacked(pict.Data.width), 120);
    EXPECT_EQ(Unpacked(pict.Data.height), 90);
}

TEST(IpodFilesTest, OnlyThePlayersReferenceShapesAreAccepted) {
    // Letter case does not matter, but the whole text must match: a full-resolution reference
    // needs a four-digit year, and a slash, a backslash or a .. part is refused because the text
    // is turned into a path on the drive.
    const struct {
        const char* reference;
        bool thumbnail, fullResolution;
    } cases[] = {
        {":THUMBS:F1019_1.ithmb", true, false},
        {":thumbs:f1019_12.ITHMB", true, false},
        {":THUMBS:F1019_1.ithmb/..", false, false},
        {":THUMBS:..:F1019_1.ithmb", false, false},
        {":Full Resolution:2008:05:01:IMG_1.JPG", false, true},
        {":full resolution:2008:05:01:a b.jpg", false, true},
        {":Full Resolution:2008:05:01:../x.jpg", false, false},
        {":Full Resolution:2008:05:01:..", false, false},
        {":Full Resolution:08:05:01:a.jpg", false, false},
        {":Full Resolution:2008:05:01:a\\b.jpg", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsThumbnailReference(QString::fromLatin1(c.reference)), c.thumbnail) << c.reference;
        EXPECT_EQ(IsFullResolutionReference(QString::fromLatin1(c.reference)), c.fullResolution)
            << c.reference;
    }
}

TEST(IpodFilesTest, FixedNamesAreFoundWithoutRegardToCase) {
    // A null array, unlike an empty one, makes the fixture create no iPod_Control folder that
    // could be found first.
    TFakePlayer fake(QByteArray{});
    QDir().mkpath(fake.Root() + "/IPOD_CONTROL/device");
    testsupport::writeFile(fake.Root() + "/IPOD_CONTROL/device/sysinfo", "ModelNumStr: M9830\n");
    QDir().rename(fake.Root() + "/Photos", fake.Root() + "/PHOTOS");
    const TIpodPaths paths = TIpodPaths::FromRoot(fake.Root());
    EXPECT_EQ(paths.SysInfoPath, fake.Root() + "/IPOD_CONTROL/device/sysinfo");
    EXPECT_EQ(paths.ThumbsFolder, fake.Root() + "/PHOTOS/Thumbs/");
    // This file does not exist, so the last part is the standard spelling while the folder keeps
    // the drive's.
    EXPECT_EQ(paths.PhotoDbPath, fake.Root() + "/PHOTOS/Photo Database");
    EXPECT_TRUE(IsIpodAtPath(fake.Root()));
}

TEST(IpodFilesTest, AThumbsFolderThatIsALinkIsNeverWritten) {
    TFakePlayer fake;
    QTemporaryDir outside;
    QDir(fake.Photos()).removeRecursively();
    QDir().mkpath(fake.Photos());
    QFile::link(outside.path(), fake.Photos() + "Thumbs");
    TImageStream stream(fake.Photos(), ":THUMBS:F1019_1.ithmb");
    EXPECT_FALSE(stream.CheckOpen(true));
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    // Nor a Photos folder that is one.
    QDir(fake.Photos()).removeRecursively();
    // With a Thumbs folder in the target the path through the link leads somewhere, so a refusal
    // cannot be due to a missing folder.
    QDir().mkpath(outside.path() + "/Thumbs");
    QFile::link(outside.path(), fake.Root() + "/Photos");
    EXPECT_FALSE(stream.CheckOpen(true));
    EXPECT_TRUE(QDir(outside.path() + "/Thumbs").isEmpty());
}

} // namespace
