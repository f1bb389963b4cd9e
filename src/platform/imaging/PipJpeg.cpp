/*
 * Reads, decodes, encodes and losslessly turns JPEG data held in memory. Header reading and
 * decoding share one decompressor per thread, whereas encoding and transforming each make a handle
 * for the call. DecodeJpeg works from the header to the size limits, then to a DCT scale, and
 * allocates pixels only after that. Failures are raised as PipError with TurboJPEG's own text,
 * except in ReadJpegHeader, which returns false.
 */
#include "platform/imaging/PipJpeg.h"

#include "platform/imaging/PipCore.h"
#include "platform/imaging/PipLimits.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>

namespace pip {

namespace {

// Owns one TurboJPEG handle and destroys it on every way out, exceptions included. Copying is
// disabled because two owners would destroy the same handle twice.
struct TjHandle {
    tjhandle h;
    explicit TjHandle(tjhandle handle) : h(handle) {
        if (!h) {
            throw PipError(QStringLiteral("Unable to start TurboJPEG: %1")
                               .arg(QString::fromUtf8(tjGetErrorStr2(nullptr))));
        }
    }
    ~TjHandle() { tjDestroy(h); }
    TjHandle(const TjHandle&) = delete;
    TjHandle& operator=(const TjHandle&) = delete;
    QString Error() const { return QString::fromUtf8(tjGetErrorStr2(h)); }
};

// Each decoder thread keeps one decompressor: making one costs an allocation per call, and a
// thumbnail asks for the header several times.
tjhandle ThreadDecompressor() {
    // The handle belongs to the thread and is destroyed when the thread ends, so callers must
    // neither destroy it nor pass it to another thread. If making it throws, the next call on this
    // thread tries again.
    thread_local TjHandle decompressor(tjInitDecompress());
    return decompressor.h;
}

// Has to be called on the thread where the call failed, before that thread uses its decompressor
// again, since the text is kept in the handle.
QString DecompressorError() {
    return QString::fromUtf8(tjGetErrorStr2(ThreadDecompressor()));
}

// Walks the marker segments before the scan data looking for a progressive frame.
bool HasProgressiveFrame(std::string_view b) {
    // Starts after the two bytes of the start-of-image marker. Each pass needs four bytes: 0xFF,
    // the marker code and a two-byte length.
    size_t p = 2;
    while (p + 4 <= b.size()) {
        if (static_cast<uint8_t>(b[p]) != 0xFF) {
            return false;
        }
        const uint8_t marker = static_cast<uint8_t>(b[p + 1]);
        // A marker may be preceded by extra 0xFF fill bytes, which are stepped over one at a time.
        if (marker == 0xFF) {
            ++p;
            continue;
        }
        if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE) {
            return true;
        }
        // Scan data or the end of the image has been reached without a progressive frame header.
        if (marker == 0xDA || marker == 0xD9) {
            return false;
        }
        // The big-endian length counts its own two bytes but not the marker's. FF E0 00 10 has
        // length 16, so p moves on by 18. A length that points past the end simply ends the loop.
        const size_t len = (static_cast<uint8_t>(b[p + 2]) << 8) | static_cast<uint8_t>(b[p + 3]);
        p += 2 + len;
    }
    return false;
}

// TurboJPEG counts its rotations clockwise, so CounterClockwise maps to ROT270.
TJXOP OpOf(Turn t) {
    switch (t) {
    case Turn::None:
        return TJXOP_NONE;
    case Turn::FlipH:
        return TJXOP_HFLIP;
    case Turn::FlipV:
        return TJXOP_VFLIP;
    case Turn::Half:
        return TJXOP_ROT180;
    case Turn::Clockwise:
        return TJXOP_ROT90;
    case Turn::CounterClockwise:
        return TJXOP_ROT270;
    case Turn::Transpose:
        return TJXOP_TRANSPOSE;
    case Turn::Transverse:
        return TJXOP_TRANSVERSE;
    }
    return TJXOP_NONE;
}

} // namespace

bool IsJpegData(std::string_view bytes) {
    return bytes.size() > 3 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
           static_cast<uint8_t>(bytes[1]) == 0xD8 && static_cast<uint8_t>(bytes[2]) == 0xFF;
}

// Leaves header untouched when it returns false. The depth describes the coded picture, 8 for grey
// and 32 for CMYK or YCCK, although DecodeJpeg delivers 32-bit pixels for all it decodes.
bool ReadJpegHeader(std::string_view bytes, JpegHeader& header) {
    if (!IsJpegData(bytes)) {
        return false;
    }
    int w = 0, h = 0, sub = 0, cs = 0;
    if (tjDecompressHeader3(ThreadDecompressor(), reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<unsigned long>(bytes.size()), &w, &h, &sub, &cs) != 0) {
        return false;
    }
    header.width = w;
    header.height = h;
    header.cmyk = cs == TJCS_CMYK || cs == TJCS_YCCK;
    header.bitsPerPixel = cs == TJCS_GRAY ? 8 : (header.cmyk ? 32 : 24);
    header.progressive = HasProgressiveFrame(bytes);
    return true;
}

