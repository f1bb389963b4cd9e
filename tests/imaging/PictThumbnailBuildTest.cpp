/*
 * Builds thumbnails from real pictures, PDFs and video clips, and checks both the stored image and
 * the fields written to the record. A test makes a record that knows only its file name, runs
 * BuildThumbnail on it and then reads its Data, its failure counters and, through Thumb, the
 * finished thumbnail. Image quality is measured against a plain resize of the same source, by mean
 * difference or by signal-to-noise ratio. Some tests change shared state, namely the metadata
 * import hook, the pixel limit and the log file name, and that state is put back when they end.
 */
#include "imaging/PictThumbnailBuild.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/streams/CRC.h"

#include "ImagingFixtures.h"
#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/pict/PicFormatList.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/thumbnails/BitmapResources.h"
#include "common/PackedField.h"
#include "common/TestSupport.h"
#include "imaging/LibImageBox.h"
#include "imaging/PipDLL.h"
#include "imaging/VideoFixtures.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cmath>
#include <future>

using namespace fixtures;
using videofixtures::Clip;
using videofixtures::MeanDifference;

namespace {

class PictThumbnailBuildTest : public ::testing::Test {
protected:
    // The hook outlives the fixture, and the one set below captures a local counter by reference.
    // Left in place, a build in a later test would call it after that counter is gone.
    void TearDown() override { SetImageMetadataImport({}); }

    QString Jpeg(const QString& name, int w, int h) {
        return WritePicture(Dir.filePath(name), DetailedImage(w, h));
    }

    // Margins of zero let the drawing start at the very corner of the page. The painter is
    // destroyed before the writer on return, so the document is complete when the path is used.
    QString Pdf(const QString& name, QPageSize size) {
        const QString path = Dir.filePath(name);
        QPdfWriter writer(path);
        writer.setPageSize(size);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 200, 200), Qt::blue);
        return path;
    }

    // Sets nothing but the name, so whatever a test finds in Data afterwards was put there by the
    // build or by the test itself.
    static std::unique_ptr<TPict> Record(const QString& file) {
        auto p = std::make_unique<TPict>();
        p->SetFileName(file);
        return p;
    }

    static QImage Thumb(TPict& p) {
        QImage image;
        p.CopyThumbnailToBitmap(image);
        return image;
    }

    QTemporaryDir Dir;
    TPictureModule Module;
};

} // namespace

TEST_F(PictThumbnailBuildTest, JpegThumbnailIsSmallWith256ColoursAndTheFileIsRecorded) {
    const QString file = Jpeg("wide.jpg", 1200, 800);
    int imports = 0;
    SetImageMetadataImport([&](TPict&, TCvImageBox& box) {
        ++imports;
        EXPECT_GT(box.ImageWidth(), 0);
    });
    auto p = Record(file);
    // Starts above zero to show that a successful build resets the counter.
    p->SetBuildFailures(3);
    BuildThumbnail(*p, 180, 180);
    EXPECT_EQ(Unpacked(p->Data.width), 1200);
    EXPECT_EQ(Unpacked(p->Data.height), 800);
    EXPECT_EQ(Unpacked(p->Data.bits_per_pixel), 24);
    EXPECT_EQ(Unpacked(p->Data.pic_format), quint8(pfmt_JPG));
    EXPECT_EQ(Unpacked(p->Data.filesize), QFileInfo(file).size());
    // Dates are counted in days, so the bound merely tells a real time from an unset 0.
    EXPECT_GT(Unpacked(p->Data.filedate), 40000);
    EXPECT_GT(Unpacked(p->Data.file_create_dt), 40000);
    EXPECT_NE(p->GetCrc(), 0);
    EXPECT_GT(Unpacked(p->Data.parsed_dt), 40000);
    EXPECT_EQ(p->BuildFailures(), 0);
    EXPECT_EQ(p->LastBuildAttempt(), 0);
    EXPECT_EQ(imports, 1);
    EXPECT_TRUE(p->FThumbnailChanged);
    // Stored as a bitmap file of at most 256 colours, as libraries have always kept them.
    EXPECT_TRUE(p->GetThumbnailStream().data().startsWith("BM"));
    const QImage thumb = Thumb(*p);
    // 1200 x 800 is scaled by 180 / 1200 = 0.15 to fit the square, giving 180 x 120.
    EXPECT_EQ(thumb.size(), QSize(180, 120));
    EXPECT_EQ(thumb.depth(), 8);
    EXPECT_LT(MeanDifference(thumb, DetailedImage(1200, 800).scaled(180, 120, Qt::IgnoreAspectRatio,
                                                                    Qt::SmoothTransformation)),
              16.0);
}

