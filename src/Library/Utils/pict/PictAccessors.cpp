// Keywords, album sequences, flags, dates, paths and the thumbnail and picture memory of a
// picture record.
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/core/lists/CommaText.h"
#include "Library/Utils/pict/PictInternal.h"
#include "Library/Utils/pict/thumbnails/PictBitmapLock.h"

#include <QImage>
#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Turns the packed and textual state of a picture record into usable values and manages its
// thumbnail and picture bytes in memory. Keywords are a plain list that is read from and written
// to comma text, while each album's sequence number sits in the object value beside its id in
// FAlbumIds. Data.pflags packs three small values, and file dates are kept in UTC and converted on
// demand through a per-thread cache of zone offsets. Data.thumbpos ties the thumbnail stream to
// the cache file: a positive value is an offset in that file, -2 means the thumbnail was set in
// memory, and 0 means there is none.
QStringList KeywordItems(const QString& text) {
    QStringList items;
    AddCommaTextUnique(text, items);
    return items;
}

} // namespace

namespace PictDetail {

// Text that is empty, has 64 or more characters, leaves ASCII or is not a number to its very end
// gives 0, so a caller cannot tell a stored 0 from unreadable text. "1,5" and "1.5" both give 1.5,
// while "1.5x" gives 0.
double ReadStoredFloat(QStringView text) {
    // Written with "."; older releases and other locales wrote ",": take either. Read without a
    // temporary text, as album sequences are read for every row of a library.
    text = text.trimmed();
    char buffer[64];
    if (text.isEmpty() || text.size() >= qsizetype(sizeof buffer)) {
        return 0;
    }
    qsizetype n = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u > 127) {
            return 0;
        }
        buffer[n++] = u == u',' ? '.' : char(u);
    }
    const char* first = buffer;
    const char* last = buffer + n;
    // from_chars rejects a leading "+", so the sign is taken off by hand and applied at the end.
    const bool negative = *first == '-';
    if (negative || *first == '+') {
        ++first;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // from_chars also accepts "inf" and "nan", which is why a successful parse still has to be
    // finite.
    if (error != std::errc() || end != last || !std::isfinite(value)) {
        return 0;
    }
    return negative ? -value : value;
}

// The GUIDs are collected before the list is touched. One item that does not parse therefore sends
// the whole text to the general reader, with nothing from the fast path already added.
void AppendStoredGuidList(TIdList& list, const QString& text) {
    // Lists as this program writes them: braced GUIDs joined by ",". Anything else goes
    // through the general comma-text reader.
    if (text.isEmpty()) {
        return;
    }
    QVarLengthArray<TGUID, 8> guids;
    for (QStringView item : QStringView(text).split(u',')) {
        TGUID guid;
        if (!TryStringToGuid(item, guid)) {
            list.LoadFromCommaList(text);
            return;
        }
        guids.append(guid);
    }
    list.CheckSize(list.GetCount() + int(guids.size()));
    for (const TGUID& guid : guids) {
        list.Add(guid);
    }
}

