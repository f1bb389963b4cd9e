/*
 * Tests the operations of TCvImageBox that work on whole files: turning JPEGs, merging metadata,
 * reading information and computing an image checksum. The rotation tests decode a file, turn the
 * pixels in memory with Qt and compare that with what the library wrote. The expected image has to
 * be made first, because source and target are the same file. The metadata tests inspect tags or
 * raw bytes, since a file coded anew could look right and still have lost quality.
 */
#include "imaging/LibImageBox.h"

#include "ImagingFixtures.h"
#include "Library/Utils/core/streams/CRC.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTransform>
#include <QtEndian>

using namespace fixtures;

namespace {

class ImageBoxFilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }

    // A JPEG whose sides are whole 16-pixel blocks, so every turn is lossless.
    QString BlockJpeg(const QString& name, int orientation) {
        const QString file = WritePicture(Path(name), DetailedImage(256, 160), "JPG", 90);
        // The size tags start out equal to the stored width and height, so a swap after a turn can
        // be seen. The integer casts decide which type Exiv2 gives each tag.
        EditMetadata(file, [&](Exiv2::Image& img) {
            img.exifData()["Exif.Image.Orientation"] = uint16_t(orientation);
            img.exifData()["Exif.Photo.PixelXDimension"] = uint32_t(256);
            img.exifData()["Exif.Photo.PixelYDimension"] = uint32_t(160);
            img.exifData()["Exif.Image.Artist"] = "Keeper";
        });
        return file;
    }

    // Loads without switching on automatic rotation, so the pixels come as they are stored. A
    // failed load is recorded, but the test goes on with whatever image there is.
    static QImage Decoded(const QString& file) {
        TCvImageBox box;
        QImage img;
        EXPECT_TRUE(box.Load(file));
        EXPECT_TRUE(box.CopyToBitmap(img));
        return img;
    }
};

// The independent reference for the rotation codes: 0 is a quarter turn clockwise, 1 one
// counterclockwise, 2 a half turn, 3 mirrors left and right, 4 top and bottom. A code outside this
// range returns the image unchanged.
QImage Turned(const QImage& img, int code) {
    switch (code) {
    case 0:
        return img.transformed(QTransform().rotate(90));
    case 1:
        return img.transformed(QTransform().rotate(270));
    case 2:
        return img.transformed(QTransform().rotate(180));
    case 3:
        return img.mirrored(true, false);
    case 4:
        return img.mirrored(false, true);
    default:
        return img;
    }
}

} // namespace

TEST_F(ImageBoxFilesTest, EveryRotationCodeGivesTheSamePixelsAsDecodingAndTurning) {
    // Code 2 is the half turn (EXIF orientation 3) and 4 the vertical flip: the two differ.
    for (int code = 0; code <= 4; ++code) {
        const QString file = BlockJpeg(QStringLiteral("r%1.jpg").arg(code), 1);
        // Computed before the call, which overwrites the file in place.
        const QImage expected = Turned(Decoded(file), code);
        QString error;
        ASSERT_TRUE(TCvImageBox::RotateImageFileEx(file, file, code, -1, false, true, error))
            << error.toStdString();
        // Quarter turns swap the direction of chroma upsampling: a few levels of rounding differ.
        EXPECT_LE(MaxChannelDifference(Decoded(file), expected), 4) << "code " << code;
    }
    // Makes sure the test picture can tell a half turn from a vertical flip; with a symmetric one
    // the loop above would pass even if the codes were confused.
    EXPECT_NE(Turned(DetailedImage(8, 8), 2), Turned(DetailedImage(8, 8), 4));
}

TEST_F(ImageBoxFilesTest, ApplyingTheOrientationFixesTheTagsAndKeepsOtherMetadata) {
    const QString file = BlockJpeg("six.jpg", 6);
    const QImage expected = Turned(Decoded(file), 0);
    // Orientation 6 asks for a quarter turn clockwise, the same turn as code 0 used for the
    // expected image.
    const qint32 code = TCvImageBox::RotationForOrientation(6);
    QString error;
    ASSERT_TRUE(TCvImageBox::RotateImageFileEx(file, file, code, -1, false, true, error));
    const Exiv2::ExifData exif = ReadExif(file);
    // With the pixels turned, the orientation must go back to 1, or viewers would turn the picture
    // a second time. The size tags swap from 256 by 160 to 160 by 256.
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"))->toLong(), 1);
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"))->toLong(), 160);
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension"))->toLong(), 256);
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Artist"))->toString(), "Keeper");
    EXPECT_LE(MaxChannelDifference(Decoded(file), expected), 4);
    EXPECT_EQ(TCvImageBox::RotationForOrientation(3), TCvImageBox::RotateHalfTurn);
    EXPECT_EQ(TCvImageBox::RotationForOrientation(4), TCvImageBox::FlipVertical);
}

