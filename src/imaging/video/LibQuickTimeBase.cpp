/*
 * Finds the entries of the QuickTime client library by name, holds them in one process-wide table
 * and builds picture, file and version helpers on top of them. The first call to Qtml() or
 * QuickTimeSupported() loads the library, checks that the required names are there, fills the
 * table and then starts the toolbox. The helpers fetch the table through Qtml(), so they can
 * trigger that load themselves and raise when it did not succeed. Loading is tried once, and the
 * outcome stays in the module flags until FinalizeLibQuickTimeBase or InitializeLibQuickTimeBase
 * resets them. Shutdown runs in the reverse order: stop the toolbox, then free the library and
 * clear the table.
 */
#include "imaging/video/LibQuickTimeBase.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/system/LibRegistry.h"
#include "imaging/DibBitmap.h"
#include "imaging/video/LibQuickDraw.h"

#include <atomic>
#include <cfenv>
#include <cstring>
#include <mutex>

namespace {

constexpr char kLibraryName[] = "qtmlClient.dll";

// The names LoadQTML looks up before it accepts the library. The list is wider than TQtmlProcs:
// names such as NewMovie or MCCut are only checked for presence and get no typed slot. The array
// takes its size from the header's constant, so a name added here without raising that constant
// does not compile, while raising the constant alone leaves a null name at the end.
const char* const kRequiredEntries[kQtmlRequiredEntryCount] = {"InitializeQTML",
                                                               "TerminateQTML",
                                                               "EnterMovies",
                                                               "ExitMovies",
                                                               "Gestalt",
                                                               "FSMakeFSSpec",
                                                               "OpenMovieFile",
                                                               "CloseMovieFile",
                                                               "NewMovie",
                                                               "NewMovieFromFile",
                                                               "NewMovieFromDataRef",
                                                               "DisposeMovie",
                                                               "ConvertMovieToFile",
                                                               "FlattenMovieData",
                                                               "SetMovieProgressProc",
                                                               "QTNewAlias",
                                                               "GetMovieTimeScale",
                                                               "GetMovieDuration",
                                                               "GetMovieTime",
                                                               "SetMovieTime",
                                                               "SetMovieTimeValue",
                                                               "GetMovieBox",
                                                               "SetMovieBox",
                                                               "UpdateMovie",
                                                               "MoviesTask",
                                                               "GetMoviePreferredRate",
                                                               "SetMoviePreferredRate",
                                                               "GetMovieRate",
                                                               "SetMovieRate",
                                                               "GetMovieVolume",
                                                               "SetMovieVolume",
                                                               "GetMoviePreferredVolume",
                                                               "GetMovieTimeBase",
                                                               "SetTimeBaseFlags",
                                                               "StartMovie",
                                                               "StopMovie",
                                                               "GoToBeginningOfMovie",
                                                               "GoToEndOfMovie",
                                                               "IsMovieDone",
                                                               "GetMoviePreviewMode",
                                                               "SetMoviePreviewMode",
                                                               "ShowMoviePoster",
                                                               "GetMovieNextInterestingTime",
                                                               "SetMovieActiveSegment",
                                                               "GetMovieDisplayClipRgn",
                                                               "InvalidateMovieRegion",
                                                               "PrerollMovie",
                                                               "PrePrerollMovie",
                                                               "LoadMovieIntoRam",
                                                               "SetMovieActive",
                                                               "QTMovieNeedsTimeTable",
                                                               "GetMovieUserData",
                                                               "GetUserDataItem",
                                                               "GetMoviesError",
                                                               "ClearMoviesStickyError",
                                                               "GetMoviesStickyError",
                                                               "MemError",
                                                               "GetMoviePict",
                                                               "GetMoviePosterPict",
                                                               "GetDIBFromPICT",
                                                               "OpenADefaultComponent",
                                                               "OpenAComponent",
                                                               "CloseComponent",
                                                               "GraphicsExportSetInputPicture",
                                                               "GraphicsExportSetOutputFile",
                                                               "GraphicsExportDoExport",
                                                               "GraphicsExportGetInputImageDimensions",
                                                               "NewCallBack",
                                                               "CancelCallBack",
                                                               "DisposeCallBack",
                                                               "CallMeWhen",
                                                               "NativeEventToMacEvent",
                                                               "CreatePortAssociation",
                                                               "DestroyPortAssociation",
                                                               "SetGWorld",
                                                               "NewMovieController",
                                                               "DisposeMovieController",
                                                               "MCIsPlayerEvent",
                                                               "MCGetControllerBoundsRect",
                                                               "MCSetControllerBoundsRect",
                                                               "MCEnableEditing",
                                                               "MCIsEditingEnabled",
                                                               "MCCopy",
                                                               "MCCut",
                                                               "MCPaste",
                                                               "MCClear",
                                                               "MCUndo",
                                                               "MCDoAction",
                                                               "MCSetActionFilterWithRefCon",
                                                               "MCSetVisible",
                                                               "MCGetVisible",
                                                               "MCInvalidate",
                                                               "MCIsControllerAttached",
                                                               "MCSetControllerAttached",
                                                               "MCPositionController",
                                                               "MCGetIndMovie",
                                                               "GetMovieIndTrackType",
                                                               "GetMovieIndTrack",
                                                               "GetTrackMedia",
                                                               "GetMediaSampleReference",
                                                               "GetMediaHandlerDescription",
                                                               "NewMovieTrack",
                                                               "NewTrackMedia",
                                                               "AddMediaDataRef",
                                                               "AddMediaSampleReference",
                                                               "InsertMediaIntoTrack",
                                                               "GetMediaDataRef",
                                                               "MakeImageDescriptionForEffect",
                                                               "BeginMediaEdits",
                                                               "EndMediaEdits",
                                                               "AddMediaSample",
                                                               "AddTrackReference",
                                                               "SetMediaInputMap",
                                                               "SetTrackLayer",
                                                               "SetMovieSelection",
                                                               "AddMovieSelection",
                                                               "ScaleMovieSegment",
                                                               "CutMovieSelection",
                                                               "GetTrackDuration",
                                                               "ConvertTimeScale",
                                                               "GetMediaTimeScale",
                                                               "GetMediaDuration",
                                                               "GetMediaSampleCount",
                                                               "GetDataHandler",
                                                               "DataHSetDataRefWithAnchor",
                                                               "DataHGetDataRefAsType",
                                                               "QTNewAtomContainer",
                                                               "QTInsertChild",
                                                               "QTDisposeAtomContainer",
                                                               "PtrToHand",
                                                               "DisposeHandle",
                                                               "NewPtr",
                                                               "BlockMove",
                                                               "NewHandle",
                                                               "HandToHand",
                                                               "NewHandleClear",
                                                               "PtrAndHand",
                                                               "GetHandleSize",
                                                               "FixRatio",
                                                               "X2Fix"};

// The position in this list is the key: entry i is the text for status -2000 - i. Inserting or
// removing a line anywhere but at the end shifts the texts of all later statuses.
const char* const kMovieToolboxErrors[] = {
    "Cannot use this data reference",
    "Problem with this image description",
    "Movie file corrupted",
    "Cannot locate this handler",
    "Cannot open this handler",
    "Component cannot accommodate this data",
    "Media has no media handler",
    "Media has no data handler",
    "This media is corrupted or invalid",
    "This track is corrupted or invalid",
    "This movie is corrupted or invalid",
    "This sample table is corrupted or invalid",
    "This data reference is invalid",
    "This handler is invalid",
    "This duration value is invalid",
    "This time value is invalid",
    "Cannot write to this movie file",
    "The track\u2019s edit list is corrupted",
    "These media don\u2019t match",
    "Your progress procedure returned an error",
    "You haven\u2019t initialized the Movie Toolbox",
    "Cannot locate this file",
    "Error trying to create a single-fork file. This occurs when the file already exists.",
    "This edit state is invalid",
    "This edit state is not valid for this movie",
    "Movie or track has been disposed",
    "Cannot locate this user data item",
    "Maximum size must be larger",
    "This track index value is not valid",
    "Cannot locate a track with this ID value",
    "This track is not in this movie",
    "This time value is outside of this track",
    "This time value is outside of this media",
    "This edit index value is not valid",
    "Internal error",
    "Cannot enable this track",
    "Specified rectangle has invalid coordinates",
    "There is no sample with this sample number",
    "There is no chunk with this chunk number",
    "Sample description index value invalid",
    "The chunk cache is corrupted",
    "This sample description is invalid or corrupted",
    "Cannot read from this data source",
    "Cannot write to this data source",
    "Data source is already open for write",
    "You have already closed this data source",
    "End of data",
    "No data reference value found",
    "Toolbox cannot find a movie in the movie file",
    "Invalid data reference",
};
// QTErrorToStr has the limits -2000 and -2049 written out as numbers, so this check is what keeps
// its index inside the table.
static_assert(std::size(kMovieToolboxErrors) == 50, "one text per status from -2000 to -2049");

// Module state: one per process, set by the first caller of QuickTimeSupported.
std::recursive_mutex gModuleLock;
// Held from a successful LoadQTML until UnloadQTML; null when no library is loaded. The addresses
// in gQtmlProcs are valid only while it is held.
const QtmlLibraryImage* gLibrary = nullptr;
// Qtml() hands out a reference to this one object, so a reference kept across an unload sees null
// entries afterwards, not the old addresses.
TQtmlProcs gQtmlProcs;
// Set as soon as an attempt begins, whatever its result. Together with gLoaded it tells "not tried
// yet" from "tried and failed". Both are atomic because Qtml() reads them without taking the lock.
std::atomic<bool> gTried{false};
std::atomic<bool> gLoaded{false};
// True only when both start-up calls succeeded. It can be false while gLoaded is true: the library
// is then bound, but QuickTimeSupported still answers false.
bool gInitialized = false;

// F is deduced from the slot, so the address takes the function type declared in TQtmlProcs. The
// cast checks nothing: name and type must really belong together. GetQTMLProc raises for an
// unknown name, so a slot is never filled with null here.
template <class F> void Bind(F& slot, const char* name) {
    slot = reinterpret_cast<F>(GetQTMLProc(gLibrary, name));
}

// Each entry bound here also needs its member in TQtmlProcs, and its name belongs in
// kRequiredEntries so that a library without it is turned down before any slot is written.
void BindTypedEntries() {
// One token yields both the member and the looked-up string, so the two cannot drift apart.
// QT_BIND(StopMovie) becomes Bind(gQtmlProcs.StopMovie, "StopMovie").
#define QT_BIND(entry) Bind(gQtmlProcs.entry, #entry)
    QT_BIND(InitializeQTML);
    QT_BIND(TerminateQTML);
    QT_BIND(EnterMovies);
    QT_BIND(ExitMovies);
    QT_BIND(Gestalt);
    QT_BIND(FSMakeFSSpec);
    QT_BIND(OpenMovieFile);
    QT_BIND(CloseMovieFile);
    QT_BIND(NewMovieFromFile);
    QT_BIND(NewMovieFromDataRef);
    QT_BIND(DisposeMovie);
    QT_BIND(GetMovieTimeScale);
    QT_BIND(GetMovieDuration);
    QT_BIND(GetMovieTime);
    QT_BIND(GetMovieBox);
    QT_BIND(GetMoviePreferredRate);
    QT_BIND(SetMoviePreferredRate);
    QT_BIND(GetMovieVolume);
    QT_BIND(SetMovieVolume);
    QT_BIND(GetMoviePreferredVolume);
    QT_BIND(GetMovieTimeBase);
    QT_BIND(StartMovie);
    QT_BIND(StopMovie);
    QT_BIND(GoToBeginningOfMovie);
    QT_BIND(PrerollMovie);
    QT_BIND(LoadMovieIntoRam);
    QT_BIND(SetMovieActive);
    QT_BIND(QTMovieNeedsTimeTable);
    QT_BIND(GetMovieUserData);
    QT_BIND(GetUserDataItem);
    QT_BIND(GetMovieIndTrackType);
    QT_BIND(GetMoviesError);
    QT_BIND(ClearMoviesStickyError);
    QT_BIND(GetMoviesStickyError);
    QT_BIND(GetMoviePict);
    QT_BIND(GetMoviePosterPict);
    QT_BIND(GetDIBFromPICT);
    QT_BIND(NewHandleClear);
    QT_BIND(DisposeHandle);
    QT_BIND(GetHandleSize);
    QT_BIND(BlockMove);
    QT_BIND(MCGetIndMovie);
    QT_BIND(SetMovieBox);
    QT_BIND(UpdateMovie);
    QT_BIND(SetTimeBaseFlags);
    QT_BIND(NewCallBack);
    QT_BIND(CallMeWhen);
    QT_BIND(DisposeCallBack);
    QT_BIND(CreatePortAssociation);
    QT_BIND(DestroyPortAssociation);
    QT_BIND(SetGWorld);
    QT_BIND(NativeEventToMacEvent);
    QT_BIND(NewMovieController);
    QT_BIND(DisposeMovieController);
    QT_BIND(MCIsPlayerEvent);
    QT_BIND(MCGetControllerBoundsRect);
    QT_BIND(MCSetControllerBoundsRect);
    QT_BIND(MCDoAction);
    QT_BIND(MCSetActionFilterWithRefCon);
    QT_BIND(MCSetVisible);
    QT_BIND(MCGetVisible);
    QT_BIND(MCIsControllerAttached);
    QT_BIND(MCSetControllerAttached);
#undef QT_BIND
}

// Decoders may leave floating-point flags behind; the program's own arithmetic must not see them.
template <class F> auto FloatGuarded(F&& call) {
    std::fenv_t saved;
    // Clears the flags and switches to non-stop mode, so a floating-point exception inside the
    // call sets a flag instead of trapping.
    std::feholdexcept(&saved);
    // The work is in a destructor so that it happens on a normal return and also when the call
    // throws. The flags are cleared first, then the default floating-point environment is
    // installed.
    struct Restore {
        ~Restore() {
            ClearFloatExceptions();
            std::fesetenv(FE_DFL_ENV);
        }
    } restore;
    // The result is computed before restore is destroyed, so the whole call runs in non-stop mode.
    return call();
}

} // namespace

