#include "platform/media/QtmlClient.h"

#include "platform/media/DibFormat.h"
#include "platform/media/MovieDecoder.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

struct MovieRecord {
    MovieDecoder Decoder;
    TimeValue Duration = 0;
    int Width = 0;
    int Height = 0;
    TimeValue Time = 0;
    bool Playing = false;
    double StartClock = 0;
    TimeValue StartTime = 0;
    Fixed PreferredRate = kQtFixedOne;
    int16_t PreferredVolume = 256;
    int16_t Volume = 256;
    bool Active = true;
    QtRect Box;
};

struct PictureRecord {
    std::vector<uint8_t> Dib;
};

struct HandleRecord {
    std::vector<char> Bytes;
};

struct ControllerRecord {
    Movie Target = nullptr;
};

namespace {

thread_local OSErr tLastError = qtNoErr;
thread_local OSErr tStickyError = qtNoErr;

void SetError(OSErr error) {
    tLastError = error;
    if (error != qtNoErr && tStickyError == qtNoErr) {
        tStickyError = error;
    }
}

std::mutex gLock;
std::map<int16_t, QString> gOpenFiles; // resource number -> path, under gLock
int16_t gNextRefNum = 1;
bool gEntered = false;

std::function<double()>& Clock() {
    static std::function<double()> clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    return clock;
}

TimeValue ToTimeValue(double seconds) {
    const double units = std::round(seconds * kQtMovieTimeScale);
    return TimeValue(std::clamp(units, 0.0, double(INT32_MAX)));
}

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

OSErr OpenMovieFrom(Movie* movie, const QString& source, bool isUrl) {
    if (!movie) {
        return qtParamErr;
    }
    *movie = nullptr;
    {
        const std::lock_guard lock(gLock);
        if (!gEntered) {
            return qtToolboxUninitialized;
        }
    }
    auto record = std::make_unique<MovieRecord>();
    const OSErr rc = OpenStatus(record->Decoder.Open(source, isUrl));
    if (rc != qtNoErr) {
        return rc;
    }
    record->Duration = ToTimeValue(record->Decoder.DurationSeconds());
    const int video = record->Decoder.VideoStream();
    if (video >= 0) {
        record->Width = record->Decoder.Streams()[size_t(video)].Width;
        record->Height = record->Decoder.Streams()[size_t(video)].Height;
    }
    record->Box.right = int16_t(record->Width);
    record->Box.bottom = int16_t(record->Height);
    record->PreferredVolume = record->Decoder.HasAudio() ? 256 : 0;
    record->Volume = record->PreferredVolume;
    *movie = record.release();
    return qtNoErr;
}

void Settle(Movie movie) {
    if (!movie->Playing) {
        return;
    }
    const double elapsed = Clock()() - movie->StartClock;
    const double rate = double(movie->PreferredRate) / kQtFixedOne;
    const double now = movie->StartTime + elapsed * rate * kQtMovieTimeScale;
    movie->Time = TimeValue(std::clamp(now, 0.0, double(movie->Duration)));
    if (movie->Time >= movie->Duration || (rate < 0 && movie->Time <= 0)) {
        movie->Playing = false;
    }
}

// Takes the movie's time now as the point from which a playing movie's clock runs on.
void Restart(Movie movie) {
    Settle(movie);
    movie->StartTime = movie->Time;
    movie->StartClock = Clock()();
}

PicHandle PictureAt(Movie movie, double seconds) {
    if (!movie) {
        SetError(qtInvalidMovie);
        return nullptr;
    }
    if (movie->Width <= 0 || movie->Height <= 0) {
        SetError(qtInvalidMovie);
        return nullptr;
    }
    auto picture = std::make_unique<PictureRecord>();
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

long QtmlNotImplemented() {
    SetError(qtUnimpErr);
    return qtUnimpErr;
}

// Entries of the toolbox that no part of the program calls on this platform: exported so that
// a binding by name finds them, answering "not implemented".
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
                                             "NewCallBack",
                                             "CancelCallBack",
                                             "DisposeCallBack",
                                             "CallMeWhen",
                                             "NativeEventToMacEvent",
                                             "CreatePortAssociation",
                                             "DestroyPortAssociation",
                                             "SetGWorld",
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
    };
    for (const char* name : kUnimplementedEntries) {
        image.Exports.emplace(name, reinterpret_cast<void*>(&QtmlNotImplemented));
    }
    return image;
}

