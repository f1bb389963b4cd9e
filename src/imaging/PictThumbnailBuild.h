#pragma once
// What the picture record's thumbnail builders (imaging/PictThumbnailBuild.cpp) need from the
// rest of the program.
#include "Library/Utils/pict/PictTypes.h"

#include <QString>

#include <functional>

class TCvImageBox;
class TPict;

// Imports the metadata of a freshly loaded picture into the record. The image thumbnail build and
// LoadImage call TPict.ImportMetadataFromImage with the picture settings after a successful load;
// a function set here replaces that call (tests count or refuse imports).
using TImageMetadataImport = std::function<void(TPict& pict, TCvImageBox& box)>;
void SetImageMetadataImport(TImageMetadataImport import);

// The imaging library's format number of a loaded picture as the record's format. Number 76 (a
// format the table does not name) takes the extension's format; camera files the library reads
// by their container (NEF as TIFF, RAF as JPEG) keep their extension's format.
TPicFormatEnum PicFormatOfLoadedImage(int libFormat, const QString& fileName);
