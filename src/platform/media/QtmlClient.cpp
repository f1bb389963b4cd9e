/*
 * Answers QuickTime toolbox calls with MovieDecoder, QtmlPlayer and plain records, and hands the
 * functions out by name as a library image. EnterMovies has to precede opening a movie; a file
 * then goes through FSMakeFSSpec, OpenMovieFile and NewMovieFromFile, an address straight to
 * NewMovieFromDataRef. A movie keeps its time in kQtMovieTimeScale units, brought up to date by
 * Settle from its player or, without one, from a replaceable clock. gLock guards the file table,
 * the entered flag and the library replacements, while errors are kept per thread. Movies,
 * pictures and handles belong to the caller until the matching dispose call.
 */
#include "platform/media/QtmlClient.h"

#include "platform/media/DibFormat.h"
#include "platform/media/QtmlRecords.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

// Holds a finished DIB, header and pixel rows in one block, so that GetDIBFromPICT only has to
// copy it.
struct PictureRecord {
    std::vector<uint8_t> Dib;
};

// The block behind a Handle. Its size is settled when the handle is made, and HandleData points
// straight into it.
struct HandleRecord {
    std::vector<char> Bytes;
};

namespace {

// Kept per thread, so a caller reads the outcome of its own calls and needs no lock.
thread_local OSErr tLastError = qtNoErr;
thread_local OSErr tStickyError = qtNoErr;

// The last error is overwritten by each report, success included, while the sticky one keeps the
// first failure until it is cleared. After qtInvalidMovie and then qtNoErr, the last error is
// qtNoErr and the sticky one still qtInvalidMovie.
void SetError(OSErr error) {
    tLastError = error;
    if (error != qtNoErr && tStickyError == qtNoErr) {
        tStickyError = error;
    }
}

std::mutex gLock;
std::map<int16_t, QString> gOpenFiles; // resource number -> path, under gLock
// Used under gLock, as is gEntered.
int16_t gNextRefNum = 1;
bool gEntered = false;

// Seconds from a steady clock, which changes of the system time do not disturb. The origin is of
// no matter, as only differences are used. It returns a reference so that QtmlSetClock can put
// another function in its place.
std::function<double()>& Clock() {
    static std::function<double()> clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    return clock;
}

// Clamps before the cast, because converting a double outside the integer's range is undefined.
// Negative times become 0.
TimeValue ToTimeValue(double seconds) {
    const double units = std::round(seconds * kQtMovieTimeScale);
    return TimeValue(std::clamp(units, 0.0, double(INT32_MAX)));
}

// An unknown format and a file without audio or video look the same to the caller: no movie found.
OSErr OpenStatus(MovieOpenResult rc) {
    switch (rc) {
    case MovieOpenResult::Ok:
        return qtNoErr;
    case MovieOpenResult::FileMissing:
        return qtFnfErr;
    case MovieOpenResult::NotReadable:
        return qtPermErr;
    case MovieOpenResult::UnknownFormat:
    case MovieOpenResult::NoStreams:
        break;
    }
    return qtNoMovieFound;
}

// What the movie header and user data of the file say. A rate of 0 or below would never
// play forward on this platform's players, so such movies keep the normal rate.
void TakeMovieHeader(MovieRecord& record, MovieAtoms atoms) {
    // User data is taken over even when there is no usable movie header.
    record.UserData = std::move(atoms.UserData);
    if (!atoms.HasHeader || atoms.TimeScale == 0) {
        return;
    }
    if (atoms.PreferredRate > 0) {
        record.PreferredRate = atoms.PreferredRate;
    }
    // Replaces the volume that OpenMovieFrom derived from the presence of audio.
    record.PreferredVolume = atoms.PreferredVolume;
    // Converts from the file's own units: 1500 at a time scale of 600 is 2.5 seconds. Duration has
    // to be set before this, as it is the upper limit.
    record.PosterTime =
        std::min(record.Duration, ToTimeValue(double(atoms.PosterTime) / double(atoms.TimeScale)));
}

// Shared by files and addresses. The output is nulled before anything can fail and receives the
// record only at the very end, so a failed call never leaves a half-made movie with the caller.
OSErr OpenMovieFrom(Movie* movie, const QString& source, bool isUrl) {
    if (!movie) {
        return qtParamErr;
    }
    *movie = nullptr;
    {
        // Held just for the look at the flag: opening an address may wait on the network and must
        // not block other threads' calls meanwhile.
        const std::lock_guard lock(gLock);
        if (!gEntered) {
            return qtToolboxUninitialized;
        }
    }
    // Owned here until release() below, so the early return frees the record and its decoder.
    auto record = std::make_unique<MovieRecord>();
    const OSErr rc = OpenStatus(record->Decoder.Open(source, isUrl));
    if (rc != qtNoErr) {
        return rc;
    }
    record->Source = source;
    record->IsUrl = isUrl;
    record->Port = QtmlCurrentPort();
    // Comes before TakeMovieHeader, which limits the poster time by it.
    record->Duration = ToTimeValue(record->Decoder.DurationSeconds());
    const int video = record->Decoder.VideoStream();
    // Without a video stream the size and the box stay at their defaults.
    if (video >= 0) {
        record->Width = record->Decoder.Streams()[size_t(video)].Width;
        record->Height = record->Decoder.Streams()[size_t(video)].Height;
    }
    // The decoder reports no side above kMaxMovieFrameSide, 16384, so both values fit 16 bits.
    record->Box.right = int16_t(record->Width);
    record->Box.bottom = int16_t(record->Height);
    // Full volume is 256 in 8.8 fixed point; a movie without sound starts at 0. The header of a
    // local file may replace either.
    record->PreferredVolume = record->Decoder.HasAudio() ? 256 : 0;
    // Atoms are read from local files only; a movie from an address keeps the values set above.
    if (!isUrl) {
        TakeMovieHeader(*record, ReadMovieAtoms(source));
    }
    // Copied last, so that a volume from the file's header takes effect as the current one.
    record->Volume = record->PreferredVolume;
    *movie = record.release();
    return qtNoErr;
}

// Brings the movie's time up to now: from its player, or by the clock while its rate is set.
void Settle(Movie movie) {
    // The player's position has priority over the clock. At its end the exact Duration is used,
    // because a last position slightly short of it would keep IsMovieDone false.
    if (movie->Player) {
        const double seconds = movie->Player->Position();
        movie->Time =
            movie->Player->AtEnd() ? movie->Duration : std::min(movie->Duration, ToTimeValue(seconds));
        return;
    }
    if (!movie->Running) {
        return;
    }
    // The time is worked out anew from the starting point rather than added up, so rounding does
    // not pile up. At a rate of 2.0, half a second on the clock moves the movie on by one second.
    const double elapsed = Clock()() - movie->StartClock;
    const double rate = double(movie->PreferredRate) / kQtFixedOne;
    const double now = movie->StartTime + elapsed * rate * kQtMovieTimeScale;
    // A negative rate runs down to 0 and stays there, a positive one stops at Duration.
    movie->Time = TimeValue(std::clamp(now, 0.0, double(movie->Duration)));
}

// Takes the movie's time now as the point from which a playing movie's clock runs on.
void Restart(Movie movie) {
    // Settling comes first, so that the stretch already played is booked before the starting point
    // moves to now.
    Settle(movie);
    movie->StartTime = movie->Time;
    movie->StartClock = Clock()();
}

// Decodes at the movie's own size, whatever its box is. The caller owns the picture and gives it
// back with KillPicture; on failure the result is null and the reason is in the error state.
PicHandle PictureAt(Movie movie, double seconds) {
    if (!movie) {
        SetError(qtInvalidMovie);
        return nullptr;
    }
    // Holds for movies without video and for those whose stated size the decoder did not accept.
    if (movie->Width <= 0 || movie->Height <= 0) {
        SetError(qtInvalidMovie);
        return nullptr;
    }
    auto picture = std::make_unique<PictureRecord>();
    // One block for header and pixels; the rows start right behind the header.
    picture->Dib.resize(size_t(DibBlockSize(movie->Width, movie->Height)));
    WriteDibHeader(picture->Dib.data(), movie->Width, movie->Height);
    if (!movie->Decoder.DecodeFrameAt(seconds, movie->Width, movie->Height,
                                      picture->Dib.data() + sizeof(BitmapInfoHeader),
                                      DibRowStride(movie->Width))) {
        SetError(qtCantReadErr);
        return nullptr;
    }
    SetError(qtNoErr);
    return picture.release();
}

// Reports in both ways, through the error state and as the result, so a caller notices it
// whichever one it checks.
long QtmlNotImplemented() {
    SetError(qtUnimpErr);
    return qtUnimpErr;
}

// Entries of the toolbox that no part of the program calls: exported so that a binding by name
// finds them, answering "not implemented".
const char* const kUnimplementedEntries[] = {"NewMovie",
                                             "ConvertMovieToFile",
                                             "FlattenMovieData",
                                             "SetMovieProgressProc",
                                             "QTNewAlias",
                                             "SetMovieTime",
                                             "SetMovieRate",
                                             "GetMoviePreviewMode",
                                             "SetMoviePreviewMode",
                                             "ShowMoviePoster",
                                             "GetMovieNextInterestingTime",
                                             "SetMovieActiveSegment",
                                             "GetMovieDisplayClipRgn",
                                             "InvalidateMovieRegion",
                                             "PrePrerollMovie",
                                             "MemError",
                                             "OpenADefaultComponent",
                                             "OpenAComponent",
                                             "CloseComponent",
                                             "GraphicsExportSetInputPicture",
                                             "GraphicsExportSetOutputFile",
                                             "GraphicsExportDoExport",
                                             "GraphicsExportGetInputImageDimensions",
                                             "MCEnableEditing",
                                             "MCIsEditingEnabled",
                                             "MCCopy",
                                             "MCCut",
                                             "MCPaste",
                                             "MCClear",
                                             "MCUndo",
                                             "MCInvalidate",
                                             "MCPositionController",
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
                                             "NewPtr",
                                             "HandToHand",
                                             "PtrAndHand",
                                             "FixRatio",
                                             "X2Fix"};

// The name and the address come from the same token and so cannot drift apart. The cast drops the
// signature, and whoever looks the entry up has to cast back to the right one.
#define QTML_EXPORT(entry)                                                                                   \
    { #entry, reinterpret_cast < void*>(&entry) }

QtmlLibraryImage MakeBuiltIn() {
    QtmlLibraryImage image;
    image.Exports = {
        QTML_EXPORT(InitializeQTML),
        QTML_EXPORT(TerminateQTML),
        QTML_EXPORT(EnterMovies),
        QTML_EXPORT(ExitMovies),
        QTML_EXPORT(Gestalt),
        QTML_EXPORT(FSMakeFSSpec),
        QTML_EXPORT(OpenMovieFile),
        QTML_EXPORT(CloseMovieFile),
        QTML_EXPORT(NewMovieFromFile),
        QTML_EXPORT(NewMovieFromDataRef),
        QTML_EXPORT(DisposeMovie),
        QTML_EXPORT(GetMovieDuration),
        QTML_EXPORT(GetMovieTimeScale),
        QTML_EXPORT(GetMovieTime),
        QTML_EXPORT(SetMovieTimeValue),
        QTML_EXPORT(GetMoviePreferredRate),
        QTML_EXPORT(SetMoviePreferredRate),
        QTML_EXPORT(GetMovieRate),
        QTML_EXPORT(GetMoviePreferredVolume),
        QTML_EXPORT(GetMovieVolume),
        QTML_EXPORT(SetMovieVolume),
        QTML_EXPORT(GetMovieTimeBase),
        QTML_EXPORT(SetTimeBaseFlags),
        QTML_EXPORT(GetMovieBox),
        QTML_EXPORT(SetMovieBox),
        QTML_EXPORT(GetMovieUserData),
        QTML_EXPORT(GetUserDataItem),
        QTML_EXPORT(GetMovieIndTrackType),
        QTML_EXPORT(StartMovie),
        QTML_EXPORT(StopMovie),
        QTML_EXPORT(GoToBeginningOfMovie),
        QTML_EXPORT(GoToEndOfMovie),
        QTML_EXPORT(IsMovieDone),
        QTML_EXPORT(PrerollMovie),
        QTML_EXPORT(LoadMovieIntoRam),
        QTML_EXPORT(QTMovieNeedsTimeTable),
        QTML_EXPORT(SetMovieActive),
        QTML_EXPORT(UpdateMovie),
        QTML_EXPORT(MoviesTask),
        QTML_EXPORT(GetMoviesError),
        QTML_EXPORT(ClearMoviesStickyError),
        QTML_EXPORT(GetMoviesStickyError),
        QTML_EXPORT(GetMoviePict),
        QTML_EXPORT(GetMoviePosterPict),
        QTML_EXPORT(GetDIBFromPICT),
        QTML_EXPORT(KillPicture),
        QTML_EXPORT(NewHandle),
        QTML_EXPORT(NewHandleClear),
        QTML_EXPORT(DisposeHandle),
        QTML_EXPORT(GetHandleSize),
        QTML_EXPORT(BlockMove),
        QTML_EXPORT(NewMovieController),
        QTML_EXPORT(DisposeMovieController),
        QTML_EXPORT(MCGetIndMovie),
        QTML_EXPORT(MCGetControllerBoundsRect),
        QTML_EXPORT(MCSetControllerBoundsRect),
        QTML_EXPORT(MCGetVisible),
        QTML_EXPORT(MCSetVisible),
        QTML_EXPORT(MCIsControllerAttached),
        QTML_EXPORT(MCSetControllerAttached),
        QTML_EXPORT(MCDoAction),
        QTML_EXPORT(MCSetActionFilterWithRefCon),
        QTML_EXPORT(MCIsPlayerEvent),
        QTML_EXPORT(CreatePortAssociation),
        QTML_EXPORT(DestroyPortAssociation),
        QTML_EXPORT(GetNativeWindowPort),
        QTML_EXPORT(SetGWorld),
        QTML_EXPORT(SizeWindow),
        QTML_EXPORT(MacOffsetRect),
        QTML_EXPORT(NativeEventToMacEvent),
        QTML_EXPORT(NewCallBack),
        QTML_EXPORT(CallMeWhen),
        QTML_EXPORT(CancelCallBack),
        QTML_EXPORT(DisposeCallBack),
    };
    // emplace leaves an existing key alone, so a name that also stood in the list above would keep
    // its real function.
    for (const char* name : kUnimplementedEntries) {
        image.Exports.emplace(name, reinterpret_cast<void*>(&QtmlNotImplemented));
    }
    return image;
}

#undef QTML_EXPORT

constexpr char kBuiltInName[] = "qtmlClient.dll";

// Built on first use and kept for the rest of the run, so pointers to it stay valid.
const QtmlLibraryImage& BuiltIn() {
    static const QtmlLibraryImage image = MakeBuiltIn();
    return image;
}

// Holds pointers to images that their callers own. Access is under gLock.
std::map<std::string, const QtmlLibraryImage*>& Replacements() {
    static std::map<std::string, const QtmlLibraryImage*> replacements;
    return replacements;
}

} // namespace

void QtmlSetError(OSErr error) {
    SetError(error);
}

// A replacement is looked up first and so wins over the built-in library even under that one's
// name. One registered as null makes loading fail, as if the library were not installed. The
// built-in name has to match exactly, in case as well and without a path.
const QtmlLibraryImage* QtmlLoadLibrary(const char* name) {
    const std::lock_guard lock(gLock);
    const auto it = Replacements().find(name ? name : "");
    if (it != Replacements().end()) {
        return it->second;
    }
    return name && std::strcmp(name, kBuiltInName) == 0 ? &BuiltIn() : nullptr;
}

// Loading neither allocates nor counts anything for the caller, so there is nothing to give back.
void QtmlFreeLibrary(const QtmlLibraryImage*) {}

// An unknown name gives null, while entries that are merely unimplemented give a callable
// function.
void* QtmlGetProcAddress(const QtmlLibraryImage* library, const char* name) {
    if (!library || !name) {
        return nullptr;
    }
    const auto it = library->Exports.find(name);
    return it == library->Exports.end() ? nullptr : it->second;
}

// Stores only the pointer: the image has to live until QtmlRestoreLibrary or another replacement.
// Addresses fetched before this still lead to the former image.
void QtmlReplaceLibrary(const char* name, const QtmlLibraryImage* image) {
    const std::lock_guard lock(gLock);
    Replacements()[name] = image;
}

void QtmlRestoreLibrary(const char* name) {
    const std::lock_guard lock(gLock);
    Replacements().erase(name);
}

// Gives a copy, so a caller can exchange single entries and register the result without touching
// the shared image.
QtmlLibraryImage QtmlBuiltInImage() {
    return BuiltIn();
}

// Best set while no movie is running: a running movie's StartClock is a reading of the former
// clock, and the difference to the new one would mean nothing.
void QtmlSetClock(std::function<double()> secondsNow) {
    Clock() = std::move(secondsNow);
}

OSErr InitializeQTML(long) {
    return qtNoErr;
}

void TerminateQTML() {}

// Sets a flag and does not count: a single ExitMovies undoes any number of calls. Only the opening
// of movies looks at the flag; those already open go on working.
OSErr EnterMovies() {
    const std::lock_guard lock(gLock);
    gEntered = true;
    return qtNoErr;
}

void ExitMovies() {
    const std::lock_guard lock(gLock);
    gEntered = false;
}

OSErr Gestalt(OSType selector, long* response) {
    if (!response) {
        return qtParamErr;
    }
    // Only the toolbox's own version can be asked for; for other selectors the response is left
    // untouched.
    if (selector != QtFourCC("qtim")) {
        return -5551; // gestaltUndefSelectorErr
    }
    *response = 0x07000000; // the feature set of toolbox 7.0
    return qtNoErr;
}

// The path comes from fileName alone, made absolute against the current directory; the volume and
// directory numbers are merely stored. The spec is filled in even if the file does not exist, so
// qtFnfErr still comes with a usable path.
OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, const QString& fileName, FSSpec* spec) {
    if (!spec) {
        return qtParamErr;
    }
    const QFileInfo info(fileName);
    spec->vRefNum = vRefNum;
    spec->parID = dirID;
    spec->Path = info.absoluteFilePath();
    // A Pascal string, the length byte first: "clip.mov" is stored as 8 and then its eight bytes.
    // It is cut at 63 bytes, whereas Path keeps the full name.
    const QByteArray name = info.fileName().toUtf8().left(63);
    spec->name[0] = uint8_t(name.size());
    std::memcpy(spec->name + 1, name.constData(), size_t(name.size()));
    return info.exists() ? qtNoErr : qtFnfErr;
}

