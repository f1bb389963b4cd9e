#pragma once
// Renders a timeline into a video file on FFmpeg: Windows Media (ASF with wmv1 and wmav2 at the
// profile's rates) or AVI (uncompressed BGR frames and 16-bit PCM). Frames run at 30000/1001.
// Meant for a worker thread: progress goes to a callback, whose false answer stops the render
// at the next frame and leaves the file written so far.
#include "platform/editing/EditTimeline.h"

#include <QString>

#include <functional>

struct TEdOutputSettings {
    bool Wmv = true;
    // The frame size written (the frames are scaled when the timeline's differs).
    int Width = 320, Height = 240;
    int64_t VideoBitrate = 314000;
    double KeyframeSeconds = 4.0;
    int64_t AudioBitrate = 32000;
    int SampleRate = 32000;
};

// The AVI settings for a timeline: its own frame size, 44100 Hz.
TEdOutputSettings AviOutputSettings(const TEdTimeline& timeline);

// Reads the rates a Windows Media profile text gives: the video bit rate and key-frame spacing,
// the frame size of its bitmap header, and the audio bit rate and sample rate.
TEdOutputSettings WmvOutputSettings(const QString& profileText);

// True when this FFmpeg can encode what the show needs; otherwise the missing encoder names.
bool ShowEncodersAvailable(QStringList& missing);

// percent 0..100; answer false to stop.
using TEdRenderProgress = std::function<bool(double percent)>;

// Renders; true when it ran to the end, false when the callback stopped it. Failures raise
// EEditingError.
bool RenderTimelineToFile(const TEdTimeline& timeline, const QString& fileName,
                          const TEdOutputSettings& settings, const TEdRenderProgress& progress);