TDateTime UtcToLocal(TDateTime utc) {
    if (utc == 0) {
        return 0;
    }
    // Offsets hold between two transitions of the zone's rules: each span is looked up once,
    // which keeps a sort of 100,000 undated pictures from converting times by the million.
    struct TSpan {
        double FromUtc;
        double ToUtc;
        double OffsetDays;
    };
    thread_local std::string zoneName = "\x01"; // no TZ value looks like this
    // Kept sorted by FromUtc, which the binary search below relies on. Being per thread, it needs
    // no lock.
    thread_local std::vector<TSpan> spans;
    const char* tz = std::getenv("TZ");
    // Cached offsets belong to one zone, so a changed TZ value empties them. The value is copied
    // because the pointer from getenv may not outlive a later change to the environment.
    if (zoneName != (tz ? tz : "")) {
        zoneName = tz ? tz : "";
        spans.clear();
    }
    // Finds the first span that starts after utc, so the candidate is the one before it. Its end
    // must still be checked, since only the spans asked for so far are cached and gaps can lie
    // between them.
    const auto after = std::upper_bound(spans.begin(), spans.end(), utc,
                                        [](double value, const TSpan& s) { return value < s.FromUtc; });
    if (after != spans.begin() && utc < std::prev(after)->ToUtc) {
        return utc + std::prev(after)->OffsetDays;
    }
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime at = DateTimeToQDateTime(utc, QTimeZone::utc());
    if (!at.isValid()) {
        return UtcToLocalDateTime(utc);
    }
    // Starts out unbounded on both sides, which is the right answer for a zone without
    // transitions. Each bound is narrowed only if a transition exists on that side.
    TSpan span{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
               zone.offsetFromUtc(at) / SecsPerDay};
    if (zone.hasTransitions()) {
        // previousTransition looks strictly before the time given. The extra millisecond lets a
        // transition exactly at this moment count as the start of its own span.
        const QTimeZone::OffsetData previous = zone.previousTransition(at.addMSecs(1));
        const QTimeZone::OffsetData next = zone.nextTransition(at);
        if (previous.atUtc.isValid()) {
            span.FromUtc = QDateTimeToDateTime(previous.atUtc);
        }
        if (next.atUtc.isValid()) {
            span.ToUtc = QDateTimeToDateTime(next.atUtc);
        }
    }
    // Going through QDateTime can round a value near a transition out of the span found for it.
    // Such a value is converted directly and the span is not cached.
    if (!(span.FromUtc <= utc && utc < span.ToUtc)) {
        return UtcToLocalDateTime(utc);
    }
    // Limits the memory per thread. Dropping the whole cache costs only fresh lookups.
    if (spans.size() >= 1024) {
        spans.clear();
    }
    spans.insert(std::upper_bound(spans.begin(), spans.end(), span.FromUtc,
                                  [](double value, const TSpan& s) { return value < s.FromUtc; }),
                 span);
    return utc + span.OffsetDays;
}

} // namespace PictDetail

// ---- Keywords ---------------------------------------------------------------------------------------

QString TPict::KeywordsAsString() const {
    return CvGuard("Pict.KeywordsAsString: ", [&] { return FKeywordList.join(u','); });
}

QString TPict::KeywordsAsString(const QStringList& keywords) {
    return CvGuard("Pict.KeywordsAsString: ", [&] { return keywords.join(u','); });
}

// Replaces the list instead of merging into it, and marks the record modified even if the text
// holds the same keywords as before.
void TPict::AssignKeywordsFromString(const QString& text) {
    CvGuard("Pict.AssignKeywordsFromString: ", [&] {
        FKeywordList.clear();
        AddCommaTextUnique(text, FKeywordList);
        MarkModified();
    });
}

void TPict::AssignKeywords(const QStringList& keywords) {
    CvGuard("Pict.AssignKeywords: ", [&] {
        MarkModified();
        // A caller may pass this record's own list, which then needs no copy.
        if (&keywords != &FKeywordList) {
            FKeywordList = keywords;
        }
    });
}

void TPict::ClearKeywords() {
    CvGuard("Pict.ClearKeywords: ", [&] { FKeywordList.clear(); });
}

// Returns how many keywords were really added. Each item is looked up in the growing list, and if
// nothing is new the record is neither marked modified nor asked for an EXIF update.
int TPict::AddKeywords(const QString& text) {
    return CvGuard("Pict.AddKeywords: ", [&] {
        int added = 0;
        for (const QString& item : KeywordItems(text)) {
            if (IndexOfText(FKeywordList, item) < 0) {
                // The result is ignored on purpose: the keyword is stored in the record even if
                // the picture's own metadata cannot be rewritten.
                RequestExifUpdate();
                FKeywordList.append(item);
                MarkModified();
                ++added;
            }
        }
        return added;
    });
}

int TPict::RemoveKeywords(const QString& text) {
    return CvGuard("Pict.RemoveKeywords: ", [&] {
        int removed = 0;
        for (const QString& item : KeywordItems(text)) {
            const int index = IndexOfText(FKeywordList, item);
            if (index >= 0) {
                RequestExifUpdate();
                FKeywordList.removeAt(index);
                MarkModified();
                ++removed;
            }
        }
        return removed;
    });
}

// Ignores case but not order: "sea,sky" matches "Sea,Sky" and does not match "sky,sea".
bool TPict::KeywordsMatch(const QStringList& keywords) const {
    return CvGuard("Pict.KeywordsMatch: ", [&] {
        if (keywords.size() != FKeywordList.size()) {
            return false;
        }
        for (qsizetype i = 0; i < keywords.size(); ++i) {
            if (keywords[i].compare(FKeywordList[i], Qt::CaseInsensitive) != 0) {
                return false;
            }
        }
        return true;
    });
}

