/*
 * Answers questions about a movie file and renders its frames as bitmaps, on top of MovieDecoder.
 * A file is opened first and a stream selected next; the stream queries then describe that
 * selection, while GetBitmapBits needs just an open file with a video stream. Results go through
 * out pointers and outcomes through status codes. Detectors come from a replaceable factory
 * function, guarded by one lock.
 */
#include "platform/media/MediaDet.h"

#include "platform/media/DibFormat.h"
#include "platform/media/MovieDecoder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

#pragma pack(push, 1)
// Packing makes this 18 bytes; with natural alignment it would be padded to 20 and the block size
// would be wrong.
struct WaveFormatEx {
    uint16_t wFormatTag = 1;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};
#pragma pack(pop)

// The video format block: source and target rectangles, bit rate, error rate and frame time
// (48 bytes), for the second form also interlace, copy-protection, aspect-ratio and control
// words (72 bytes), then the bitmap information header.
uint8_t* VideoFormatBlock(const MovieStreamInfo& s, bool second, uint32_t* size) {
    // The total is 48 + 40 = 88 bytes for the first form and 72 + 40 = 112 for the second.
    const uint32_t offset = second ? kVideoInfoHeader2BitmapOffset : kVideoInfoHeaderBitmapOffset;
    *size = offset + uint32_t(sizeof(BitmapInfoHeader));
    auto* block = static_cast<uint8_t*>(MediaTaskMemAlloc(*size));
    if (!block) {
        return nullptr;
    }
    // Fields not written below, such as the error rate and the interlace words, stay zero.
    std::memset(block, 0, *size);
    const int32_t rect[4] = {0, 0, s.Width, s.Height};
    std::memcpy(block, rect, sizeof rect);
    std::memcpy(block + 16, rect, sizeof rect);
    // The field has 32 bits, so a larger rate is capped instead of wrapping.
    const uint32_t bitRate = uint32_t(std::min<int64_t>(s.BitRate, UINT32_MAX));
    std::memcpy(block + 32, &bitRate, 4);
    // Frame time in units of 100 ns: 25 frames a second give 400000. An unknown rate gives 0 and
    // avoids dividing by zero.
    const int64_t frameTime = s.FrameRate > 0 ? int64_t(std::llround(1e7 / s.FrameRate)) : 0;
    std::memcpy(block + 40, &frameTime, 8);
    if (second) {
        const uint32_t aspect[2] = {uint32_t(s.Width), uint32_t(s.Height)};
        // Offset 56 lies past the 48 bytes common to both forms and two 4-byte words left at zero.
        std::memcpy(block + 56, aspect, sizeof aspect);
    }
    BitmapInfoHeader header;
    header.biWidth = s.Width;
    header.biHeight = s.Height;
    header.biCompression = s.CodecTag;
    std::memcpy(block + offset, &header, sizeof header);
    return block;
}

// Derives the sizes from the stream: 2 channels of 16 bits at 48000 Hz give a block of 4 bytes and
// 192000 bytes a second. The format tag stays 1 whatever the codec, and cbSize 0 says that no
// extra bytes follow.
uint8_t* AudioFormatBlock(const MovieStreamInfo& s, uint32_t* size) {
    *size = uint32_t(sizeof(WaveFormatEx));
    auto* block = static_cast<uint8_t*>(MediaTaskMemAlloc(*size));
    if (!block) {
        return nullptr;
    }
    WaveFormatEx wave;
    wave.nChannels = uint16_t(s.Channels);
    wave.nSamplesPerSec = uint32_t(s.SampleRate);
    wave.wBitsPerSample = uint16_t(s.BitsPerSample);
    wave.nBlockAlign = uint16_t(s.Channels * s.BitsPerSample / 8);
    wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
    std::memcpy(block, &wave, sizeof wave);
    return block;
}

class FfmpegMediaDet final : public IMediaDet {
public:
    HResult put_Filename(const QString& name) override {
        // Reset before opening, so an index chosen for the previous file cannot apply to the new
        // one, even if the open fails.
        FCurrent = -1;
        switch (FDecoder.Open(name)) {
        case MovieOpenResult::Ok:
            return kS_OK;
        case MovieOpenResult::FileMissing:
            return kFileNotFound;
        case MovieOpenResult::UnknownFormat:
            return kUnknownFileType;
        case MovieOpenResult::NotReadable:
        case MovieOpenResult::NoStreams:
            break;
        }
        return kE_FAIL;
    }

    HResult get_OutputStreams(long* count) override {
        if (!count) {
            return kE_POINTER;
        }
        if (!FDecoder.IsOpen()) {
            return kE_FAIL;
        }
        *count = long(FDecoder.Streams().size());
        return kS_OK;
    }

    // Indexes start at 0. A rejected index leaves the earlier selection in place.
    HResult put_CurrentStream(long index) override {
        if (!FDecoder.IsOpen()) {
            return kE_FAIL;
        }
        if (index < 0 || index >= long(FDecoder.Streams().size())) {
            return kE_INVALIDARG;
        }
        FCurrent = index;
        return kS_OK;
    }

    HResult get_StreamType(MediaGuid* majorType) override {
        const MovieStreamInfo* s = nullptr;
        if (const HResult rc = CurrentFor(majorType, s); Failed(rc)) {
            return rc;
        }
        *majorType = MajorType(*s);
        return kS_OK;
    }

