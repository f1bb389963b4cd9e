#pragma once
// The QuickTime frame grabber: one QuickTime movie and the pictures of its frames.
#include "imaging/video/LibQuickTime.h"
#include "imaging/video/LibVideoFrame.h"

#include <memory>

class TQuickTimeGrabber final : public TVideoFrameGrabberBase {
public:
    // Whether QuickTime runs on this machine (QuickTimeSupported).
    static bool IsSupported();

    TQuickTimeGrabber() = default;
    ~TQuickTimeGrabber() override;

    void SetFilename(const QString& name) override;
    double GetDuration() override;
    void Cleanup() override;
    void GrabFrame(QImage& bitmap) override;
    void GrabPosterFrame(QImage& bitmap) override;

private:
    TQuickTimeMovie& OpenMovie();
    void PictToBitmap(PicHandle picture, QImage& bitmap);

    std::unique_ptr<TQuickTimeMovie> FMovie;
};
