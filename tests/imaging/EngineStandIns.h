#pragma once
// Stand-ins for the two video engines: a QuickTime library image put in place of the built-in
// one for a test's lifetime, and a media detector that wraps the real one and fails on demand.
#include "imaging/video/LibQuickTimeBase.h"
#include "platform/media/MediaDet.h"

#include <memory>

namespace enginestandins {

// Puts image (nullptr: no library at all) in place of the QuickTime library and lets the
// binding load again; the destructor restores the built-in library.
class QuickTimeLibraryScope {
public:
    explicit QuickTimeLibraryScope(const QtmlLibraryImage* image) {
        FinalizeLibQuickTimeBase();
        QtmlReplaceLibrary("qtmlClient.dll", image);
        InitializeLibQuickTimeBase();
    }
    ~QuickTimeLibraryScope() {
        FinalizeLibQuickTimeBase();
        QtmlRestoreLibrary("qtmlClient.dll");
        InitializeLibQuickTimeBase();
    }
    QuickTimeLibraryScope(const QuickTimeLibraryScope&) = delete;
    QuickTimeLibraryScope& operator=(const QuickTimeLibraryScope&) = delete;
};

struct DetectorKnobs {
    bool FailGrab = false;            // GetBitmapBits fails when asked for the pixels
    bool AudioFormatForVideo = false; // the media type carries the wave format, not a video header
    int FilenamesSet = 0;             // put_Filename calls seen
};

class WrappedDetector final : public IMediaDet {
public:
    explicit WrappedDetector(std::shared_ptr<DetectorKnobs> knobs) : FKnobs(std::move(knobs)) {}
    HResult put_Filename(const QString& name) override {
        ++FKnobs->FilenamesSet;
        return FReal->put_Filename(name);
    }
    HResult get_OutputStreams(long* count) override { return FReal->get_OutputStreams(count); }
    HResult put_CurrentStream(long index) override { return FReal->put_CurrentStream(index); }
    HResult get_StreamType(MediaGuid* major) override { return FReal->get_StreamType(major); }
    HResult get_StreamMediaType(MediaType* type) override {
        const HResult rc = FReal->get_StreamMediaType(type);
        if (FKnobs->AudioFormatForVideo) {
            type->formattype = kFormatWaveFormatEx;
        }
        return rc;
    }
    HResult get_StreamLength(double* seconds) override { return FReal->get_StreamLength(seconds); }
    HResult GetBitmapBits(double time, long* size, char* buffer, long width, long height) override {
        if (buffer && FKnobs->FailGrab) {
            return kE_FAIL;
        }
        return FReal->GetBitmapBits(time, size, buffer, width, height);
    }

private:
    std::shared_ptr<DetectorKnobs> FKnobs;
    std::unique_ptr<IMediaDet> FReal = NewFfmpegMediaDet();
};

// Puts the wrapped detector (or, with no knobs, none at all) in place for a test's lifetime.
class DetectorScope {
public:
    explicit DetectorScope(std::shared_ptr<DetectorKnobs> knobs) {
        if (!knobs) {
            ReplaceMediaDetFactory(nullptr);
            return;
        }
        ReplaceMediaDetFactory([knobs](std::unique_ptr<IMediaDet>& detector) {
            detector = std::make_unique<WrappedDetector>(knobs);
            return kS_OK;
        });
    }
    ~DetectorScope() { RestoreMediaDetFactory(); }
    DetectorScope(const DetectorScope&) = delete;
    DetectorScope& operator=(const DetectorScope&) = delete;
};

} // namespace enginestandins