TEST_F(ImageBoxFilesTest, AnUprightFileWithTheRightSizeIsNotRewritten) {
    const QString file = BlockJpeg("upright.jpg", 1);
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QByteArray before = f.readAll();
    f.close();
    TCvImageBox::FixRotatedFileMetadata(file);
    f.open(QIODevice::ReadOnly);
    // Compares the whole file, because a needless rewrite could leave every tag equal and still
    // change the bytes.
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(ImageBoxFilesTest, RotatingAfterTheOrientationTurnsWhatTheUserSees) {
    const QString file = BlockJpeg("shown.jpg", 6);
    TCvImageBox shown;
    // Has to be set before Load, as the turn is applied while loading.
    shown.SetAutoRotateOnLoad(true);
    ASSERT_TRUE(shown.Load(file));
    QImage upright;
    shown.CopyToBitmap(upright);
    QString error;
    ASSERT_TRUE(
        TCvImageBox::RotateImageFileEx(file, file, TCvImageBox::RotateClockwise, -1, true, true, error));
    // The stored pixels need one quarter turn to stand upright and get another from the request,
    // so they move by a half turn in all. Ignoring the orientation would give just one.
    EXPECT_LE(MaxChannelDifference(Decoded(file), Turned(upright, 0)), 4);
}

TEST_F(ImageBoxFilesTest, MergingMetadataLeavesTheCodedPixelsByteIdentical) {
    const QString file = WritePicture(Path("merge.jpg"), DetailedImage(300, 200));
    const QByteArray scanBefore = JpegScanData(file);
    TCvExifMetaData exif;
    TCvIPTCMetaData iptc;
    exif.NewHandle();
    iptc.NewHandle();
    exif.SetStringValue(12, QStringLiteral("Writer"));
    exif.SetLatitude(10.5);
    iptc.SetKeyword(0, QStringLiteral("kw"));
    QString error;
    ASSERT_TRUE(TCvImageBox::MergeMetadata(file, file, exif, iptc, nullptr, error)) << error.toStdString();
    // Equal scan data shows that the picture was not compressed again and so lost no quality.
    EXPECT_EQ(JpegScanData(file), scanBefore);
    TCvExifMetaData back;
    ASSERT_TRUE(TCvImageBox::GetImageFileMetadata(file, 0, 0, &back, nullptr, nullptr));
    EXPECT_EQ(back.GetStringValue(12), QStringLiteral("Writer"));
    EXPECT_NEAR(*back.GetLatitude(), 10.5, 1e-9);
    // No stray temporary files are left beside the picture.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(ImageBoxFilesTest, MergeIntoAFileThatCannotHoldMetadataFailsWithAReason) {
    const QString file = WritePicture(Path("plain.gif"), DetailedImage(16, 16), "BMP");
    // The content is a BMP and the final extension is an unknown one, so neither offers a place
    // for the metadata.
    QFile::rename(file, Path("plain.xyz"));
    TCvExifMetaData exif;
    TCvIPTCMetaData iptc;
    exif.NewHandle();
    QString error;
    EXPECT_FALSE(
        TCvImageBox::MergeMetadata(Path("plain.xyz"), Path("plain.xyz"), exif, iptc, nullptr, error));
    EXPECT_FALSE(error.isEmpty());
    // A source that does not exist must also give false rather than an exception.
    EXPECT_FALSE(
        TCvImageBox::MergeMetadata(Path("missing.jpg"), Path("missing.jpg"), exif, iptc, nullptr, error));
}

TEST_F(ImageBoxFilesTest, FileInformationWithoutDecoding) {
    const QString file = BlockJpeg("info.jpg", 1);
    TImageFileInfo info;
    qint32 exif = 0, iptc = 0;
    QString xmp, error;
    ASSERT_TRUE(TCvImageBox::GetImageFileInfoEx(file, 0, 0, info, exif, iptc, xmp, error));
    EXPECT_EQ(info.Width, 256);
    EXPECT_EQ(info.Height, 160);
    EXPECT_EQ(info.BitsPerPixel, 24);
    EXPECT_FALSE(info.FormatText.isEmpty());
    EXPECT_NE(exif, 0);
    TCvExifMetaData owner;
    // The call hands back a raw handle number, nonzero because the file has EXIF tags; the object
    // takes it over here. BlockJpeg writes no IPTC data, so that handle stays 0.
    owner.SetHandle(exif);
    EXPECT_EQ(iptc, 0);
    EXPECT_FALSE(TCvImageBox::GetImageFileInfoEx(Path("nothing.jpg"), 0, 0, info, exif, iptc, xmp, error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ImageBoxFilesTest, ExtraFileTypesLeaveOutTheCommonOnes) {
    const QStringList types = TCvImageBox::GetExtraWicFileTypes().split(',');
    EXPECT_FALSE(types.contains(".JPG"));
    EXPECT_FALSE(types.contains(".PNG"));
    EXPECT_TRUE(types.contains(".NEF"));
    TCvImageBox box;
    // The spaces around the entries test the trimming: the lookup below needs the exact text
    // ".XYZW".
    box.AddWicFileTypes(QStringLiteral(" .XYZW , .abc"));
    // The type added through one object shows up in the static list, so the list is shared and the
    // entry outlasts this box.
    EXPECT_TRUE(TCvImageBox::GetExtraWicFileTypes().split(',').contains(".XYZW"));
}

TEST_F(ImageBoxFilesTest, ChecksumSamplesBothDiagonals) {
    QImage img(3, 2, QImage::Format_RGB32);
    const QRgb colours[2][3] = {{qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9)},
                                {qRgb(10, 11, 12), qRgb(13, 14, 15), qRgb(16, 17, 18)}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            img.setPixel(x, y, colours[y][x]);
        }
    }
    QByteArray expected;
    // Appends each number as four bytes, lowest first, so the expected checksum does not depend on
    // the machine.
    auto put = [&](quint32 v) {
        const quint32 le = qToLittleEndian(v);
        expected.append(reinterpret_cast<const char*>(&le), 4);
    };
    auto packed = [](QRgb c) {
        // Red goes into the lowest byte, unlike in a QRgb: the colour (1, 2, 3) becomes 1 + 512 +
        // 196608 = 197121.
        return quint32(qRed(c)) + quint32(qGreen(c)) * 256 + quint32(qBlue(c)) * 65536;
    };
    // The checksum input opens with the width, the height and 24 bits per pixel, then follow the
    // samples.
    put(3);
    put(2);
    put(24);
    // Row y gives the pixel at x = y and the one at x = 2 - y. In row 1 both fall on the middle
    // pixel, which is therefore entered twice; skipping the repeat would change the checksum.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{2, 0}, std::pair{1, 1}, std::pair{1, 1}}) {
        put(packed(colours[y][x]));
    }
    TCvImageBox box;
    ASSERT_TRUE(box.LoadFromBitmap(img));
    EXPECT_EQ(box.ImageCRC(), MemoryStreamCrc32(expected));

    TCvImageBox empty;
    // An empty box still feeds width, height and depth, three zeros of four bytes each, and no
    // samples.
    EXPECT_EQ(empty.ImageCRC(), MemoryStreamCrc32(QByteArray(12, '\0')));
}

TEST_F(ImageBoxFilesTest, ChecksumIgnoresTheFilesMetadata) {
    const QString a = WritePicture(Path("a.jpg"), DetailedImage(64, 80));
    QFile::copy(a, Path("b.jpg"));
    // The pixels of the copy stay as they were, so the checksums differ only if something besides
    // the decoded image enters them.
    EditMetadata(Path("b.jpg"), [](Exiv2::Image& img) { img.exifData()["Exif.Image.Artist"] = "Someone"; });
    TCvImageBox x, y;
    ASSERT_TRUE(x.Load(a));
    ASSERT_TRUE(y.Load(Path("b.jpg")));
    EXPECT_EQ(x.ImageCRC(), y.ImageCRC());
}
