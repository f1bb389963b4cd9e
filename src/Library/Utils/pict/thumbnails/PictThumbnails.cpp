// The picture record's thumbnail operations that need no imaging library: retry rules, the
// video placeholders, the thumbnail and full image in memory, and the bitmap lock.
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/pict/PicFormatList.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/thumbnails/BitmapResources.h"
#include "Library/Utils/pict/thumbnails/PictBitmapLock.h"
#include "Library/Utils/pict/thumbnails/PictThumbnailSupport.h"
#include "platform/files/SafeFileReplace.h"

#include <QImage>
#include <QImageReader>
#include <QRect>

const TPicFormatList& ThumbnailFormatList() {
    // Tested on every call, so the module's table takes over as soon as it exists, even if the
    // private one has already been handed out.
    if (PicFormatList) {
        return *PicFormatList;
    }
    // Programs without the picture module (the video thumbnail creator) get a table of their own.
    static const TPicFormatList* own = [] {
        // Made once on first use and kept until the program ends, so references to it stay valid.
        auto* list = new TPicFormatList();
        list->SetupSupportedFormats();
        return list;
    }();
    return *own;
}

TPicFormatEnum PicFormatByExtension(const QString& fileName) {
    return TPicFormatEnum(ThumbnailFormatList().LookupPicFormatByExt(fileName));
}

TDateTime ThumbnailNow() {
    return NowLocal();
}

bool TPict::OkToBuildNow() const {
    return CvGuard("Pict.OkToBuildNow: ", [&] {
        const int failures = BuildFailures();
        if (failures == 0) {
            return true;
        }
        // Failures 1 to 10 each allow another try after the pause; from the eleventh on the answer
        // is no. Times are in days, hence the factor below: a difference of 0.0001 is 8.64 seconds
        // and still too early.
        if (failures > kThumbnailMaxFailures) {
            return false;
        }
        return (ThumbnailNow() - LastBuildAttempt()) * SecsPerDay >= kThumbnailRetrySeconds;
    });
}

void TPict::ClearCrcAndDimensions() {
    SetCrc(0);
    Data.height = 0;
    Data.width = 0;
}

bool TPict::IsValidImage() const {
    // Only a parsed record can be invalid, so one with parsed_dt 0 counts as valid even at 0 x 0.
    const bool parsed = Data.parsed_dt >= 1 && Data.parsed_dt != -1;
    return !(parsed && (Data.height < 1 || Data.width < 1));
}

bool TPict::HasValidThumbnail() const {
    if (Data.parsed_dt <= 0 || Data.height <= 0 || Data.width <= 0) {
        return false;
    }
    // Stricter than IsValidImage(), as an unparsed record has already failed. The position in the
    // cache matters only if the owner keeps a cache file.
    return !(FOwner && FOwner->ThumbnailCacheFile()) || Data.thumbpos > 0;
}

void TPict::SetVideoPlaceholderThumbnail() {
    try {
        const QImage placeholder = LoadBitmapResource(QStringLiteral("VIDEO_THUMBNAIL"));
        UpdateThumbnailBitmap(placeholder);
        Data.height = placeholder.height();
        Data.width = placeholder.width();
        SetBitsPerPixel(24);
        SetPicFormat(PicFormatByExtension(FFileName));
        // Set last, so that an exception in the steps above does not mark the record as parsed.
        Data.parsed_dt = ThumbnailNow();
    } catch (const std::exception&) {
        // The record stays without thumbnail; the next build tries again.
    }
}

void TPict::LoadThumbnailFromBitmapFile(const QString& fileName) {
    try {
        if (!fileName.isEmpty() && QFile::exists(fileName)) {
            const QImage bitmap(fileName, "BMP");
            // A file that cannot be read as BMP gives a null image of 0 x 0 and ends at the
            // placeholder, just like a missing file or an exception.
            if (bitmap.width() > 0 && bitmap.height() > 0) {
                UpdateThumbnailBitmap(bitmap);
                if (ComputeCrc()) {
                    Data.parsed_dt = ThumbnailNow();
                }
                SetBitsPerPixel(24);
                SetPicFormat(PicFormatByExtension(FFileName));
                Data.width = bitmap.width();
                Data.height = bitmap.height();
                return;
            }
        }
    } catch (const std::exception&) {
        // Falls back to the placeholder below.
    }
    SetVideoPlaceholderThumbnail();
}