    // Overwrites the record without freeing what it held, so the caller must have released an
    // earlier format block. On success the new block belongs to the caller.
    HResult get_StreamMediaType(MediaType* type) override {
        const MovieStreamInfo* s = nullptr;
        if (const HResult rc = CurrentFor(type, s); Failed(rc)) {
            return rc;
        }
        *type = MediaType{};
        type->majortype = MajorType(*s);
        if (s->Kind == MovieStreamKind::Video) {
            type->formattype = s->NonSquareOrInterlaced ? kFormatVideoInfo2 : kFormatVideoInfo;
            type->pbFormat = VideoFormatBlock(*s, s->NonSquareOrInterlaced, &type->cbFormat);
            type->bTemporalCompression = true;
        } else if (s->Kind == MovieStreamKind::Audio) {
            type->formattype = kFormatWaveFormatEx;
            type->pbFormat = AudioFormatBlock(*s, &type->cbFormat);
            type->bFixedSizeSamples = true;
        }
        // The block builders set the size before they allocate, so a size without a pointer means
        // that the allocation failed. Streams of other kinds have neither and succeed with an
        // empty format.
        if (type->cbFormat != 0 && !type->pbFormat) {
            type->cbFormat = 0;
            return kE_OUTOFMEMORY;
        }
        return kS_OK;
    }

    HResult get_StreamLength(double* seconds) override {
        const MovieStreamInfo* s = nullptr;
        if (const HResult rc = CurrentFor(seconds, s); Failed(rc)) {
            return rc;
        }
        *seconds = s->DurationSeconds;
        return kS_OK;
    }

    // Meant for two calls: one with a null buffer to learn the size, one to fetch the frame. A 5 x
    // 2 frame has rows of 15 bytes padded to 16, so it needs 40 + 2 * 16 = 72 bytes. The stream
    // chosen with put_CurrentStream plays no part.
    HResult GetBitmapBits(double streamTime, long* bufferSize, char* buffer, long width,
                          long height) override {
        if (!bufferSize && !buffer) {
            return kE_POINTER;
        }
        if (!FDecoder.IsOpen() || FDecoder.VideoStream() < 0) {
            return kE_FAIL;
        }
        // Bounds each side and the 64-bit product before the sizes are narrowed to int and used
        // for the block size.
        if (width <= 0 || height <= 0 || width > kMaxMovieFrameSide || height > kMaxMovieFrameSide ||
            int64_t(width) * height > kMaxMovieFramePixels) {
            return kE_INVALIDARG;
        }
        const int64_t needed = DibBlockSize(int(width), int(height));
        if (!buffer) {
            *bufferSize = long(needed);
            return kS_OK;
        }
        // A null bufferSize skips this check; the buffer must then hold the full block.
        if (bufferSize && *bufferSize < needed) {
            return kE_INVALIDARG;
        }
        auto* block = reinterpret_cast<uint8_t*>(buffer);
        // Written before decoding, so a failed decode leaves a header in the buffer.
        WriteDibHeader(block, int(width), int(height));
        return FDecoder.DecodeFrameAt(streamTime, int(width), int(height), block + sizeof(BitmapInfoHeader),
                                      DibRowStride(width))
                   ? kS_OK
                   : kE_FAIL;
    }

private:
    // The current stream, for a call that answers through out.
    HResult CurrentFor(const void* out, const MovieStreamInfo*& stream) const {
        // A null out pointer is reported ahead of a missing file or selection. The three stream
        // queries share this order of checks.
        if (!out) {
            return kE_POINTER;
        }
        if (!FDecoder.IsOpen() || FCurrent < 0 || FCurrent >= long(FDecoder.Streams().size())) {
            return kE_FAIL;
        }
        stream = &FDecoder.Streams()[size_t(FCurrent)];
        return kS_OK;
    }

    static MediaGuid MajorType(const MovieStreamInfo& s) {
        // With no default label, the compiler can warn when a new kind is not handled here.
        switch (s.Kind) {
        case MovieStreamKind::Video:
            return kMediaTypeVideo;
        case MovieStreamKind::Audio:
            return kMediaTypeAudio;
        case MovieStreamKind::Other:
            break;
        }
        return kMediaTypeStream;
    }

    MovieDecoder FDecoder;
    long FCurrent = -1;
};

HResult FfmpegFactory(std::unique_ptr<IMediaDet>& detector) {
    detector = NewFfmpegMediaDet();
    return kS_OK;
}

// Guards the function object in Factory(), which may be replaced while another thread creates a
// detector.
std::mutex gFactoryLock;

MediaDetFactory& Factory() {
    static MediaDetFactory factory = FfmpegFactory;
    return factory;
}

} // namespace

// Pairs with MediaTaskMemFree; a format block must go back through that function.
void* MediaTaskMemAlloc(size_t size) {
    return std::malloc(size);
}

void MediaTaskMemFree(void* block) {
    std::free(block);
}

std::unique_ptr<IMediaDet> NewFfmpegMediaDet() {
    return std::make_unique<FfmpegMediaDet>();
}

HResult CreateMediaDet(std::unique_ptr<IMediaDet>& detector) {
    // Drops the caller's earlier detector first, so it does not survive a failure and pass for a
    // new one.
    detector.reset();
    MediaDetFactory factory;
    {
        // Copies the factory under the lock and calls it outside, so a factory may itself create a
        // detector or replace the factory without a deadlock.
        const std::lock_guard lock(gFactoryLock);
        factory = Factory();
    }
    // Calling an empty std::function would throw, so this case gets a status of its own.
    if (!factory) {
        return kClassNotRegistered;
    }
    const HResult rc = factory(detector);
    // A factory that claims success but delivers nothing is turned into a failure, so a success
    // status guarantees a detector.
    if (!Failed(rc) && !detector) {
        return kE_FAIL;
    }
    return rc;
}

// Affects later calls of CreateMediaDet; detectors already handed out stay as they are.
void ReplaceMediaDetFactory(MediaDetFactory factory) {
    const std::lock_guard lock(gFactoryLock);
    Factory() = std::move(factory);
}

void RestoreMediaDetFactory() {
    ReplaceMediaDetFactory(FfmpegFactory);
}
