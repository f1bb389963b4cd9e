#pragma once
// The picture module's routines that read metadata out of picture files and write it back:
// the import into a picture record and its display texts, the write-back of a record's values
// and its lossless turns, the date fields tried for a picture date, the rotation of a file by its
// EXIF orientation, and the waits and merge step of the write-back, which tests replace. They
// work through the image object, so they live here beside the record rather than in it.
#include "Library/Utils/core/LibUtilsDates.h"

#include <QString>

#include <functional>
#include <memory>

class TCvExifMetaData;
class TCvIPTCMetaData;
class TCvImageBox;
class SafeFileReplace;
class TPicSettings;
class TPict;
class TXMP;

// Copies values of an opened image into the record, then refreshes the metadata lists.
// Never raises; an import that fails part-way keeps what it stored.
void ImportMetadataFromImage(TPict& pict, TCvImageBox& box, const TPicSettings& settings);
// A camera date text ("yyyy:mm:dd hh:nn:ss" or a free form) as a date-time.
TDateTime GetImageBoxDate(const QString& text, TDateTime defaultValue);
// The texts of the property panel; false when the file's metadata could not be read.
bool LoadMetaData(const TPict& pict, const QString& separator, QString& imageComment, QString& errorText,
                  QString& formatDescr, QString& xmpText, QString& iptcText, QString& exifText,
                  QString& exifOther);
// The record's searchable EXIF, IPTC and XMP lists from its file.
void LoadMetadataLists(TPict& pict);
void GetPdfInfo(const TPict& pict, QString& info, QString& errorText);

// Writes the record's values into its file's EXIF, IPTC and XMP without re-encoding the
// image; true when the file was rewritten. A file with nothing to change is not touched.
bool WriteMetadataToFile(TPict& pict, const TPicSettings& settings, const QString& backupFile,
                         TDateTime saveTime = 0);

// A write-back made ready but not yet in place: the rewritten file waits, synced and with the
// old file's date, beside the picture's file, and its size and checksum are known.
struct TPreparedMetadataWrite {
    // The file differs from the record and its rewrite began (also when it then failed).
    bool Started = false;
    // The rewrite is complete: the new file waits in Prepared.
    bool Changed = false;
    // The unchanged file was copied to its backup name by this write-back.
    bool BackupMade = false;
    TDateTime SaveTime = 0;
    qint64 Size = 0;
    quint32 Crc = 0;
    bool CrcOk = false;
    qint64 SizeBefore = 0;
    std::shared_ptr<SafeFileReplace> Prepared;
};
// How far PrepareMetadataWrite puts the rewritten file on disk. Whole: synced, and its commit
// syncs the folder. Started: only begun (SafeFileReplace::StartSync); the caller finishes it with
// SyncMetadataWrite before the commit, perhaps on another thread, and syncs its folder
// (SyncFolderOf) once for many files, before it reports them done; the commit then leaves the
// replaced file's removal to whichever thread drops the prepared file last
// (SafeReplaceOptions::HoldReplaced).
enum class TMetadataSync { Whole, Started };
// The slow part of WriteMetadataToFile: the backup, the comparison and the rewritten file with
// its checksum. Touches only copy (a record of no list) and the files, so it may run on a worker
// thread. Raises as WriteMetadataToFile does; nothing is in place then, but prepared still says
// whether a backup was made.
void PrepareMetadataWrite(TPict& copy, const TPicSettings& settings, const QString& backupFile,
                          TPreparedMetadataWrite& prepared, TDateTime saveTime = 0,
                          TMetadataSync sync = TMetadataSync::Whole);
// Syncs a file prepared with TMetadataSync::Started; any thread. Raises as WriteMetadataToFile
// does; the file is not in place then.
void SyncMetadataWrite(const TPict& copy, TPreparedMetadataWrite& prepared);
// Puts a prepared file in place by one rename and brings the record up to date (its request,
// backup extension, size, date and checksum); on the record's own thread. True when the file was
// rewritten. Raises when the file could not take its place; the record keeps its request then.
bool CommitMetadataWrite(TPict& pict, TPreparedMetadataWrite& prepared);
// What the record learns of a backup the preparation made, also when it failed or its new file is
// dropped: a later write-back finds the backup there and would not tell the record again.
void NoteMetadataBackup(TPict& pict, const TPreparedMetadataWrite& prepared);
// Lossless turn or flip of the file in place: 0 right, 1 left, 2 vertical flip, 3 horizontal flip.
bool RotateOrFlip(TPict& pict, int direction);

// The date of the date field at a position of psImportDateFlds in the opened image; 0 when
// the position, the field or its value gives none.
TDateTime GetDAteForPosition(int index, const TPicSettings& settings, TCvImageBox& box);

// Turns the source upright by its EXIF orientation into dest (which may be the source), or
// copies it unchanged: 0 copied, 1 a quarter turn clockwise, 2 a half turn, 3 a quarter turn
// counter-clockwise. Dest is replaced whole or not at all.
int AutoRotateFileUsingOrientation(const QString& source, const QString& dest);
// The EXIF orientation the file holds now (1 upright, also for a file without one).
int FileOrientation(const QString& fileName);

// What the write-back and the rotation do between tries and how they merge metadata into a
// copy; by default a real sleep and TCvImageBox::MergeMetadata.
struct TWriteBackHooks {
    std::function<void(int ms)> Wait;
    std::function<bool(const QString& source, const QString& dest, TCvExifMetaData& exif,
                       TCvIPTCMetaData& iptc, TXMP* xmp, QString& errorText)>
        Merge;
};
TWriteBackHooks& WriteBackHooks();
// Restores the defaults.
void ResetWriteBackHooks();