// Checks the file and enters its path under a number; no file is held open. The content is looked
// at only in NewMovieFromFile.
OSErr OpenMovieFile(const FSSpec* spec, int16_t* resRefNum, int8_t) {
    if (!spec || !resRefNum) {
        return qtParamErr;
    }
    const QFileInfo info(spec->Path);
    if (!info.exists()) {
        return qtFnfErr;
    }
    if (!info.isFile() || !info.isReadable()) {
        return qtPermErr;
    }
    if (info.size() == 0) {
        return qtNoMovieFound;
    }
    const std::lock_guard lock(gLock);
    // Finds the next positive number not in use. After 32767 the cast wraps to -32768, which the
    // loop turns back into 1, and numbers still open are stepped over.
    while (gOpenFiles.count(gNextRefNum) != 0 || gNextRefNum <= 0) {
        gNextRefNum = gNextRefNum <= 0 ? 1 : int16_t(gNextRefNum + 1);
    }
    *resRefNum = gNextRefNum;
    gOpenFiles[gNextRefNum] = spec->Path;
    gNextRefNum = int16_t(gNextRefNum + 1);
    return qtNoErr;
}

// Removes just the table entry. A movie already made from the file has its own decoder and is not
// affected, so closing right after NewMovieFromFile is fine.
OSErr CloseMovieFile(int16_t resRefNum) {
    const std::lock_guard lock(gLock);
    return gOpenFiles.erase(resRefNum) != 0 ? qtNoErr : qtParamErr;
}