#undef QTML_EXPORT

constexpr char kBuiltInName[] = "qtmlClient.dll";

const QtmlLibraryImage& BuiltIn() {
    static const QtmlLibraryImage image = MakeBuiltIn();
    return image;
}

std::map<std::string, const QtmlLibraryImage*>& Replacements() {
    static std::map<std::string, const QtmlLibraryImage*> replacements;
    return replacements;
}

} // namespace

const QtmlLibraryImage* QtmlLoadLibrary(const char* name) {
    const std::lock_guard lock(gLock);
    const auto it = Replacements().find(name ? name : "");
    if (it != Replacements().end()) {
        return it->second;
    }
    return name && std::strcmp(name, kBuiltInName) == 0 ? &BuiltIn() : nullptr;
}

void QtmlFreeLibrary(const QtmlLibraryImage*) {}

void* QtmlGetProcAddress(const QtmlLibraryImage* library, const char* name) {
    if (!library || !name) {
        return nullptr;
    }
    const auto it = library->Exports.find(name);
    return it == library->Exports.end() ? nullptr : it->second;
}

void QtmlReplaceLibrary(const char* name, const QtmlLibraryImage* image) {
    const std::lock_guard lock(gLock);
    Replacements()[name] = image;
}

void QtmlRestoreLibrary(const char* name) {
    const std::lock_guard lock(gLock);
    Replacements().erase(name);
}

QtmlLibraryImage QtmlBuiltInImage() {
    return BuiltIn();
}

void QtmlSetClock(std::function<double()> secondsNow) {
    Clock() = std::move(secondsNow);
}

OSErr InitializeQTML(long) {
    return qtNoErr;
}

void TerminateQTML() {}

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
    if (selector != QtFourCC("qtim")) {
        return -5551; // gestaltUndefSelectorErr
    }
    *response = 0x07000000; // the feature set of toolbox 7.0
    return qtNoErr;
}

OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, const QString& fileName, FSSpec* spec) {
    if (!spec) {
        return qtParamErr;
    }
    const QFileInfo info(fileName);
    spec->vRefNum = vRefNum;
    spec->parID = dirID;
    spec->Path = info.absoluteFilePath();
    const QByteArray name = info.fileName().toUtf8().left(63);
    spec->name[0] = uint8_t(name.size());
    std::memcpy(spec->name + 1, name.constData(), size_t(name.size()));
    return info.exists() ? qtNoErr : qtFnfErr;
}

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
    while (gOpenFiles.count(gNextRefNum) != 0 || gNextRefNum <= 0) {
        gNextRefNum = gNextRefNum <= 0 ? 1 : int16_t(gNextRefNum + 1);
    }
    *resRefNum = gNextRefNum;
    gOpenFiles[gNextRefNum] = spec->Path;
    gNextRefNum = int16_t(gNextRefNum + 1);
    return qtNoErr;
}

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

OSErr NewMovieFromDataRef(Movie* movie, int16_t, int16_t*, Handle dataRef, OSType dataRefType) {
    if (!dataRef || dataRefType != QtFourCC("url ")) {
        return qtBadDataRefErr;
    }
    const QString url = QString::fromUtf8(dataRef->Bytes.data(),
                                          qsizetype(strnlen(dataRef->Bytes.data(), dataRef->Bytes.size())));
    const OSErr rc = OpenMovieFrom(movie, url, true);
    SetError(rc);
    return rc;
}

