#pragma once
// The picture module's routines that read metadata out of picture files and write it back:
// the date fields tried for a picture date, the rotation of a file by its EXIF orientation,
// and the waits and merge step of the write-back, which tests replace.
#include "Library/Utils/core/LibUtilsDates.h"

#include <QString>

#include <functional>

class TCvExifMetaData;
class TCvIPTCMetaData;
class TCvImageBox;
class TPicSettings;
class TXMP;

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