OSErr NewMovieFromFile(Movie* movie, int16_t resRefNum, int16_t*, unsigned char*, int16_t,
                       bool* dataRefWasChanged) {
    if (dataRefWasChanged) {
        *dataRefWasChanged = false;
    }
    QString path;
    {
        // The path is copied and the lock released before OpenMovieFrom, which takes gLock itself;
        // a std::mutex cannot be locked twice by one thread.
        const std::lock_guard lock(gLock);
        const auto it = gOpenFiles.find(resRefNum);
        if (it == gOpenFiles.end()) {
            return qtParamErr;
        }
        path = it->second;
    }
    const OSErr rc = OpenMovieFrom(movie, path, false);
    SetError(rc);
    return rc;
}

// Takes only references of type "url ", whose handle holds the address as UTF-8 text.
OSErr NewMovieFromDataRef(Movie* movie, int16_t, int16_t*, Handle dataRef, OSType dataRefType) {
    if (!dataRef || dataRefType != QtFourCC("url ")) {
        return qtBadDataRefErr;
    }
    // Stops at the first zero byte, or at the end of the block when the text has none, so a
    // terminator does not become part of the address.
    const QString url = QString::fromUtf8(dataRef->Bytes.data(),
                                          qsizetype(strnlen(dataRef->Bytes.data(), dataRef->Bytes.size())));
    const OSErr rc = OpenMovieFrom(movie, url, true);
    SetError(rc);
    return rc;
}

