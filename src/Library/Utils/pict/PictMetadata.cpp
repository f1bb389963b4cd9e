// The picture record's metadata work that needs no image object: the backup copy taken before
// a file's first rewrite, the merge of a duplicate record, the merge action text, the count
// of metadata lines and the JPEG check.
#include "Library/Utils/pict/Pict.h"

#include "Library/Utils/core/LibUtils.h"
#include "Library/Utils/pict/ChangedIds.h"
#include "Library/Utils/pict/PictInternal.h"
#include "Library/Utils/pict/PictRoutines.h"
#include "Library/Utils/system/MediaInfo.h"
#include "platform/files/SafeFileReplace.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Asks for at least four bytes though it compares three. The casts matter because char may be
// signed, and 0xFF would then read as -1.
bool IsJpegSignature(const QByteArray& head) {
    return head.size() > 3 && quint8(head[0]) == 0xFF && quint8(head[1]) == 0xD8 && quint8(head[2]) == 0xFF;
}

// What a merge action code says, and whether the description follows "Update: ".
const char* MergeActionPrefix(int code) {
    static const char* const prefixes[] = {
        "",         "Add picture ", "Update: ", "Remove picture ", "Unpublish picture ",
        "Update: ", "Update: ",     "??? ",     "Update: "};
    return code >= 0 && code < int(std::size(prefixes)) ? prefixes[code] : "??? ";
}

} // namespace

// Copies source to a new file at dest that did not exist before. It is made through the safe
// replacement, which never replaces a file that appeared meanwhile, so a failure never leaves
// a partial backup that would later count as the original.
void CopyFileNoReplace(const QString& source, const QString& dest) {
    // The source is opened before the copy is begun, so an unreadable source creates nothing at
    // dest.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        throw ECvPlainError("Error copying file to: " + dest + "   (" + in.errorString() + ")");
    }
    // The backup is readable by those who could read the original, no one else.
    struct stat st {};
    // Asking the open handle describes the very file being copied, even if its name is replaced
    // meanwhile. The mask keeps only the permission bits, so 0100644 gives 0644; if the call
    // fails, the backup is for its owner alone.
    const mode_t mode = ::fstat(in.handle(), &st) == 0 ? mode_t(st.st_mode & 0777) : 0600;
    try {
        SafeFileReplace copy(dest, {.Mode = mode, .Rule = SafeTargetRule::MustNotExist});
        char buffer[1 << 16];
        // Zero ends the loop and a negative count is a read error, which throws and so skips
        // Commit.
        for (qint64 n = 0; (n = in.read(buffer, sizeof buffer)) != 0;) {
            if (n < 0) {
                throw ECvPlainError("Error copying file to: " + dest + "   (" + SystemErrorText(EIO) + ")");
            }
            copy.Write(QByteArrayView(buffer, n));
        }
        copy.Commit();
    } catch (const SafeFileError& e) {
        throw ECvPlainError("Error copying file to: " + dest + "   (" + SystemErrorText(e.Error()) + ")");
    }
}

// Does nothing for a deleted record or an empty name. An existing backup is left as it is, so
// later rewrites cannot overwrite the first copy.
void TPict::SaveBackupFile(const QString& backupFile) {
    CvGuard("Unable to save backup file: ", [&] {
        if (Data.deleted != 0 || backupFile.isEmpty()) {
            return;
        }
        // Comes before the test for an existing backup, so it runs on later calls too.
        SavePreCrc();
        const QString backup = StoredPathToOsPath(backupFile);
        if (SafeFileExists(backup)) {
            return;
        }
        SetOrigExt(ExtractFileExt(FFileName));
        MarkModified();
        const QString folder = ExtractFilePath(backup);
        // mkpath also creates missing parents; a bare file name has no folder to create.
        if (!folder.isEmpty() && !SafeDirectoryExists(folder) && !QDir().mkpath(folder)) {
            throw ECvPlainError("Error copying file to: " + backupFile + "   (Unable to create the folder)");
        }
        // Should the backup appear after the test above, this throws rather than replaces it.
        CopyFileNoReplace(FFileName, backup);
    });
}