// The gateway to the table for code that runs after loading. It tests only that the library is
// loaded, not that the toolbox started; callers that need both ask QuickTimeSupported first.
const TQtmlProcs& Qtml() {
    // After a failed attempt gTried stays true, so later calls skip the load and go straight to
    // the exception below instead of searching for the library again.
    if (!gLoaded && !gTried) {
        QuickTimeSupported();
    }
    if (!gLoaded) {
        throw ECvException("QuickTime is not loaded");
    }
    return gQtmlProcs;
}

// Never returns null: a missing entry becomes an exception that names it, for example "Error
// finding MCCut in qtmlClient.dll". The callers can therefore use the result without testing it.
void* GetQTMLProc(const QtmlLibraryImage* library, const char* entryName) {
    void* address = QtmlGetProcAddress(library, entryName);
    if (!address) {
        throw ECvException(
            QStringLiteral("Error finding %1 in %2").arg(QString::fromUtf8(entryName), kLibraryName));
    }
    return address;
}

// There are two ways to fail: false means the library could not be loaded at all, while an
// exception means it was loaded but lacks an entry or could not be bound. This function does not
// start the toolbox; LoadQuickTime does that next.
bool LoadQTML() {
    return CvGuard("QuickTimeBase.LoadQTML: ", [] {
        // QuickTimeSupported already holds this lock when it gets here through LoadQuickTime. The
        // mutex is recursive for that reason; a plain one would deadlock.
        const std::lock_guard lock(gModuleLock);
        gLibrary = QtmlLoadLibrary(kLibraryName);
        if (!gLibrary) {
            return false;
        }
        try {
            // The addresses are dropped: this pass only proves that each name exists, and the
            // first missing one ends the load before the table is touched.
            for (const char* name : kRequiredEntries) {
                GetQTMLProc(gLibrary, name);
            }
            BindTypedEntries();
            LoadQuickDrawProcs(gLibrary);
        } catch (...) {
            // Binding may have stopped halfway, so the whole table goes back to null before the
            // library is freed. No slot then keeps an address inside an unloaded library, and
            // gLibrary is null again as before the attempt.
            gQtmlProcs = TQtmlProcs{};
            QtmlFreeLibrary(gLibrary);
            gLibrary = nullptr;
            throw;
        }
        return true;
    });
}

