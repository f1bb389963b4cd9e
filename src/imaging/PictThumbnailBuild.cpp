// The picture record's operations that decode files through the imaging library: thumbnails of
// pictures, videos and PDF files, and the full image.
#include "imaging/PictThumbnailBuild.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/errors/FileFailureLog.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/pict/PicFormatList.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/thumbnails/BitmapResources.h"
#include "Library/Utils/pict/thumbnails/PictBitmapLock.h"
#include "Library/Utils/pict/thumbnails/PictThumbnailSupport.h"
#include "imaging/LibImageBox.h"
#include "imaging/PictImaging.h"
#include "imaging/PictMetadata.h"
#include "imaging/PipDLL.h"
#include "imaging/video/LibVideoFrameGrabber.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cmath>
#include <mutex>

namespace {

constexpr int kUnnamedLibFormat = 76;

// Guards gImport, which SetImageMetadataImport can replace while a build on another thread is
// reading it.
std::mutex gImportLock;
TImageMetadataImport gImport;

void ImportMetadata(TPict& pict, TCvImageBox& box) {
    TImageMetadataImport import;
    {
        // The function is copied under the lock and called after it is released, so a slow import
        // doesn't hold up other threads, and an import that itself calls SetImageMetadataImport
        // can't deadlock on this mutex.
        std::lock_guard<std::mutex> guard(gImportLock);
        import = gImport;
    }
    if (import) {
        import(pict, box);
    } else if (PicSettings) {
        // Without a replacement function and with PicSettings still null nothing is imported, and
        // the build goes on with the record's metadata as it was.
        ImportMetadataFromImage(pict, box, *PicSettings);
    }
}

qint16 BoxSide(int side) {
    // The imaging calls take 16-bit sides. Without the clamp a request for 40000 would wrap to
    // -25536; here it becomes 32767, and 0 or a negative side becomes 1.
    return qint16(std::clamp(side, 1, 32767));
}

} // namespace

TPicFormatEnum PicFormatOfLoadedImage(int libFormat, const QString& fileName) {
    const TPicFormatEnum byExtension = PicFormatByExtension(fileName);
    if (libFormat == kUnnamedLibFormat) {
        return byExtension;
    }
    // The unnamed number has to be sorted out before this lookup. After it the extension overrides
    // the table in two pairs only: a .nef file loaded as TIFF stays NEF, but a .nef file loaded as
    // JPEG is recorded as JPG.
    const auto translated = TPicFormatEnum(ThumbnailFormatList().LookupPolyImageFormat(libFormat));
    if (translated == pfmt_TIF && byExtension == pfmt_NEF) {
        return pfmt_NEF;
    }
    if (translated == pfmt_JPG && byExtension == pfmt_RAF) {
        return pfmt_RAF;
    }
    return translated;
}

namespace {

// Reduces to 256 colours when deeper, then stores the box's picture as the thumbnail.
void StoreThumbnail(TPict& pict, TCvImageBox& box) {
    if (box.ImageBitsPerPixel() > 8) {
        box.OpReduceColors(256, 8, false);
    }
    QImage bitmap;
    if (!box.CopyToBitmap(bitmap) || bitmap.isNull()) {
        throw ECvPlainError(QStringLiteral("Unable to copy the thumbnail into a bitmap"));
    }
    pict.UpdateThumbnailBitmap(bitmap);
}

// Throws when the grabber cannot be created or the grab itself raises. A grab that merely yields
// nothing comes back as a null image, so the caller has to test the result.
QImage GrabVideoFrame(const QString& fileName, double position) {
    std::unique_ptr<TVideoFrameGrabber> grabber;
    try {
        grabber = std::make_unique<TVideoFrameGrabber>();
    } catch (const std::exception& e) {
        throw ECvPlainError("Unable to create FrameGrabber: " + ExceptionMessage(e));
    }
    grabber->SetFilename(fileName);
    QImage frame;
    if (position < 0) {
        grabber->GrabPosterFrame(frame);
    } else {
        grabber->SetSecondsOffset(position);
        grabber->GrabFrame(frame);
    }
    return frame;
}

// The rendering of a PDF page by its diagonal in inches: dots per inch and the factor that
// takes the rendered size to 300 dots per inch.
void PdfResolution(bool sized, double widthPoints, double heightPoints, int& dpi, int& factor) {
    // In each case dpi times factor is 300 (50 x 6, 30 x 10, 25 x 12), so a larger page is
    // rendered coarser while the size worked out from it stays on one scale. Keep the product when
    // changing a pair.
    dpi = 50;
    factor = 6;
    if (!sized) {
        return;
    }
    // PDF points are 1/72 inch. A Letter page of 612 x 792 points has a diagonal of about 13.9
    // inches, so it gets 30 dpi and factor 10: rendered at about 255 x 330, recorded as 2550 x
    // 3300.
    const double diagonal = std::hypot(widthPoints, heightPoints) / 72.0;
    if (diagonal > 14) {
        dpi = 25;
        factor = 12;
    } else if (diagonal > 10) {
        dpi = 30;
        factor = 10;
    }
}

} // namespace

