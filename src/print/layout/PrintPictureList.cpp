/*
 * Turns a list of file names and web addresses into bitmaps ready to draw. Preload replaces web
 * addresses with downloaded files and drops missing ones; it belongs before any size is read,
 * because a size once loaded is not read again when the file name changes. After that a layout
 * element picks its picture by index, the picture reads its size on demand and decodes only as
 * many pixels as asked for. Each bitmap request also reports to the list, which frees the bitmaps
 * used longest ago.
 */
#include "print/layout/PrintPictureList.h"

#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/http/LibHttp.h"
#include "imaging/LibImageBox.h"

#include <QFile>
#include <QImageReader>

#include <cmath>

namespace {

constexpr int kMaxCachedBitmaps = 3;

} // namespace

TPrintPicture::TPrintPicture(TPrintPictureList& list, QString fileName)
    : FList(list), FFileName(std::move(fileName)) {}

// Reads the file on the first call only. The answer is 0 when no decoder could read the picture,
// so callers must be ready for that before dividing by it.
int TPrintPicture::Width() {
    if (!FLoaded) {
        Load();
    }
    return FWidth;
}

int TPrintPicture::Height() {
    if (!FLoaded) {
        Load();
    }
    return FHeight;
}

void TPrintPicture::Load() {
    CvGuard("PrintPicture.Load Failed: ", [&] {
        // The header gives the size; the pixels are decoded only for the size a page needs.
        QImageReader reader(FFileName);
        reader.setAutoTransform(false);
        const QSize size = reader.size();
        FWidth = size.isValid() ? size.width() : 0;
        FHeight = size.isValid() ? size.height() : 0;
        if (FWidth <= 0 || FHeight <= 0) {
            // A format only the imaging layer reads: decode it once to learn its size.
            TCvImageBox box;
            QString error;
            if (box.Load(FFileName)) {
                FWidth = box.ImageWidth();
                FHeight = box.ImageHeight();
            } else {
                // An unreadable file is not an error here: it is remembered as 0 by 0, and
                // GetBitmap raises the error when the pixels are needed.
                FWidth = 0;
                FHeight = 0;
            }
        }
        // Reached for unreadable files too, so they are not tried again; an exception above leaves
        // it unset and the next call retries.
        FLoaded = true;
    });
}

// The reference points at the picture's own bitmap, which becomes null once enough other pictures
// are requested to push this one out of the cache. Use it before asking for more bitmaps.
const QImage& TPrintPicture::GetBitmap(QSize cover) {
    return CvGuard("PrintPicture.GetBitmap Failed: ", [&]() -> const QImage& {
        if (!FLoaded) {
            Load();
        }
        // One side reaching full size is enough, since keeping the picture's shape then needs full
        // scale. An unreadable 0 by 0 picture also lands here, which keeps the divisions by width
        // and height below from meeting zero.
        const bool wantsAll = cover.isEmpty() || cover.width() >= FWidth || cover.height() >= FHeight;
        // A larger bitmap from an earlier request serves a smaller one without decoding again.
        const bool covers = !FBitmap.isNull() && (FBitmap.width() >= std::min(cover.width(), FWidth) &&
                                                  FBitmap.height() >= std::min(cover.height(), FHeight));
        const bool whole = !FBitmap.isNull() && FBitmap.width() >= FWidth && FBitmap.height() >= FHeight;
        if (FBitmap.isNull() || (wantsAll && !whole) || (!wantsAll && !covers)) {
            TCvImageBox box;
            bool ok = false;
            if (wantsAll) {
                ok = box.Load(FFileName);
            } else {
                // The smallest picture-shaped box that covers the target on both sides.
                const double scale =
                    std::max(double(cover.width()) / FWidth, double(cover.height()) / FHeight);
                // For a 4000x3000 picture and a 1000x1500 target the scale is max(0.25, 0.5) =
                // 0.5, giving 2001x1501. The extra pixel leaves room for rounding, and the minimum
                // keeps the request within the picture.
                const int w = std::min(FWidth, int(std::ceil(FWidth * scale)) + 1);
                const int h = std::min(FHeight, int(std::ceil(FHeight * scale)) + 1);
                // The size is passed as 16-bit numbers, so larger values are capped at 32767
                // instead of wrapping to negative.
                ok = box.LoadThumbnail(FFileName, static_cast<qint16>(std::min(w, 32767)),
                                       static_cast<qint16>(std::min(h, 32767)), 0);
            }
            QImage image;
            if (!ok || !box.CopyToBitmap(image) || image.isNull()) {
                throw ECvException(QStringLiteral("Error loading bitmap from stream (%1,%2) :%3")
                                       .arg(FWidth)
                                       .arg(FHeight)
                                       .arg(QStringLiteral("the picture could not be decoded")));
            }
            // Replaced only after a successful decode, so a failure leaves the earlier bitmap in
            // place.
            FBitmap = std::move(image);
            ++FDecodes;
        }
        // Called for reused bitmaps as well, to mark this picture as the latest used. It goes to
        // the front, so its own call cannot evict it.
        FList.AddToBitmapCache(this);
        return FBitmap;
    });
}

// Keeps the loaded width and height, and leaves the list's cache entry for the caller to remove.
void TPrintPicture::FreeBitmap() {
    FBitmap = QImage();
}

TPrintPictureList::TPrintPictureList() = default;
TPrintPictureList::~TPrintPictureList() = default;

void TPrintPictureList::Add(const QString& fileName) {
    FPictures.push_back(std::make_unique<TPrintPicture>(*this, fileName));
}

QString TPrintPictureList::GetFileName(int index) const {
    return Picture(index).FileName();
}

