#pragma once
// The work of the video thumbnail creator: one frame of a video, reduced to a thumbnail of
// 256 colours, written as a bitmap file; a placeholder picture when the video gives no frame.
#include <QImage>
#include <QString>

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
// False when nothing could be written.
bool MakeThumbnail(const TCvVideoJob& job);

// The pictures shown for a video without a frame, and for a RealMedia file.
QImage VideoPlaceholderBitmap();
QImage RealVideoPlaceholderBitmap();

} // namespace cvvideo