namespace {

constexpr const char* kThumbnailReader = "thumbnail";

// Decodes the picture's thumbnail into the record. With takeCrc the file's CRC comes from the
// bytes the decoder mapped, so the file is read once; true when it was taken.
bool DecodeImageThumbnail(TPict& pict, int width, int height, bool takeCrc) {
    TCvImageBox box;
    ApplyPictureSettings(box, true);
    // The length has to be set before the load, because the checksum is taken from the bytes while
    // the decoder works through them.
    if (takeCrc) {
        SetPipSessionFileCrcLength(box.Session, FileCrcMaxBytes);
    }
    if (!box.LoadThumbnail(pict.FileName(), BoxSide(width), BoxSide(height), ThumbnailResizeMethod.load())) {
        // The record stays unread; the log says why (a picture over the pixel limit, say), once
        // for a file that fails at every change (one still being written).
        LogFileFailureOnce(kThumbnailReader, pict.FileName(),
                           "Unable to read " + pict.FileName() + ": " + box.Get_LastErrorMessage());
        return false;
    }
    ForgetFileFailure(kThumbnailReader, pict.FileName());
    quint32 crc = 0;
    const bool crcTaken = takeCrc && GetPipSessionFileCrc(box.Session, crc);
    if (crcTaken) {
        pict.SetCrc(qint32(crc));
    }
    // A load that succeeded but gave an empty picture leaves format, dimensions and thumbnail
    // untouched. The checksum may still have been taken, so that is what is reported.
    if (box.ImageWidth() <= 0 || box.ImageHeight() <= 0) {
        return crcTaken;
    }
    // The depth is read before StoreThumbnail, which reduces deeper pictures to 8 bits; read
    // afterwards, a 24-bit photo would be recorded as 8. The clamp keeps the value within the
    // one-byte field.
    pict.SetBitsPerPixel(quint8(std::clamp(box.ImageBitsPerPixel(), 0, 255)));
    ImportMetadata(pict, box);
    pict.Data.pic_format = quint8(PicFormatOfLoadedImage(box.ImageFormat(), pict.FileName()));
    // The box holds the picture at thumbnail size by now, so the record takes the original
    // dimensions rather than ImageWidth and ImageHeight.
    pict.Data.height = box.OrigHeight();
    pict.Data.width = box.OrigWidth();
    StoreThumbnail(pict, box);
    return crcTaken;
}

} // namespace

void SetImageMetadataImport(TImageMetadataImport import) {
    std::lock_guard<std::mutex> guard(gImportLock);
    gImport = std::move(import);
}