namespace {

// Peak signal-to-noise ratio of b against a, in dB.
double Psnr(const QImage& a, const QImage& b) {
    // Both images are brought to three bytes per pixel so that bytes can be compared in step. The
    // loops take their bounds from the first image only, so the two must have the same size.
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        // Rows are fetched one at a time because QImage pads each to a multiple of four bytes.
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i) {
            sum += double(p[i] - q[i]) * (p[i] - q[i]);
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    // Equal images have no error and would divide by zero, so a fixed 99 stands for them. A mean
    // squared error of 41, for example, gives 10 * log10(65025 / 41), about 32 dB, the limit used
    // below.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Red grows to the right, green downwards and blue along the diagonal, each from 0 to 255. Width
// and height must be at least 2, since both w - 1 and h - 1 are divisors.
QImage Gradient(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, qRgb(x * 255 / (w - 1), y * 255 / (h - 1), (x + y) * 255 / (w + h - 2)));
        }
    }
    return image;
}

// A sky fading to the horizon, a low sun, hills and a little texture: what a holiday photograph
// looks like at thumbnail size.
QImage PhotoLike(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The two waves add at most 0.12 to either side of 0.62, so the ridge stays between
            // 0.50 and 0.74 of the height.
            const double hill = h * (0.62 + 0.08 * std::sin(x * 6.0 / w) + 0.04 * std::sin(x * 17.0 / w));
            // Distance from the sun's centre in units of its radius: below 1 is inside the disc.
            // At 1200 x 800 the centre is at 840, 240 and the radius is 96 pixels.
            const double sun = std::hypot(x - w * 0.7, y - h * 0.3) / (h * 0.12);
            // Texture from -3 to 3 computed from the position, not at random, so each call draws
            // the same picture. The tests depend on that when they draw the source a second time
            // for comparison.
            const int grain = int((x * 37 + y * 91) % 7) - 3;
            int r, g, b;
            if (y > hill) {
                r = 40 + 50 * (y - hill) / h + grain;
                g = 90 + 60 * (h - y) / h + grain;
                b = 30 + grain;
            } else if (sun < 1) {
                r = 255;
                g = 235 - int(40 * sun);
                b = 170 - int(60 * sun);
            } else {
                // The glow fades with distance. Here sun is at least 1, so the division is defined
                // and adds no more than 25.
                r = 90 + 140 * y / h + int(25 / sun);
                g = 130 + 70 * y / h + int(15 / sun);
                b = 230 - 60 * y / h;
            }
            image.setPixel(x, y, qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)));
        }
    }
    return image;
}

} // namespace

