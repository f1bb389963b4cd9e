/*
 * Checks how TPict obtains, validates, stores and guards its thumbnail and picture data, without
 * drawing anything. The tests set fields or supply small generated files, call one operation and
 * then inspect the picture's data, streams or sizes. Where a thumbnail has to come from outside
 * the picture, an owner object provides either a database load, which is counted, or a cache
 * device holding records. Owners are local to a test and are detached from their pictures before
 * it ends.
 */
#include "Library/Utils/PictTestSupport.h"
#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/thumbnails/BitmapResources.h"
#include "common/PackedField.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <future>
#include <thread>

using picttest::TFakeOwner;
using picttest::TFixedClock;

namespace {

// QBuffer writes straight into the array, so the bytes are complete without closing it. The array
// is declared first and therefore outlives the buffer that points to it.
QByteArray BitmapBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// An owner without a cache file that hands out thumbnails from its "thumbnail database".
class TThumbOwner : public TFakeOwner {
public:
    // Counts the call even when nothing is stored; the picture's stream is then left as it was,
    // which stands for a database without that thumbnail.
    void LoadThumbnailFromDb(TPict& pict) override {
        ++DbLoads;
        if (!Stored.isEmpty()) {
            pict.GetThumbnailStream().buffer() = Stored;
        }
    }
    int DbLoads = 0;
    QByteArray Stored;
};

} // namespace

TEST(PictThumbnails, RetriesWaitTenSecondsAndStopAfterTenFailures) {
    TFixedClock clock;
    struct Case {
        int Failures;
        double SecondsAgo;
        bool Ok;
    };
    // Without failures there is no wait. From the first failure on, 9 seconds is too soon. Ten
    // failures still allow another attempt after 11 seconds, while eleven block it however long
    // ago the last one was.
    for (const Case& c : {Case{0, 0, true}, Case{1, 9, false}, Case{10, 9, false}, Case{10, 11, true},
                          Case{11, 11, false}, Case{11, 100000, false}}) {
        TPict p;
        p.SetBuildFailures(c.Failures);
        // Times are counted in days, so seconds are divided by the length of a day.
        p.SetLastBuildAttempt(NowLocal() - c.SecondsAgo / SecsPerDay);
        EXPECT_EQ(p.OkToBuildNow(), c.Ok) << c.Failures << " failures " << c.SecondsAgo << " s ago";
    }
}

TEST(PictThumbnails, NonDistortedSizeFitsByTheTighterSide) {
    struct Case {
        int ImageW, ImageH, BoxW, BoxH;
        QRect Expected;
    };
    // The smaller of the two scales wins and may enlarge: 10 x 5 into 200 x 50 allows 20 or 10,
    // giving 100 x 50. Fractions are cut off, so 3 x 2 into 100 x 100 gives 66 high, not 67.
    for (const Case& c :
         {Case{100, 50, 60, 60, QRect(0, 0, 60, 30)}, Case{50, 100, 60, 60, QRect(0, 0, 30, 60)},
          Case{10, 5, 200, 50, QRect(0, 0, 100, 50)}, Case{3, 2, 100, 100, QRect(0, 0, 100, 66)},
          Case{100, 0, 60, 60, QRect(0, 0, 7, 9)}, Case{100, 50, 60, 0, QRect(0, 0, 7, 9)}}) {
        // Starts off the origin with an odd size, to show that the position is reset to zero while
        // a zero image or box side leaves the width and height untouched.
        QRect r(5, 5, 7, 9);
        TPict::ComputeNonDistoredSize(c.ImageW, c.ImageH, c.BoxW, r, c.BoxH);
        EXPECT_EQ(r, c.Expected) << c.ImageW << "x" << c.ImageH << " into " << c.BoxW << "x" << c.BoxH;
    }
}