// Refreshes size and dates first, then hands the file to the video, PDF or picture builder, and
// last books the outcome as parsed or as one more failure. Exceptions from the builders are
// counted here and raised again with a prefix.
void BuildThumbnail(TPict& pict, int width, int height) {
    CvGuard("Pict.BuildThumbnail: ", [&] {
        const QString& fileName = pict.FileName();
        qint64 size = 0;
        TDateTime writeTime = 0;
        TDateTime creationTime = 0;
        GetFileSizeAndTimesUtc(fileName, size, writeTime, creationTime);
        pict.SetFileDate(writeTime);
        pict.SetFilesize(size);
        pict.Data.file_create_dt = creationTime;
        // An empty file is marked as parsed with its checksum and dimensions cleared. It isn't
        // counted as a failure, so no retry delay builds up while it stays empty.
        if (size == 0) {
            pict.Data.parsed_dt = ThumbnailNow();
            pict.ClearCrcAndDimensions();
            return;
        }
        const auto countFailure = [&] {
            pict.SetBuildFailures(pict.BuildFailures() + 1);
            pict.SetLastBuildAttempt(ThumbnailNow());
        };
        // Once the failures exceed the limit, a new attempt has to wait for the retry interval.
        // Dates are in days, so the difference is scaled to seconds: 0.001 day is 86.4 seconds.
        // The skipped call is not counted, so it doesn't push the next attempt back.
        if (pict.BuildFailures() > kThumbnailMaxFailures &&
            (ThumbnailNow() - pict.LastBuildAttempt()) * SecsPerDay < kThumbnailRetrySeconds) {
            return;
        }
        const bool picture = !IsVideoFile(fileName) && !IsPdfFile(fileName);
        // Videos and PDF files don't pass through the decoder that sums the bytes, so their
        // checksum is computed up front, and a file that cannot be read for it is not decoded at
        // all.
        if (!picture && !pict.ComputeCrc()) {
            countFailure();
            return;
        }
        // Tells the handler below whether the checksum has been dealt with. It is still false only
        // when decoding a picture raised before the assignment.
        bool crcTaken = !picture;
        try {
            if (IsVideoFile(fileName)) {
                BuildVideoThumbnail(pict, width, height, pict.Data.video_frame);
            } else if (IsPdfFile(fileName)) {
                BuildPdfThumbnail(pict, width, height);
            } else {
                crcTaken = CvGuard("Pict.BuildThumbnail(2): ",
                                   [&] { return DecodeImageThumbnail(pict, width, height, true); });
                // A picture the decoder refused still gets its checksum, as before the decode.
                if (!crcTaken) {
                    // Set before the call so that a ComputeCrc that raises is not run a second
                    // time by the handler.
                    crcTaken = true;
                    if (!pict.ComputeCrc()) {
                        countFailure();
                        return;
                    }
                }
            }
            // The builders can return normally without a result, so success is read from the
            // record's dimensions. It also resets the failure count, which ends any retry delay.
            if (pict.Data.width > 0 || pict.Data.height > 0) {
                pict.Data.parsed_dt = ThumbnailNow();
                pict.SetBuildFailures(0);
                pict.SetLastBuildAttempt(0);
            } else {
                countFailure();
            }
        } catch (const std::exception& e) {
            if (!crcTaken) {
                pict.ComputeCrc();
            }
            countFailure();
            throw ECvPlainError("Pict.BuildThumbnail: " + ExceptionMessage(e));
        }
    });
}

// The decoding step alone: it takes no checksum and counts no failure. A file the decoder refuses
// is logged and the call returns normally; only exceptions reach the caller.
void BuildImageThumbnail(TPict& pict, int width, int height) {
    CvGuard("Pict.BuildThumbnail(2): ", [&] { DecodeImageThumbnail(pict, width, height, false); });
}

void BuildVideoThumbnail(TPict& pict, int width, int height, double framePosition) {
    try {
        pict.SetBitsPerPixel(24);
        pict.SetPicFormat(PicFormatByExtension(pict.FileName()));
        // This format is never opened: it gets fixed dimensions and a stock bitmap, which also
        // gives BuildThumbnail the nonzero size it takes for success.
        if (pict.Data.pic_format == pfmt_RMV) {
            pict.Data.width = 320;
            pict.Data.height = 240;
            pict.UpdateThumbnailBitmap(LoadBitmapResource(QStringLiteral("VIDEO_REAL")));
            return;
        }
        QImage frame;
        // Caught apart from the outer handler so that a failed grab still ends with the
        // placeholder thumbnail instead of leaving the record without one.
        try {
            frame = GrabVideoFrame(pict.FileName(), framePosition);
        } catch (const std::exception&) {
            // A video whose frame cannot be read gets the placeholder thumbnail below.
            frame = QImage();
        }
        if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0) {
            pict.SetVideoPlaceholderThumbnail();
            return;
        }
        // The dimensions come from the grabbed frame, before the box is scaled down to thumbnail
        // size.
        pict.Data.width = frame.width();
        pict.Data.height = frame.height();
        TCvImageBox box;
        if (!box.LoadFromBitmap(frame)) {
            pict.SetVideoPlaceholderThumbnail();
            return;
        }
        box.OpResizeEx(BoxSide(width), BoxSide(height), ThumbnailResizeMethod.load(), true);
        StoreThumbnail(pict, box);
    } catch (const std::exception&) {
        // A video without a thumbnail is shown with the placeholder of the drawing.
    }
}

