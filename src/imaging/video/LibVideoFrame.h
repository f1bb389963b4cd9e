#pragma once
// The abstract frame grabber: one engine that opens a video file and turns one of its frames
// into a 24-bit bitmap at the video's own size. Used by one thread at a time.
#include <QImage>
#include <QString>

class TVideoFrameGrabberBase {
public:
    TVideoFrameGrabberBase() = default;
    // Each engine's destructor releases its open file (Cleanup) itself: the base cannot reach
    // an engine's Cleanup once that engine's part of the object is gone.
    virtual ~TVideoFrameGrabberBase() = default;
    TVideoFrameGrabberBase(const TVideoFrameGrabberBase&) = delete;
    TVideoFrameGrabberBase& operator=(const TVideoFrameGrabberBase&) = delete;

    virtual void SetFilename(const QString& name) = 0;
    virtual double GetDuration() = 0;
    virtual void Cleanup() = 0;
    virtual void GrabFrame(QImage& bitmap) = 0;
    virtual void GrabPosterFrame(QImage& bitmap) = 0;

    // Seconds from the start of the video of the next GrabFrame.
    double Position() const { return FPosition; }
    void SetPosition(double seconds) { FPosition = seconds; }
    // The file currently open; empty when none is.
    const QString& FileName() const { return FFileName; }

protected:
    double FPosition = 0;
    QString FFileName;
};