TEST(PictThumbnails, ValidityFollowsParsingAndDimensions) {
    struct Case {
        double Parsed;
        int W, H;
        bool ValidImage, ValidThumbnail;
    };
    // A picture not yet parsed, with date 0 or -1, counts as a valid image but has no thumbnail.
    // Once parsed, both dimensions must be non-zero, and a parse date of 1 already counts as
    // parsed.
    for (const Case& c : {Case{0, 0, 0, true, false}, Case{-1, -1, -1, true, false},
                          Case{45000, 0, 0, false, false}, Case{45000, 640, 0, false, false},
                          Case{45000, 640, 480, true, true}, Case{1, 0, 0, false, false}}) {
        TPict p;
        p.Data.parsed_dt = c.Parsed;
        p.Data.width = c.W;
        p.Data.height = c.H;
        EXPECT_EQ(p.IsValidImage(), c.ValidImage) << c.Parsed << " " << c.W << "x" << c.H;
        EXPECT_EQ(p.HasValidThumbnail(), c.ValidThumbnail) << c.Parsed << " " << c.W << "x" << c.H;
    }
    // With a legacy cache file open a thumbnail also needs its place in the file.
    TFakeOwner owner;
    QBuffer cache;
    owner.Cache = &cache;
    TPict p;
    p.SetOwner(&owner);
    p.Data.parsed_dt = 45000;
    p.Data.width = 640;
    p.Data.height = 480;
    // The same date and size were enough without a cache device; now the missing position alone
    // makes the thumbnail invalid.
    EXPECT_FALSE(p.HasValidThumbnail());
    p.SetThumbPos(128);
    EXPECT_TRUE(p.HasValidThumbnail());
    p.SetOwner(nullptr);
}

TEST(PictThumbnails, BitmapFromTheVideoCreatorBecomesTheThumbnailElseThePlaceholder) {
    TPictureModule module;
    QTemporaryDir dir;
    const QString video = dir.filePath("clip.mp4");
    ASSERT_TRUE(testsupport::writeFile(video, "not really a video"));
    // A palette image, to prove that colours are looked up and stored as 24-bit pixels. The whole
    // frame uses index 1, so the thumbnail must show (200, 100, 50).
    QImage frame(120, 90, QImage::Format_Indexed8);
    frame.setColorCount(2);
    frame.setColor(0, qRgb(10, 20, 30));
    frame.setColor(1, qRgb(200, 100, 50));
    frame.fill(1);
    ASSERT_TRUE(frame.save(dir.filePath("frame.bmp"), "BMP"));
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("broken.bmp"), "BM but nothing after"));

    TPict p;
    p.SetFileName(video);
    p.LoadThumbnailFromBitmapFile(dir.filePath("frame.bmp"));
    EXPECT_EQ(Unpacked(p.Data.width), 120);
    EXPECT_EQ(Unpacked(p.Data.height), 90);
    EXPECT_EQ(Unpacked(p.Data.bits_per_pixel), 24);
    // The format describes the video, not the BMP file the thumbnail was read from.
    EXPECT_EQ(Unpacked(p.Data.pic_format), quint8(pfmt_MPG));
    EXPECT_GT(Unpacked(p.Data.parsed_dt), 1);
    QImage thumb;
    p.CopyThumbnailToBitmap(thumb);
    EXPECT_EQ(thumb.pixel(5, 5), qRgb(200, 100, 50));

    const QImage placeholder = LoadBitmapResource("VIDEO_THUMBNAIL");
    // An unreadable file, a missing file and an empty name all end in the same placeholder.
    for (const QString& bitmap : {dir.filePath("broken.bmp"), dir.filePath("missing.bmp"), QString()}) {
        TPict q;
        q.SetFileName(video);
        q.LoadThumbnailFromBitmapFile(bitmap);
        EXPECT_EQ(Unpacked(q.Data.width), placeholder.width()) << bitmap.toStdString();
        EXPECT_EQ(Unpacked(q.Data.height), placeholder.height());
        // The picture is marked as parsed even though it only got the placeholder.
        EXPECT_GT(Unpacked(q.Data.parsed_dt), 1);
        QImage shown;
        q.CopyThumbnailToBitmap(shown);
        EXPECT_EQ(shown.size(), placeholder.size());
    }
}

TEST(PictThumbnails, SavedThumbnailIsTheStoredBitmapWrittenWhole) {
    QTemporaryDir dir;
    TPict p;
    // Without a thumbnail the call fails before creating anything, so no empty file is left
    // behind.
    EXPECT_FALSE(p.SaveThumbnailToFile(dir.filePath("none.bmp")));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.bmp")));
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    p.UpdateThumbnailBitmap(image);
    ASSERT_TRUE(p.SaveThumbnailToFile(dir.filePath("thumb.bmp")));
    // The file equals the in-memory stream byte for byte, so saving does not encode the image
    // again.
    EXPECT_EQ(testsupport::readFile(dir.filePath("thumb.bmp")), p.GetThumbnailStream().data());
    EXPECT_FALSE(p.SaveThumbnailToFile(dir.filePath("no/such/folder/thumb.bmp")));
}

