// Copying one picture record into another.
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/pict/PictInternal.h"

// Copies one picture record into another to different depths. AssignFields takes over the data and
// then repairs the owner's indexes, which still hold this record under its old name, size and id.
// Assign and AssignExactly add the thumbnail and picture bytes and differ in what they do with the
// thumbnail state. AssignParsedInfo instead merges freshly parsed values into a record that may
// already have its own.
void TPict::AssignFields(const TPict& source) {
    if (&source == this) {
        return;
    }
    // The old keys must be saved before anything is overwritten, as the owner needs them to find
    // the existing index entries.
    const QString oldName = FFileName;
    const QString oldOrigName = FOrigFilename;
    const qint64 oldSize = Data.filesize;
    const TGUID oldId = Data.picture_id;

    FRatingFound = source.FRatingFound;
    Data = source.Data;
    AssignKeywords(source.FKeywordList);
    CopyUserTexts(source);
    hidden = source.hidden;
    FOnline = source.FOnline;
    gps_latitude = source.gps_latitude;
    gps_longitude = source.gps_longitude;
    gps_altitude = source.gps_altitude;
    gps_zoom = source.gps_zoom;
    rebuild_sw = source.rebuild_sw;
    exif_upd_req = source.exif_upd_req;
    exif_save_dt = source.exif_save_dt;
    precrc = source.precrc;
    // The image signature belongs with the copy too; without it a copy written back loses it.
    image_crc = source.image_crc;
    SetMergeMatch(source.MergeMatch());
    FDeviceKind = source.FDeviceKind;
    FIsDup = source.FIsDup;
    SetTempCopyName(source.TempCopyName());
    SetMergeDebug(source.MergeDebug());
    SetMergeDescr(source.MergeDescr());
    FFileName = source.FFileName;
    picdir_id = source.picdir_id;
    FOrigFilename = source.FOrigFilename;
    FSelected = source.FSelected;
    FXMLNode = source.FXMLNode;
    SetLocsub(source.Locsub());
    SetBuildFailures(source.BuildFailures());
    SetLastBuildAttempt(source.LastBuildAttempt());
    SetOrigExt(source.OrigExt());

    // A source without a stored id passes on its current one.
    FStoredId = IsNullGuid(source.FStoredId) ? source.Data.picture_id : source.FStoredId;
    // Copied a second time because calls since the first copy, such as AssignKeywords, mark this
    // record modified. The copy must end with the source's date.
    Data.mod_dt = source.Data.mod_dt;
    SetStreamSizes(source.StreamSizes());

    FUserGrps.Assign(source.FUserGrps);
    FAlbumIds.Assign(source.FAlbumIds);
    FArchiveIds.Assign(source.FArchiveIds);

    CopyMetadataFrom(source);

    if (const std::vector<TPict*>* dups = source.Dups()) {
        // Copies the pointers only; both records then refer to the same duplicates.
        EnsureDups() = *dups;
    }

    if (FOwner) {
        FixOwnerIndexes(oldName, oldSize, oldId);
        if (oldOrigName != FOrigFilename) {
            FOwner->FixOrigNameIndex(*this, oldOrigName);
        }
    }
}

void TPict::CopyUserTexts(const TPict& source) {
    caption = source.caption;
    batch_id = source.batch_id;
    author = source.author;
    comment = source.comment;
    copyright = source.copyright;
    camera_make = source.camera_make;
    camera_model = source.camera_model;
}

// The owner's re-keying operations each expect one changed key; name, size and GUID may all
// have changed here, so the record shows them one at a time.
void TPict::FixOwnerIndexes(const QString& oldName, qint64 oldSize, const TGUID& oldId) {
    if (oldName != FFileName) {
        FOwner->FixNameIndex(*this, oldName);
    }
    const TGUID newId = Data.picture_id;
    if (oldSize != Data.filesize) {
        // The old id is put back while the size is re-keyed. If the size goes from 100 to 200 and
        // the id from A to B, FixFileSizeHash sees size 200 with id A, and only then does
        // FixIdIndex see B.
        Data.picture_id = oldId;
        FOwner->FixFileSizeHash(*this, oldSize);
        Data.picture_id = newId;
        if (FOwner->LastSortedAllBy() == atFilesize) {
            FOwner->SetMustResortAll();
        }
    }
    if (oldId != newId) {
        FOwner->FixIdIndex(*this, oldId);
    }
}

void TPict::Assign(const TPict& source) {
    CvGuard("Pict.Assign: ", [&] {
        AssignFields(source);
        CopyThumbnailAndPicture(source, false);
    });
}

void TPict::AssignExactly(const TPict& source) {
    CvGuard("Pict.Assign: ", [&] {
        AssignFields(source);
        CopyThumbnailAndPicture(source, true);
    });
}

