/*
 * Holds the state of one player in memory and saves it. TIpodImages owns the pictures in a vector
 * and keeps two look-ups of plain pointers beside it, by id and by case-folded name, which must
 * change together with the vector. SavePhotoDatabase builds the complete bytes, replaces the file
 * and then drops the renderings. ComputeFreeSlots compares the slots already recorded as used with
 * the sizes of the thumbnail files. The date and text helpers convert between database values and
 * those used in memory.
 */
#include "devices/player/IpodDevice.h"

#include "Library/Utils/core/errors/CvException.h"
#include "platform/files/SafeFileReplace.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <cmath>

namespace {

// Set by the constructor and zeroed by the destructor; IsValid compares against it.
constexpr quint32 kValidMark = 33174;
// TDateTime of 1904-01-01, where the player's clock starts.
constexpr double kIpodEpoch = 1462;
constexpr qint64 kSecondsPerDay = 86400;

} // namespace

// ---- Dates and texts ---------------------------------------------------------------------------

quint32 DateTimeToIpodDate(TDateTime date) {
    // The fraction of a TDateTime counts forward within its day even when the day number is
    // negative, hence the split and the absolute value. 1463.5 gives 1 day and 43200 seconds, so
    // 129600.
    const double whole = std::trunc(date);
    const qint64 days = static_cast<qint64>(whole - kIpodEpoch);
    // Whole milliseconds first, as a date's time of day is kept; then half a second goes to
    // the even second.
    const qint64 ms = static_cast<qint64>(std::nearbyint(std::abs(date - whole) * kSecondsPerDay * 1000));
    qint64 seconds = ms / 1000;
    const qint64 rest = ms % 1000;
    // 2.5 seconds stay 2 and 3.5 become 4. Rounding 23:59:59.6 gives 86400, which the sum below
    // carries into the next day.
    if (rest > 500 || (rest == 500 && seconds % 2 != 0)) {
        ++seconds;
    }
    // A date before 1904 has a negative count, which 32 bits keep as a date far ahead.
    return static_cast<quint32>(days * kSecondsPerDay + seconds);
}

// Days and seconds are split as integers before any division: 129600 gives 1462 + 1 + 0.5.
TDateTime IpodDateToDateTime(quint32 seconds) {
    return kIpodEpoch + double(seconds / kSecondsPerDay) + double(seconds % kSecondsPerDay) / kSecondsPerDay;
}