// 256 colours from a palette made for the picture, with error diffusion: a fixed palette
// without it turned the gradient into flat bands (24.7 dB).
TEST_F(PictThumbnailBuildTest, ThumbnailColoursStayWithin32DbOfAPlainResize) {
    // The source is kept in memory beside its file, so the comparison is with the drawn picture;
    // for the photo the loss of the JPEG at quality 95 counts towards the limit too.
    const struct {
        QString file;
        QImage source;
    } cases[] = {
        {WritePicture(Dir.filePath("gradient.png"), Gradient(1200, 800), "PNG"), Gradient(1200, 800)},
        {WritePicture(Dir.filePath("photo.jpg"), PhotoLike(1200, 800), "JPG", 95), PhotoLike(1200, 800)},
    };
    for (const auto& c : cases) {
        auto p = Record(c.file);
        BuildThumbnail(*p, 180, 180);
        const QImage thumb = Thumb(*p);
        // Asserted, because Psnr may only be given images of equal size.
        ASSERT_EQ(thumb.size(), QSize(180, 120));
        EXPECT_EQ(thumb.depth(), 8);
        const QImage plain = c.source.scaled(thumb.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_GE(Psnr(plain, thumb), 32.0) << c.file.toStdString();
    }
}

TEST_F(PictThumbnailBuildTest, PicturesAboveThePixelLimitSettingGetNoThumbnail) {
    const QString file = Jpeg("big.jpg", 1200, 1000);
    // Restores from a destructor, so a failed assertion that leaves the test early still puts
    // things back. Log copies the old name when the object is created, which is why it has to
    // stand before LogFileName is changed.
    struct DefaultLimitAfterwards {
        QString Log = LogFileName;
        ~DefaultLimitAfterwards() {
            SetPipPixelLimit(0);
            LogFileName = Log;
        }
    } restore;
    LogFileName = Dir.filePath("test.log");
    // 1200 x 1000 is 1.2 million pixels, just over a limit of one megapixel.
    PicSettings->MaxImageMegapixels = 1;
    auto p = Record(file);
    BuildThumbnail(*p, 180, 180);
    EXPECT_EQ(p->BuildFailures(), 1);
    EXPECT_EQ(Unpacked(p->Data.width), 0);
    EXPECT_FALSE(p->HasThumbnailLoaded());
    // The log says why the picture is missing.
    QFile log(LogFileName);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains("Unable to read " + file)) << logged.toStdString();
    EXPECT_TRUE(logged.contains("The picture is too large: 1200 x 1000 pixels")) << logged.toStdString();
    // The same record is built again: the setting is read for each build, and one earlier failure
    // does not hold the new attempt back.
    PicSettings->MaxImageMegapixels = 1000;
    BuildThumbnail(*p, 180, 180);
    EXPECT_EQ(Unpacked(p->Data.width), 1200);
    EXPECT_TRUE(p->HasThumbnailLoaded());
}

TEST_F(PictThumbnailBuildTest, TurnedPictureIsUprightWithItsUprightSize) {
    const QString file = Jpeg("turned.jpg", 600, 400);
    // Orientation 6 means the picture is shown after a quarter turn clockwise, so 600 x 400
    // becomes 400 x 600 and the thumbnail 120 x 180.
    EditMetadata(file, [](Exiv2::Image& image) { image.exifData()["Exif.Image.Orientation"] = uint16_t(6); });
    PicSettings->UseAutoRotate = true;
    auto p = Record(file);
    BuildThumbnail(*p, 180, 180);
    EXPECT_EQ(Unpacked(p->Data.width), 400);
    EXPECT_EQ(Unpacked(p->Data.height), 600);
    EXPECT_EQ(Thumb(*p).size(), QSize(120, 180));
}

TEST_F(PictThumbnailBuildTest, EmptyOrMissingFileIsParsedWithoutDimensionsAndNoFailure) {
    ASSERT_TRUE(testsupport::writeFile(Dir.filePath("empty.jpg"), QByteArray()));
    for (const QString& file : {Dir.filePath("empty.jpg"), Dir.filePath("missing.jpg")}) {
        auto p = Record(file);
        // Stale values from an earlier build; a file with nothing to read has to clear them and
        // not leave them standing.
        p->SetCrc(77);
        p->Data.width = 5;
        p->Data.height = 5;
        BuildThumbnail(*p, 180, 180);
        EXPECT_GT(Unpacked(p->Data.parsed_dt), 40000) << file.toStdString();
        EXPECT_EQ(p->GetCrc(), 0);
        EXPECT_EQ(Unpacked(p->Data.width), 0);
        EXPECT_EQ(Unpacked(p->Data.height), 0);
        // Nothing to decode is a finished result, not a failure: the record is marked as parsed
        // and simply has no valid image.
        EXPECT_EQ(p->BuildFailures(), 0);
        EXPECT_FALSE(p->IsValidImage());
    }
}

