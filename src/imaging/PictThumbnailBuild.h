#pragma once
// The picture record's thumbnail builders and the loading of its full image: they decode the
// record's file through the imaging library, so they live here beside the record rather than in
// it, and take the record they fill.
#include "Library/Utils/pict/PictTypes.h"

#include <QString>

#include <functional>

class QImage;
class TCvImageBox;
class TPict;

// At most width x height pixels; a failure is counted (and raised) rather than lost
// (TPict::OkToBuildNow reads the count).
void BuildThumbnail(TPict& pict, int width, int height);
void BuildImageThumbnail(TPict& pict, int width, int height);
// framePosition in seconds; below 0 the video's poster frame. Never raises.
void BuildVideoThumbnail(TPict& pict, int width, int height, double framePosition);
void BuildPdfThumbnail(TPict& pict, int width, int height);

// The full image into the record's picture stream, with its metadata imported.
void LoadImage(TPict& pict);
// The full image as a bitmap, loaded first when the record has none yet.
void CopyImageToBitmap(TPict& pict, QImage& bitmap);
void CopyToClipboard(TPict& pict);

// Imports the metadata of a freshly loaded picture into the record. The image thumbnail build and
// LoadImage call ImportMetadataFromImage with the picture settings after a successful load; a
// function set here replaces that call (tests count or refuse imports).
using TImageMetadataImport = std::function<void(TPict& pict, TCvImageBox& box)>;
void SetImageMetadataImport(TImageMetadataImport import);

// The imaging library's format number of a loaded picture as the record's format. Number 76 (a
// format the table does not name) takes the extension's format; camera files the library reads
// by their container (NEF as TIFF, RAF as JPEG) keep their extension's format.
TPicFormatEnum PicFormatOfLoadedImage(int libFormat, const QString& fileName);
