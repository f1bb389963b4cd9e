#pragma once
// Binding of the QuickTime client library: loading it on first need, its entry table bound by
// name, error texts, guarded picture calls, turning a QuickTime picture into a bitmap and the
// installed version. The library here is the movie layer on FFmpeg (platform/media).
#include "platform/media/QtmlClient.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// The entries the program calls, bound by name when the library loads.
struct TQtmlProcs {
    decltype(&::InitializeQTML) InitializeQTML = nullptr;
    decltype(&::TerminateQTML) TerminateQTML = nullptr;
    decltype(&::EnterMovies) EnterMovies = nullptr;
    decltype(&::ExitMovies) ExitMovies = nullptr;
    decltype(&::Gestalt) Gestalt = nullptr;
    decltype(&::FSMakeFSSpec) FSMakeFSSpec = nullptr;
    decltype(&::OpenMovieFile) OpenMovieFile = nullptr;
    decltype(&::CloseMovieFile) CloseMovieFile = nullptr;
    decltype(&::NewMovieFromFile) NewMovieFromFile = nullptr;
    decltype(&::NewMovieFromDataRef) NewMovieFromDataRef = nullptr;
    decltype(&::DisposeMovie) DisposeMovie = nullptr;
    decltype(&::GetMovieTimeScale) GetMovieTimeScale = nullptr;
    decltype(&::GetMovieDuration) GetMovieDuration = nullptr;
    decltype(&::GetMovieTime) GetMovieTime = nullptr;
    decltype(&::GetMovieBox) GetMovieBox = nullptr;
    decltype(&::GetMoviePreferredRate) GetMoviePreferredRate = nullptr;
    decltype(&::SetMoviePreferredRate) SetMoviePreferredRate = nullptr;
    decltype(&::GetMovieVolume) GetMovieVolume = nullptr;
    decltype(&::SetMovieVolume) SetMovieVolume = nullptr;
    decltype(&::GetMoviePreferredVolume) GetMoviePreferredVolume = nullptr;
    decltype(&::GetMovieTimeBase) GetMovieTimeBase = nullptr;
    decltype(&::StartMovie) StartMovie = nullptr;
    decltype(&::StopMovie) StopMovie = nullptr;
    decltype(&::GoToBeginningOfMovie) GoToBeginningOfMovie = nullptr;
    decltype(&::PrerollMovie) PrerollMovie = nullptr;
    decltype(&::LoadMovieIntoRam) LoadMovieIntoRam = nullptr;
    decltype(&::SetMovieActive) SetMovieActive = nullptr;
    decltype(&::QTMovieNeedsTimeTable) QTMovieNeedsTimeTable = nullptr;
    decltype(&::GetMovieUserData) GetMovieUserData = nullptr;
    decltype(&::GetUserDataItem) GetUserDataItem = nullptr;
    decltype(&::GetMovieIndTrackType) GetMovieIndTrackType = nullptr;
    decltype(&::GetMoviesError) GetMoviesError = nullptr;
    decltype(&::ClearMoviesStickyError) ClearMoviesStickyError = nullptr;
    decltype(&::GetMoviesStickyError) GetMoviesStickyError = nullptr;
    decltype(&::GetMoviePict) GetMoviePict = nullptr;
    decltype(&::GetMoviePosterPict) GetMoviePosterPict = nullptr;
    decltype(&::GetDIBFromPICT) GetDIBFromPICT = nullptr;
    decltype(&::NewHandleClear) NewHandleClear = nullptr;
    decltype(&::DisposeHandle) DisposeHandle = nullptr;
    decltype(&::GetHandleSize) GetHandleSize = nullptr;
    decltype(&::BlockMove) BlockMove = nullptr;
    decltype(&::MCGetIndMovie) MCGetIndMovie = nullptr;
    // The player control's window, end call-back and movie controller.
    decltype(&::SetMovieBox) SetMovieBox = nullptr;
    decltype(&::UpdateMovie) UpdateMovie = nullptr;
    decltype(&::SetTimeBaseFlags) SetTimeBaseFlags = nullptr;
    decltype(&::NewCallBack) NewCallBack = nullptr;
    decltype(&::CallMeWhen) CallMeWhen = nullptr;
    decltype(&::DisposeCallBack) DisposeCallBack = nullptr;
    decltype(&::CreatePortAssociation) CreatePortAssociation = nullptr;
    decltype(&::DestroyPortAssociation) DestroyPortAssociation = nullptr;
    decltype(&::SetGWorld) SetGWorld = nullptr;
    decltype(&::NativeEventToMacEvent) NativeEventToMacEvent = nullptr;
    decltype(&::NewMovieController) NewMovieController = nullptr;
    decltype(&::DisposeMovieController) DisposeMovieController = nullptr;
    decltype(&::MCIsPlayerEvent) MCIsPlayerEvent = nullptr;
    decltype(&::MCGetControllerBoundsRect) MCGetControllerBoundsRect = nullptr;
    decltype(&::MCSetControllerBoundsRect) MCSetControllerBoundsRect = nullptr;
    decltype(&::MCDoAction) MCDoAction = nullptr;
    decltype(&::MCSetActionFilterWithRefCon) MCSetActionFilterWithRefCon = nullptr;
    decltype(&::MCSetVisible) MCSetVisible = nullptr;
    decltype(&::MCGetVisible) MCGetVisible = nullptr;
    decltype(&::MCIsControllerAttached) MCIsControllerAttached = nullptr;
    decltype(&::MCSetControllerAttached) MCSetControllerAttached = nullptr;
};

// The bound entries, loading the library on first need; raises when it is not loaded.
const TQtmlProcs& Qtml();

// The number of entries the library must export for the binding to load.
constexpr int kQtmlRequiredEntryCount = 140;

bool QuickTimeSupported();
void LoadQuickTime();
bool LoadQTML();
void UnloadQTML();
bool InitializeQuickTime();
void FinalizeQuickTime();
void* GetQTMLProc(const QtmlLibraryImage* library, const char* entryName);

void CheckQTError(const QString& operation, int16_t status);
QString QTErrorToStr(int16_t status);

PicHandle SafeGetMoviePosterPict(Movie movie);
PicHandle SafeGetMoviePict(Movie movie, TimeValue time);
Handle SafeGetDibFromPict(PicHandle picture);

QByteArray StrToStr255(const QString& text);
void MakeFileSpec(const QString& fileName, FSSpec& spec);
void SavePictToBitmap(PicHandle picture, QImage& bitmap, int width, int height);
Movie MCGetMovie(MovieController controller);
int16_t QTUPrerollMovie(Movie movie);

// The installed QuickTime version: the one registered on the machine, else the movie layer's;
// 0 when QuickTime is not there or the version cannot be read.
double GetQuickTimeVersion();
// The version number as the toolbox gives it (0x07608000 is 7.608) as a decimal number.
double QuickTimeVersionFromNumber(uint32_t number);

// Module start and end: the end shuts QuickTime down and unloads it; the start allows one
// new loading attempt. The program runs them once; tests run them between cases.
void InitializeLibQuickTimeBase();
void FinalizeLibQuickTimeBase();
