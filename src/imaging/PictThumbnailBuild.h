#pragma once
// What the picture record's thumbnail builders (imaging/PictThumbnailBuild.cpp) need from the
// rest of the program.
#include <functional>

class TCvImageBox;
class TPict;

// Imports the metadata of a freshly loaded picture into the record (the picture settings'
// import rules). The image thumbnail build and LoadImage call it after a successful load; the
// metadata unit installs it at start-up. Without one the record's metadata stays as it was.
using TImageMetadataImport = std::function<void(TPict& pict, TCvImageBox& box)>;
void SetImageMetadataImport(TImageMetadataImport import);