void DisposeMovie(Movie movie) {
    if (!movie) {
        return;
    }
    // The call-back records are not deleted with the movie, only unhooked; a Base left standing
    // would point to freed memory.
    for (CallbackRecord* callBack : movie->Callbacks) {
        callBack->Base = nullptr;
        callBack->Armed = false;
    }
    delete movie;
}

TimeValue GetMovieDuration(Movie movie) {
    return movie ? movie->Duration : 0;
}

TimeScale GetMovieTimeScale(Movie movie) {
    return movie ? kQtMovieTimeScale : 0;
}

// Settles first, since the stored time of a running movie is only as fresh as the last call.
TimeValue GetMovieTime(Movie movie, void*) {
    if (!movie) {
        SetError(qtInvalidMovie);
        return 0;
    }
    Settle(movie);
    SetError(qtNoErr);
    return movie->Time;
}

void SetMovieTimeValue(Movie movie, TimeValue time) {
    if (!movie) {
        SetError(qtInvalidMovie);
        return;
    }
    // Times outside the movie are moved to its start or end and not refused.
    movie->Time = std::clamp(time, 0, movie->Duration);
    // The clock's starting point moves along; otherwise the next Settle of a running movie without
    // a player would count from the old one and undo the jump.
    movie->StartTime = movie->Time;
    movie->StartClock = Clock()();
    if (movie->Player) {
        movie->Player->Seek(double(movie->Time) / kQtMovieTimeScale);
        // A movie whose rate is set goes on from there, also one that stood at its end.
        if (movie->Running && movie->Time < movie->Duration && !movie->Player->Playing()) {
            movie->Player->Start(double(movie->PreferredRate) / kQtFixedOne);
        }
    }
    SetError(qtNoErr);
}

