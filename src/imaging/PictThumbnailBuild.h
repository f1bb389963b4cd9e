#pragma once
// What the picture record's thumbnail builders (imaging/PictThumbnailBuild.cpp) need from the
// rest of the program.
#include "Library/Utils/PictTypes.h"

#include <QString>

#include <functional>

class TCvImageBox;
class TPict;

// Imports the metadata of a freshly loaded picture into the record (the picture settings'
// import rules). The image thumbnail build and LoadImage call it after a successful load; the
// metadata unit installs it at start-up. Without one the record's metadata stays as it was.
using TImageMetadataImport = std::function<void(TPict& pict, TCvImageBox& box)>;
void SetImageMetadataImport(TImageMetadataImport import);

// The imaging library's format number of a loaded picture as the record's format. Number 76 (a
// format the table does not name) takes the extension's format; camera files the library reads
// by their container (NEF as TIFF, RAF as JPEG) keep their extension's format.
TPicFormatEnum PicFormatOfLoadedImage(int libFormat, const QString& fileName);
