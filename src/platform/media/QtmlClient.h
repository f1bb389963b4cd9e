#pragma once
// The movie toolbox that the QuickTime binding expects, on FFmpeg. The binding finds these
// entries by name in a library image (QtmlLoadLibrary/QtmlGetProcAddress), as it would in the
// Windows client library; the entries keep the toolbox's names, arguments and statuses
// (0 on success). Movies use the time scale 600. Pictures are decoded frames at the movie's
// natural size; GetDIBFromPICT turns one into a 40-byte header followed by bottom-up pixels.
// A movie made while a window's port is current plays its picture and sound in that window
// (see QtmlPlayback.h); windows are the player controls' widgets, passed as opaque pointers.
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

using OSErr = int16_t;
using OSType = uint32_t;
using TimeValue = int32_t;
using TimeScale = int32_t;
using Fixed = int32_t;

struct MovieRecord;
struct PictureRecord;
struct HandleRecord;
struct ControllerRecord;
struct PortRecord;
struct CallbackRecord;
using Movie = MovieRecord*;
using PicHandle = PictureRecord*;
using Handle = HandleRecord*;
using MovieController = ControllerRecord*;
using TimeBase = MovieRecord*;
using UserData = MovieRecord*;
using Track = void*;
using GrafPtr = PortRecord*;
using QTCallBack = CallbackRecord*;
using QTCallBackProc = void (*)(QTCallBack callBack, long refCon);
// A controller's action filter: true swallows the action.
using MCActionFilterProc = bool (*)(MovieController controller, int16_t action, void* params, long refCon);

struct QtRect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
};

// A file reference. The name is the length-prefixed file name as the toolbox keeps it;
// Path carries the whole path, since Linux paths outgrow the 63 characters of the name.
struct FSSpec {
    int16_t vRefNum = 0;
    int32_t parID = 0;
    unsigned char name[64] = {};
    QString Path;
};

constexpr OSType QtFourCC(const char (&c)[5]) {
    return OSType(uint8_t(c[0])) << 24 | OSType(uint8_t(c[1])) << 16 | OSType(uint8_t(c[2])) << 8 |
           uint8_t(c[3]);
}

// Statuses the layer reports.
enum : OSErr {
    qtNoErr = 0,
    qtUnimpErr = -4,
    qtIoErr = -36,
    qtFnfErr = -43,
    qtPermErr = -54,
    qtParamErr = -50,
    qtMemFullErr = -108,
    qtNilHandleErr = -109,
    qtBadDataRefErr = -2000,
    qtInvalidMovie = -2010,
    qtInvalidTime = -2015,
    qtToolboxUninitialized = -2020,
    qtUserDataItemNotFound = -2026,
    qtCantReadErr = -2042,
    qtEndOfData = -2046,
    qtNoMovieFound = -2048,
};

// Time base call-backs: at the movie's extremes, triggered when it stops there.
constexpr int16_t callBackAtExtremes = 4;
constexpr long triggerAtStop = 2;

// Movie controller actions and flags.
constexpr int16_t mcActionPlay = 8;
constexpr int16_t mcActionControllerSizeChanged = 26;
constexpr int16_t mcActionSetKeysEnabled = 32;
constexpr int16_t mcActionSetFlags = 38;
constexpr int16_t mcActionGetFlags = 39;
constexpr long mcTopLeftMovie = 1;
constexpr uint32_t mcFlagSuppressMovieFrame = 1;
constexpr uint32_t mcFlagSuppressStepButtons = 2;
constexpr uint32_t mcFlagSuppressSpeakerButton = 4;
constexpr uint32_t mcFlagsUseWindowPalette = 8;
constexpr uint32_t mcFlagsUseCustomButton = 32;
constexpr uint32_t mcFlagQTVRSuppressZoomBtns = 0x20000;
constexpr uint32_t mcFlagQTVRExplicitFlagSet = 0x80000000u;

// A window event as the player window receives it, and the toolbox's event record.
struct QtmlNativeEvent {
    void* Window = nullptr;
    int Type = 0; // the event's kind (QEvent::Type)
    int Key = 0;
    int Modifiers = 0;
    uint32_t Time = 0;
    int X = 0;
    int Y = 0;
};
struct EventRecord {
    uint16_t what = 0; // 0 null, 1 mouse down, 2 mouse up, 3 key down, 4 key up, 6 update
    int32_t message = 0;
    uint32_t when = 0;
    int16_t whereV = 0;
    int16_t whereH = 0;
    uint16_t modifiers = 0;
};

constexpr TimeScale kQtMovieTimeScale = 600;
constexpr Fixed kQtFixedOne = 0x00010000;

// The library image: exported entry names and their addresses.
struct QtmlLibraryImage {
    std::map<std::string, void*> Exports;
};

// Loads the named library image; nullptr when there is none of that name. The built-in one is
// "qtmlClient.dll". A test may put another image in place of a name (nullptr: no library of
// that name) and restore the built-in state afterwards.
const QtmlLibraryImage* QtmlLoadLibrary(const char* name);
void QtmlFreeLibrary(const QtmlLibraryImage* library);
void* QtmlGetProcAddress(const QtmlLibraryImage* library, const char* name);
void QtmlReplaceLibrary(const char* name, const QtmlLibraryImage* image);
void QtmlRestoreLibrary(const char* name);
// A copy of the built-in image, for tests that change some of its entries.
QtmlLibraryImage QtmlBuiltInImage();