void BuildPdfThumbnail(TPict& pict, int width, int height) {
    double pageWidth = 0;
    double pageHeight = 0;
    const bool sized = GetPdfPageSize(pict.FileName(), pageWidth, pageHeight);
    int dpi = 0;
    int factor = 0;
    PdfResolution(sized, pageWidth, pageHeight, dpi, factor);
    TCvImageBox box;
    QString errorText;
    // An unreadable page returns without raising and leaves the record as it was; BuildThumbnail
    // counts that as a failure when the record has no dimensions.
    if (!LoadPdfPageIntoImageBox(box, pict.FileName(), errorText, dpi)) {
        return;
    }
    // Has to be taken before the resize, while the box still has the size the factor belongs to.
    pict.Data.height = box.ImageHeight() * factor;
    pict.Data.width = box.ImageWidth() * factor;
    pict.Data.pic_format = pfmt_PDF;
    box.OpResizeEx(BoxSide(width), BoxSide(height), ThumbnailResizeMethod.load(), true);
    StoreThumbnail(pict, box);
}

void LoadImage(TPict& pict) {
    CvGuard("Pict.LoadImage: ", [&] {
        // Set before the load, so a load that fails has marked the record as parsed too.
        // CopyImageToBitmap tests this value and then no longer tries a record that isn't a valid
        // image.
        pict.Data.parsed_dt = ThumbnailNow();
        TCvImageBox box;
        ApplyPictureSettings(box, false);
        if (!box.Load(pict.FileName())) {
            throw ECvPlainError("Unable to load " + pict.FileName() + ": " + box.Get_LastErrorMessage());
        }
        QByteArray bitmap;
        if (!box.SaveToStream(bitmap, 2) || bitmap.isEmpty()) {
            throw ECvPlainError("Unable to keep the image of " + pict.FileName());
        }
        {
            // The decoding is finished by now, so the guard taken here covers just the exchange of
            // the stream's bytes. Rewinding matters because readers share the one buffer and its
            // position.
            TBitmapLockGuard guard(pict);
            QBuffer& stream = pict.GetPictureStream();
            stream.buffer() = bitmap;
            stream.seek(0);
        }
        ImportMetadata(pict, box);
        pict.Data.height = box.ImageHeight();
        pict.Data.width = box.ImageWidth();
    });
}

void CopyImageToBitmap(TPict& pict, QImage& bitmap) {
    CvGuard("Pict.CopyImageToBitmap: ", [&] {
        TBitmapLockGuard guard(pict);
        // A record already parsed and found invalid is not loaded again; one never parsed gets its
        // first attempt here. The guard is held throughout, and LoadImage takes it again on the
        // same thread.
        if (!pict.HasPictureLoaded() && (pict.IsValidImage() || pict.Data.parsed_dt == 0)) {
            LoadImage(pict);
        }
        // When there is still no picture, bitmap stays as the caller passed it and nothing is
        // raised, so callers test it for null as CopyToClipboard does.
        if (pict.IsValidImage() && pict.HasPictureLoaded()) {
            QBuffer& stream = pict.GetPictureStream();
            stream.seek(0);
            bitmap.loadFromData(stream.data());
        }
    });
}

void CopyToClipboard(TPict& pict) {
    CvGuard("Pict.CopyToClipboard: ", [&] {
        // The image is loaded into a scratch record, so the caller's picture stream, dimensions
        // and metadata stay as they are.
        TPict scratch;
        scratch.SetFileName(pict.FileName());
        try {
            LoadImage(scratch);
        } catch (const std::exception& e) {
            throw ECvPlainError("(CopyToClipboard) Error loading image to copy to clipboard: " +
                                pict.FileName() + " :" + ExceptionMessage(e));
        }
        try {
            QImage bitmap;
            CopyImageToBitmap(scratch, bitmap);
            // The clipboard belongs to QGuiApplication. In a process with a plain
            // QCoreApplication, or with no application object, the cast gives null and the call
            // ends in an error before the clipboard is touched.
            if (bitmap.isNull() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                throw ECvPlainError(QStringLiteral("No image or no clipboard"));
            }
            QGuiApplication::clipboard()->setImage(bitmap);
        } catch (const std::exception& e) {
            throw ECvPlainError("(CopyToClipboard) Error copying image to clipboard: " + ExceptionMessage(e));
        }
    });
}