// Needs the toolbox to be shut down already, because FinalizeQuickTime calls through the table
// that is cleared here. The flags are left alone; FinalizeLibQuickTimeBase resets them afterwards.
void UnloadQTML() {
    CvGuard("LibQuickTimeBase.UnloadQTML failed: ", [] {
        const std::lock_guard lock(gModuleLock);
        QtmlFreeLibrary(gLibrary);
        gLibrary = nullptr;
        gQtmlProcs = TQtmlProcs{};
        ClearQuickDrawProcs();
    });
}

// Uses the table directly, so LoadQTML must have succeeded first; otherwise the entries are null.
// The order matters: EnterMovies is called only if InitializeQTML reported no error, and a failure
// of either gives false rather than an exception.
bool InitializeQuickTime() {
    return CvGuard("LibQuickTimeBase.InitializeQuickTime failed: ", [] {
        return gQtmlProcs.InitializeQTML(0) == qtNoErr && gQtmlProcs.EnterMovies() == qtNoErr;
    });
}

// Undoes InitializeQuickTime in reverse, the movie toolbox before the layer it runs on. It must
// run while the library is still loaded, and FinalizeLibQuickTimeBase calls it only when both
// start-up calls had succeeded.
void FinalizeQuickTime() {
    CvGuard("LibQuickTimeBase.FinalizeQuickTime failed: ", [] {
        gQtmlProcs.ExitMovies();
        gQtmlProcs.TerminateQTML();
    });
}

