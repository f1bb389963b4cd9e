#pragma once
// File types by extension alone: the whole vocabulary of picture, video and document types
// the library knows. The imaging layer decides afterwards whether it can really read a file.
#include <QString>

// The characters after the last point of the name, upper-cased; the whole name when it has
// no point; empty when it ends with a point.
QString UpperExtension(const QString& fileName);
bool IsPictureFile(const QString& fileName);
bool IsVideoFile(const QString& fileName);
bool IsMovFile(const QString& fileName);
bool IsPdfFile(const QString& fileName);
// The document type of picture filters (PDF only, for now as IsPdfFile).
bool IsDocumentFile(const QString& fileName);
bool IsJpegFile(const QString& fileName);
bool IsJpegOrTiffFile(const QString& fileName);
bool IsFileAGif(const QString& fileName);
bool IsFileAPhotoCD(const QString& fileName);

namespace LibUtils {
using ::IsPictureFile;
} // namespace LibUtils