TEST_F(PictThumbnailBuildTest, CorruptPictureCountsAFailureAndRetriesWaitAfterTen) {
    // The data starts with the JPEG marker, so the file is not empty but decoding it fails.
    ASSERT_TRUE(
        testsupport::writeFile(Dir.filePath("bad.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not a picture")));
    auto p = Record(Dir.filePath("bad.jpg"));
    BuildThumbnail(*p, 180, 180);
    EXPECT_EQ(p->BuildFailures(), 1);
    EXPECT_GT(p->LastBuildAttempt(), 40000);
    EXPECT_FALSE(p->HasThumbnailLoaded());
    // In contrast to an empty file, a corrupt one is not marked as parsed.
    EXPECT_EQ(Unpacked(p->Data.parsed_dt), 0);

    // After more than ten failures a build within ten seconds does nothing at all.
    p->SetBuildFailures(11);
    p->SetLastBuildAttempt(NowLocal());
    // The checksum shows whether the build ran at all: it stays 0 when the call returns early and
    // is set when the file is read.
    p->SetCrc(0);
    BuildThumbnail(*p, 180, 180);
    EXPECT_EQ(p->BuildFailures(), 11);
    EXPECT_EQ(p->GetCrc(), 0);
    // Dates count days, so 11 / SecsPerDay is eleven seconds, just past the wait. The build runs
    // again, and its failure raises the count from 11 to 12.
    p->SetLastBuildAttempt(NowLocal() - 11 / SecsPerDay);
    BuildThumbnail(*p, 180, 180);
    EXPECT_EQ(p->BuildFailures(), 12);
    EXPECT_NE(p->GetCrc(), 0);
}

// The checksum comes from the bytes the decoder read; it must be the file's own checksum (over
// its first FileCrcMaxBytes bytes), whether the picture decodes or is refused.
TEST_F(PictThumbnailBuildTest, ChecksumIsTheFilesOwnWhenTakenFromTheDecodersBytes) {
    const QString small = Jpeg("small.jpg", 640, 480);
    // A decodable picture longer than the checksummed part: trailing bytes after the picture.
    const QString large = Jpeg("large.jpg", 640, 480);
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::Append));
        QByteArray tail(int(FileCrcMaxBytes), '\0');
        for (int i = 0; i < tail.size(); ++i) {
            // Varied bytes, so that reading too few or too many of them changes the checksum. The
            // arithmetic is unsigned, where overflow wraps and is well defined.
            tail[i] = char(uint(i) * 7919u >> 3);
        }
        file.write(tail);
    }
    const QString png = WritePicture(Dir.filePath("p.png"), DetailedImage(300, 200), "PNG");
    ASSERT_TRUE(
        testsupport::writeFile(Dir.filePath("bad.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not a picture")));
    for (const QString& file : {small, large, png, Dir.filePath("bad.jpg")}) {
        // FileCrc32 reads the file on its own and gives the reference value; the corrupt picture
        // must match it as well.
        quint32 expected = 0;
        ASSERT_TRUE(FileCrc32(file, expected));
        auto p = Record(file);
        BuildThumbnail(*p, 180, 180);
        EXPECT_EQ(quint32(p->GetCrc()), expected) << file.toStdString();
    }
    // Confirms the premise of the large case, that the file really is longer than the part being
    // summed.
    EXPECT_GT(QFileInfo(large).size(), FileCrcMaxBytes);
}