bool TPict::SaveThumbnailToFile(const QString& fileName) const {
    if (!HasThumbnailLoaded()) {
        return false;
    }
    // Replaced whole, so a reader never sees half a bitmap.
    try {
        ReplaceFileSafely(fileName, FThumbnailStream->data());
        return true;
    } catch (const SafeFileError&) {
        // The result tells the caller; the old file, if any, is unchanged.
        return false;
    }
}

bool TPict::VerifyThumbnailIsLoaded() {
    return CvGuard("Pict.VerifyThumbnailIsLoaded: ", [&] {
        if (HasThumbnailLoaded()) {
            return true;
        }
        if (!HasCachedThumbnail()) {
            return false;
        }
        if (FOwner) {
            // A cache file takes precedence over the database. A record without an owner has
            // nowhere to load from, and the result is then false.
            if (FOwner->ThumbnailCacheFile()) {
                LoadThumbnailFromCache();
            } else {
                FOwner->LoadThumbnailFromDb(*this);
            }
        }
        return HasThumbnailLoaded();
    });
}

void TPict::LoadJpegPicture() {
    try {
        // Stamped before reading, so a file that does not decode still counts as parsed; if its
        // dimensions are 0, IsValidImage() then turns false.
        Data.parsed_dt = ThumbnailNow();
        QImageReader reader(FFileName, "JPEG");
        QImage image = reader.read();
        if (image.isNull()) {
            return;
        }
        // Taken only after decoding, so other threads do not wait for the lock while the file is
        // read.
        TBitmapLockGuard guard(*this);
        QBuffer& stream = GetPictureStream();
        // The buffer is reused: without clearing, a smaller picture would leave old bytes behind
        // it, and without the seek, writing would start at the old position.
        stream.buffer().clear();
        stream.seek(0);
        image.save(&stream, "BMP");
        Data.height = image.height();
        Data.width = image.width();
    } catch (const std::exception&) {
        // A picture that cannot be read stays unloaded.
    }
}

qint64 TPict::GetMemSize() {
    return CvGuard("Pict.GetMemSize: ", [&]() -> qint64 {
        TBitmapLockGuard guard(*this);
        return FPictureStream ? FPictureStream->size() : 0;
    });
}

std::mutex& TPict::GetBitmapLock() {
    // Locking this mutex directly bypasses the per-thread list, so a guard on the same thread
    // would not know of it and would try to lock again.
    return CvGuard("TPict.GetBitmapLock failed: ", [&]() -> std::mutex& { return BitLock(); });
}

void TPict::LockBitmap() {
    CvGuard("TPict.LockBitmap failed: ", [&] {
        if (!BitmapLockHeldByThisThread(*this)) {
            BitLock().lock();
        }
        // Noted on every call, though the mutex is locked only on the first, and after locking, so
        // a failed lock leaves no entry.
        NoteBitmapLockTaken(*this);
    });
}

void TPict::UnlockBitmap() {
    CvGuard("TPict.UnlockBitmap failed: ", [&] {
        if (!NoteBitmapLockReleased(*this)) {
            throw ECvPlainError(QStringLiteral("The bitmap lock is not held by this thread"));
        }
        // The entry is already gone here, so the mutex is released only with the last one: after
        // two LockBitmap calls, the second UnlockBitmap frees it.
        if (!BitmapLockHeldByThisThread(*this)) {
            BitLock().unlock();
        }
    });
}

void TPict::ComputeNonDistoredSize(int imageWidth, int imageHeight, int boxWidth, QRect& rect,
                                   int boxHeight) {
    CvGuard("Pict.ComputeNonDistoredSize: ", [&] {
        int right = rect.width();
        int bottom = rect.height();
        if (boxHeight > 0 && imageHeight > 0 && imageWidth > 0) {
            // A box relatively wider than the image is filled in height, otherwise in width. In a
            // 200 x 200 box, 400 x 300 becomes 200 x 150 and 300 x 400 becomes 150 x 200; smaller
            // images are enlarged.
            if (double(boxWidth) / boxHeight >= double(imageWidth) / imageHeight) {
                bottom = boxHeight;
                right = int(double(boxHeight) / imageHeight * imageWidth);
            } else {
                right = boxWidth;
                bottom = int(double(boxWidth) / imageWidth * imageHeight);
            }
        }
        // With a box height or image size of 0 or less, rect keeps the width and height it came
        // with and only moves to the origin.
        rect = QRect(0, 0, right, bottom);
    });
}