QImage DecodeJpeg(std::string_view bytes, int boxWidth, int boxHeight, bool fast) {
    const tjhandle tj = ThreadDecompressor();
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    int w = 0, h = 0, sub = 0, cs = 0;
    if (tjDecompressHeader3(tj, src, size, &w, &h, &sub, &cs) != 0) {
        throw PipError(QStringLiteral("Not a readable JPEG file: %1").arg(DecompressorError()));
    }
    // Both checks come before the QImage is made, so a header that declares a huge picture costs
    // no pixel memory.
    CheckPixelLimit(w, h);
    if (int64_t(bytes.size()) < MinimumJpegBytes(w, h)) {
        throw PipError(
            QStringLiteral("The file is too short for a JPEG picture of %1 x %2 pixels").arg(w).arg(h));
    }
    int outW = w, outH = h;
    if (boxWidth > 0 && boxHeight > 0) {
        // Among the factors that still cover the target, the one with the fewest pixels wins. For
        // 4000 x 3000 in a 160 x 160 box the target is 160 x 120, and a factor of 1/8 gives 500 x
        // 375. When the target is larger than the picture, no smaller factor covers it and the
        // full size stays.
        const QSize target = FitInto(w, h, boxWidth, boxHeight);
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        for (int i = 0; i < count; ++i) {
            const int sw = TJSCALED(w, factors[i]);
            const int sh = TJSCALED(h, factors[i]);
            // In 64 bits: a picture of 40,000 x 40,000 already passes the range of int.
            if (sw >= target.width() && sh >= target.height() && int64_t(sw) * sh < int64_t(outW) * outH) {
                outW = sw;
                outH = sh;
            }
        }
    }
    QImage image(outW, outH, QImage::Format_RGB32);
    if (image.isNull()) {
        throw PipError(QStringLiteral("Not enough memory for an image of %1 x %2").arg(outW).arg(outH));
    }
    const int flags = fast ? TJFLAG_FASTDCT : 0;
    // BGRX is the byte order of RGB32 in memory, so TurboJPEG writes straight into the QImage,
    // using its row length as the pitch.
    if (tjDecompress2(tj, src, size, image.bits(), outW, static_cast<int>(image.bytesPerLine()), outH,
                      TJPF_BGRX, flags) != 0) {
        // A warning (a truncated or slightly damaged file) still leaves a usable picture.
        if (tjGetErrorCode(tj) != TJERR_WARNING) {
            throw PipError(QStringLiteral("Unable to decode JPEG: %1").arg(DecompressorError()));
        }
    }
    return image;
}

std::string EncodeJpeg(const QImage& source, int quality, bool progressive, bool accurate) {
    QImage image =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    TjHandle tj(tjInitCompress());
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    int flags = accurate ? TJFLAG_ACCURATEDCT : 0;
    if (progressive) {
        flags |= TJFLAG_PROGRESSIVE;
    }
    // Out-of-range qualities are pulled to the nearest end, 0 to 1 and 150 to 100. From 90 up
    // colour keeps full resolution; at 89 and below it is halved in both directions.
    const int q = std::clamp(quality, 1, 100);
    const int subsamp = q >= 90 ? TJSAMP_444 : TJSAMP_420;
    if (tjCompress2(tj.h, image.constBits(), image.width(), static_cast<int>(image.bytesPerLine()),
                    image.height(), TJPF_BGRX, &out, &outSize, subsamp, q, flags) != 0) {
        tjFree(out);
        throw PipError(QStringLiteral("Unable to encode JPEG: %1").arg(tj.Error()));
    }
    // TurboJPEG allocated out, so the bytes are copied first and the buffer then goes back through
    // tjFree.
    std::string result(reinterpret_cast<const char*>(out), outSize);
    tjFree(out);
    return result;
}

std::string TransformJpeg(std::string_view bytes, Turn turn, bool trim) {
    TjHandle tj(tjInitTransform());
    tjtransform xf{};
    xf.op = OpOf(turn);
    // With 16-pixel-wide coding blocks, a horizontal flip of a picture 1001 pixels wide trims it
    // to 992. Without trim the same call raises an error.
    xf.options = trim ? TJXOPT_TRIM : TJXOPT_PERFECT;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    if (tjTransform(tj.h, reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<unsigned long>(bytes.size()), 1, &out, &outSize, &xf, 0) != 0) {
        tjFree(out);
        throw PipError(QStringLiteral("Unable to transform the JPEG losslessly: %1").arg(tj.Error()));
    }
    std::string result(reinterpret_cast<const char*>(out), outSize);
    tjFree(out);
    return result;
}

} // namespace pip