// Takes no lock itself: QuickTimeSupported calls it with gModuleLock held and only when no attempt
// was made yet.
void LoadQuickTime() {
    // Set before loading, so an attempt that ends in an exception counts as made too and is not
    // repeated on the next call.
    gTried = true;
    gLoaded = LoadQTML();
    if (gLoaded) {
        gInitialized = InitializeQuickTime();
    }
}

bool QuickTimeSupported() {
    return CvGuard("LibQuickTimeBase.QuickTimeSupported failed: ", [] {
        // The test of gTried and the load happen under one lock, so two threads asking at the same
        // time cause one load; the second waits and then reads the finished result.
        const std::lock_guard lock(gModuleLock);
        if (!gTried) {
            LoadQuickTime();
        }
        return gLoaded && gInitialized;
    });
}

// Only resets the flags and frees nothing. It belongs at a point where no library is loaded, such
// as program start or after FinalizeLibQuickTimeBase.
void InitializeLibQuickTimeBase() {
    const std::lock_guard lock(gModuleLock);
    gTried = false;
    gLoaded = false;
    gInitialized = false;
}

void FinalizeLibQuickTimeBase() {
    CvGuard("LibQuickTimeBase.Finalize", [] {
        const std::lock_guard lock(gModuleLock);
        // With no attempt made there is nothing to undo, which also makes a second call in a row
        // harmless.
        if (!gTried) {
            return;
        }
        // The two steps are tested separately because a library can be loaded without its toolbox
        // having started; it then still has to be unloaded. Stopping comes first, as it needs the
        // bound entries.
        if (gInitialized) {
            FinalizeQuickTime();
        }
        if (gLoaded) {
            UnloadQTML();
        }
        // Back to the starting state, so the next call of QuickTimeSupported or Qtml() loads the
        // library again.
        gTried = false;
        gLoaded = false;
        gInitialized = false;
    });
}