QString DecodeAlbumName(QByteArrayView bytes) {
    // Stateless makes a character cut off at the end count as an error instead of being held for a
    // next call. One bad byte sends the whole name to Latin-1, which has a character for each
    // byte.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// ---- TIpodImages -------------------------------------------------------------------------------

TIpodImage* TIpodImages::AddImage(qint32 id) {
    FImages.push_back(std::make_unique<TIpodImage>(this, id));
    TIpodImage* image = FImages.back().get();
    // A picture with an id below 1 is owned and counted but not found by ById. With a repeated id,
    // the later picture takes the look-up entry and both stay in the vector. The name look-up is
    // left to RekeyName.
    if (id >= 1) {
        FById.insert(id, image);
    }
    return image;
}

void TIpodImages::ClearImages() {
    // The look-ups point into FImages, so they are emptied before the pictures are destroyed.
    FById.clear();
    FNameIndex.clear();
    FImages.clear();
}

TIpodImage* TIpodImages::LocateImageByFullResolutionFilename(const QString& name) const {
    return FNameIndex.value(name.toCaseFolded());
}

// Goes through the pictures in order, as there is no look-up by GUID, and returns the first match.
TIpodImage* TIpodImages::LocateImageByPicId(const TGUID& picId) const {
    for (const auto& image : FImages) {
        if (GuidsEqual(image->PicId, picId)) {
            return image.get();
        }
    }
    return nullptr;
}

qint32 TIpodImages::MaxImageId() const {
    // Starting at 0 makes an empty player give 0, so the next free id is 1.
    qint32 largest = 0;
    for (const auto& image : FImages) {
        largest = std::max(largest, image->Id);
    }
    return largest;
}

std::unique_ptr<TIpodImage> TIpodImages::Remove(TIpodImage* image) {
    const auto at =
        std::find_if(FImages.begin(), FImages.end(), [&](const auto& p) { return p.get() == image; });
    // A picture that is not in this list changes nothing.
    if (at == FImages.end()) {
        return nullptr;
    }
    // Moved out before the erase, which would otherwise destroy the picture that the lines below
    // still read.
    std::unique_ptr<TIpodImage> taken = std::move(*at);
    FImages.erase(at);
    // With repeated ids the entry may belong to another picture, which must stay findable; the
    // name below is tested for the same reason.
    if (FById.value(image->Id) == image) {
        FById.remove(image->Id);
    }
    const QString key = image->FullResolutionFilename().toCaseFolded();
    if (FNameIndex.value(key) == image) {
        FNameIndex.remove(key);
    }
    taken->ImageList = nullptr;
    return taken;
}

// The picture must already carry its new name when this is called. If another picture has that
// name, this one takes over the entry.
void TIpodImages::RekeyName(TIpodImage* image, const QString& oldName) {
    CvGuard("TPictList.FixDestNameIndex: ", [&] {
        const QString oldKey = oldName.toCaseFolded();
        if (FNameIndex.value(oldKey) == image) {
            FNameIndex.remove(oldKey);
        }
        FNameIndex.insert(image->FullResolutionFilename().toCaseFolded(), image);
    });
}

// ---- TIpodDevice -------------------------------------------------------------------------------

TIpodDevice::TIpodDevice() : FValidity(kValidMark) {}

TIpodDevice::~TIpodDevice() {
    // Cleared before the files are closed, so IsValid already answers false during the rest of the
    // destruction.
    FValidity = 0;
    CloseFiles();
}

bool TIpodDevice::IsValid(const TIpodDevice* device) {
    return device && device->FValidity == kValidMark;
}

void TIpodDevice::SetPaths(const QString& root) {
    Paths = TIpodPaths::FromRoot(root);
}

void TIpodDevice::Clear() {
    // Albums hold plain pointers to these pictures, so the two are emptied together.
    Images.ClearImages();
    Playlists.clear();
    CloseFiles();
}

void TIpodDevice::SavePhotoDatabase(const QString& path) {
    CvGuard("TIpodDevice.SavePhotoDatabase failed: ", [&] {
        const QFileInfo target(path);
        // Tested before anything is built, so a refusal leaves the pictures and the stored
        // identity as they were.
        if (target.isSymLink() || IsLinkedFolder(target.path())) {
            throw ECvException("The photo database is reached through a link: " + path);
        }
        try {
            // The bytes are complete before the file is touched, so a picture that cannot be
            // written leaves the old database in place.
            const QByteArray bytes = BuildPhotoDatabase();
            ReplaceFileSafely(path, bytes);
        } catch (...) {
            // The pictures in memory may have lost renderings: the next read takes the file again.
            FDatabaseIdentity.reset();
            throw;
        }
        // Done only after a successful replacement. A build before the renderings are filled again
        // would write these pictures without any.
        for (int i = 0; i < Images.Count(); ++i) {
            Images.GetIpodImage(i)->Pictures.Clear();
        }
    });
}

// UsedSlots must be filled beforehand; the old result is discarded even when nothing can be
// counted.
void TIpodDevice::ComputeFreeSlots() {
    FreeSlots.clear();
    const TCorrelationItem* list = CorrelationItems.FindByFileType(kFileTypeList);
    if (!list || list->SlotSize() < 1) {
        return; // no list format to count slots in: renderings are appended
    }
    // A slot is free only where every thumbnail format has room and no picture.
    qint64 slots = std::numeric_limits<qint64>::max();
    for (int i = 0; i < CorrelationItems.Count(); ++i) {
        const TCorrelationItem* item = CorrelationItems.GetCorrelationItem(i);
        // The format with the fewest whole slots decides: files holding 40 and 38 slots give 38.
        // The size test also keeps the division from dividing by zero.
        if (item->FileType != kFileTypeFullRes && item->SlotSize() >= 1) {
            slots = std::min(slots, item->CalculateAbsoluteFileSizes(Paths.ThumbsFolder) / item->SlotSize());
        }
    }
    // Bounded whatever sizes the files claim (a sparse file can claim any).
    constexpr qint64 kMostSlots = 1 << 22;
    // At most 4194304 slots, so a slot number also fits the qint32 kept in FreeSlots.
    slots = std::min(slots, kMostSlots);
    for (qint64 s = 0; s < slots; ++s) {
        // One format using a slot is enough to rule it out: with 4 slots, {0, 2} used in one
        // format and {0} in another, 1 and 3 are free.
        const bool used = std::any_of(UsedSlots.cbegin(), UsedSlots.cend(),
                                      [&](const QSet<qint64>& set) { return set.contains(s); });
        if (!used) {
            FreeSlots.push_back(static_cast<qint32>(s));
        }
    }
}
