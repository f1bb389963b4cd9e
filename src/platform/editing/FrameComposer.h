#pragma once
// Draws the frames of a timeline's video group: at each time the topmost clip, blended or wiped
// from what lies below while its track's transition runs. Pictures are decoded when their clip
// first shows and dropped once their last clip is over, so a long show holds only a few.
#include "platform/editing/EditTimeline.h"

#include <QImage>
#include <QString>

#include <map>

// Frames run at 30000/1001 per second.
constexpr int ShowFrameRateNum = 30000;
constexpr int ShowFrameRateDen = 1001;

class TEdFrameComposer {
public:
    explicit TEdFrameComposer(const TEdTimeline& timeline);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    double Duration() const { return FDuration; }
    int64_t FrameCount() const;
    static double FrameTime(int64_t frame);

    // The frame at a time, RGB888. The image stays valid until the next call.
    const QImage& Frame(double seconds);

    // A source fitted into the frame keeping its aspect ratio, centred on black.
    static QImage FitToFrame(const QImage& source, int width, int height);

private:
    const QImage& Source(const QString& fileName);
    void DropFinished(double seconds);

    const TEdGroup* FVideo = nullptr;
    int FWidth = 320, FHeight = 240;
    double FDuration = 0;
    std::map<QString, QImage> FImages;
    std::map<QString, double> FLastUse; // the end of the last clip of each source
    QImage FBlack, FOut;
};
