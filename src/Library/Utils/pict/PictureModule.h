#pragma once
// The picture module's program-wide values and objects, shared by the picture record's
// operations: thumbnail size and resampling, the default map zoom, the picture settings, the
// format table, the thumbnail display slots, the bitmaps of thumbnail drawing, the picture
// lock and two values of the metadata write-back. InitializePicture makes them once at
// program start, before any window exists; FinalizePicture frees them once at the end.
#include <QImage>

#include <array>
#include <atomic>
#include <mutex>

class TPicSettings;
class TPicFormatList;
class TThumbnailDisplay;
class TResizeModes;

inline constexpr int ThumbnailDisplayCount = 6;

// The preferences set it; read on any thread.
extern std::atomic<int> ThumbnailBuildSize;
// The imaging library's resampling code: 6 (Lanczos) or 0.
extern std::atomic<int> ThumbnailResizeMethod;
extern int DefaultGpsZoom;
extern TPicSettings* PicSettings;
extern TPicFormatList* PicFormatList;
// Slot 0 "Small", 1 "Medium", 2 "Large", 3 "Automatic"; 4 and 5 serve the dialogs.
extern std::array<TThumbnailDisplay*, ThumbnailDisplayCount> ThumbnailDisplays;
// Drawing one thumbnail into an image control: no shadow, no indicators, spacing 1.
extern TThumbnailDisplay* ImageThumbnailDisplay;
// Held by the views' delete command for a whole deletion.
extern std::recursive_mutex* PictureLock;
extern bool MergeMetaDataDebug;
// Tries of the metadata write-back; users count a value below 1 as 1.
extern int MergeMetaDataRetryCount;
// The two size preset lists.
extern TResizeModes* FullResizeModes;
extern TResizeModes* ShortResizeModes;

// The bitmaps of thumbnail drawing. The scratch and shadow bitmaps belong to the
// user-interface thread; the others are only read after start-up.
struct TPictureBitmaps {
    QImage Scratch;
    std::array<QImage, 4> ShadowCorners;
    // The background colour the shadow corners were built for; -1 matches no real colour.
    qint32 ShadowCornerColor = -1;

    QImage Globe, GlobePrivate, Caption, VideoIndicator;
    QImage WaitingToBuild, UnknownImage, DelIndicator, UnableToLoad, QEditAdded;
    QImage RotateLeft, RotateRight, Archived, HiddenPic, ArchivedDeleted, NewBitmap;
    QImage MergeDelete, MergeAdd, MergeUpdate, MergeRefresh, MergeUnknown;
    std::array<QImage, 5> Stars; // rating 1 .. 5
    QImage Pdf, GpsAvail;
};
extern TPictureBitmaps* PictureBitmaps;

// Makes the module's objects and reads MergeMetaDataDebug and MergeMetaDataRetryCount from the
// program's registry key; a failure is raised as "Error with Picture.Initialization: " +
// message, the later steps not run. A second call does nothing.
void InitializePicture();
// Frees them; a failure is raised as "Error with Picture.Finalization: " + message.
void FinalizePicture();

// Initialises the module for the lifetime of a program's main function.
class TPictureModule {
public:
    TPictureModule() { InitializePicture(); }
    ~TPictureModule() { FinalizePicture(); }
    TPictureModule(const TPictureModule&) = delete;
    TPictureModule& operator=(const TPictureModule&) = delete;
};
