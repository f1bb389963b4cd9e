#pragma once
// The media detector that the Windows Media frame grabber expects, on FFmpeg: one file, its
// output streams, the current stream's major type, media type and length, and the bitmap of a
// frame at a time. Methods keep the detector's names and answer statuses (negative = failure).
// The detector is created through a class factory, so a test can put another one in its place.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

using HResult = int32_t;

constexpr HResult kS_OK = 0;
constexpr HResult kE_FAIL = HResult(0x80004005);
constexpr HResult kE_INVALIDARG = HResult(0x80070057);
constexpr HResult kE_POINTER = HResult(0x80004003);
constexpr HResult kE_OUTOFMEMORY = HResult(0x8007000E);
constexpr HResult kFileNotFound = HResult(0x80070002);
constexpr HResult kUnknownFileType = HResult(0x8004022B);
constexpr HResult kClassNotRegistered = HResult(0x80040154);

inline bool Failed(HResult status) {
    return status < 0;
}

struct MediaGuid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
    bool operator==(const MediaGuid&) const = default;
};

// Media major types and format types, as the detector reports them.
constexpr MediaGuid kMediaTypeVideo{
    0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr MediaGuid kMediaTypeAudio{
    0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr MediaGuid kMediaTypeStream{
    0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr MediaGuid kFormatVideoInfo{
    0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
constexpr MediaGuid kFormatVideoInfo2{
    0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
constexpr MediaGuid kFormatWaveFormatEx{
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// Offsets of the bitmap information header inside the two video format blocks.
constexpr uint32_t kVideoInfoHeaderBitmapOffset = 48;
constexpr uint32_t kVideoInfoHeader2BitmapOffset = 72;

// An interface a media type may carry; released by FreeMediaType.
class MediaUnknown {
public:
    virtual ~MediaUnknown() = default;
    virtual void Release() = 0;
};

// A media type record. The format block is allocated with MediaTaskMemAlloc and belongs to
// the record's holder, who frees it with MediaTaskMemFree.
struct MediaType {
    MediaGuid majortype;
    MediaGuid subtype;
    bool bFixedSizeSamples = false;
    bool bTemporalCompression = false;
    uint32_t lSampleSize = 0;
    MediaGuid formattype;
    MediaUnknown* pUnk = nullptr;
    uint32_t cbFormat = 0;
    uint8_t* pbFormat = nullptr;
};

void* MediaTaskMemAlloc(size_t size);
void MediaTaskMemFree(void* block);

class IMediaDet {
public:
    virtual ~IMediaDet() = default;
    virtual HResult put_Filename(const QString& name) = 0;
    virtual HResult get_OutputStreams(long* count) = 0;
    virtual HResult put_CurrentStream(long index) = 0;
    virtual HResult get_StreamType(MediaGuid* majorType) = 0;
    virtual HResult get_StreamMediaType(MediaType* type) = 0;
    virtual HResult get_StreamLength(double* seconds) = 0;
    // With buffer null only *bufferSize is set: a 40-byte bitmap header and the 24-bit pixels.
    virtual HResult GetBitmapBits(double streamTime, long* bufferSize, char* buffer, long width,
                                  long height) = 0;
};

using MediaDetFactory = std::function<HResult(std::unique_ptr<IMediaDet>& detector)>;

// Creates a media detector through the registered factory (the FFmpeg one unless replaced).
HResult CreateMediaDet(std::unique_ptr<IMediaDet>& detector);
// Puts another factory in place (an empty one: no detector can be created); the FFmpeg
// factory is restored by RestoreMediaDetFactory.
void ReplaceMediaDetFactory(MediaDetFactory factory);
void RestoreMediaDetFactory();
// The FFmpeg detector itself, for factories that wrap it.
std::unique_ptr<IMediaDet> NewFfmpegMediaDet();
