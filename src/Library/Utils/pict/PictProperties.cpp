// Setters, memberships and the small queries on the file behind a picture record.
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/core/streams/CRC.h"
#include "Library/Utils/pict/PictInternal.h"

#include <QDir>

namespace {

// A changed value can only upset the order if the list was last sorted by that attribute; any
// other order still holds, and a needless full sort is avoided.
void ResortAllIfSortedBy(TPictOwner* owner, TPictAttrType attr) {
    if (owner && owner->LastSortedAllBy() == attr) {
        owner->SetMustResortAll();
    }
}

} // namespace

// ---- Texts that are also written into the file's metadata ----------------------------------------

#define PICT_TEXT_SETTER(Setter, Member, Prefix)                                                             \
    void TPict::Setter(const QString& value) {                                                               \
        CvGuard(Prefix, [&] {                                                                                \
            if (Member != value) {                                                                           \
                RequestExifUpdate();                                                                         \
                Member = value;                                                                              \
                MarkModified();                                                                              \
            }                                                                                                \
        });                                                                                                  \
    }

// Each setter compares first, so assigning the same text neither requests a metadata update nor
// marks the record. For a new text the order is fixed: the update is requested while the old value
// is still in place, then the value is stored, then the record is marked modified.
PICT_TEXT_SETTER(SetCaption, caption, "Pict.SetCaption: ")
PICT_TEXT_SETTER(SetAuthor, author, "Pict.SetAuthor: ")
PICT_TEXT_SETTER(SetComment, comment, "Pict.SetComment: ")
PICT_TEXT_SETTER(SetCopyright, copyright, "Pict.SetCopyright: ")

#undef PICT_TEXT_SETTER

void TPict::SetPictDate(TDateTime value) {
    CvGuard("Pict.SetPictDate: ", [&] {
        if (DateTimesEqual(Data.pict_date, value)) {
            return;
        }
        // Date order has its own flag, raised whatever the last full sort was, unlike the
        // attributes that go through ResortAllIfSortedBy.
        if (FOwner) {
            FOwner->SetMustResortDates();
        }
        RequestExifUpdate();
        Data.pict_date = value;
        MarkModified();
    });
}

// Accuracy takes part in the date order, so it raises the same flag as the date. Unlike
// SetPictDate it requests no metadata update.
void TPict::SetDateAccuracy(quint8 value) {
    CvGuard("Pict.SetDateAccuracy: ", [&] {
        if (Data.date_accuracy == value) {
            return;
        }
        if (FOwner) {
            FOwner->SetMustResortDates();
        }
        MarkModified();
        Data.date_accuracy = value;
    });
}

// Compares exactly, where SetPictDate uses DateTimesEqual, so even the smallest difference is
// stored and marks the record.
void TPict::SetFileDate(TDateTime value) {
    CvGuard("Pict.SetFileDate: ", [&] {
        if (Data.filedate == value) {
            return;
        }
        Data.filedate = value;
        MarkModified();
        ResortAllIfSortedBy(FOwner, atFileDAte);
    });
}

void TPict::SetPicFormat(TPicFormatEnum value) {
    CvGuard("Pict.SetPicFormat: ", [&] {
        if (Data.pic_format == value) {
            return;
        }
        Data.pic_format = value;
        MarkModified();
        ResortAllIfSortedBy(FOwner, atFileType);
    });
}

void TPict::SetBitsPerPixel(quint8 value) {
    if (Data.bits_per_pixel != value) {
        MarkModified();
        Data.bits_per_pixel = value;
    }
}

void TPict::SetHidden(bool value) {
    CvGuard("Pict.SetHidden: ", [&] {
        if (hidden != value) {
            hidden = value;
            MarkModified();
        }
    });
}

void TPict::SetDeleted(bool value) {
    // The stored flag is a number and any nonzero value counts as deleted: setting true on such a
    // record changes nothing, and a real change stores exactly 1 or 0.
    if (bool(Data.deleted) != value) {
        Data.deleted = value ? 1 : 0;
        MarkModified();
    }
}

void TPict::SetPublishedToWeb(quint8 value) {
    CvGuard("Pict.SetPublishedToWeb: ", [&] {
        if (Data.published != value) {
            Data.published = value;
            MarkModified();
        }
    });
}

void TPict::SetWebReduce(quint8 value) {
    if (Data.web_reduce != value) {
        Data.web_reduce = value;
        MarkModified();
    }
}