Fixed GetMoviePreferredRate(Movie movie) {
    return movie ? movie->PreferredRate : 0;
}

void SetMoviePreferredRate(Movie movie, Fixed rate) {
    if (!movie) {
        SetError(qtInvalidMovie);
        return;
    }
    // Books the time played so far at the old rate. With the new rate stored first, the whole
    // stretch since StartClock would be counted at the new speed.
    Restart(movie);
    movie->PreferredRate = rate;
    SetError(qtNoErr);
}

// There is no separate current rate: a running movie reports its preferred rate, a stopped one 0.
Fixed GetMovieRate(Movie movie) {
    if (!movie) {
        return 0;
    }
    Settle(movie);
    return movie->Running ? movie->PreferredRate : 0;
}

int16_t GetMoviePreferredVolume(Movie movie) {
    return movie ? movie->PreferredVolume : 0;
}

int16_t GetMovieVolume(Movie movie) {
    return movie ? movie->Volume : 0;
}

void SetMovieVolume(Movie movie, int16_t volume) {
    if (!movie) {
        SetError(qtInvalidMovie);
        return;
    }
    // Stored as given, so GetMovieVolume returns the same figure. Only the player gets the range 0
    // to 1: 128 becomes 0.5, 400 becomes 1 and -128 becomes 0.
    movie->Volume = volume;
    if (movie->Player) {
        // Negative volumes are muted levels that keep their size.
        movie->Player->SetVolume(std::clamp(volume, int16_t(0), int16_t(256)) / 256.0);
    }
    SetError(qtNoErr);
}