QString QTErrorToStr(int16_t status) {
    if (status == 0) {
        return {};
    }
    // Only the movie toolbox range has texts here. Other statuses, such as a positive one or file
    // not found, come out as unknown, and CheckQTError adds the number so they can still be told
    // apart.
    if (status > -2000 || status < -2049) {
        return QStringLiteral("Unknown error");
    }
    // Turns the negative status into an index: -2000 gives 0, -2010 gives 10 ("This movie is
    // corrupted or invalid") and -2049 gives 49, the last entry.
    return QString::fromUtf8(kMovieToolboxErrors[-(status + 2000)]);
}

// Returns silently on 0 and raises on any other status. The text reads, for example,
// "OpenMovieFile - error: -2010 - description: This movie is corrupted or invalid".
void CheckQTError(const QString& operation, int16_t status) {
    if (status != 0) {
        ECvException error(operation + " - error: " + QString::number(status) +
                           " - description: " + QTErrorToStr(status));
        // Carries the raw status along with the text, so a handler can test the number without
        // parsing the message.
        error.ErrorCode = status;
        throw error;
    }
}

// Qtml() is called inside both wrappers, so a load triggered by this call is covered as well.
// FloatGuarded is the inner one: the floating-point environment is already restored when an
// exception reaches CvGuard.
PicHandle SafeGetMoviePosterPict(Movie movie) {
    return CvGuard("Error calling GetMoviePosterPict: ",
                   [&] { return FloatGuarded([&] { return Qtml().GetMoviePosterPict(movie); }); });
}

