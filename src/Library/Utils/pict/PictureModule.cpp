/*
 * Owns the objects and settings that the picture module shares through global variables.
 * InitializePicture creates the objects, loads the indicator images and then reads two values from
 * the registry; FinalizePicture deletes the objects and sets their pointers back to null. One flag
 * makes repeated calls of either do nothing. The flag is a plain bool without a lock, so both
 * calls must come from one thread or be kept apart by the caller.
 */
#include "Library/Utils/pict/PictureModule.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/PicFormatList.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/thumbnails/BitmapResources.h"
#include "Library/Utils/pict/thumbnails/ResizeModes.h"
#include "Library/Utils/pict/thumbnails/ThumbnailDisplay.h"
#include "Library/Utils/system/LibRegistry.h"

#include <utility>

// Atomic, so threads can read and change these two values without a lock.
std::atomic<int> ThumbnailBuildSize{180};
std::atomic<int> ThumbnailResizeMethod{6};
int DefaultGpsZoom = 10;
// This and the other object pointers are null until InitializePicture has run and again after
// FinalizePicture. The objects belong to this module, so users must not delete them.
TPicSettings* PicSettings = nullptr;
TPicFormatList* PicFormatList = nullptr;
std::array<TThumbnailDisplay*, ThumbnailDisplayCount> ThumbnailDisplays{};
TThumbnailDisplay* ImageThumbnailDisplay = nullptr;
// Recursive, so a thread that already holds it may lock it again, but must unlock it as many
// times.
std::recursive_mutex* PictureLock = nullptr;
bool MergeMetaDataDebug = false;
int MergeMetaDataRetryCount = 3;
TResizeModes* FullResizeModes = nullptr;
TResizeModes* ShortResizeModes = nullptr;
TPictureBitmaps* PictureBitmaps = nullptr;

namespace {

// Tells whether FinalizePicture has work to do, even if InitializePicture ended with an exception.
bool gInitialized = false;

struct Indicator {
    // A pointer to a member, so that one loop can fill the different image fields from the table.
    QImage TPictureBitmaps::*Member;
    const char* Name;
    const char* Fallback; // loaded when the resource itself is missing
};

const Indicator kIndicators[] = {
    {&TPictureBitmaps::Globe, "GLOBE", nullptr},
    {&TPictureBitmaps::GlobePrivate, "GLOBEPRIVATE", nullptr},
    {&TPictureBitmaps::Caption, "CAPTION", nullptr},
    {&TPictureBitmaps::VideoIndicator, "VIDEO_INDICATOR2", nullptr},
    {&TPictureBitmaps::WaitingToBuild, "WAITING_TO_BUILD", "WAITING"},
    {&TPictureBitmaps::UnknownImage, "UNKNOWN_IMAGE", "UNKNOWNPIC"},
    {&TPictureBitmaps::DelIndicator, "DEL_INDICATOR", "UNKNOWNPIC"},
    {&TPictureBitmaps::UnableToLoad, "UNABLE_TO_LOAD", nullptr},
    {&TPictureBitmaps::QEditAdded, "QEDITADDED", nullptr},
    {&TPictureBitmaps::RotateLeft, "ROTATELEFT", nullptr},
    {&TPictureBitmaps::RotateRight, "ROTATERIGHT", nullptr},
    {&TPictureBitmaps::Archived, "ARCHIVED", nullptr},
    {&TPictureBitmaps::HiddenPic, "HIDDEN_PIC", nullptr},
    {&TPictureBitmaps::ArchivedDeleted, "ARCHIVED_DELETED", nullptr},
    {&TPictureBitmaps::NewBitmap, "NEWBMAP", nullptr},
    {&TPictureBitmaps::MergeDelete, "MRGDEL", nullptr},
    {&TPictureBitmaps::MergeAdd, "MRGADD", nullptr},
    {&TPictureBitmaps::MergeUpdate, "MRGUPD", nullptr},
    {&TPictureBitmaps::MergeRefresh, "MRGREF", nullptr},
    {&TPictureBitmaps::MergeUnknown, "MRGUNK", nullptr},
    {&TPictureBitmaps::Pdf, "PDF", nullptr},
    {&TPictureBitmaps::GpsAvail, "GPSAVAIL", nullptr},
};

void LoadBitmaps(TPictureBitmaps& bitmaps) {
    for (const Indicator& indicator : kIndicators) {
        const QString name = QLatin1String(indicator.Name);
        // The second name is used only if the entry has one and its own resource is not found.
        // Without a second name the first is loaded regardless.
        const bool useFallback = indicator.Fallback && !FindBitmapResource(name);
        bitmaps.*indicator.Member =
            LoadBitmapResource(useFallback ? QLatin1String(indicator.Fallback) : name);
    }
    for (int i = 0; i < int(bitmaps.Stars.size()); ++i) {
        // Resource names count from 1 and the array from 0: Stars[0] is loaded from "STARS1".
        bitmaps.Stars[std::size_t(i)] = LoadBitmapResource(QStringLiteral("STARS%1").arg(i + 1));
    }
}

void ReadRegistryValues() {
    // Set before the key is looked up, so a missing key leaves the defaults and not the values of
    // an earlier run.
    MergeMetaDataDebug = false;
    MergeMetaDataRetryCount = 3;
    const QString key = GetAppRegistryKey();
    if (!RegistryKeyExists(HKEY_CURRENT_USER, key)) {
        return;
    }
    MergeMetaDataDebug =
        ReadRegistryInteger(HKEY_CURRENT_USER, key, QStringLiteral("MergeMetaDataDebug"), 0) != 0;
    // Passes on the 3 set above as the default. The debug switch is stored as a number, and
    // anything but 0 turns it on.
    MergeMetaDataRetryCount = ReadRegistryInteger(
        HKEY_CURRENT_USER, key, QStringLiteral("MergeMetaDataRetryCount"), MergeMetaDataRetryCount);
}

template <class T> void Free(T*& object) {
    // The pointer is null before the destructor runs, so no one finds the dying object through the
    // global. Null is accepted, which lets FreeAll run after a start that was only half done.
    delete std::exchange(object, nullptr);
}

void FreeAll() {
    // A mutex must not be destroyed while a thread holds it, so work that uses PictureLock has to
    // end before FinalizePicture is called.
    Free(PictureLock);
    Free(ImageThumbnailDisplay);
    for (int i = ThumbnailDisplayCount - 1; i >= 0; --i) {
        Free(ThumbnailDisplays[std::size_t(i)]);
    }
    Free(FullResizeModes);
    Free(ShortResizeModes);
    Free(PicFormatList);
    Free(PicSettings);
    Free(PictureBitmaps);
}

} // namespace