void TPict::SetWebCompression(qint32 value) {
    if (Data.web_compression != value) {
        Data.web_compression = value;
        MarkModified();
    }
}

// ---- Indexed values: the owner is told, the record is not marked ---------------------------------

void TPict::SetFilesize(qint64 value) {
    // There is no test for an equal value: the owner is told on each call. It gets the old size to
    // find the old hash entry and reads the new one from the record, so the value must be stored
    // before the call.
    CvGuard("Pict.SetFilesize: ", [&] {
        const qint64 old = Data.filesize;
        Data.filesize = value;
        if (FOwner) {
            FOwner->FixFileSizeHash(*this, old);
        }
        ResortAllIfSortedBy(FOwner, atFilesize);
    });
}

void TPict::SetFileName(const QString& value) {
    CvGuard("Pict.SetFileName : ", [&] {
        // This must be a copy: it is the key of the old index entry and also the value put back if
        // the owner refuses the new name.
        const QString old = FFileName;
        FFileName = value;
        if (FOwner) {
            try {
                FOwner->FixNameIndex(*this, old);
            } catch (...) {
                // The owner refused the name (another picture has it) and changed nothing.
                FFileName = old;
                throw;
            }
            const TPictAttrType sorted = FOwner->LastSortedAllBy();
            // Both orders are built from the full name, so a rename can upset either of them.
            if (sorted == atFilename || sorted == atFilePath) {
                FOwner->SetMustResortAll();
            }
        }
    });
}

void TPict::SetOrigFilename(const QString& value) {
    CvGuard("Pict.SetOrigFilename: ", [&] {
        // Copied before the overwrite, because the owner can find the old index entry only by the
        // old name.
        const QString old = FOrigFilename;
        FOrigFilename = value;
        if (FOwner) {
            FOwner->FixOrigNameIndex(*this, old);
        }
    });
}

void TPict::SetDestFilename(const QString& value) {
    CvGuard("Pict.SetDestFilename: ", [&] {
        const QString old = GetDestFilename();
        // Most records never have the extra block, so clearing the name of a record without one
        // does not create it. Where the block exists, an empty value is stored and clears the
        // name.
        if (FExtra || !value.isEmpty()) {
            Extra().DestFilename = value;
        }
        if (FOwner) {
            FOwner->FixDestNameIndex(*this, old);
        }
    });
}

void TPict::SetSubFilename(const QString& folder) {
    CvGuard("Pict.SetSubFilename: ", [&] {
        // Paths compare exactly; a folder given with its trailing delimiter must not cost the
        // first character of the part below it.
        const QString base = ExcludeTrailingPathDelimiter(folder);
        if (base.isEmpty()) {
            return;
        }
        // The folder may sit anywhere in the name. "/pics" in "/mnt/pics/a.jpg" is found at 4;
        // skipping its 5 characters and the separator starts at 10 and leaves "a.jpg". Without a
        // match the stored part stays as it was.
        const qsizetype p = FFileName.indexOf(base);
        if (p >= 0) {
            SetLocsub(FFileName.mid(p + base.size() + 1));
        }
    });
}

// ---- Memberships ------------------------------------------------------------------------------------

void TPict::AddToAlbum(const TGUID& album, float seq) {
    // An album already in the list keeps its old sequence, and the new seq is ignored; to change
    // it, remove the album first. The sequence travels as the raw bits of the float, so 1.5 is
    // stored as 1069547520 and must be read back through PictDetail::SeqOf, not as an integer.
    CvGuard("Pict.AddToAlbum: ", [&] {
        if (FAlbumIds.IndexOf(album) < 0) {
            FAlbumIds.AddObjectValue(album, PictDetail::SeqBits(seq));
            MarkModified();
        }
    });
}

void TPict::RemoveFromAlbum(const TGUID& album) {
    CvGuard("Pict.RemoveFromAlbum: ", [&] {
        const int index = FAlbumIds.IndexOf(album);
        if (index >= 0) {
            FAlbumIds.Delete(index);
            MarkModified();
        }
    });
}

// A group is held at most once and, unlike an album, carries no sequence.
void TPict::AddToGroup(const TGUID& group) {
    CvGuard("Pict.AddToGroup: ", [&] {
        if (FUserGrps.IndexOf(group) < 0) {
            MarkModified();
            FUserGrps.Add(group);
        }
    });
}