PicHandle SafeGetMoviePict(Movie movie, TimeValue time) {
    return CvGuard("Error calling GetMoviePict: ",
                   [&] { return FloatGuarded([&] { return Qtml().GetMoviePict(movie, time); }); });
}

// Adds no error text of its own, unlike the two calls above. The result can be null, which
// SavePictToBitmap tests for, and whoever receives the handle has to dispose of it.
Handle SafeGetDibFromPict(PicHandle picture) {
    return FloatGuarded([&] { return Qtml().GetDIBFromPICT(picture); });
}

// Builds a Pascal-style string, one length byte followed by the UTF-8 bytes: "abc" becomes the
// four bytes 3, 'a', 'b', 'c', and an empty text becomes a single zero byte. The length counts
// bytes, so an accented letter can count as two.
QByteArray StrToStr255(const QString& text) {
    // Longer names cannot carry their length in one byte; they are cut at 255 bytes.
    const QByteArray bytes = text.toUtf8().left(255);
    // Going through uint8_t keeps lengths above 127 intact as a bit pattern: 200 is stored as the
    // byte 0xC8, whether or not char is signed.
    return char(uint8_t(bytes.size())) + bytes;
}

// Fills spec for a file name, whether or not the file exists. Other failures are raised through
// CheckQTError with their status.
void MakeFileSpec(const QString& fileName, FSSpec& spec) {
    CvGuard("LibQuickTimeBase.MakeFileSpec failed: ", [&] {
        spec.vRefNum = 0;
        spec.parID = 0;
        const OSErr rc = Qtml().FSMakeFSSpec(0, 0, fileName, &spec);
        // A missing file is accepted: the movie may be one yet to be written.
        if (rc != qtNoErr && rc != qtFnfErr) {
            CheckQTError("FSMakeFSSpec", rc);
        }
    });
}

