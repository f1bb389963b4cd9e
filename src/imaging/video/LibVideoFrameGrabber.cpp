/*
 * Settles which of two engines serves a job and keeps FCurrent pointing to the one in use. Opening
 * tries the engine preferred for the extension and then the other; a failed grab reopens the same
 * file in the opposite engine and asks again. The name and the offset are kept here so that the
 * second engine can be brought to the same point. Set the file name before the offset, because the
 * offset goes just to the engine in use at that moment.
 */
#include "imaging/video/LibVideoFrameGrabber.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QFileInfo>

#include <atomic>

namespace {

// Rewritten with the same values by every front that is made, from any thread.
std::atomic<bool> gWindowsMediaAvailable{false};
std::atomic<bool> gQuickTimeAvailable{false};

} // namespace

bool TVideoFrameGrabber::IsSupported() {
    return CvGuard("TVideoFramGrabber.IsSupported: ", [] {
        gWindowsMediaAvailable = TWindowsMediaGrabber::IsSupported();
        gQuickTimeAvailable = TQuickTimeGrabber::IsSupported();
        return gWindowsMediaAvailable || gQuickTimeAvailable;
    });
}

bool TVideoFrameGrabber::WindowsMediaAvailable() {
    return gWindowsMediaAvailable;
}

bool TVideoFrameGrabber::QuickTimeAvailable() {
    return gQuickTimeAvailable;
}

TVideoFrameGrabber::TVideoFrameGrabber() {
    CvGuard("TVideoFramGrabber.Create: ", [&] {
        IsSupported();
        if (gWindowsMediaAvailable) {
            FWinMedia = std::make_unique<TWindowsMediaGrabber>();
        }
        if (gQuickTimeAvailable) {
            FQuickTime = std::make_unique<TQuickTimeGrabber>();
        }
        // Windows Media is the starting choice when both engines exist; with neither, both owners
        // are empty and FCurrent is null.
        FCurrent = FWinMedia ? static_cast<TVideoFrameGrabberBase*>(FWinMedia.get()) : FQuickTime.get();
    });
}

TVideoFrameGrabber::~TVideoFrameGrabber() {
    try {
        CvGuard("TVideoFramGrabber.Destroy: ", [&] {
            // FCurrent only borrows from the two owners, so it is cleared before they free what it
            // points to.
            FCurrent = nullptr;
            FWinMedia.reset();
            FQuickTime.reset();
        });
    } catch (const std::exception&) {
        // Nothing is left to report to once the front goes.
    }
}

void TVideoFrameGrabber::Select(TVideoFrameGrabberBase* grabber) {
    CvGuard("TVideoFramGrabber.Select: ", [&] { FCurrent = grabber; });
}

bool TVideoFrameGrabber::TryQuicktimeFirst(const QString& name) {
    return CvGuard("TVideoFramGrabber.TryQuicktimeFirst: ", [&] {
        // Upper-casing makes the test blind to case: "clip.mov" gives ".MOV" and goes to QuickTime
        // first, while "clip.avi" gives ".AVI" and goes to Windows Media first.
        const QString ext = "." + QFileInfo(name).suffix().toUpper();
        return (ext == ".MOV" || ext == ".3G2" || ext == ".3GP") && gQuickTimeAvailable;
    });
}

void TVideoFrameGrabber::TryQuickTime(const QString& name) {
    CvGuard("TVideoFramGrabber.TryQuickTime: ", [&] {
        if (!gQuickTimeAvailable) {
            throw ECvException("Quicktime not supported on this machine.");
        }
        // The assignment below destroys the old QuickTime grabber. If FCurrent still pointed to it
        // and SetFilename then threw, FCurrent would dangle.
        if (FCurrent == FQuickTime.get()) {
            FCurrent = nullptr;
        }
        FQuickTime = std::make_unique<TQuickTimeGrabber>();
        FQuickTime->SetFilename(name);
        Select(FQuickTime.get());
    });
}

void TVideoFrameGrabber::TryWindowsMedia(const QString& name) {
    CvGuard("TVideoFramGrabber.TryWindowsMedia: ", [&] {
        // The flag is shared by all fronts and may change after this one was made, so the owned
        // pointer is tested as well.
        if (!gWindowsMediaAvailable || !FWinMedia) {
            throw ECvException("Windows Media not supported on this machine.");
        }
        FWinMedia->SetFilename(name);
        Select(FWinMedia.get());
    });
}

void TVideoFrameGrabber::SetFilename(const QString& name) {
    CvGuard("TVideoFramGrabber.SetFilename: ", [&] {
        if (!gWindowsMediaAvailable && !gQuickTimeAvailable) {
            throw ECvException("Could not find support for WindowsMedia or QuickTime on this machine.");
        }
        // Setting the same name again keeps the open engine, also when a failed grab has switched
        // to the other one.
        if (name == FFileName) {
            return;
        }
        try {
            if (TryQuicktimeFirst(name)) {
                try {
                    TryQuickTime(name);
                } catch (const std::exception&) {
                    // The other engine gets its turn; its failure is raised.
                    TryWindowsMedia(name);
                }
            } else {
                try {
                    TryWindowsMedia(name);
                } catch (const std::exception&) {
                    // The other engine gets its turn; its failure is raised.
                    TryQuickTime(name);
                }
            }
        } catch (...) {
            // Neither engine holds the file: nothing of an earlier file may answer for it.
            FFileName.clear();
            FCurrent = nullptr;
            throw;
        }
        FFileName = name;
    });
}

void TVideoFrameGrabber::SetSecondsOffset(double seconds) {
    CvGuard("TVideoFramGrabber.SetSecondsOffset: ", [&] {
        if (FCurrent) {
            FCurrent->SetPosition(seconds);
        }
        // Kept for GrabWithFallback, which hands it to the other engine; it is stored even when no
        // engine is in use.
        FPosition = seconds;
    });
}

double TVideoFrameGrabber::GetDuration() {
    try {
        return FCurrent ? FCurrent->GetDuration() : 0.0;
    } catch (const std::exception&) {
        // 0 stands for an unknown duration.
        return 0;
    }
}

void TVideoFrameGrabber::SelectOppositeGrabber() {
    CvGuard("TVideoFramGrabber.SelectOppositeGrabber: ", [&] {
        // FCurrent is tested for null first, because with no engine in use and no QuickTime
        // grabber the two null pointers would compare equal.
        if (FCurrent && FCurrent == FQuickTime.get()) {
            TryWindowsMedia(FFileName);
        } else {
            TryQuickTime(FFileName);
        }
    });
}

template <class Grab> void TVideoFrameGrabber::GrabWithFallback(Grab grab) {
    try {
        if (!FCurrent) {
            throw ECvException("No video file is open");
        }
        grab(*FCurrent);
    } catch (const std::exception&) {
        // The other engine gets its turn; its failure is raised.
        SelectOppositeGrabber();
        // The engine just selected may not have seen the offset. With 2.5 seconds set earlier,
        // leaving this out could grab some other moment of the film.
        FCurrent->SetPosition(FPosition);
        grab(*FCurrent);
    }
}

void TVideoFrameGrabber::GrabFrame(QImage& bitmap) {
    GrabWithFallback([&](TVideoFrameGrabberBase& g) { g.GrabFrame(bitmap); });
}

void TVideoFrameGrabber::GrabPosterFrame(QImage& bitmap) {
    GrabWithFallback([&](TVideoFrameGrabberBase& g) { g.GrabPosterFrame(bitmap); });
}
