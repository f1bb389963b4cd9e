/*
 * Drives a media detector through a fixed sequence: create it, give it the file, select the video
 * stream, then fetch that stream's media type. GrabFrame reads the frame size from the held media
 * type and asks the detector for the bits at FPosition. The detector, the stream flag and the
 * media type belong to one open file, and Cleanup resets them together.
 */
#include "imaging/video/LibVideoFrameWinMedia.h"

#include "Library/Utils/core/errors/CvException.h"
#include "imaging/DibBitmap.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A failing status becomes the system error of that status, with the given text.
void OleCheck(HResult status, const QString& text) {
    if (Failed(status)) {
        ECvException error(text);
        error.ErrorCode = status;
        throw error;
    }
}

} // namespace

// Clearing the fields after freeing makes a second call on the same record do nothing, which
// matters because both GetMediaType and Cleanup free it.
void FreeMediaType(MediaType& type) {
    if (type.cbFormat != 0) {
        MediaTaskMemFree(type.pbFormat);
        type.cbFormat = 0;
        type.pbFormat = nullptr;
    }
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

bool TWindowsMediaGrabber::IsSupported() {
    return CvGuard("TWindowsMediaGrabber.IsSupported: ", [] {
        std::unique_ptr<IMediaDet> probe;
        return !Failed(CreateMediaDet(probe));
    });
}

TWindowsMediaGrabber::TWindowsMediaGrabber() {
    CvGuard("TWindowsMediaGrabber.Create: ", [] {});
}

TWindowsMediaGrabber::~TWindowsMediaGrabber() {
    try {
        Cleanup();
    } catch (const std::exception&) {
        // Nothing is left to report to once the grabber goes.
    }
}

IMediaDet& TWindowsMediaGrabber::Detector() {
    if (!FDetector) {
        throw ECvException("No video file is open");
    }
    return *FDetector;
}

void TWindowsMediaGrabber::CreateMediaDetect() {
    CvGuard("TWindowsMediaGrabber.CreateMediaDetect: ", [&] {
        FDetector.reset();
        OleCheck(CreateMediaDet(FDetector), "Unable to create media detector");
    });
}

long TWindowsMediaGrabber::GetStreamCount() {
    return CvGuard("TWindowsMediaGrabber.GetStreamCount: ", [&] {
        long count = 0;
        OleCheck(Detector().get_OutputStreams(&count), "Error getting stream count");
        return count;
    });
}

bool TWindowsMediaGrabber::SeekVideoStream() {
    return CvGuard("TWindowsMediaGrabber.SeekVideoStream: ", [&] {
        // put_CurrentStream leaves the found stream selected in the detector, so the search need
        // not be repeated for the same file.
        if (FVideoStreamFound) {
            return true;
        }
        const long count = GetStreamCount();
        for (long i = 0; i < count; ++i) {
            MediaGuid major;
            if (Failed(Detector().put_CurrentStream(i)) || Failed(Detector().get_StreamType(&major))) {
                continue;
            }
            // A file with a single stream is accepted whatever its type says. With an audio stream
            // at 0 and video at 1, index 0 is passed over and index 1 is left selected.
            if (major == kMediaTypeVideo || count == 1) {
                FVideoStreamFound = true;
                return true;
            }
        }
        return false;
    });
}

bool TWindowsMediaGrabber::GetMediaType() {
    return CvGuard("TWindowsMediaGrabber.GetMediaType: ", [&] {
        // The held record's format block goes too, not only its interface.
        FreeMediaType(FMediaType);
        FMediaTypeHeld = false;
        OleCheck(Detector().get_StreamMediaType(&FMediaType), "Error Getting Media Type");
        FMediaTypeHeld = true;
        return true;
    });
}

void TWindowsMediaGrabber::SetFilename(const QString& name) {
    CvGuard("TWindowsMediaGrabber.SetFilename: ", [&] {
        if (name == FFileName && FDetector) {
            return;
        }
        Cleanup();
        CreateMediaDetect();
        const HResult rc = FDetector->put_Filename(name);
        if (rc == kE_FAIL) {
            // Dropped before OleCheck throws, so later calls report that no file is open.
            FDetector.reset();
        }
        OleCheck(rc, "Setting filename failed");
        if (!SeekVideoStream()) {
            throw ECvException("Video Stream not found");
        }
        if (!GetMediaType()) {
            throw ECvException("Error getting media type");
        }
        // Recorded last: the early return above must not take a file that failed part-way for an
        // open one.
        FFileName = name;
    });
}

double TWindowsMediaGrabber::GetDuration() {
    return CvGuard("TWindowsMediaGrabber.GetDuration: ", [&] {
        double seconds = 0;
        OleCheck(Detector().get_StreamLength(&seconds), "Error getting video duration");
        return seconds;
    });
}

void TWindowsMediaGrabber::GrabFrame(QImage& bitmap) {
    CvGuard("TWindowsMediaGrabber.GrabFrame: ", [&] {
        IMediaDet& detector = Detector();
        uint32_t offset = 0;
        // The two known formats keep their bitmap header at different offsets; any other format
        // leaves 0, which is refused below.
        if (FMediaType.formattype.Data1 == kFormatVideoInfo2.Data1) {
            offset = kVideoInfoHeader2BitmapOffset;
        } else if (FMediaType.formattype.Data1 == kFormatVideoInfo.Data1) {
            offset = kVideoInfoHeaderBitmapOffset;
        }
        if (offset == 0 || !FMediaType.pbFormat || FMediaType.cbFormat < offset + sizeof(BitmapInfoHeader)) {
            throw ECvException("Unsupported media type header");
        }
        BitmapInfoHeader format;
        std::memcpy(&format, FMediaType.pbFormat + offset, sizeof format);
        // A DIB height may be negative to mark top-down rows, but the detector is asked for a
        // plain size: -480 becomes 480.
        const long width = std::abs(format.biWidth);
        const long height = std::abs(format.biHeight);
        long size = 0;
        // Called without a buffer, the detector reports the bytes it needs; the second call fills
        // a buffer of that size.
        OleCheck(detector.GetBitmapBits(FPosition, &size, nullptr, width, height),
                 "Error getting buffer size");
        // Without room for a header the copy below would read past the buffer and the pixel length
        // would go negative.
        if (size < long(sizeof(BitmapInfoHeader))) {
            OleCheck(kE_FAIL, "Error getting buffer size");
        }
        std::vector<char> buffer(size_t(size), 0);
        OleCheck(detector.GetBitmapBits(FPosition, &size, buffer.data(), width, height),
                 "Error getting bitmap from frame buffer");
        BitmapInfoHeader header;
        std::memcpy(&header, buffer.data(), sizeof header);
        // The returned header gives the dimensions, as it describes the pixels that follow it.
        // With a 40-byte header, a 921640-byte buffer leaves 921600 bytes of pixels: 640 by 480 at
        // 24 bits.
        DibPixelsToBitmap(header.biWidth, std::abs(header.biHeight),
                          reinterpret_cast<const uint8_t*>(buffer.data()) + sizeof header,
                          int64_t(buffer.size()) - int64_t(sizeof header), bitmap);
    });
}

void TWindowsMediaGrabber::GrabPosterFrame(QImage& bitmap) {
    // The poster is simply the frame at the current position here, so an offset set earlier
    // affects it too.
    CvGuard("TWindowsMediaGrabber.GrabPosterFrame: ", [&] { GrabFrame(bitmap); });
}

void TWindowsMediaGrabber::Cleanup() {
    CvGuard("TWindowsMediaGrabber.Cleanup: ", [&] {
        FDetector.reset();
        // If this stayed true, the next file's detector would not have its video stream selected.
        FVideoStreamFound = false;
        if (FMediaTypeHeld) {
            FreeMediaType(FMediaType);
            FMediaType = MediaType{};
            FMediaTypeHeld = false;
        }
        // The name goes with the detector, so that opening that file again really opens it.
        FFileName.clear();
    });
}
