/*
 * Wraps one QuickTime movie from opening to disposal and turns the toolbox's error codes into
 * exceptions. Open needs SetFileName first, while OpenURL takes its address directly; both cache
 * duration, time scale and preferred rate, which the timing and playback methods use later.
 * Playback calls act on the open movie and mostly query the toolbox for an error afterwards.
 * Close, also run by the destructor, releases the movie, and the file-origin flag decides whether
 * a movie file has to be closed with it.
 */
#include "imaging/video/LibQuickTime.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QtEndian>
#include <algorithm>

TQuickTimeMovie::~TQuickTimeMovie() {
    try {
        CvGuard("QuickTimeMovie.Destroy failed: ", [&] {
            if (FOpen) {
                Close();
            }
        });
    } catch (const std::exception&) {
        // A destructor cannot report; the movie is gone either way.
    }
}

void TQuickTimeMovie::SetFileName(const QString& name) {
    CvGuard("QuickTimeMovie.SetFileName failed: ", [&] {
        FFileName = name;
        MakeFileSpec(name, FFileSpec);
    });
}

void TQuickTimeMovie::SetMacFilename(QByteArray& buffer, const QString& name) {
    CvGuard("QuickTimeMovie.SetMacFilename failed: ", [&] { buffer = StrToStr255(name) + '\0'; });
}

void TQuickTimeMovie::CacheMovieFacts() {
    const TQtmlProcs& qt = Qtml();
    // Duration counts in time-scale units, not seconds.
    FDuration = qt.GetMovieDuration(FMovie);
    FTimeScale = qt.GetMovieTimeScale(FMovie);
    FPreferredRate = qt.GetMoviePreferredRate(FMovie);
    FPreferredVolume = qt.GetMoviePreferredVolume(FMovie);
    FTimeBase = qt.GetMovieTimeBase(FMovie);
    QtRect box;
    qt.GetMovieBox(FMovie, &box);
    FNaturalWidth = box.right - box.left;
    FNaturalHeight = box.bottom - box.top;
}

bool TQuickTimeMovie::Open() {
    return CvGuard("QuickTimeMovie.Open failed: ", [&] {
        const TQtmlProcs& qt = Qtml();
        FFromFile = true;
        QByteArray nameBuffer;
        SetMacFilename(nameBuffer, FFileName);
        CheckQTError("OpenMovieFile", qt.OpenMovieFile(&FFileSpec, &FResRefNum, 1));
        int16_t resId = 0;
        bool changed = false;
        const OSErr rc = qt.NewMovieFromFile(
            &FMovie, FResRefNum, &resId, reinterpret_cast<unsigned char*>(nameBuffer.data()), 5, &changed);
        if (rc != qtNoErr) {
            // The movie file would stay open for the rest of the run otherwise.
            qt.CloseMovieFile(FResRefNum);
            FMovie = nullptr;
            // The first byte of the buffer is the length, so the text starts at 1: a.mov is stored
            // as 5, its five characters and a zero.
            CheckQTError("NewMovieFromFile failed:" + FFileName +
                             " sn: " + QString::fromUtf8(nameBuffer.mid(1, uint8_t(nameBuffer[0]))),
                         rc);
        }
        CacheMovieFacts();
        FOpen = true;
        return true;
    });
}

bool TQuickTimeMovie::OpenURL(const QString& url) {
    return CvGuard("QuickTimeMovie.Open failed: ", [&] {
        const TQtmlProcs& qt = Qtml();
        // No movie file is opened for a URL, so Close must skip CloseMovieFile.
        FFromFile = false;
        FFileName = url;
        const QByteArray bytes = url.toUtf8();
        // The extra byte takes the closing zero QByteArray keeps behind its data; a URL of 20
        // bytes needs 21.
        Handle handle = qt.NewHandleClear(long(bytes.size()) + 1);
        if (!handle) {
            throw ECvException("Failed creating handle for movie URL: " + url);
        }
        qt.BlockMove(bytes.constData(), HandleData(handle), long(bytes.size()) + 1);
        int16_t id = 0;
        const OSErr rc = qt.NewMovieFromDataRef(&FMovie, 0, &id, handle, QtFourCC("url "));
        // Released before the result is checked, so a failed open does not leak the handle.
        qt.DisposeHandle(handle);
        CheckQTError("NewMovieFromDataRef failed:" + url, rc);
        CacheMovieFacts();
        FOpen = true;
        return true;
    });
}

void TQuickTimeMovie::LoadIntoRam() {
    const TQtmlProcs& qt = Qtml();
    qt.QTMovieNeedsTimeTable(FMovie, nullptr, nullptr, nullptr, nullptr);
    qt.LoadMovieIntoRam(FMovie, 0, FDuration, 1);
    qt.SetMovieActive(FMovie, true);
}

