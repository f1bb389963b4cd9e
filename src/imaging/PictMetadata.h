#pragma once
// The picture module's routines that read metadata out of picture files and write it back:
// the import into a picture record and its display texts, the write-back of a record's values
// and its lossless turns, the date fields tried for a picture date, the rotation of a file by its
// EXIF orientation, and the waits and merge step of the write-back, which tests replace. They
// work through the image object, so they live here beside the record rather than in it.
#include "Library/Utils/core/LibUtilsDates.h"

#include <QString>

#include <functional>

class TCvExifMetaData;
class TCvIPTCMetaData;
class TCvImageBox;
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
// Lossless turn or flip of the file in place: 0 right, 1 left, 2 vertical flip, 3 horizontal flip.
bool RotateOrFlip(TPict& pict, int direction);

// The date of the date field at a position of psImportDateFlds in the opened image; 0 when
// the position, the field or its value gives none.
TDateTime GetDAteForPosition(int index, const TPicSettings& settings, TCvImageBox& box);

// Turns the source upright by its EXIF orientation into dest (which may be the source), or
// copies it unchanged: 0 copied, 1 a quarter turn clockwise, 2 a half turn, 3 a quarter turn
// counter-clockwise. Dest is replaced whole or not at all.
int AutoRotateFileUsingOrientation(const QString& source, const QString& dest);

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