// Keeps base exactly as written and appends only what it lacks: adding "sky,sea" to "sea" gives
// "sea,sky". An empty base gets no leading comma.
QString AddKeywordsToString(const QString& toAdd, const QString& base) {
    return CvGuard("AddKeywordsToString: ", [&] {
        const QStringList have = KeywordItems(base);
        QString result = base;
        for (const QString& item : KeywordItems(toAdd)) {
            if (IndexOfText(have, item) < 0) {
                if (!result.isEmpty()) {
                    result += u',';
                }
                result += item;
            }
        }
        return result;
    });
}

// Returns base unchanged, character for character, if none of the keywords is in it. Otherwise the
// text is rebuilt from the parsed items, so removing "sea" from "sky,sea" gives "sky".
QString RemoveKeywordsFromString(const QString& toRemove, const QString& base) {
    return CvGuard("RemoveKeywordsFromString: ", [&] {
        QStringList items = KeywordItems(base);
        bool found = false;
        for (const QString& item : KeywordItems(toRemove)) {
            const int index = IndexOfText(items, item);
            if (index >= 0) {
                items.removeAt(index);
                found = true;
            }
        }
        return found ? items.join(u',') : base;
    });
}

// ---- Album sequences --------------------------------------------------------------------------------

QString TPict::GetAlbumIdSeqList() const {
    // The text carries no album ids. The number at position i belongs to the album at position i
    // of FAlbumIds, so both lists must be stored and read back in the same order.
    return CvGuard("Pict.GetAlbumIdSeqList: ", [&] {
        QString result;
        for (int i = 0; i < FAlbumIds.GetCount(); ++i) {
            if (i > 0) {
                result += u',';
            }
            result += USAFloatToStr(double(PictDetail::SeqOf(FAlbumIds, i)));
        }
        return result;
    });
}

// FAlbumIds has to be filled first, as numbers are matched to albums by position. Surplus numbers
// are ignored and albums beyond the end of the text keep their sequence: with three albums,
// "1.5,2" sets the first two. Empty text changes nothing.
void TPict::SetAlbumIdSeqList(const QString& text) {
    CvGuard("Pict.SetAlbumIdSeqList: ", [&] {
        if (text.isEmpty()) {
            return;
        }
        const auto apply = [&](const auto& items) {
            const int count = std::min(int(items.size()), FAlbumIds.GetCount());
            for (int i = 0; i < count; ++i) {
                const float seq = float(PictDetail::ReadStoredFloat(items[i]));
                FAlbumIds.SetObjectValue(i, PictDetail::SeqBits(seq));
            }
        };
        // The plain form this program writes is split in place; quotes or blanks need the
        // general reader.
        if (text.contains(u'"') || text.contains(u' ')) {
            apply(SplitCommaText(text));
        } else {
            apply(QStringView(text).split(u','));
        }
    });
}

// Returns -1 for an album the picture is not in.
float TPict::GetAlbumSeq(const TGUID& album) const {
    return CvGuard("Pict.GetAlbumSeq: ", [&] {
        const int index = FAlbumIds.IndexOf(album);
        return index < 0 ? -1.0f : PictDetail::SeqOf(FAlbumIds, index);
    });
}

// Sets the current sequence in every case, and the stored one only if the picture is in the given
// album. A null GUID therefore changes FCurSeq alone. Nearly equal numbers do not mark the record
// modified.
void TPict::SetAlbumSeq(const TGUID& album, float seq) {
    CvGuard("Pict.SetAlbumSeq: ", [&] {
        if (!SinglesEqual(seq, FCurSeq)) {
            MarkModified();
        }
        FCurSeq = seq;
        if (IsNullGuid(album)) {
            return;
        }
        const int index = FAlbumIds.IndexOf(album);
        if (index >= 0 && !SinglesEqual(PictDetail::SeqOf(FAlbumIds, index), seq)) {
            FAlbumIds.SetObjectValue(index, PictDetail::SeqBits(seq));
            MarkModified();
        }
    });
}

// Loads the current sequence from an album: 0 for a null GUID, -1 if the picture is not in that
// album.
void TPict::SetSeqToAlbum(const TGUID& album) {
    CvGuard("Pict.SetSeqToAlbum: ", [&] { FCurSeq = IsNullGuid(album) ? 0.0f : GetAlbumSeq(album); });
}

