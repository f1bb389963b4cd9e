/*
 * Builds a video's thumbnail in a TPict and either hands it out as a QImage or saves it to the
 * job's output file. Both ways go through BuildRecord, which puts in the placeholder when no frame
 * was loaded. Both log a standard exception with the video's name; BuildVideoThumbnail then
 * returns the placeholder, MakeThumbnail false.
 */
#include "videothumb/VideoThumbnail.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/thumbnails/BitmapResources.h"
#include "imaging/PictThumbnailBuild.h"

namespace cvvideo {

namespace {

// The picture record's own video build, so the program's thumbnails match those the main
// program makes in-process.
std::unique_ptr<TPict> BuildRecord(const TCvVideoJob& job) {
    auto pict = std::make_unique<TPict>();
    // The leading :: below names the global builder, not this namespace's function of the same
    // name, which takes a job.
    pict->SetFileName(job.VideoFile);
    ::BuildVideoThumbnail(*pict, job.Width, job.Height, job.Position);
    if (!pict->HasThumbnailLoaded()) {
        pict->SetVideoPlaceholderThumbnail();
    }
    return pict;
}

} // namespace

QImage VideoPlaceholderBitmap() {
    return LoadBitmapResource(QStringLiteral("VIDEO_THUMBNAIL"));
}

QImage RealVideoPlaceholderBitmap() {
    return LoadBitmapResource(QStringLiteral("VIDEO_REAL"));
}

QImage BuildVideoThumbnail(const TCvVideoJob& job) {
    try {
        QImage thumbnail;
        BuildRecord(job)->CopyThumbnailToBitmap(thumbnail);
        return thumbnail.isNull() ? VideoPlaceholderBitmap() : thumbnail;
    } catch (const std::exception& e) {
        AddToLog("Video thumbnail of " + job.VideoFile + ": " + ExceptionMessage(e));
        return VideoPlaceholderBitmap();
    }
}

bool MakeThumbnail(const TCvVideoJob& job, const std::function<bool()>& cancelled) {
    try {
        const std::unique_ptr<TPict> record = BuildRecord(job);
        // Calling an empty std::function would throw, so it is tested first.
        if (cancelled && cancelled()) {
            return false;
        }
        // A placeholder is saved the same way, so true does not mean that a frame was found.
        return record->SaveThumbnailToFile(job.OutputFile);
    } catch (const std::exception& e) {
        AddToLog("Video thumbnail of " + job.VideoFile + ": " + ExceptionMessage(e));
        return false;
    }
}

} // namespace cvvideo
