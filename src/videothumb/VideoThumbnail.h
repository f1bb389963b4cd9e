#pragma once
// The work of the video thumbnail creator: one frame of a video, reduced to a thumbnail of
// 256 colours, written as a bitmap file; a placeholder picture when the video gives no frame.
#include <QImage>
#include <QString>

#include <functional>

namespace cvvideo {

struct TCvVideoJob {
    QString VideoFile;
    QString OutputFile;
    int Width = 180;
    int Height = 180;
    // Seconds; below 0 the video's poster frame.
    float Position = -1;
};

// The thumbnail of the job's video: the frame scaled to fit the job's box and reduced to 256
// colours by the imaging library, or a placeholder. Failures end in the placeholder; nothing is
// raised.
QImage BuildVideoThumbnail(const TCvVideoJob& job);

// Builds the thumbnail and writes it to the output file as a bitmap, replacing the file whole.
// cancelled is asked once the thumbnail is built: when it says so, nothing is written. False when
// nothing was written.
bool MakeThumbnail(const TCvVideoJob& job, const std::function<bool()>& cancelled = {});

// The pictures shown for a video without a frame, and for a RealMedia file.
QImage VideoPlaceholderBitmap();
QImage RealVideoPlaceholderBitmap();

} // namespace cvvideo