// Fills this record from a duplicate. Its own texts and date win where they are set, the other's
// rating and published state win where they are set, and keywords, albums, groups and archives are
// united. changedIds may be null; ids are then taken unchanged.
void TPict::MergeDupPic(const TPict& other, const TChangedIds* changedIds) {
    CvGuard("Pict.MergeDupPic: ", [&] {
        // Pairs each text with its setter, so a text taken over also requests the metadata update
        // and marks the record modified.
        const struct {
            QString TPict::*Text;
            void (TPict::*Set)(const QString&);
        } texts[] = {{&TPict::caption, &TPict::SetCaption},
                     {&TPict::comment, &TPict::SetComment},
                     {&TPict::author, &TPict::SetAuthor},
                     {&TPict::copyright, &TPict::SetCopyright}};
        for (const auto& t : texts) {
            if ((this->*t.Text).isEmpty() && !(other.*t.Text).isEmpty()) {
                (this->*t.Set)(other.*t.Text);
            }
        }
        // Only 1 and 2 are taken over, so an unpublished duplicate (0) cannot reset a published
        // record.
        if (other.Data.published != Data.published &&
            (other.Data.published == 1 || other.Data.published == 2)) {
            SetPublishedToWeb(other.Data.published);
        }
        // The record's own keywords keep their order and new ones follow. Appending detaches a
        // list shared with other records, so those do not change.
        for (const QString& keyword : other.FKeywordList) {
            if (IndexOfText(FKeywordList, keyword) < 0) {
                FKeywordList.append(keyword);
            }
        }
        if (Data.pict_date == 0 && other.Data.pict_date != 0) {
            SetPictDate(other.Data.pict_date);
        }
        // With 3 here and 5 there the result is 5; with 5 here and 0 there it stays 5.
        if (other.GetRating() != GetRating() && other.GetRating() != 0) {
            SetRating(other.GetRating());
        }
        auto mapped = [&](const TGUID& id) { return changedIds ? changedIds->GetNewId(id) : id; };
        for (int i = 0; i < other.FAlbumIds.GetCount(); ++i) {
            // Mapped before the lookup, so an album this record already holds under its new id is
            // not added twice.
            const TGUID id = mapped(other.FAlbumIds.GetGuid(i));
            if (FAlbumIds.IndexOf(id) < 0) {
                AddToAlbum(id, other.GetAlbumSeq(id));
            }
        }
        for (int i = 0; i < other.FUserGrps.GetCount(); ++i) {
            const TGUID id = mapped(other.FUserGrps.GetGuid(i));
            if (!IsInGroup(id)) {
                AddToGroup(id);
            }
        }
        for (int i = 0; i < other.FArchiveIds.GetCount(); ++i) {
            const TGUID id = mapped(other.FArchiveIds.GetGuid(i));
            if (FArchiveIds.IndexOf(id) < 0) {
                FArchiveIds.Add(id);
            }
        }
    });
}

// Code 0 gives an empty text even when a description is stored; code 3 with "a.jpg" gives "Remove
// picture a.jpg".
QString TPict::MergeActionText() const {
    const int code = Data.merge;
    return code == 0 ? QString() : QLatin1String(MergeActionPrefix(code)) + MergeDescr();
}

int TPict::GetMetadataItemCount() {
    return CvGuard("Pict.GetMetadataItemCount: ", [&] {
        if (!HasMetaData()) {
            return 0;
        }
        return int(ExifMetaData().size() + IptcMetaData().size() + XmpMetaData().size());
    });
}

// Judges by content, not extension. The fourth byte is not compared, so JPEG files with an EXIF
// header pass as well as JFIF ones. A file that cannot be opened, or holds fewer than four bytes,
// gives false.
bool TPict::IsJfifFile() const {
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return IsJpegSignature(file.read(16));
}

// Both results are cleared first, so nothing from an earlier call remains. An exception from Init
// is turned into errorText, and the file is then not opened.
void TPict::GetVideoInfo(QString& info, QString& errorText) const {
    info.clear();
    errorText.clear();
    TMediaInfo media;
    try {
        media.Init();
    } catch (const std::exception& e) {
        errorText = ExceptionMessage(e);
        return;
    }
    if (media.Open(StoredPathToOsPath(FFileName))) {
        info = media.Inform();
    } else {
        errorText = "Unable to open video file: " + FFileName;
    }
    media.Close();
}