TPrintPicture& TPrintPictureList::Picture(int index) const {
    if (index < 0 || index >= Count()) {
        throw ECvException(QStringLiteral("List index out of bounds (%1)").arg(index));
    }
    return *FPictures[static_cast<size_t>(index)];
}

// Past the end the choice follows a running cursor, not the index: with three pictures and the
// cursor at 0, elements 3, 4 and 5 get pictures 0, 1 and 2, and the next such call starts over at
// 0.
TPrintPicture& TPrintPictureList::GetPrintPicture(int index) {
    return CvGuard("PictureList.GetPrintPicture Failed: ", [&]() -> TPrintPicture& {
        if (index >= 0 && index < Count()) {
            return *FPictures[static_cast<size_t>(index)];
        }
        // On an empty list this throws, before the remainder below could divide by zero.
        TPrintPicture& picture = Picture(FCursor);
        FCursor = (FCursor + 1) % Count();
        return picture;
    });
}

namespace {

// A web address, not a local file whose path happens to hold "http".
bool IsWebAddress(const QString& name) {
    return name.startsWith("http://", Qt::CaseInsensitive) ||
           name.startsWith("https://", Qt::CaseInsensitive);
}

} // namespace

bool TPrintPictureList::AllLocal() const {
    return std::none_of(FPictures.begin(), FPictures.end(),
                        [](const auto& p) { return IsWebAddress(p->FileName()); });
}

// Keeps the cache ordered from latest to oldest use. With C, B, A held, using B gives B, C, A,
// while adding D frees A's bitmap.
void TPrintPictureList::AddToBitmapCache(TPrintPicture* picture) {
    CvGuard("PictureList.AddToBitmapCache Failed: ", [&] {
        const auto found = std::find(FCache.begin(), FCache.end(), picture);
        if (found == FCache.begin() && found != FCache.end()) {
            return;
        }
        if (found != FCache.end()) {
            FCache.erase(found);
        }
        FCache.insert(FCache.begin(), picture);
        while (static_cast<int>(FCache.size()) > kMaxCachedBitmaps) {
            FCache.back()->FreeBitmap();
            FCache.pop_back();
        }
    });
}

// Parameters and letter case are ignored, so "image/PNG; q=1" gives .png; an unknown or empty type
// gives .jpg.
QString TPrintPictureList::ExtensionForContentType(const QString& contentType) {
    const QString type = contentType.section(';', 0, 0).trimmed().toLower();
    static const QHash<QString, QString> known = {
        {"image/jpeg", ".jpg"}, {"image/jpg", ".jpg"}, {"image/pjpeg", ".jpg"},    {"image/png", ".png"},
        {"image/gif", ".gif"},  {"image/bmp", ".bmp"}, {"image/x-ms-bmp", ".bmp"}, {"image/tiff", ".tif"},
    };
    return known.value(type, QStringLiteral(".jpg"));
}

void TPrintPictureList::Download(THttpRequest& http, TPrintPicture& picture, int n) {
    picture.FDownloaded = true;
    if (OnProgressText) {
        OnProgressText(QStringLiteral("Downloading picture %1 of %2").arg(n + 1).arg(Count()));
    }
    if (OnProcessMessages) {
        OnProcessMessages();
    }
    http.SetCookie(picture.FileName(), "GUID", 0, QString());
    // The private temporary folder is this process's own (mode 0700), so the fixed names can
    // not be planted by another user.
    const QString folder = GetTempDirectory();
    // A neutral name at first, because the extension depends on the reply's content type. The list
    // position keeps the names within one list apart.
    const QString fetched = folder + QStringLiteral("jpegprint%1.download").arg(n);
    try {
        QFile::remove(fetched);
        // The address as given: servers may tell case apart in paths and queries.
        RunHttpRequest(http, [&] { http.GetFile(picture.FileName(), fetched); });
    } catch (const std::exception&) {
        QFile::remove(fetched);
        throw ECvException(QStringLiteral("Error getting file to print from Corvane server (try again)"));
    }
    const QString target =
        folder + QStringLiteral("jpegprint%1").arg(n) + ExtensionForContentType(http.GetContentType());
    // Renaming does not overwrite, so a file left from an earlier preview must go first.
    QFile::remove(target);
    if (!QFile::rename(fetched, target)) {
        throw ECvException(QStringLiteral("Unable to store the downloaded picture %1").arg(target));
    }
    picture.FFileName = target;
}

void TPrintPictureList::Preload(THttpRequest& http) {
    CvGuard("PictureList.Preload Failed: ", [&] {
        for (int n = 0; n < Count(); ++n) {
            TPrintPicture& picture = *FPictures[static_cast<size_t>(n)];
            if (IsWebAddress(picture.FileName())) {
                Download(http, picture, n);
            }
        }
        // Runs backwards so that erasing an entry does not shift those still to be checked.
        for (int n = Count() - 1; n >= 0; --n) {
            TPrintPicture& picture = *FPictures[static_cast<size_t>(n)];
            if (!SafeFileExists(picture.FileName())) {
                if (OnWarning) {
                    OnWarning(QStringLiteral("Warning"), "Cannot find picture " + picture.FileName());
                }
                // The cache holds plain pointers, so the entry must go before the erase below
                // destroys the picture.
                FCache.erase(std::remove(FCache.begin(), FCache.end(), &picture), FCache.end());
                FPictures.erase(FPictures.begin() + n);
            }
        }
        // The list may have shrunk, and an old cursor could point past its end.
        FCursor = 0;
        if (OnProcessMessages) {
            OnProcessMessages();
        }
    });
}