void TQuickTimeMovie::Close() {
    CvGuard("QuickTimeMove.Close: ", [&] {
        const TQtmlProcs& qt = Qtml();
        if (FFromFile && FMovie) {
            qt.CloseMovieFile(FResRefNum);
        }
        if (FMovie) {
            qt.DisposeMovie(FMovie);
        }
        // With the pointer null, a second Close releases nothing twice. File name and spec stay,
        // so Open can be called again.
        FMovie = nullptr;
        FOpen = false;
    });
}

double TQuickTimeMovie::GetDuration() {
    // 1800 units at a scale of 600 make 3.0 seconds; a scale of 0 gives 0 instead of a division by
    // zero.
    return CvGuard("QuickTimeMovie.GetDuration failed: ",
                   [&] { return FTimeScale > 0 ? double(FDuration) / FTimeScale : 0.0; });
}

double TQuickTimeMovie::GetPosition() {
    const double time = double(Qtml().GetMovieTime(FMovie, nullptr));
    CheckMoviesError();
    return FTimeScale > 0 ? time / FTimeScale : 0.0;
}

void TQuickTimeMovie::CheckMoviesError() {
    const OSErr rc = Qtml().GetMoviesError();
    if (rc != qtNoErr) {
        ECvException error("Movie Error: " + QString::number(rc));
        error.ErrorCode = rc;
        throw error;
    }
}

void TQuickTimeMovie::CheckBegin() {
    // The sticky error holds the first failure since it was cleared, so clearing here and asking
    // in CheckEnd covers the calls between the two.
    CvGuard("QuickTimeMovie.CheckBegin failed: ", [&] { Qtml().ClearMoviesStickyError(); });
}

void TQuickTimeMovie::CheckEnd() {
    const OSErr rc = Qtml().GetMoviesStickyError();
    if (rc != qtNoErr) {
        ECvException error(QTErrorToStr(rc));
        error.ErrorCode = rc;
        throw error;
    }
}

void TQuickTimeMovie::GotoBeginningOfMovie() {
    CvGuard("QuickTimeMovie.GotoBeginningOfMovie failed: ", [&] {
        Qtml().GoToBeginningOfMovie(FMovie);
        CheckMoviesError();
    });
}

void TQuickTimeMovie::Play() {
    CvGuard("QuickTimeMovie.Play failed: ", [&] {
        // A Play after Pause goes on from the current place; without the flag it rewinds first.
        if (!FPaused) {
            Qtml().GoToBeginningOfMovie(FMovie);
        }
        FPaused = false;
        // StartMovie plays at the preferred rate, so the cached one is put in place first.
        Qtml().SetMoviePreferredRate(FMovie, FPreferredRate);
        CheckMoviesError();
        Qtml().StartMovie(FMovie);
    });
}

void TQuickTimeMovie::Pause() {
    CvGuard("QuickTimeMovie.Pause failed: ", [&] {
        FPaused = true;
        Qtml().StopMovie(FMovie);
        CheckMoviesError();
    });
}

void TQuickTimeMovie::Stop() {
    CvGuard("QuickTimeMovie.Stop failed: ", [&] {
        CheckBegin();
        Qtml().StopMovie(FMovie);
        CheckEnd();
    });
}

int16_t TQuickTimeMovie::GetVolume() {
    return Qtml().GetMovieVolume(FMovie);
}

void TQuickTimeMovie::SetVolume(int16_t volume) {
    CvGuard("QuickTimeMovie.SetVolume failed: ", [&] {
        Qtml().SetMovieVolume(FMovie, std::clamp<int16_t>(volume, -256, 256));
        CheckMoviesError();
    });
}

OSType TQuickTimeMovie::GetControllerType() {
    return CvGuard("QuickTimeMovie.GetControllerType failed: ", [&]() -> OSType {
        // The answer when there is no movie, no user data or no controller item; GetIsQTVRMovie
        // then returns false.
        constexpr OSType unknown = QtFourCC("????");
        if (!FMovie) {
            return unknown;
        }
        UserData data = Qtml().GetMovieUserData(FMovie);
        if (!data) {
            return unknown;
        }
        uint32_t bigEndian = 0;
        if (Qtml().GetUserDataItem(data, &bigEndian, 4, QtFourCC("ctyp"), 0) != qtNoErr) {
            return unknown;
        }
        // The item is stored big-endian; without the swap a little-endian machine would read qtvr
        // as rvtq and the comparisons in GetIsQTVRMovie would fail.
        return qFromBigEndian(bigEndian);
    });
}

bool TQuickTimeMovie::GetIsQTVRMovie() {
    return CvGuard("QuickTimeMovie.GetIsQTVRMovie failed: ", [&] {
        const OSType type = GetControllerType();
        return type == QtFourCC("qtvr") || type == QtFourCC("stna") || type == QtFourCC("STpn");
    });
}

bool TQuickTimeMovie::GetHasSoundTrack() {
    // One match is enough, so just the first such track is asked for; null means there is none.
    return CvGuard("QuickTimeMovie.GetHasSoundTrack failed: ",
                   [&] { return Qtml().GetMovieIndTrackType(FMovie, 1, QtFourCC("ears"), 6) != nullptr; });
}