// Has to follow AssignFields, which overwrites Data.thumbpos. With keepThumbState the copied
// position stays, so a source at 1000 leaves 1000 here; without it a loaded thumbnail becomes -2
// and a missing one 0.
void TPict::CopyThumbnailAndPicture(const TPict& source, bool keepThumbState) {
    if (&source == this) {
        return;
    }
    if (source.HasThumbnailLoaded()) {
        PictDetail::SetBufferBytes(GetThumbnailStream(), source.FThumbnailStream->data());
        if (!keepThumbState) {
            FThumbnailLoaded = true;
            Data.thumbpos = -2;
        }
    } else if (keepThumbState) {
        // Drops the bytes only, since FreeThumbnailMemory would also clear the position just
        // copied.
        FThumbnailStream.reset();
    } else {
        FreeThumbnailMemory();
    }
    if (source.HasPictureLoaded()) {
        // The source's bytes are fetched before this record's lock is taken. The stream is then
        // created and filled under the lock.
        const QByteArray bytes = source.FPictureStream->data();
        std::lock_guard<std::mutex> guard(BitLock());
        PictDetail::SetBufferBytes(GetPictureStream(), bytes);
    } else {
        FreePictureMemory();
    }
}

// Passes on just the id, the file name and the video frame, leaving the other fields as they are.
void TPict::AssignForThumbThread(const TPict& source) {
    CvGuard("Pict.AssignForThumbThread: ", [&] {
        Data.picture_id = source.Data.picture_id;
        SetFileName(source.FFileName);
        Data.video_frame = source.Data.video_frame;
    });
}

void TPict::CopyThumbnail(const TPict& source) {
    CvGuard("Pict.CopyThumbnail: ", [&] {
        // Must come before the thumbnail is freed, or a record copied to itself would lose it.
        if (&source == this) {
            return;
        }
        FreeThumbnailMemory();
        if (source.HasThumbnailLoaded()) {
            PictDetail::SetBufferBytes(GetThumbnailStream(), source.FThumbnailStream->data());
            FThumbnailLoaded = true;
            FThumbnailChanged = true;
            Data.thumbpos = -2;
        }
    });
}

// Empty texts and zero dates, coordinates and ratings are treated as missing. A text from the
// source fills an empty field, and overwrites a filled one only if imports replace values and
// keepValues is off. Size, format, CRC and orientation are taken regardless.
void TPict::AssignParsedInfo(const TPict& source, bool keepValues) {
    const bool replace = ImportReplacesValues() && !keepValues;
    const bool keptUpdate = exif_upd_req;
    const TDateTime keptModDt = Data.mod_dt;
    try {
        Data.parsed_dt = source.Data.parsed_dt;
        Data.height = source.Data.height;
        Data.width = source.Data.width;
        const auto take = [replace](const QString& mine, const QString& theirs) {
            return !theirs.isEmpty() && (replace || mine.isEmpty());
        };
        if (take(comment, source.comment)) {
            SetComment(source.comment);
        }
        if (take(author, source.author)) {
            SetAuthor(source.author);
        }
        if (take(copyright, source.copyright)) {
            SetCopyright(source.copyright);
        }
        FRatingFound = source.FRatingFound;
        SetPicFormat(TPicFormatEnum(source.Data.pic_format));
        SetCrc(source.GetCrc());
        SetFilesize(source.Data.filesize);
        if (!source.camera_make.isEmpty()) {
            camera_make = source.camera_make;
        }
        if (!source.camera_model.isEmpty()) {
            camera_model = source.camera_model;
        }
        for (auto [mine, theirs] :
             {std::pair{&gps_latitude, source.gps_latitude}, std::pair{&gps_longitude, source.gps_longitude},
              std::pair{&gps_altitude, source.gps_altitude}}) {
            // Depends on keepValues alone, so a parsed coordinate can overwrite an existing one
            // even if imports do not replace texts.
            if (theirs != 0 && (!keepValues || *mine == 0)) {
                *mine = theirs;
            }
        }
        // A location without a zoom gets a default; a zoom already set is kept.
        if (gps_latitude != 0 && gps_longitude != 0 && gps_zoom == 0) {
            gps_zoom = 10;
        }
        SetOrientation(source.GetOrientation());
        if (source.GetRating() < 7 && source.FRatingFound && (!keepValues || GetRating() == 0)) {
            SetRating(source.GetRating());
        }
        if (take(caption, source.caption)) {
            SetCaption(source.caption);
        }
        if (source.Data.pict_date != 0 && (replace || Data.pict_date == 0)) {
            SetPictDate(source.Data.pict_date);
        }
        Data.file_create_dt = source.Data.file_create_dt;
        if ((FKeywordList.isEmpty() || replace) && !source.FKeywordList.isEmpty()) {
            AssignKeywords(source.FKeywordList);
        }
        SetBitsPerPixel(source.Data.bits_per_pixel);
        CopyThumbnail(source);
        // The setters above can mark the record modified or, like SetRating, request an EXIF
        // update. Both values are put back so that reading a file does not in itself count as an
        // edit to be written back to it.
        Data.mod_dt = keptModDt;
        exif_upd_req = keptUpdate;
        CopyMetadataFrom(source);
    } catch (const std::exception&) {
        // What parsing found is taken as far as it goes; the caller carries on with the picture.
    }
}

void TPict::AssignTo(TStreamObject& dest) const {
    // Another picture gets the full Assign; other targets are left to the base class.
    if (auto* pict = dynamic_cast<TPict*>(&dest)) {
        pict->Assign(*this);
        return;
    }
    TRecordBase::AssignTo(dest);
}
