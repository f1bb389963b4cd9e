/*
 * Opens a movie through the QuickTime layer and renders single pictures of it into a QImage.
 * SetFilename must succeed first, since the duration and both grabs go through OpenMovie, which
 * throws without an open movie. Each picture ends in PictToBitmap, which also frees it.
 */
#include "imaging/video/LibVideoFrameQuickTime.h"

#include "Library/Utils/core/errors/CvException.h"
#include "imaging/video/LibQuickDraw.h"

#include <algorithm>
#include <cmath>

namespace {

void FreePicture(PicHandle picture) {
    if (picture && QuickDraw().KillPicture) {
        QuickDraw().KillPicture(picture);
    }
}

} // namespace

bool TQuickTimeGrabber::IsSupported() {
    return QuickTimeSupported();
}

TQuickTimeGrabber::~TQuickTimeGrabber() {
    try {
        Cleanup();
    } catch (const std::exception&) {
        // Nothing is left to report to once the grabber goes.
    }
}

TQuickTimeMovie& TQuickTimeGrabber::OpenMovie() {
    if (!FMovie || !FMovie->IsOpen()) {
        throw ECvException("No video file is open");
    }
    return *FMovie;
}

void TQuickTimeGrabber::SetFilename(const QString& name) {
    CvGuard("TQuickTimeGrabber.SetFilename: ", [&] {
        if (name == FFileName && FMovie) {
            return;
        }
        Cleanup();
        auto movie = std::make_unique<TQuickTimeMovie>();
        movie->SetFileName(name);
        movie->Open();
        // Stored only once Open has returned, so a failed open leaves no movie and an empty name.
        FMovie = std::move(movie);
        FFileName = name;
    });
}

double TQuickTimeGrabber::GetDuration() {
    return CvGuard("Error getting movie duration: ", [&] { return OpenMovie().GetDuration(); });
}

void TQuickTimeGrabber::PictToBitmap(PicHandle picture, QImage& bitmap) {
    if (!picture) {
        throw ECvException("Could not get pict from movie");
    }
    // The destructor frees the picture on every way out, also when SavePictToBitmap throws;
    // callers must not use the handle afterwards.
    struct Kill {
        PicHandle P;
        ~Kill() { FreePicture(P); }
    } kill{picture};
    SavePictToBitmap(picture, bitmap, FMovie->NaturalWidth(), FMovie->NaturalHeight());
}

void TQuickTimeGrabber::GrabFrame(QImage& bitmap) {
    CvGuard("TQuickTimeGrabber.GrabFrame: ", [&] {
        TQuickTimeMovie& movie = OpenMovie();
        // Seconds become movie time units: at a time scale of 600, 2.5 seconds give 1500. The
        // clamp turns a negative offset into 0 and keeps the cast within 32 bits.
        const double units = std::trunc(double(movie.GetTimeScale()) * FPosition);
        const auto time = TimeValue(std::clamp(units, 0.0, double(INT32_MAX)));
        PictToBitmap(SafeGetMoviePict(movie.GetMovie(), time), bitmap);
    });
}

void TQuickTimeGrabber::GrabPosterFrame(QImage& bitmap) {
    CvGuard("TQuickTimeGrabber.GrabPosterFrame: ", [&] {
        TQuickTimeMovie& movie = OpenMovie();
        PicHandle picture = SafeGetMoviePosterPict(movie.GetMovie());
        // The DIB is made just to see whether the poster picture can be rendered, and is released
        // at once. Without one the picture is dropped and the frame at time 0 takes its place.
        Handle dib = picture ? SafeGetDibFromPict(picture) : nullptr;
        if (dib) {
            Qtml().DisposeHandle(dib);
        } else {
            FreePicture(picture);
            picture = SafeGetMoviePict(movie.GetMovie(), 0);
        }
        PictToBitmap(picture, bitmap);
    });
}

void TQuickTimeGrabber::Cleanup() {
    CvGuard("TQuickTimeGrabber.Cleanup: ", [&] {
        FMovie.reset();
        FFileName.clear();
    });
}