void InitializePicture() {
    if (gInitialized) {
        return;
    }
    // Set before the work starts: after an exception FinalizePicture can still free what was made,
    // and until then a further call returns at once.
    gInitialized = true;
    try {
        // Set again here, so a start after FinalizePicture does not inherit changed values.
        ThumbnailBuildSize = 180;
        DefaultGpsZoom = 10;
        ThumbnailResizeMethod = 6;
        PicSettings = new TPicSettings();
        PictureLock = new std::recursive_mutex();
        PicFormatList = new TPicFormatList();
        PicFormatList->SetupSupportedFormats();
        ImageThumbnailDisplay = new TThumbnailDisplay();
        // This display gets no RestoreToDefault, so settings not named here keep what the
        // constructor gave them.
        ImageThumbnailDisplay->tShadow = false;
        ImageThumbnailDisplay->tSpacing = 1;
        for (bool TThumbnailDisplay::*m :
             {&TThumbnailDisplay::tDispRating, &TThumbnailDisplay::tDispGPS, &TThumbnailDisplay::tDispPdf,
              &TThumbnailDisplay::tDispGlobes, &TThumbnailDisplay::tDispCaptionIndicator,
              &TThumbnailDisplay::tDispVideo, &TThumbnailDisplay::tDispArchivedDeleted,
              &TThumbnailDisplay::tDispArchivedExisting}) {
            ImageThumbnailDisplay->*m = false;
        }
        PictureBitmaps = new TPictureBitmaps();
        LoadBitmaps(*PictureBitmaps);
        for (int i = 0; i < ThumbnailDisplayCount; ++i) {
            ThumbnailDisplays[std::size_t(i)] = new TThumbnailDisplay();
            // The slot number is passed along with the call, so a display must be set up with its
            // own index.
            ThumbnailDisplays[std::size_t(i)]->RestoreToDefault(i);
        }
        FullResizeModes = new TResizeModes();
        SetupFullResizeModes(*FullResizeModes);
        ShortResizeModes = new TResizeModes();
        SetupShortResizeModes(*ShortResizeModes);
        ReadRegistryValues();
    } catch (const std::exception& e) {
        // Adds the stage to the message. Only exceptions derived from std::exception are wrapped;
        // others pass through unchanged.
        throw ECvException::CreateFromException(e, QStringLiteral("Error with Picture.Initialization: ") +
                                                       ExceptionMessage(e));
    }
}

void FinalizePicture() {
    if (!gInitialized) {
        return;
    }
    // A later InitializePicture builds everything anew. Pointers copied from the globals before
    // this point are no longer valid.
    gInitialized = false;
    try {
        FreeAll();
    } catch (const std::exception& e) {
        throw ECvException::CreateFromException(e, QStringLiteral("Error with Picture.Finalization: ") +
                                                       ExceptionMessage(e));
    }
}