void TPict::RemoveFromGroup(const TGUID& group) {
    CvGuard("Pict.RemoveFromGroup: ", [&] {
        const int index = FUserGrps.IndexOf(group);
        if (index >= 0) {
            FUserGrps.Delete(index);
            MarkModified();
        }
    });
}

// Takes the id as text, but the list is the one MergeDupPic fills with GUIDs, so an id added
// either way is found by both.
void TPict::AddArchiveId(const QString& archiveId) {
    CvGuard("Pict.AddArchiveId: ", [&] {
        if (FArchiveIds.IndexOfStr(archiveId) < 0) {
            FArchiveIds.AddStr(archiveId);
            MarkModified();
        }
    });
}

void TPict::RemoveFromArchive(const QString& archiveId) {
    CvGuard("Pict.RemoveFromArchive: ", [&] {
        const int index = FArchiveIds.IndexOfStr(archiveId);
        if (index >= 0) {
            FArchiveIds.Delete(index);
            MarkModified();
        }
    });
}

bool TPict::IsInAlbum(const TGUID& album) const {
    return CvGuard("Pict.IsInAlbum: ", [&] { return FAlbumIds.IndexOf(album) >= 0; });
}

bool TPict::IsInGroup(const TGUID& group) const {
    return CvGuard("Pict.IsInGroup: ", [&] { return FUserGrps.IndexOf(group) >= 0; });
}

// Derived from the list rather than stored: removing the last archive id makes the record count as
// not archived.
bool TPict::GetArchived() const {
    return CvGuard("TPict.GetArchived: ", [&] { return FArchiveIds.GetCount() > 0; });
}

// ---- Queries on the file ------------------------------------------------------------------------

bool TPict::IsInFolder(const QString& folder, bool withSubFolders) const {
    // With subfolders, a file at any depth below the folder counts; without, only one directly in
    // it.
    return CvGuard("Pict.IsInFolder: ", [&] {
        return withSubFolders ? IsASubDir(FFileName, folder) : IsFileInFolder(FFileName, folder);
    });
}

// A file that cannot be read, or an exception on the way, stores 0 so that no outdated checksum
// remains. Since 0 can also be a real checksum, callers must go by the return value. The cast to
// qint32 keeps the bits: 0xFFFFFFFF is stored as -1.
bool TPict::ComputeCrc() {
    try {
        quint32 crc = 0;
        if (FileCrc32(FFileName, crc)) {
            SetCrc(qint32(crc));
            return true;
        }
    } catch (const std::exception&) {
        // Reported as false below.
    }
    SetCrc(0);
    return false;
}

// Creates the folder with any missing parents first. A folder that cannot be made and a link that
// fails both give false, but only the failed link is written to the log.
bool TPict::MakeLinkToPic(const QString& folder, const QString& name) const {
    return CvGuard("Pict.MakeLinkToPic: ", [&] {
        // A symbolic link keeps the picture's own name: with a ".lnk" extension desktops would
        // no longer know what it opens.
        const QString osFolder = StoredPathToOsPath(folder);
        if (!QDir().mkpath(osFolder)) {
            return false;
        }
        try {
            // Only the last part of name is used: "sub/a.jpg" makes the link a.jpg directly in the
            // folder.
            CreateLink(FFileName,
                       IncludeTrailingPathDelimiter(osFolder) + ExtractFileName(StoredPathToOsPath(name)),
                       QString());
            return true;
        } catch (const std::exception& e) {
            AddToLog(QStringLiteral("Pict.MakeLinkToPic: ") + ExceptionMessage(e));
            return false;
        }
    });
}

// The file name's own extension comes first, then the stored file type, and ".JPG" when both are
// empty. The result is never empty and has its dot and upper case, so "nef" as file type gives
// ".NEF"; NeedsRawCodec looks formats up with this text.
QString TPict::GetFileExtension() const {
    return CvGuard("Pict.GetFileExtension: ", [&] {
        QString ext = ExtractFileExt(FFileName);
        if (ext.isEmpty() && !FileType().isEmpty()) {
            ext = '.' + FileType();
        }
        if (ext.isEmpty()) {
            ext = QStringLiteral(".JPG");
        }
        return ext.toUpper();
    });
}

QString TPict::GetLocalFileDateText() const {
    try {
        // The stored date is UTC, so a picture from July shows summer time even when viewed in
        // winter.
        return DateTimeToStr(PictDetail::UtcToLocal(Data.filedate));
    } catch (const std::exception&) {
        // Display text only: a date that cannot be converted shows blank.
        return QString();
    }
}