// Entries (each exported under its own name).
OSErr InitializeQTML(long flags);
void TerminateQTML();
OSErr EnterMovies();
void ExitMovies();
OSErr Gestalt(OSType selector, long* response);

OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, const QString& fileName, FSSpec* spec);
OSErr OpenMovieFile(const FSSpec* spec, int16_t* resRefNum, int8_t permission);
OSErr CloseMovieFile(int16_t resRefNum);
OSErr NewMovieFromFile(Movie* movie, int16_t resRefNum, int16_t* resId, unsigned char* resName, int16_t flags,
                       bool* dataRefWasChanged);
OSErr NewMovieFromDataRef(Movie* movie, int16_t flags, int16_t* id, Handle dataRef, OSType dataRefType);
void DisposeMovie(Movie movie);

TimeValue GetMovieDuration(Movie movie);
TimeScale GetMovieTimeScale(Movie movie);
TimeValue GetMovieTime(Movie movie, void* currentTime);
void SetMovieTimeValue(Movie movie, TimeValue time);
Fixed GetMoviePreferredRate(Movie movie);
void SetMoviePreferredRate(Movie movie, Fixed rate);
Fixed GetMovieRate(Movie movie);
int16_t GetMoviePreferredVolume(Movie movie);
int16_t GetMovieVolume(Movie movie);
void SetMovieVolume(Movie movie, int16_t volume);
TimeBase GetMovieTimeBase(Movie movie);
void SetTimeBaseFlags(TimeBase base, long flags);
void GetMovieBox(Movie movie, QtRect* box);
void SetMovieBox(Movie movie, const QtRect* box);
UserData GetMovieUserData(Movie movie);
OSErr GetUserDataItem(UserData data, void* buffer, long size, OSType type, long index);
Track GetMovieIndTrackType(Movie movie, long index, OSType trackType, long flags);
void StartMovie(Movie movie);
void StopMovie(Movie movie);
void GoToBeginningOfMovie(Movie movie);
void GoToEndOfMovie(Movie movie);
bool IsMovieDone(Movie movie);
OSErr PrerollMovie(Movie movie, TimeValue time, Fixed rate);
OSErr LoadMovieIntoRam(Movie movie, TimeValue time, TimeValue duration, long flags);
OSErr QTMovieNeedsTimeTable(Movie movie, bool* needsTimeTable, long* timeScale, void* timeTable,
                            void* offset);
void SetMovieActive(Movie movie, bool active);
OSErr UpdateMovie(Movie movie);
void MoviesTask(Movie movie, long maxMilliseconds);

OSErr GetMoviesError();
void ClearMoviesStickyError();
OSErr GetMoviesStickyError();

PicHandle GetMoviePict(Movie movie, TimeValue time);
PicHandle GetMoviePosterPict(Movie movie);
Handle GetDIBFromPICT(PicHandle picture);
void KillPicture(PicHandle picture);

Handle NewHandle(long size);
Handle NewHandleClear(long size);
void DisposeHandle(Handle handle);
long GetHandleSize(Handle handle);
char* HandleData(Handle handle);
void BlockMove(const void* source, void* destination, long count);

// Windows and their ports: a movie made while a port is current (per thread) plays in its window.
GrafPtr CreatePortAssociation(void* window, void* storage, long flags);
void DestroyPortAssociation(GrafPtr port);
GrafPtr GetNativeWindowPort(void* window);
void SetGWorld(GrafPtr port, void* device);
void SizeWindow(GrafPtr port, int16_t width, int16_t height, bool update);
void MacOffsetRect(QtRect* rect, int16_t dh, int16_t dv);
bool NativeEventToMacEvent(const QtmlNativeEvent* native, EventRecord* event);

// Call-backs of a movie's time base; procedures run on the thread that serves the movie.
QTCallBack NewCallBack(TimeBase base, int16_t type);
OSErr CallMeWhen(QTCallBack callBack, QTCallBackProc proc, long refCon, long param1, long param2,
                 long param3);
OSErr CancelCallBack(QTCallBack callBack);
void DisposeCallBack(QTCallBack callBack);

MovieController NewMovieController(Movie movie, const QtRect* box, long flags);
void DisposeMovieController(MovieController controller);
Movie MCGetIndMovie(MovieController controller, int16_t index);
OSErr MCGetControllerBoundsRect(MovieController controller, QtRect* bounds);
OSErr MCSetControllerBoundsRect(MovieController controller, const QtRect* bounds);
long MCGetVisible(MovieController controller);
OSErr MCSetVisible(MovieController controller, bool visible);
long MCIsControllerAttached(MovieController controller);
OSErr MCSetControllerAttached(MovieController controller, bool attached);
// params: the rate (play), a flag (keys), the flags (set flags), or a long* (get flags).
long MCDoAction(MovieController controller, int16_t action, void* params);
OSErr MCSetActionFilterWithRefCon(MovieController controller, MCActionFilterProc filter, long refCon);
bool MCIsPlayerEvent(MovieController controller, const EventRecord* event);

// The clock the playing movies read; a test can put its own in place.
void QtmlSetClock(std::function<double()> secondsNow);