TEST_F(PictThumbnailBuildTest, CameraFilesReadThroughTheirContainerKeepTheirRawFormat) {
    const auto lib = [](TPicFormatEnum f) { return PicFormatList->GetFormatInfo(f)->LibFormat; };
    struct Case {
        // None of these paths is created; the answer follows from the loaded format and the
        // extension. A TIFF named .nef is NEF and a JPEG named .raf is RAF, but a JPEG named .nef
        // stays JPEG and a PNG named .raf stays PNG. For 76 the extension decides, and an unknown
        // one gives pfmt_Unk.
        int LibFormat;
        const char* File;
        TPicFormatEnum Expected;
    };
    for (const Case& c :
         {Case{lib(pfmt_TIF), "/p/a.nef", pfmt_NEF}, Case{lib(pfmt_TIF), "/p/a.tif", pfmt_TIF},
          Case{lib(pfmt_JPG), "/p/a.raf", pfmt_RAF}, Case{lib(pfmt_JPG), "/p/a.nef", pfmt_JPG},
          Case{lib(pfmt_PNG), "/p/a.raf", pfmt_PNG}, Case{76, "/p/a.nef", pfmt_NEF},
          Case{76, "/p/a.xyz", pfmt_Unk}}) {
        EXPECT_EQ(PicFormatOfLoadedImage(c.LibFormat, c.File), c.Expected) << c.LibFormat << " " << c.File;
    }
}