// The time base is the movie record itself under another type name, so it needs no disposal and
// ends with the movie.
TimeBase GetMovieTimeBase(Movie movie) {
    return movie;
}

// Movies never loop by themselves here: the flags that would make them have no effect.
void SetTimeBaseFlags(TimeBase, long) {}

void GetMovieBox(Movie movie, QtRect* box) {
    if (movie && box) {
        *box = movie->Box;
    }
}

void SetMovieBox(Movie movie, const QtRect* box) {
    if (!movie || !box) {
        return;
    }
    movie->Box = *box;
    // Asks through QtmlPlayerOf and not the Player field, so this can be the call that makes the
    // player. Edges become a size: left 10 and right 330 give a width of 320.
    if (QtmlPlayer* player = QtmlPlayerOf(movie)) {
        player->SetBox(QRect(box->left, box->top, box->right - box->left, box->bottom - box->top));
    }
}

// Again the movie record itself; GetUserDataItem reads the items that were taken over when the
// movie was opened.
UserData GetMovieUserData(Movie movie) {
    return movie;
}

OSErr GetUserDataItem(UserData data, void* buffer, long size, OSType type, long index) {
    if (!data || !buffer || size < 0) {
        SetError(qtParamErr);
        return qtParamErr;
    }
    // Items count from 1; callers that ask for item 0 mean the first.
    long wanted = std::max(index, 1L);
    for (const MovieUserDataItem& item : data->UserData) {
        // The countdown runs only on items of the wanted type, thanks to the order of the two
        // conditions. With types A, B, A, index 2 of A finds the third item.
        if (item.Type == type && --wanted == 0) {
            // Copies no more than the buffer holds. A longer item is cut without an error, and
            // behind a shorter one the buffer stays as it was.
            std::memcpy(buffer, item.Data.constData(), size_t(std::min<long>(size, long(item.Data.size()))));
            SetError(qtNoErr);
            return qtNoErr;
        }
    }
    SetError(qtUserDataItemNotFound);
    return qtUserDataItemNotFound;
}

