#pragma once
// Small pieces the thumbnail operations of the picture record share between the model library
// and the imaging side.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/pict/PictTypes.h"

#include <QString>

class TPicFormatList;

// The picture module's format table, or one made for programs that run without the module
// (the video thumbnail creator).
const TPicFormatList& ThumbnailFormatList();
// The format the table gives the file's extension.
TPicFormatEnum PicFormatByExtension(const QString& fileName);

// The clock of thumbnail builds: when a record was parsed and when a build last failed.
TDateTime ThumbnailNow();

// Seconds a failed build waits before the next try, and the failures after which the views
// stop asking.
inline constexpr double kThumbnailRetrySeconds = 10;
inline constexpr int kThumbnailMaxFailures = 10;
