#pragma once
// The Windows Media frame grabber: a media detector opens the file, finds its video stream and
// hands out the bitmap of a frame at a time. The detector here is the movie layer's.
#include "imaging/video/LibVideoFrame.h"
#include "platform/media/MediaDet.h"

#include <memory>

// Frees a media type's format block and releases its interface.
void FreeMediaType(MediaType& type);

class TWindowsMediaGrabber final : public TVideoFrameGrabberBase {
public:
    // Whether a media detector can be created on this machine.
    static bool IsSupported();

    TWindowsMediaGrabber();
    ~TWindowsMediaGrabber() override;

    void SetFilename(const QString& name) override;
    double GetDuration() override;
    void Cleanup() override;
    void GrabFrame(QImage& bitmap) override;
    void GrabPosterFrame(QImage& bitmap) override;

    void CreateMediaDetect();
    long GetStreamCount();
    bool SeekVideoStream();
    bool GetMediaType();

private:
    IMediaDet& Detector();

    std::unique_ptr<IMediaDet> FDetector;
    bool FVideoStreamFound = false;
    bool FMediaTypeHeld = false;
    MediaType FMediaType;
};