// Converts the picture to a device-independent bitmap held in a handle, skips its header and
// passes the pixel bytes on to DibPixelsToBitmap. Width and height come from the caller and are
// not read from the header, so they must match the picture.
void SavePictToBitmap(PicHandle picture, QImage& bitmap, int width, int height) {
    CvGuard("LibQuickTimeBase.SavePictToBitmap failed: ", [&] {
        Handle dib = SafeGetDibFromPict(picture);
        if (!dib) {
            throw ECvException("SafeGetDibFromPict failed (returned nil) in SavePictToBitmap.");
        }
        // Disposes of the handle on every way out, including the exceptions below. It is created
        // after the null test, so it always owns a real handle, and the pixel pointer taken from
        // that handle must not be used beyond this scope.
        struct Free {
            Handle H;
            ~Free() { Qtml().DisposeHandle(H); }
        } release{dib};
        const auto* block = reinterpret_cast<const uint8_t*>(HandleData(dib));
        const int64_t size = Qtml().GetHandleSize(dib);
        // Guarantees that the subtraction below cannot go negative. With a 40-byte header, a
        // handle of 1240 bytes leaves 1200 bytes of pixels, and one of exactly 40 passes with 0.
        if (size < int64_t(sizeof(BitmapInfoHeader))) {
            throw ECvException("SafeGetDibFromPict failed (returned nil) in SavePictToBitmap.");
        }
        DibPixelsToBitmap(width, height, block + sizeof(BitmapInfoHeader),
                          size - int64_t(sizeof(BitmapInfoHeader)), bitmap);
    });
}

Movie MCGetMovie(MovieController controller) {
    return Qtml().MCGetIndMovie(controller, 0);
}

// Prepares the movie to play from its current time at its preferred rate. The status of
// PrerollMovie is returned as it is, so the caller has to check it.
int16_t QTUPrerollMovie(Movie movie) {
    return CvGuard("LibQuickTimeBase.QTUPrerollMovie failed: ", [&] {
        const TimeValue now = Qtml().GetMovieTime(movie, nullptr);
        const TimeValue duration = Qtml().GetMovieDuration(movie);
        const Fixed rate = Qtml().GetMoviePreferredRate(movie);
        // A movie standing at its very end has nothing left to prepare, so it is prerolled from
        // the start: with a duration of 6000, a time of 6000 becomes 0 while 2500 stays 2500.
        return Qtml().PrerollMovie(movie, now == duration ? 0 : now, rate);
    });
}

// Reads the number by its hexadecimal digits: the first two are the whole part and the next three
// the decimals; the rest is ignored. 0x06538000 becomes "06538000", then "06.538" and so 6.538.
double QuickTimeVersionFromNumber(uint32_t number) {
    // The padding to eight digits fixes the positions used below. Without the leading zero,
    // 0x06538000 would be cut as "65.380".
    const QString hex = QStringLiteral("%1").arg(number, 8, 16, QLatin1Char('0'));
    bool ok = false;
    const double version = QString(hex.mid(0, 2) + "." + hex.mid(2, 3)).toDouble(&ok);
    // A digit such as 'a' in the part that was cut out is not decimal, so the conversion fails and
    // the result is 0.
    return ok ? version : 0;
}

// A version in the registry wins and is returned without loading the library; only when there is
// none is the library asked, which may load it. Exceptions derived from std::exception end as 0,
// so callers need no handler for those.
double GetQuickTimeVersion() {
    try {
        // The last argument is the value to use when nothing is registered, so 0 serves as "not
        // found" in the test below.
        const qint32 registered = ReadRegistryInteger(
            HKEY_LOCAL_MACHINE, "SOFTWARE\\Apple Computer, Inc.\\QuickTime", "Version", 0);
        if (registered != 0) {
            return QuickTimeVersionFromNumber(uint32_t(registered));
        }
        // No installer registers one here: the movie layer reports the version it stands for.
        long number = 0;
        // The order counts: QuickTimeSupported loads and starts the library if needed, and Gestalt
        // is called only when that worked.
        if (!QuickTimeSupported() || Qtml().Gestalt(QtFourCC("qtim"), &number) != qtNoErr) {
            return 0;
        }
        return QuickTimeVersionFromNumber(uint32_t(number));
    } catch (const std::exception&) {
        // 0 stands for no QuickTime, which every caller handles.
        return 0;
    }
}