// ---- Flags, CRC and identity ------------------------------------------------------------------------

void TPict::SetRating(int rating) {
    if (rating == GetRating()) {
        return;
    }
    // A new rating can only upset the owner's order if that order was last made by rating.
    if (FOwner && FOwner->LastSortedAllBy() == atRating) {
        FOwner->SetMustResortAll();
    }
    RequestExifUpdate();
    // The rating occupies bits 1 to 3, between the new flag in bit 0 and the orientation in bits 4
    // to 7. With pflags 0x61, rating 5 becomes 0x0A and the result is 0x6B. The mask keeps a
    // larger number from spilling into the orientation.
    Data.pflags = quint8((Data.pflags & ~0x0E) | ((rating & 7) << 1));
    MarkModified();
}

void TPict::SetOrientation(int orientation) {
    // The orientation is the upper half of the byte: 6 set on 0x1B gives 0x6B, leaving the rating
    // and the new flag alone.
    Data.pflags = quint8((Data.pflags & 0x0F) | ((orientation & 15) << 4));
    MarkModified();
}

void TPict::SetNewFlag(bool value) {
    Data.pflags = quint8(value ? (Data.pflags | 1) : (Data.pflags & ~1));
}

// Raises the flag only if the metadata can be rewritten, and returns whether it can. Marking the
// record modified is left to the caller.
bool TPict::RequestExifUpdate() {
    const bool can = CanMetadataBeRewritten();
    if (can) {
        exif_upd_req = true;
    }
    return can;
}

void TPict::SetExifUpdateRequired(bool value) {
    CvGuard("Pict.SetExifUpdateRequired: ", [&] {
        if (exif_upd_req != value) {
            exif_upd_req = value;
            MarkModified();
        }
    });
}

// The shrunk flag selects which of two CRC fields is written, so it must already have its right
// value when this is called.
void TPict::SetCrc(qint32 crc) {
    if (Data.shrunk) {
        Data.scrc = crc;
    } else {
        Data.parsedcrc = crc;
    }
}

// Keeps the first nonzero CRC seen. Later calls do not replace it, even after the current CRC has
// changed.
void TPict::SavePreCrc() {
    if (precrc == 0 && GetCrc() != 0) {
        precrc = GetCrc();
    }
}

void TPict::SetPicDirId(const QString& id) {
    if (picdir_id != id) {
        picdir_id = PictDetail::Shared(id);
        SetModified(true);
    }
}

// Gives 0 for a picture without a location, so 0 alone does not mean "same place".
double TPict::DistanceFrom(double longitude, double latitude) const {
    return HasGPSLocation() ? GpsDistanceMiles(longitude, latitude, gps_longitude, gps_latitude) : 0;
}

// ---- Dates --------------------------------------------------------------------------------------------

TDateTime TPict::GetLocalModDate() const {
    return PictDetail::UtcToLocal(Data.mod_dt);
}

TDateTime TPict::GetLocalFileDate() const {
    TDateTime utc = Data.filedate;
    // The earlier of the two dates wins, and a creation date of 0 counts as unknown. Both are UTC,
    // so they are compared before the conversion.
    if (Data.file_create_dt != 0 && Data.file_create_dt < utc) {
        utc = Data.file_create_dt;
    }
    return PictDetail::UtcToLocal(utc);
}

// The picture's own date is returned as it stands. Only the fallback to the file date goes through
// the conversion to local time.
TDateTime TPict::GetPictDateOrFileDate() const {
    return Data.pict_date != 0 ? Data.pict_date : GetLocalFileDate();
}

QString TPict::GetPictDateText() const {
    QString text;
    try {
        if (Data.pict_date != 0) {
            text = PartialDateToStr(Data.date_accuracy, false, Data.pict_date);
        } else {
            text = DateToStr(GetLocalFileDate());
            // Tells the reader that this is the file's date and not the picture's own.
            text += QStringLiteral(" (F)");
        }
    } catch (const std::exception&) {
        // The text as far as it got.
    }
    return text;
}