TEST_F(PictThumbnailBuildTest, VideoThumbnailIsTheFrameAtThePositionOrThePlaceholder) {
    auto p = Record(Clip("clip.mp4"));
    // The position to grab; the result is compared with frame 25 of the same clip below.
    p->Data.video_frame = 2.5;
    BuildThumbnail(*p, 180, 180);
    EXPECT_EQ(Unpacked(p->Data.width), 320);
    EXPECT_EQ(Unpacked(p->Data.height), 240);
    EXPECT_EQ(Unpacked(p->Data.bits_per_pixel), 24);
    EXPECT_EQ(Unpacked(p->Data.pic_format), quint8(pfmt_MPG));
    EXPECT_GT(Unpacked(p->Data.parsed_dt), 40000);
    const QImage thumb = Thumb(*p);
    // 320 x 240 is scaled by 180 / 320 = 0.5625, which makes 180 x 135.
    EXPECT_EQ(thumb.size(), QSize(180, 135));
    EXPECT_EQ(thumb.depth(), 8);
    const QImage expected = videofixtures::ClipFrame("clip.mp4", 25)
                                .scaled(180, 135, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(MeanDifference(thumb, expected), 12.0);

    // An unreadable clip takes both its picture and its recorded size from this bitmap. It counts
    // as no failure, and the thumbnail must match exactly, with no loss to a new palette.
    const QImage placeholder = LoadBitmapResource("VIDEO_THUMBNAIL");
    auto broken = Record(Clip("garbage.mp4"));
    BuildThumbnail(*broken, 180, 180);
    EXPECT_EQ(Unpacked(broken->Data.width), placeholder.width());
    EXPECT_EQ(Unpacked(broken->Data.height), placeholder.height());
    EXPECT_EQ(broken->BuildFailures(), 0);
    EXPECT_EQ(MeanDifference(Thumb(*broken), placeholder), 0.0);
}

TEST_F(PictThumbnailBuildTest, RealMediaGetsItsPlaceholderWithoutGrabbing) {
    ASSERT_TRUE(
        testsupport::writeFile(Dir.filePath("old.rm"), QByteArray(".RMF and then nothing a grabber reads")));
    auto p = Record(Dir.filePath("old.rm"));
    BuildThumbnail(*p, 180, 180);
    // The size is a fixed one, since the content holds nothing from which it could be measured.
    EXPECT_EQ(Unpacked(p->Data.width), 320);
    EXPECT_EQ(Unpacked(p->Data.height), 240);
    EXPECT_EQ(Unpacked(p->Data.pic_format), quint8(pfmt_RMV));
    EXPECT_EQ(MeanDifference(Thumb(*p), LoadBitmapResource("VIDEO_REAL")), 0.0);
}

TEST_F(PictThumbnailBuildTest, PdfPagesRenderByTheirDiagonalAndRecordThreeHundredDpi) {
    struct Case {
        const char* Name;
        QPageSize Size;
        int Dpi;
    };
    // The larger the page, the lower the rendering resolution: diagonals of about 7, 14 and 20
    // inches go with 50, 30 and 25 dpi.
    for (const Case& c :
         {Case{"letter.pdf", QPageSize(QPageSize::Letter), 30}, Case{"a6.pdf", QPageSize(QPageSize::A6), 50},
          Case{"tabloid.pdf", QPageSize(QPageSize::Tabloid), 25}}) {
        auto p = Record(Pdf(c.Name, c.Size));
        BuildThumbnail(*p, 180, 180);
        const QSizeF inches = c.Size.size(QPageSize::Inch);
        // Scales rendered pixels up to 300 dpi, and divides evenly for the three resolutions.
        // Letter at 30 dpi renders as 255 x 330 pixels, and the factor 10 records it as 2550 x
        // 3300. One rendered pixel is therefore worth one factor, which is the tolerance allowed
        // below.
        const int factor = 300 / c.Dpi;
        EXPECT_NEAR(p->Data.width, std::lround(inches.width() * c.Dpi) * factor, factor) << c.Name;
        EXPECT_NEAR(p->Data.height, std::lround(inches.height() * c.Dpi) * factor, factor) << c.Name;
        EXPECT_EQ(Unpacked(p->Data.pic_format), quint8(pfmt_PDF));
        const QImage thumb = Thumb(*p);
        // The pages are upright, so the height fills the square and the width follows from it.
        EXPECT_EQ(thumb.height(), 180) << c.Name;
        EXPECT_LE(thumb.width(), 180);
    }
}

TEST_F(PictThumbnailBuildTest, FullImageIsLoadedOnceAndCopiedUnderTheHeldLock) {
    const QString file = Jpeg("full.jpg", 320, 200);
    auto p = Record(file);
    p->LockBitmap(); // as the full-screen viewer does around its own work
    QImage bitmap;
    // Runs while the same thread already holds the bitmap lock, so taking it again inside must not
    // block.
    CopyImageToBitmap(*p, bitmap);
    p->UnlockBitmap();
    EXPECT_EQ(bitmap.size(), QSize(320, 200));
    EXPECT_EQ(Unpacked(p->Data.width), 320);
    EXPECT_EQ(Unpacked(p->Data.height), 200);
    // At three bytes per pixel the picture alone needs 192000 bytes, so the loaded image must be
    // included in the record's memory size.
    EXPECT_GT(p->GetMemSize(), 320 * 200 * 3);
    // Both sides are converted to one format first, and small rounding differences between two
    // JPEG decoders are let through.
    EXPECT_LT(MaxChannelDifference(bitmap.convertToFormat(QImage::Format_RGB32),
                                   QImage(file).convertToFormat(QImage::Format_RGB32)),
              3);

    // A picture that cannot be loaded fails once; parsed without dimensions it is not tried again.
    auto missing = Record(Dir.filePath("gone.jpg"));
    QImage none;
    try {
        CopyImageToBitmap(*missing, none);
        FAIL() << "a missing picture loaded";
    } catch (const ECvException& e) {
        // The prefix names the outer call and then the inner one, so the text shows where loading
        // failed.
        EXPECT_TRUE(e.Message().startsWith("Pict.CopyImageToBitmap: Pict.LoadImage: "))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(missing->IsValidImage());
    // The second call returns quietly and leaves the bitmap null, so callers have to check for a
    // null image and not rely on an exception.
    EXPECT_NO_THROW(CopyImageToBitmap(*missing, none));
    EXPECT_TRUE(none.isNull());
}
