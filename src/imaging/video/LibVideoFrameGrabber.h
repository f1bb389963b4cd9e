#pragma once
// The front that turns one frame of a video file into a bitmap. It owns one grabber per
// available engine (Windows Media and QuickTime), picks the engine by the file's extension,
// falls back to the other engine when opening or grabbing fails, and hides both from callers.
// A front lives for one job and is used by one thread at a time.
#include "imaging/video/LibVideoFrameQuickTime.h"
#include "imaging/video/LibVideoFrameWinMedia.h"

#include <QImage>
#include <QString>

#include <memory>

class TVideoFrameGrabber {
public:
    // Tests both engines and records which are available.
    static bool IsSupported();
    static bool WindowsMediaAvailable();
    static bool QuickTimeAvailable();

    TVideoFrameGrabber();
    ~TVideoFrameGrabber();
    TVideoFrameGrabber(const TVideoFrameGrabber&) = delete;
    TVideoFrameGrabber& operator=(const TVideoFrameGrabber&) = delete;

    void SetFilename(const QString& name);
    void SetSecondsOffset(double seconds);
    // The duration in seconds of the open file; 0 on any failure.
    double GetDuration();
    void GrabFrame(QImage& bitmap);
    void GrabPosterFrame(QImage& bitmap);

    void Select(TVideoFrameGrabberBase* grabber);
    bool TryQuicktimeFirst(const QString& name);
    void TryQuickTime(const QString& name);
    void TryWindowsMedia(const QString& name);
    void SelectOppositeGrabber();

    // The engine in use: the Windows Media or the QuickTime grabber, or none.
    TVideoFrameGrabberBase* CurrentGrabber() const { return FCurrent; }
    TWindowsMediaGrabber* WindowsMediaGrabber() const { return FWinMedia.get(); }
    TQuickTimeGrabber* QuickTimeGrabber() const { return FQuickTime.get(); }

private:
    template <class Grab> void GrabWithFallback(Grab grab);

    QString FFileName;
    double FPosition = 0;
    std::unique_ptr<TWindowsMediaGrabber> FWinMedia;
    std::unique_ptr<TQuickTimeGrabber> FQuickTime;
    TVideoFrameGrabberBase* FCurrent = nullptr;
};