// Tries the picture date, then the recorded file date, and goes to the disk only if both are 0.
// The file dates are returned in UTC, without the local conversion GetPictDateOrFileDate makes.
TDateTime TPict::GetBestDate() const {
    if (Data.pict_date != 0) {
        return Data.pict_date;
    }
    if (Data.filedate != 0) {
        return Data.filedate;
    }
    try {
        const TDateTime onDisk = GetFileWriteTimeUtc(FFileName);
        return onDisk != 0 ? onDisk : Data.filedate;
    } catch (const std::exception&) {
        // A file that cannot be asked any more keeps the date the record has.
        return Data.filedate;
    }
}

// ---- Files and folders ----------------------------------------------------------------------------

QString TPict::GetPicDirPath() const {
    return CvGuard("Pict.GetPicDirPath: ",
                   [&] { return FOwner ? FOwner->GetPicDirPath(picdir_id) : QString(); });
}

QString TPict::ComputeFilenameWithoutPicDir() const {
    return CvGuard("Pict.ComputeFilenameWithoutPicDir: ", [&] {
        // A name outside its watch folder is kept whole: cutting it would store a wrong name.
        const QString folder = GetPicDirPath();
        // With the folder "/pics/", the name "/pics/a/b.jpg" becomes "a/b.jpg". The comparison is
        // case-sensitive.
        return !folder.isEmpty() && FFileName.startsWith(folder) ? FFileName.mid(folder.size()) : FFileName;
    });
}

namespace {

// Only files directly in the folder count, as the whole path must be equal; a file in a subfolder
// does not match.
bool FileInFolder(const QString& fileName, const QString& folder) {
    return !folder.isEmpty() && ExtractFilePath(fileName) == IncludeTrailingPathDelimiter(folder);
}

} // namespace

bool TPict::IsInPhotoStreamDownloads() const {
    return FOwner && FileInFolder(FFileName, FOwner->PhotoStreamDownloadFolder());
}

bool TPict::IsInPhotoStreamUploads() const {
    return FOwner && FileInFolder(FFileName, FOwner->PhotoStreamUploadFolder());
}

// Looks on the disk for this file name in both folders. The record's own path may point somewhere
// else entirely.
bool TPict::IsInBothPhotoStreamFolders() const {
    if (!FOwner) {
        return false;
    }
    const QString down = FOwner->PhotoStreamDownloadFolder();
    const QString up = FOwner->PhotoStreamUploadFolder();
    const QString name = ExtractFileName(FFileName);
    return !down.isEmpty() && !up.isEmpty() && SafeFileExists(IncludeTrailingPathDelimiter(down) + name) &&
           SafeFileExists(IncludeTrailingPathDelimiter(up) + name);
}

QString TPict::ShortFormatDescr(bool withFormat) const {
    return CvGuard("Pict.ShortFormatDescr: ", [&] {
        // Sizes of -1, as MarkWaitingToBuild leaves them, also give an empty text here.
        if (Data.height <= 0 || Data.width <= 0) {
            return QString();
        }
        QString text = QString::number(Data.width) + u'x' + QString::number(Data.height);
        if (withFormat) {
            text += u' ' + GetFormatAbbrev();
        }
        return text;
    });
}

// ---- Thumbnail and picture memory --------------------------------------------------------------------

namespace {

// Creates the buffer on first use and opens it at once, so callers can read, write and seek
// straight away. The reference is good only until the owning pointer is reset.
QBuffer& EnsureBuffer(std::unique_ptr<QBuffer>& buffer) {
    if (!buffer) {
        buffer = std::make_unique<QBuffer>();
        buffer->open(QIODevice::ReadWrite);
    }
    return *buffer;
}

} // namespace

QBuffer& TPict::GetThumbnailStream() {
    return CvGuard(
        "TPict.GetThumbnailStream: ", [&]() -> QBuffer& { return EnsureBuffer(FThumbnailStream); });
}

QBuffer& TPict::GetPictureStream() {
    return CvGuard("TPict.GetPictureStream: ", [&]() -> QBuffer& { return EnsureBuffer(FPictureStream); });
}

// Checks the size as well, because merely asking for the stream creates an empty one.
bool TPict::HasThumbnailLoaded() const {
    return FThumbnailStream && FThumbnailStream->size() > 0;
}

bool TPict::HasPictureLoaded() const {
    return FPictureStream && FPictureStream->size() > 0;
}

// Forgets the position in the cache file along with the bytes, so the thumbnail cannot be reloaded
// from there through this record afterwards.
void TPict::FreeThumbnailMemory() {
    CvGuard("Pict.FreeThumbnailMemory: ", [&] {
        FThumbnailStream.reset();
        FThumbnailLoaded = false;
        Data.thumbpos = 0;
    });
}