TEST(PictThumbnails, ThumbnailIsLoadedFromTheCacheFileOrTheDatabaseOnlyWhenOneIsCached) {
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::red);
    TThumbOwner owner;
    owner.Stored = BitmapBytes(image);
    TPict p;
    p.SetOwner(&owner);
    EXPECT_FALSE(p.VerifyThumbnailIsLoaded()); // never parsed: nothing cached
    EXPECT_EQ(owner.DbLoads, 0);
    p.Data.parsed_dt = 45000;
    EXPECT_TRUE(p.VerifyThumbnailIsLoaded());
    EXPECT_EQ(owner.DbLoads, 1);
    EXPECT_TRUE(p.VerifyThumbnailIsLoaded()); // already in memory
    EXPECT_EQ(owner.DbLoads, 1);

    // With a cache file the record is read from its place there; a bad place loads nothing.
    QBuffer cache;
    cache.open(QIODevice::ReadWrite);
    cache.write("HEADER--");
    // The record starts at offset 8, after the header: a three-byte tag, a four-byte length and
    // then the BMP bytes.
    const qint64 pos = cache.pos();
    const QByteArray bytes = BitmapBytes(image);
    // The length is little-endian in the file whatever the byte order of the machine.
    const qint32 n = qToLittleEndian(qint32(bytes.size()));
    cache.write("TS0");
    cache.write(reinterpret_cast<const char*>(&n), 4);
    cache.write(bytes);
    owner.Cache = &cache;
    TPict q;
    q.SetOwner(&owner);
    // No parse date is set on this picture; its position in the cache file is enough to load from.
    q.SetThumbPos(pos);
    EXPECT_TRUE(q.VerifyThumbnailIsLoaded());
    TPict r;
    r.SetOwner(&owner);
    // Offset 3 falls inside the header, where the bytes read DER instead of the record tag.
    r.SetThumbPos(3);
    EXPECT_FALSE(r.VerifyThumbnailIsLoaded());
    // With a cache device present the database is not asked, not even after the bad position
    // failed.
    EXPECT_EQ(owner.DbLoads, 1);
    p.SetOwner(nullptr);
    q.SetOwner(nullptr);
    r.SetOwner(nullptr);
}

TEST(PictThumbnails, ZeroPicturesClearCrcAndDimensions) {
    TPict p;
    p.SetCrc(1234);
    p.Data.width = 10;
    p.Data.height = 20;
    p.ClearCrcAndDimensions();
    EXPECT_EQ(p.GetCrc(), 0);
    EXPECT_EQ(Unpacked(p.Data.width), 0);
    EXPECT_EQ(Unpacked(p.Data.height), 0);
}

TEST(PictThumbnails, HeldBitmapLockLetsTheSameThreadThroughAndKeepsOthersOut) {
    TPict p;
    p.GetPictureStream().buffer() = QByteArray(100, 'x');
    p.LockBitmap();
    p.LockBitmap();                 // nested holds count
    EXPECT_EQ(p.GetMemSize(), 100); // would deadlock on a plain mutex
    p.UnlockBitmap();
    // Runs on another thread because the lock lets its holder in again, so trying it here would
    // prove nothing. One of the two holds is still in place at this point.
    auto other = std::async(std::launch::async, [&] { return p.GetBitmapLock().try_lock(); });
    EXPECT_FALSE(other.get());
    p.UnlockBitmap();
    auto after = std::async(std::launch::async, [&] {
        const bool got = p.GetBitmapLock().try_lock();
        if (got) {
            // The thread that took the lock has to release it, or it would stay held after the
            // thread ended.
            p.GetBitmapLock().unlock();
        }
        return got;
    });
    EXPECT_TRUE(after.get());
    // Unlocking without a hold is reported by an exception instead of being ignored.
    EXPECT_THROW(p.UnlockBitmap(), ECvException);
    p.FreePictureMemory();
    EXPECT_EQ(p.GetMemSize(), 0);
}

TEST(PictThumbnails, JpegPictureIsKeptAsABitmapAndUnreadableOnesLeaveNothing) {
    QTemporaryDir dir;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(dir.filePath("a.jpg"), "JPEG"));
    // Begins with the JPEG start marker but has no image data after it.
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("bad.jpg"), "\xFF\xD8 truncated"));
    TPict p;
    p.SetFileName(dir.filePath("a.jpg"));
    p.LoadJpegPicture();
    EXPECT_EQ(Unpacked(p.Data.width), 64);
    EXPECT_EQ(Unpacked(p.Data.height), 48);
    // Pixels alone need 64 * 48 * 3 = 9216 bytes, so a larger size shows that the uncompressed
    // bitmap is kept, not the much smaller JPEG data.
    EXPECT_GT(p.GetMemSize(), 64 * 48 * 3);
    TPict q;
    q.SetFileName(dir.filePath("bad.jpg"));
    q.LoadJpegPicture();
    EXPECT_EQ(q.GetMemSize(), 0);
}