// Serves sound tracks alone, counted from 1 over the audio streams. The result points into the
// decoder's stream list, so it is valid only as long as the movie and is not to be freed.
Track GetMovieIndTrackType(Movie movie, long index, OSType trackType, long) {
    if (!movie || index < 1 || trackType != QtFourCC("ears")) {
        return nullptr;
    }
    long found = 0;
    const auto& streams = movie->Decoder.Streams();
    for (const MovieStreamInfo& s : streams) {
        if (s.Kind == MovieStreamKind::Audio && ++found == index) {
            return const_cast<MovieStreamInfo*>(&s);
        }
    }
    return nullptr;
}

void StartMovie(Movie movie) {
    if (!movie) {
        SetError(qtInvalidMovie);
        return;
    }
    // For a movie that stood still this only moves the starting point to now, so the pause is not
    // counted. For one already running it books the time played.
    Restart(movie);
    movie->Running = true;
    if (QtmlPlayer* player = QtmlPlayerOf(movie)) {
        // A seek just asked of the player may not show in its position yet: it decides itself
        // where playing starts.
        player->Start(double(movie->PreferredRate) / kQtFixedOne);
    }
    SetError(qtNoErr);
}

void StopMovie(Movie movie) {
    if (!movie) {
        SetError(qtInvalidMovie);
        return;
    }
    // Has to come before Running is cleared: afterwards Settle leaves a movie without a player
    // alone, and the time since StartClock would be lost.
    Settle(movie);
    movie->Running = false;
    if (movie->Player) {
        movie->Player->Stop();
    }
    SetError(qtNoErr);
}

void GoToBeginningOfMovie(Movie movie) {
    SetMovieTimeValue(movie, 0);
}

// A null movie is passed on, so that SetMovieTimeValue reports it.
void GoToEndOfMovie(Movie movie) {
    SetMovieTimeValue(movie, movie ? movie->Duration : 0);
}

bool IsMovieDone(Movie movie) {
    // No movie counts as done, so a loop waiting for the end does not hang on it.
    if (!movie) {
        return true;
    }
    Settle(movie);
    return movie->Time >= movie->Duration;
}