void TPict::FreePictureMemory() {
    CvGuard("Pict.FreePictureMemory: ", [&] {
        // Only this thread creates or frees the stream, so a record without one needs no lock.
        if (FPictureStream) {
            TBitmapLockGuard guard(*this);
            FPictureStream.reset();
        }
    });
}

void TPict::FreePictureAndThumbnailMemory(TPict* pict) {
    if (!pict) {
        return;
    }
    pict->FreeThumbnailMemory();
    if (pict->HasPictureLoaded()) {
        pict->FreePictureMemory();
    }
}

// Leaves the bitmap untouched if no thumbnail is in memory; it does not load one from the cache.
void TPict::CopyThumbnailToBitmap(QImage& bitmap) {
    try {
        if (HasThumbnailLoaded()) {
            Data.lastv = NowUtc();
            bitmap.loadFromData(FThumbnailStream->data());
        }
    } catch (const std::exception&) {
        // The bitmap stays as it was.
    }
}

void TPict::UpdateThumbnailBitmap(const QImage& bitmap) {
    CvGuard("Pict.UpdateThumbnailBitmap: ", [&] {
        QBuffer& stream = GetThumbnailStream();
        // Both steps are needed: clearing the bytes does not move the buffer's position, and
        // writing has to start at 0.
        stream.buffer().clear();
        stream.seek(0);
        Data.lastv = NowUtc();
        // A bitmap file, as thumbnails have always been stored.
        if (!bitmap.save(&stream, "BMP")) {
            throw ECvPlainError(QStringLiteral("Unable to write the thumbnail bitmap"));
        }
        FThumbnailChanged = true;
        // Set only after a successful write. HasCachedThumbnail accepts -2 as present although
        // there is no offset in the cache file yet.
        Data.thumbpos = -2;
    });
}

void TPict::LoadThumbnailFromCache() {
    if (QIODevice* cache = FOwner ? FOwner->ThumbnailCacheFile() : nullptr) {
        LoadThumbnailFromCache(*cache);
    }
}

// An entry is the tag "TS0", a four-byte little-endian length and the image bytes. With thumbpos
// 1000 the length starts at 1003 and the image at 1007. The stream is emptied first, so a
// thumbnail held only in memory (thumbpos -2) does not survive this call.
void TPict::LoadThumbnailFromCache(QIODevice& cache) {
    CvGuard("Error loading cache thumbnail: ", [&] {
        QBuffer& stream = GetThumbnailStream();
        stream.buffer().clear();
        stream.seek(0);
        const qint64 pos = Data.thumbpos;
        const auto valid = [&] {
            if (pos <= 0 || pos >= cache.size() || !cache.seek(pos) || cache.pos() != pos) {
                return false;
            }
            if (cache.read(3) != QByteArrayLiteral("TS0")) {
                return false;
            }
            const QByteArray lengthBytes = cache.read(4);
            if (lengthBytes.size() != 4) {
                return false;
            }
            qint32 n;
            std::memcpy(&n, lengthBytes.constData(), 4);
            n = qFromLittleEndian(n);
            // Checked before the read, so a damaged length cannot request a huge block.
            if (n < 1 || n > 199999) {
                return false;
            }
            const QByteArray bytes = cache.read(n);
            if (bytes.size() != n) {
                return false;
            }
            PictDetail::SetBufferBytes(stream, bytes);
            Data.lastv = NowUtc();
            return true;
        };
        // Any failed check ends here. With thumbpos back at 0, the record no longer claims a
        // cached thumbnail and the bad offset is not tried again.
        if (!valid()) {
            stream.buffer().clear();
            Data.thumbpos = 0;
        }
    });
}

// Without a cache file there is no offset to judge by, so a parse date of at least 2.0 decides.
// The -1 set by MarkWaitingToBuild fails both tests.
bool TPict::HasCachedThumbnail() const {
    if (FOwner && FOwner->ThumbnailCacheFile()) {
        return Data.thumbpos > 0 || Data.thumbpos == -2;
    }
    return Data.parsed_dt >= 2.0;
}

void TPict::MarkWaitingToBuild() {
    Data.parsed_dt = -1;
    Data.height = -1;
    Data.width = -1;
    Data.thumbpos = -1;
}