void DisposeMovie(Movie movie) {
    delete movie;
}

TimeValue GetMovieDuration(Movie movie) {
    return movie ? movie->Duration : 0;
}

TimeScale GetMovieTimeScale(Movie movie) {
    return movie ? kQtMovieTimeScale : 0;
}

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
    movie->Time = std::clamp(time, 0, movie->Duration);
    movie->Playing = movie->Playing && movie->Time < movie->Duration;
    movie->StartTime = movie->Time;
    movie->StartClock = Clock()();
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
    Restart(movie);
    movie->PreferredRate = rate;
    SetError(qtNoErr);
}

Fixed GetMovieRate(Movie movie) {
    if (!movie) {
        return 0;
    }
    Settle(movie);
    return movie->Playing ? movie->PreferredRate : 0;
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
    movie->Volume = volume;
    SetError(qtNoErr);
}

TimeBase GetMovieTimeBase(Movie movie) {
    return movie;
}

void SetTimeBaseFlags(TimeBase, long) {}

void GetMovieBox(Movie movie, QtRect* box) {
    if (movie && box) {
        *box = movie->Box;
    }
}

void SetMovieBox(Movie movie, const QtRect* box) {
    if (movie && box) {
        movie->Box = *box;
    }
}

UserData GetMovieUserData(Movie movie) {
    return movie;
}

OSErr GetUserDataItem(UserData data, void*, long, OSType, long) {
    // FFmpeg's demuxers do not hand out the movie's user data atoms.
    const OSErr rc = data ? qtUserDataItemNotFound : qtParamErr;
    SetError(rc);
    return rc;
}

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
    Restart(movie);
    movie->Playing = movie->Time < movie->Duration;
    SetError(qtNoErr);
}

void StopMovie(Movie movie) {
    if (!movie) {
        SetError(qtInvalidMovie);
        return;
    }
    Settle(movie);
    movie->Playing = false;
    SetError(qtNoErr);
}

void GoToBeginningOfMovie(Movie movie) {
    SetMovieTimeValue(movie, 0);
}

void GoToEndOfMovie(Movie movie) {
    SetMovieTimeValue(movie, movie ? movie->Duration : 0);
}

bool IsMovieDone(Movie movie) {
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
    return time < 0 || time > movie->Duration ? qtInvalidTime : qtNoErr;
}

OSErr LoadMovieIntoRam(Movie movie, TimeValue, TimeValue, long) {
    return movie ? qtNoErr : qtInvalidMovie;
}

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
    return movie ? qtNoErr : qtInvalidMovie;
}

void MoviesTask(Movie movie, long) {
    if (movie) {
        Settle(movie);
    }
}

OSErr GetMoviesError() {
    return tLastError;
}

void ClearMoviesStickyError() {
    tStickyError = qtNoErr;
}

OSErr GetMoviesStickyError() {
    return tStickyError;
}

PicHandle GetMoviePict(Movie movie, TimeValue time) {
    return PictureAt(movie, double(std::max(time, 0)) / kQtMovieTimeScale);
}

PicHandle GetMoviePosterPict(Movie movie) {
    // Movies made by cameras and encoders keep their poster at time 0.
    return PictureAt(movie, 0);
}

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

char* HandleData(Handle handle) {
    return handle ? handle->Bytes.data() : nullptr;
}

void BlockMove(const void* source, void* destination, long count) {
    if (source && destination && count > 0) {
        std::memmove(destination, source, size_t(count));
    }
}

MovieController NewMovieController(Movie movie, const QtRect*, long) {
    if (!movie) {
        return nullptr;
    }
    auto controller = std::make_unique<ControllerRecord>();
    controller->Target = movie;
    return controller.release();
}

void DisposeMovieController(MovieController controller) {
    delete controller;
}

Movie MCGetIndMovie(MovieController controller, int16_t index) {
    return controller && index == 0 ? controller->Target : nullptr;
}