OSErr PrerollMovie(Movie movie, TimeValue time, Fixed) {
    if (!movie) {
        return qtInvalidMovie;
    }
    // The time is only checked, with both ends allowed; the movie is not moved there.
    if (time < 0 || time > movie->Duration) {
        return qtInvalidTime;
    }
    // Making the player opens its streams: the first frames are ready when it starts.
    QtmlPlayerOf(movie);
    return qtNoErr;
}

// The range asked for is ignored. Success is also reported when there is no player to fill its
// buffer, since playing does not depend on it.
OSErr LoadMovieIntoRam(Movie movie, TimeValue, TimeValue, long) {
    if (!movie) {
        return qtInvalidMovie;
    }
    if (QtmlPlayer* player = QtmlPlayerOf(movie)) {
        player->Buffer();
    }
    return qtNoErr;
}

// The outputs are filled in even for a null movie; only the result tells of it.
OSErr QTMovieNeedsTimeTable(Movie movie, bool* needsTimeTable, long* timeScale, void*, void*) {
    if (needsTimeTable) {
        *needsTimeTable = false;
    }
    if (timeScale) {
        *timeScale = kQtMovieTimeScale;
    }
    return movie ? qtNoErr : qtInvalidMovie;
}

void SetMovieActive(Movie movie, bool active) {
    if (movie) {
        movie->Active = active;
    }
}

OSErr UpdateMovie(Movie movie) {
    if (!movie) {
        return qtInvalidMovie;
    }
    if (movie->Player) {
        movie->Player->Update();
    }
    return qtNoErr;
}

// Serves a movie without a player: its time, and its call-backs when it reached the end.
void MoviesTask(Movie movie, long) {
    if (!movie) {
        return;
    }
    Settle(movie);
    // Settle has just limited Time to Duration, so this holds from the first call after the clock
    // has passed the end. Movies with a player are left out.
    if (!movie->Player && movie->Running && movie->Time >= movie->Duration) {
        QtmlMovieReachedEnd(movie);
    }
}

// Reading does not clear the error; the next call that reports, even a success, replaces it.
OSErr GetMoviesError() {
    return tLastError;
}

void ClearMoviesStickyError() {
    tStickyError = qtNoErr;
}

OSErr GetMoviesStickyError() {
    return tStickyError;
}

// Negative times show the first frame.
PicHandle GetMoviePict(Movie movie, TimeValue time) {
    return PictureAt(movie, double(std::max(time, 0)) / kQtMovieTimeScale);
}

// PosterTime is already in movie units and within the duration. For a null movie the 0 is unused,
// as PictureAt refuses it.
PicHandle GetMoviePosterPict(Movie movie) {
    return PictureAt(movie, movie ? double(movie->PosterTime) / kQtMovieTimeScale : 0);
}

// The handle gets a copy of its own, so picture and handle are freed separately and in either
// order.
Handle GetDIBFromPICT(PicHandle picture) {
    if (!picture || picture->Dib.empty()) {
        return nullptr;
    }
    auto handle = std::make_unique<HandleRecord>();
    handle->Bytes.assign(picture->Dib.begin(), picture->Dib.end());
    return handle.release();
}

void KillPicture(PicHandle picture) {
    delete picture;
}

// A size of 0 is allowed and gives a real handle with an empty block. resize fills the new bytes
// with zeros, which is what lets NewHandleClear simply call this.
Handle NewHandle(long size) {
    if (size < 0) {
        SetError(qtParamErr);
        return nullptr;
    }
    auto handle = std::make_unique<HandleRecord>();
    handle->Bytes.resize(size_t(size));
    return handle.release();
}

Handle NewHandleClear(long size) {
    return NewHandle(size);
}

void DisposeHandle(Handle handle) {
    delete handle;
}

long GetHandleSize(Handle handle) {
    return handle ? long(handle->Bytes.size()) : 0;
}

// The pointer stays the property of the handle and is valid until DisposeHandle.
char* HandleData(Handle handle) {
    return handle ? handle->Bytes.data() : nullptr;
}

// The source comes first, unlike in memmove. The two ranges may overlap, and a null pointer or a
// count of 0 or less does nothing.
void BlockMove(const void* source, void* destination, long count) {
    if (source && destination && count > 0) {
        std::memmove(destination, source, size_t(count));
    }
}
