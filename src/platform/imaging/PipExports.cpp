// The entries of the imaging library and its export table. Every entry catches its errors:
// nothing is thrown across the library boundary.
#include "platform/imaging/PipCore.h"
#include "platform/imaging/PipDraw.h"
#include "platform/imaging/PipFiles.h"
#include "platform/imaging/PipGif.h"
#include "platform/imaging/PipImage.h"
#include "platform/imaging/PipLimits.h"
#include "platform/imaging/PipLoad.h"
#include "platform/imaging/PipMeta.h"
#include "platform/imaging/PipOps.h"
#include "platform/imaging/PipSave.h"

#include <QFontMetrics>
#include <QPainter>

#include <cstring>
#include <unordered_map>

using namespace pip;

// Declares a C function for each list entry ahead of the definitions. Because C linkage allows no
// overloads, a definition whose parameters or result differ from the list fails to compile. An
// entry that is listed but never defined shows up at link time, as the export table takes its
// address.
#define PIP_ENTRY(name, bytes, result, params) extern "C" result pip_c##name params;
// PIP_ENTRY has to be undefined after this use, because the export table at the end defines it
// again with a different body.
PIP_EVERY_ENTRY
#undef PIP_ENTRY

namespace {

// Held in 16 bits to match the output arguments of GetVersion, which reports these two numbers
// unchanged.
constexpr int16_t kVersionMajor = 7;
constexpr int16_t kVersionMinor = 1;

// The handle is resolved inside the guarded lambda, so an exception from SessionOf takes the same
// path as one thrown by body. The lambda's result type is spelled out so that bodies returning int
// or a conditional all convert to PipInt. Most session entries are built on this.
template <class F> PipInt WithSession(PipInt session, F&& body) {
    return Guard(session, [&]() -> PipInt { return body(SessionOf(session)); });
}

// Guard gets 0 because a metadata handle is not a session and must not be mistaken for one.
// LastErrorMessage reads the thread's error text when it finds no session for its argument.
template <class F> PipInt WithExif(PipInt handle, F&& body) {
    return Guard(0, [&]() -> PipInt { return body(ExifOf(handle)); });
}

// IPTC counterpart of WithExif, again guarded with 0; its handles are resolved by IptcOf and are
// separate from the EXIF ones.
template <class F> PipInt WithIptc(PipInt handle, F&& body) {
    return Guard(0, [&]() -> PipInt { return body(IptcOf(handle)); });
}

// Copies the data into a block that the receiver owns and frees with PipBytesDestroy. Empty data
// still yields a block, with count 0, so callers must release it even when the entry answers 0.
PipBytes* BytesOf(const std::string& data) {
    PipBytes* b = PipBytesCreate(static_cast<int32_t>(data.size()));
    if (!b) {
        // PipBytesCreate reports failure as null; throwing turns that into an ordinary error for
        // the Guard around the calling entry.
        throw PipError(QStringLiteral("Out of memory"));
    }
    if (!data.empty()) {
        std::memcpy(b->data, data.data(), data.size());
    }
    return b;
}

// The callback is optional. It runs on the calling thread, in the middle of the entry, and its
// void result gives it no way to cancel the work.
void Progress(PipProgressProc proc, void* user, int percent) {
    if (proc) {
        proc(user, percent);
    }
}

// Overwrites the caller's pointer without freeing what it held, so a caller that reuses one
// variable must free the earlier text first.
void PutErrorText(PipWChar** error, const QString& text) {
    if (error) {
        *error = ToWide(text);
    }
}

// File entries answer 0 and hand the reason back through their error text.
template <class F> PipInt FileGuard(PipWChar** error, F&& body) {
    // body returns nothing: reaching its end counts as success, and failure is reported by
    // throwing.
    const PipInt ok = Guard(0, [&]() -> PipInt {
        body();
        return 1;
    });
    // The text is written on success too, as an empty string, so the caller's pointer does not
    // keep an old value. The thread's error has to be read right after Guard, before another
    // guarded call on this thread can replace it.
    PutErrorText(error, ok ? QString() : ThreadLastError());
    return ok;
}

// Common part of GetImageFileInfo and GetImageFileInfoEx. Each output is optional. The function
// has no guard of its own, so it has to be called inside one, as both callers do.
PipInt InfoOfFile(const QString& file, PipInt* v1, PipInt* width, PipInt* height, uint8_t* bits, PipInt* v2,
                  PipWChar** formatText, PipWChar** commentText, PipWChar** otherText, PipWChar** moreText,
                  PipInt* exif, PipInt* iptc, int16_t* x, int16_t* y) {
    // One requested handle is enough to choose the reading that also produces metadata blocks; the
    // plain entry passes null for both and so creates no handles.
    const FileInfo info =
        exif || iptc ? ReadFileInfoAndMetadataHandles(file, exif, iptc) : ReadFileInfo(file);
    if (v1)
        *v1 = info.format;
    if (width)
        *width = info.width;
    if (height)
        *height = info.height;
    // The output is a single byte. Without the limit a depth of 256 would wrap to 0; with it, 255
    // is reported.
    if (bits)
        *bits = static_cast<uint8_t>(std::min(info.bitsPerPixel, 255));
    // A constant, not something read from the file.
    if (v2)
        *v2 = 1;
    // The texts are written after the read has succeeded. If reading throws, control never gets
    // here, and the caller's text pointers keep the values they had.
    PutWide(formatText, info.formatText);
    PutWide(commentText, info.commentText);
    PutWide(otherText, info.otherText);
    // Nothing is read for this output, but it gets an empty text so that the caller can treat all
    // four text outputs alike.
    PutWide(moreText, QString());
    // x and y carry no information here; they are zeroed so that a caller does not read
    // uninitialised variables.
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    return 1;
}

} // namespace

// ---- sessions, loading and saving

extern "C" PipInt pip_cNewSession() {
    // The new session lives in the registry and the caller gets its handle, which has to be given
    // back through DestroySession.
    return Guard(0, [] { return Sessions().Add(std::make_shared<Session>()); });
}

// Guard receives the source handle, so a failed copy is recorded with the session the caller
// already holds.
extern "C" PipInt pip_cDupSession(PipInt session) {
    return Guard(session, [&] {
        auto copy = std::make_shared<Session>();
        copy->CopyFrom(SessionOf(session));
        // Registered after CopyFrom has finished: if copying throws, no half-filled session is
        // left behind under a handle.
        return Sessions().Add(copy);
    });
}

// Guarded with 0 and not with the handle, since the session is gone from the registry once Remove
// succeeds. The answer is 0 when Remove reports that it removed nothing.
extern "C" PipInt pip_cDestroySession(PipInt session) {
    return Guard(0, [&] { return Sessions().Remove(session) ? 1 : 0; });
}

// The page argument is ignored. Progress is reported at two points only, 0 before and 100 after
// the load; if loading throws, the 100 never arrives, so a caller must not wait for it.
extern "C" PipInt pip_cLoadImage(PipInt session, const char* file, PipInt, PipProgressProc progress,
                                 void* user) {
    return WithSession(session, [&](Session& s) {
        Progress(progress, user, 0);
        // The path conversion takes place inside the guard, so an error in it is reported like a
        // loading error.
        LoadFile(s, FromPath(file));
        Progress(progress, user, 100);
        return 1;
    });
}

// The result becomes the session's content, so afterwards the image entries work on the thumbnail.
// Width, height and filter are passed on without checks here.
extern "C" PipInt pip_cLoadThumbnailEx(PipInt session, const char* file, PipInt width, PipInt height,
                                       PipInt filter) {
    return WithSession(session, [&](Session& s) {
        LoadThumbnailFile(s, FromPath(file), width, height, filter);
        return 1;
    });
}

// Stores the limit and computes nothing. GetFileCrc hands out a value that was put into the
// session elsewhere.
extern "C" PipInt pip_cSetFileCrcLength(PipInt session, PipInt maxBytes) {
    return WithSession(session, [&](Session& s) {
        // A negative length is stored as 0. The template argument is named so that both operands
        // of max have the same type.
        s.fileCrcLength = std::max<PipInt>(maxBytes, 0);
        return 1;
    });
}

extern "C" PipInt pip_cGetFileCrc(PipInt session, uint32_t* crc) {
    return WithSession(session, [&](Session& s) {
        // A missing checksum is an expected outcome and not an error: the answer is 0, no error is
        // raised and the caller's variable is left alone.
        if (!crc || !s.fileCrcValid) {
            return 0;
        }
        *crc = s.fileCrc;
        return 1;
    });
}

// Size may be smaller than the block, in which case the first size bytes are loaded. The last
// three arguments are ignored.
extern "C" PipInt pip_cLoadData(PipInt session, const PipBytes* data, PipInt size, PipInt, PipInt, PipInt) {
    return WithSession(session, [&](Session& s) {
        // Keeps the read within the block: with a count of 10, a size of 12 is refused, as are 0
        // and negative sizes, which would turn into huge numbers in the cast below.
        if (!data || size <= 0 || size > data->count) {
            throw PipError(QStringLiteral("No data to load"));
        }
        // The view does not copy; it points into the caller's block, which therefore has to stay
        // alive until this entry returns.
        LoadBytes(s, std::string_view(reinterpret_cast<const char*>(data->data), static_cast<size_t>(size)));
        return 1;
    });
}

// Replaces the session's content with the given bitmap, bypassing the file decoders. The fields
// that a load would fill are therefore set by hand below.
extern "C" PipInt pip_cLoadBitmap(PipInt session, const QImage* bitmap) {
    return WithSession(session, [&](Session& s) {
        if (!bitmap || bitmap->isNull()) {
            throw PipError(QStringLiteral("No bitmap given"));
        }
        // Carried across ResetImage so that an earlier SetAutoRotate still applies to later loads.
        const bool autoRotate = s.autoRotate;
        s.ResetImage();
        s.autoRotate = autoRotate;
        // The pixels are normalised for the operations, but the depth is taken from the bitmap as
        // given, so GetImageInfo reports the depth of the source and not that of the normalised
        // copy.
        s.state = ImageState{Normalised(*bitmap), DepthOf(*bitmap)};
        s.origWidth = bitmap->width();
        s.origHeight = bitmap->height();
        // There is no file whose format could be detected, so the session is marked as a bitmap
        // with one page, which is what GetImageInfo then reports.
        s.format = pipFmtBitmap;
        s.pageCount = 1;
        return 1;
    });
}

extern "C" PipInt pip_cLoadDIBHandle(PipInt session, const PipBytes* dib, PipInt) {
    return WithSession(session, [&](Session& s) {
        // A packed DIB is a bitmap file without its 14-byte file header.
        if (!dib || dib->count < 40) {
            // 40 bytes is the size of a BITMAPINFOHEADER. The fields read below end at byte 35, so
            // this test must come before them.
            throw PipError(QStringLiteral("Invalid bitmap data"));
        }
        // The fields are put together byte by byte in little-endian order, which avoids unaligned
        // reads. The top byte is cast to unsigned first, because shifting a set high bit into the
        // sign of an int is best avoided.
        const uint32_t headerSize =
            dib->data[0] | (dib->data[1] << 8) | (dib->data[2] << 16) | (uint32_t(dib->data[3]) << 24);
        // Bits per pixel, a 16-bit field at offset 14 of the header.
        const uint32_t bits = dib->data[14] | (dib->data[15] << 8);
        // Number of colour table entries in use, a 32-bit field at offset 32; 0 stands for the
        // full table of that depth.
        const uint32_t used =
            dib->data[32] | (dib->data[33] << 8) | (dib->data[34] << 16) | (uint32_t(dib->data[35]) << 24);
        // Only depths up to 8 bits are given a colour table here. With 8 bits and a stored number
        // of 0 the table has 1 << 8 = 256 entries; with 24 bits it has none.
        const uint32_t colors = bits <= 8 ? (used ? used : (1u << bits)) : 0;
        // Position of the pixels in the finished file, at 4 bytes per colour. A 40-byte header
        // with 256 colours gives 14 + 40 + 1024 = 1078; a 24-bit image without a table gives 54.
        const uint32_t offset = 14 + headerSize + colors * 4;
        const uint32_t total = 14 + static_cast<uint32_t>(dib->count);
        std::string file = "BM";
        // Writes the 12 bytes that follow "BM": file size, a reserved zero and the pixel offset,
        // in that order. The lowest byte goes first, so 1078, which is 0x436, becomes 36 04 00 00.
        for (uint32_t v : {total, 0u, offset}) {
            for (int i = 0; i < 4; ++i) {
                file += static_cast<char>((v >> (8 * i)) & 0xFF);
            }
        }
        file.append(reinterpret_cast<const char*>(dib->data), static_cast<size_t>(dib->count));
        // The rebuilt file goes through the same loader as LoadData, so a DIB needs no decoder of
        // its own.
        LoadBytes(s, file);
        return 1;
    });
}

// The size and depth are not checked here; an exception from OpNewImage is what turns into a
// failure answer.
extern "C" PipInt pip_cNewImage(PipInt session, PipInt width, PipInt height, PipInt bits) {
    return WithSession(session, [&](Session& s) {
        OpNewImage(s, width, height, bits);
        return 1;
    });
}

extern "C" PipInt pip_cSetAutodetectFormat(PipInt session, PipInt flag) {
    return WithSession(session, [&](Session& s) {
        s.autoDetectFormat = flag != 0;
        return 1;
    });
}

// The flag argument is ignored. Progress reaches 50 once the encoded bytes exist and 100 once they
// are in the file.
extern "C" PipInt pip_cSave(PipInt session, const char* file, PipInt format, PipInt, PipProgressProc progress,
                            void* user) {
    return WithSession(session, [&](Session& s) {
        const QString path = FromPath(file);
        Progress(progress, user, 0);
        // The whole file is encoded in memory before the destination is touched. An encoding error
        // therefore leaves an existing file as it was, at the price of holding all the bytes at
        // once.
        const std::string bytes = EncodeSession(s, format);
        Progress(progress, user, 50);
        ReplaceFileContents(path, bytes);
        Progress(progress, user, 100);
        return 1;
    });
}

extern "C" PipInt pip_cSaveToMemory(PipInt session, PipInt format, PipBytes** bytes, PipInt, PipInt) {
    return WithSession(session, [&](Session& s) {
        // Tested before encoding, because without a place for the result the work would be wasted.
        if (!bytes) {
            throw PipError(QStringLiteral("No place for the bytes"));
        }
        *bytes = BytesOf(EncodeSession(s, format));
        return 1;
    });
}

// Stores the settings in the session without encoding anything, so it has to be called before Save
// or SaveToMemory to have an effect.
extern "C" PipInt pip_cSetJPEGParams(PipInt session, PipInt quality, double rate, PipInt best,
                                     PipInt strict) {
    return WithSession(session, [&](Session& s) {
        // Brings the quality into 1 to 100: 0 becomes 1 and 150 becomes 100. The rate below is
        // stored as given.
        s.jpegQuality = std::clamp(quality, 1, 100);
        s.jpeg2000Rate = rate;
        s.jpegBestAccuracy = best != 0;
        s.jpegStrict = strict != 0;
        return 1;
    });
}

// ---- raw cameras, rotation, extra file types

extern "C" PipInt pip_cAddWicFileType(const char* extension) {
    // There is no session argument: the extension is added for the library as a whole, hence the
    // guard with 0.
    return Guard(0, [&] {
        // Refuses both a null pointer and an empty string before the pointer is used to build a
        // QString.
        if (!extension || !*extension) {
            throw PipError(QStringLiteral("No extension given"));
        }
        AddGenericExtension(QString::fromUtf8(extension));
        return 1;
    });
}

// Of the eight parameters only the first has an effect.
extern "C" PipInt pip_cSetCanonCRWParams(PipInt session, PipInt a, PipInt, PipInt, PipInt, PipInt, PipInt,
                                         PipInt, PipInt) {
    return WithSession(session, [&](Session& s) {
        // The sense is inverted: 0 turns the flag on and any other value turns it off.
        s.canonUseJpeg = a == 0;
        return 1;
    });
}

// Both numbers are kept as passed, without a range check or a conversion to bool.
extern "C" PipInt pip_cSetGeneralRawParams(PipInt session, PipInt a, PipInt b) {
    return WithSession(session, [&](Session& s) {
        s.rawHalfSize = a;
        s.rawParamB = b;
        return 1;
    });
}

extern "C" PipInt pip_cSetAutoRotate(PipInt session, PipInt flag) {
    return WithSession(session, [&](Session& s) {
        s.autoRotate = flag != 0;
        return 1;
    });
}

extern "C" PipInt pip_cUseNikonSDK(PipInt) {
    // Nikon files are read by LibRaw whatever this says.
    return 1;
}

extern "C" PipInt pip_cSetPixelLimit(PipInt megapixels) {
    return Guard(0, [&] {
        // Widened to 64 bits before the multiplication: 3000 megapixels are 3,000,000,000 pixels,
        // more than a 32-bit integer holds. The limit takes no session and so is not tied to one.
        SetPixelLimit(int64_t(megapixels) * 1'000'000);
        return 1;
    });
}

// Hands out one comma-separated text that the receiver frees with PipFreeWide.
extern "C" PipInt pip_cGetWicSupportedExtensionsAsString(PipWChar** text) {
    return Guard(0, [&] {
        if (!text) {
            throw PipError(QStringLiteral("No place for the text"));
        }
        *text = ToWide(GenericReadableExtensions().join(','));
        return 1;
    });
}

// ---- image information

extern "C" PipWChar* pip_cLastErrorMessage(PipInt session) {
    // Uses Find and not SessionOf, because an unknown handle is no failure here: it selects the
    // thread's own error text. That is how errors of calls without a session, such as the file and
    // metadata entries, can be fetched.
    auto s = Sessions().Find(session);
    return ToWide(s ? s->lastError : ThreadLastError());
}

// Same text as LastErrorMessage, delivered through a pointer. The answer 1 says that a text was
// handed out, not that an error had occurred.
extern "C" PipInt pip_cGetLastErrorMessage(PipInt session, PipWChar** text) {
    if (!text) {
        return 0;
    }
    *text = pip_cLastErrorMessage(session);
    return 1;
}

extern "C" PipInt pip_cGetVersion(int16_t* major, int16_t* minor) {
    // Both pointers are required, and nothing is written if either is missing.
    if (!major || !minor) {
        return 0;
    }
    *major = kVersionMajor;
    *minor = kVersionMinor;
    return 1;
}

extern "C" PipInt pip_cGetPixelColor(PipInt session, PipInt x, PipInt y, int16_t* red, int16_t* green,
                                     int16_t* blue) {
    return WithSession(session, [&](Session& s) {
        // Starts at 0 so that the three outputs get a defined value even if GetPixel does not set
        // one.
        QRgb c = 0;
        const bool inside = GetPixel(s, x, y, c);
        if (red)
            *red = static_cast<int16_t>(qRed(c));
        if (green)
            *green = static_cast<int16_t>(qGreen(c));
        if (blue)
            *blue = static_cast<int16_t>(qBlue(c));
        // Coordinates outside the image answer 0 without throwing. The colour outputs have been
        // written by then, so a caller has to test the answer before using them.
        return inside ? 1 : 0;
    });
}

// Width and height describe the current image, while the original sizes are separate session
// fields; LoadBitmap, for one, sets them to the size of its source.
extern "C" PipInt pip_cGetImageInfo(PipInt session, PipInt* width, PipInt* height, uint8_t* bits,
                                    PipInt* origWidth, PipInt* origHeight, PipInt* format, PipInt* pageCount,
                                    PipInt* x1, PipInt* x2) {
    return WithSession(session, [&](Session& s) {
        // Checked before any output is written, so a failed call leaves all the caller's variables
        // unchanged.
        if (!s.HasImage()) {
            throw PipError(QStringLiteral("No image loaded"));
        }
        if (width)
            *width = s.state.image.width();
        if (height)
            *height = s.state.image.height();
        if (bits)
            *bits = static_cast<uint8_t>(s.state.bitsPerPixel);
        if (origWidth)
            *origWidth = s.origWidth;
        if (origHeight)
            *origHeight = s.origHeight;
        if (format)
            *format = s.format;
        if (pageCount)
            *pageCount = s.pageCount;
        // The last two outputs carry no information and are zeroed to keep them defined.
        if (x1)
            *x1 = 0;
        if (x2)
            *x2 = 0;
        return 1;
    });
}

namespace {
// Shared by the entries that return one text of a session. get is a plain function pointer, so the
// lambdas passed to it cannot capture anything and work from the session alone.
PipInt SessionText(PipInt session, PipWChar** text, QString (*get)(Session&)) {
    return WithSession(session, [&](Session& s) {
        const QString value = get(s);
        // Written before the answer is decided: an empty value gives the caller an empty text
        // together with the answer 0.
        PutWide(text, value);
        return value.isEmpty() ? 0 : 1;
    });
}

// A session without an EXIF block gives an empty text instead of an error, so callers can chain
// fallbacks without testing for the block.
QString ExifTextOf(Session& s, const char* tag) {
    QString value;
    if (s.exif) {
        ExifGetText(*s.exif, tag, value);
    }
    return value;
}
} // namespace

extern "C" PipInt pip_cGetImageCameraDate(PipInt session, PipWChar** text) {
    return SessionText(session, text, [](Session& s) {
        // The date of the original picture takes precedence; the general DateTime tag fills in
        // when that one is missing or empty.
        const QString original = ExifTextOf(s, "DateTimeOriginal");
        return original.isEmpty() ? ExifTextOf(s, "DateTime") : original;
    });
}

extern "C" PipInt pip_cGetImageCameraInfo(PipInt session, PipWChar** text) {
    return SessionText(session, text, [](Session& s) {
        // Trimming removes the joining blank when one part is missing: an empty Make and the Model
        // "X1" give "X1" and not " X1". With both missing the text is empty, and SessionText
        // answers 0.
        return (ExifTextOf(s, "Make") + " " + ExifTextOf(s, "Model")).trimmed();
    });
}

// Returns the same session field that PutImageComments sets.
extern "C" PipInt pip_cGetImageComments(PipInt session, PipWChar** text) {
    return SessionText(session, text, [](Session& s) { return s.comment; });
}

extern "C" PipInt pip_cGetImageDescription(PipInt session, PipWChar** text) {
    return SessionText(session, text, [](Session& s) { return ExifTextOf(s, "ImageDescription"); });
}

// The delay is written even for a session that holds no GIF; the answer tells the two cases apart.
extern "C" PipInt pip_cGetGIF_TimeDelay(PipInt session, PipInt* delay) {
    return WithSession(session, [&](Session& s) {
        if (delay)
            *delay = s.gifDelay;
        return s.gif ? 1 : 0;
    });
}

// The rectangle is ignored. The session itself moves on, so entries that read the image afterwards
// see whatever frame LoadNextGifFrame left there; 0 means that it reported no further frame.
extern "C" PipInt pip_cLoadNextAnimatedGIFPage(PipInt session, const PipRect*) {
    return WithSession(session, [&](Session& s) { return LoadNextGifFrame(s) ? 1 : 0; });
}

// Hands out a pointer into the session's own image. It stays usable only as long as that image is
// neither replaced nor reallocated, so fetch it again after any operation that changes the
// picture.
extern "C" PipInt pip_cGetBitsPtr(PipInt session, void** bits) {
    return WithSession(session, [&](Session& s) {
        RequireImage(s);
        // Direct access is meant for 32-bit pixels. An image in another format is first replaced
        // in the session by its working form, since a pointer into a temporary copy would dangle.
        if (s.state.image.format() != QImage::Format_RGB32 &&
            s.state.image.format() != QImage::Format_ARGB32) {
            s.state.image = WorkingImage(s);
        }
        // The non-const bits() detaches the image if its pixels are shared, so writes through the
        // pointer do not reach other QImage copies, such as one kept for undo.
        if (bits)
            *bits = s.state.image.bits();
        return 1;
    });
}

// Meant to be used together with GetBitsPtr. The header is held in the session, so the pointer is
// not the caller's to free, and the next call rewrites the header.
extern "C" PipInt pip_cGetBITMAPINFOPtr(PipInt session, void** info) {
    return WithSession(session, [&](Session& s) {
        RequireImage(s);
        // A BITMAPINFOHEADER for the 32-bit top-down pixels of GetBitsPtr.
        s.bitmapInfo.assign(40, 0);
        auto put32 = [&](int at, int32_t v) { std::memcpy(&s.bitmapInfo[at], &v, 4); };
        put32(0, 40);
        put32(4, s.state.image.width());
        // A negative height marks the rows as running from top to bottom, which is how QImage
        // stores them; a positive one would show the picture upside down.
        put32(8, -s.state.image.height());
        // Low bytes of the 16-bit plane count, 1, and of the bit depth, 32. The high bytes stay 0
        // from the assign above.
        s.bitmapInfo[12] = 1;
        s.bitmapInfo[14] = 32;
        // Size of the pixel data in bytes; at 32 bits per pixel an image of 100 x 50 gives 100 * 4
        // * 50 = 20000.
        put32(20, static_cast<int32_t>(s.state.image.sizeInBytes()));
        if (info)
            *info = s.bitmapInfo.data();
        return 1;
    });
}

// ---- operations

#define PIP_OP(body)                                                                                         \
    return WithSession(session, [&](Session& s) {                                                            \
        body;                                                                                                \
        return 1;                                                                                            \
    })

// The last argument is ignored. The work is done by OpResize in the pip namespace, as it is for
// OpResizeEx.
extern "C" PipInt pip_cOpResize(PipInt session, PipInt width, PipInt height, PipInt filter, PipInt keepAspect,
                                PipInt) {
    PIP_OP(OpResize(s, width, height, filter, keepAspect != 0));
}
// Maps fit to the same parameter as keepAspect of OpResize, so with equal arguments both entries
// give the same result.
extern "C" PipInt pip_cOpResizeEx(PipInt session, PipInt width, PipInt height, PipInt filter, PipInt fit) {
    PIP_OP(OpResize(s, width, height, filter, fit != 0));
}
// The colour arrives as 0x00BBGGRR and is converted before it is stored: 0x000000FF is pure red,
// not blue.
extern "C" PipInt pip_cSetBackgroundColor(PipInt session, PipInt color) {
    PIP_OP(s.backgroundColor = FromColorRef(color));
}
// The source is a second session handle, resolved inside the guard of the target, so a bad source
// handle is reported as an error of the target session. The flags are ignored.
extern "C" PipInt pip_cMergeImage(PipInt session, PipInt source, PipInt x, PipInt y, PipInt opacity, PipInt) {
    PIP_OP(OpMergeImage(s, SessionOf(source), x, y, opacity));
}
extern "C" PipInt pip_cMergeTransparency(PipInt session, PipInt color) {
    PIP_OP(OpFlattenAlpha(s, FromColorRef(color)));
}
extern "C" PipInt pip_cGetTransparentColorInfo(PipInt session, PipInt* enabled, PipInt* color) {
    // Enabled is reported as -1, so callers should test for nonzero and not for 1. The colour is
    // packed in the reverse of FromColorRef: red 0x12, green 0x34 and blue 0x56 give 0x563412.
    PIP_OP({
        if (enabled)
            *enabled = s.transparentEnabled ? -1 : 0;
        if (color)
            *color = static_cast<PipInt>(qRed(s.transparentColor) | (qGreen(s.transparentColor) << 8) |
                                         (qBlue(s.transparentColor) << 16));
    });
}
// Any nonzero value enables, so the -1 from the getter can be passed back as it is. The colour is
// stored even when the setting is turned off.
extern "C" PipInt pip_cSetTransparentColorInfo(PipInt session, PipInt enabled, PipInt color) {
    PIP_OP({
        s.transparentEnabled = enabled != 0;
        s.transparentColor = FromColorRef(color);
    });
}
// mask is the handle of another session whose image serves as the mask, not a pointer to pixels.
extern "C" PipInt pip_cLoadAlphaMask(PipInt session, PipInt mask) {
    PIP_OP(OpAlphaMask(s, SessionOf(mask)));
}
extern "C" PipInt pip_cCopyRectFrom(PipInt session, PipInt source, PipInt left, PipInt top, PipInt right,
                                    PipInt bottom, PipInt x, PipInt y) {
    // Right and bottom are exclusive, but QRect includes its second corner, hence the - 1: left 10
    // and right 20 select the columns 10 to 19. The corners are not sorted here, unlike in
    // SetOpRectangle.
    PIP_OP(OpCopyRect(s, SessionOf(source), QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)),
                      QPoint(x, y)));
}
extern "C" PipInt pip_cSetInverseSelect(PipInt session, PipInt flag) {
    PIP_OP(s.inverseSelect = flag != 0);
}
extern "C" PipInt pip_cOpGrayScale(PipInt session) {
    PIP_OP(OpGrayScale(s));
}
extern "C" PipInt pip_cOpRotateFine(PipInt session, double degrees) {
    PIP_OP(OpRotate(s, degrees));
}
extern "C" PipInt pip_cOpBrightness(PipInt session, PipInt amount) {
    PIP_OP(OpBrightness(s, amount));
}
extern "C" PipInt pip_cOpHSVAdjust(PipInt session, PipInt hue, PipInt saturation, PipInt value) {
    PIP_OP(OpHsv(s, hue, saturation, value));
}
extern "C" PipInt pip_cOpContrast(PipInt session, PipInt amount) {
    PIP_OP(OpContrast(s, amount));
}
extern "C" PipInt pip_cOpMirror(PipInt session) {
    PIP_OP(OpMirror(s));
}
// Shares its routine with OpAutoContrast; the final true or false is all that separates the two,
// so a change to the routine affects both.
extern "C" PipInt pip_cOpAutoLevel(PipInt session, double clip) {
    PIP_OP(OpAutoLevel(s, clip, true));
}
extern "C" PipInt pip_cOpAutoContrast(PipInt session, double clip) {
    PIP_OP(OpAutoLevel(s, clip, false));
}
extern "C" PipInt pip_cOpSetPixelColor(PipInt session, PipInt x, PipInt y, PipInt red, PipInt green,
                                       PipInt blue) {
    // Unlike GetPixelColor, this does not report whether the position was inside the image: the
    // answer is 1 unless SetPixel throws.
    PIP_OP(SetPixel(s, x, y, red, green, blue));
}
extern "C" PipInt pip_cOpNegative(PipInt session) {
    PIP_OP(OpNegative(s));
}
extern "C" PipInt pip_cOpNeon(PipInt session) {
    PIP_OP(OpNeon(s));
}
extern "C" PipInt pip_cOpOilPaint(PipInt session, PipInt radius) {
    PIP_OP(OpOilPaint(s, radius));
}
extern "C" PipInt pip_cOpGaussianBlur(PipInt session, PipInt amount) {
    PIP_OP(OpGaussianBlur(s, amount));
}
extern "C" PipInt pip_cOpSharpen(PipInt session, PipInt amount) {
    PIP_OP(OpSharpen(s, amount));
}
extern "C" PipInt pip_cOpSoften(PipInt session, PipInt amount) {
    PIP_OP(OpSoften(s, amount));
}
// Passes both kernels to one call with a single size and a single offset, so the two have to share
// their dimensions.
extern "C" PipInt pip_cOpConvolveTwin(PipInt session, PipInt size, const int16_t* k1, const int16_t* k2,
                                      PipInt offset) {
    PIP_OP(OpConvolveTwin(s, size, k1, k2, offset));
}
// Takes a separate offset for each colour channel, where the twin variant has one for all.
extern "C" PipInt pip_cOpConvolveEx(PipInt session, PipInt width, PipInt height, const int16_t* kernel,
                                    PipInt r, PipInt g, PipInt b) {
    PIP_OP(OpConvolve(s, width, height, kernel, r, g, b));
}
extern "C" PipInt pip_cSetOpRectangle(PipInt session, PipInt left, PipInt top, PipInt right, PipInt bottom,
                                      PipInt) {
    // The corners may come in either order: left 50 and right 10 become the columns 10 to 49, a
    // width of 40. Equal edges give an empty rectangle. The shape argument is ignored, and the
    // rectangle stays in the session for later calls.
    PIP_OP(s.opRect = QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                            QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1)));
}
// Takes no rectangle of its own; all it has to go by is what the session holds.
extern "C" PipInt pip_cOpCrop(PipInt session) {
    PIP_OP(OpCrop(s));
}
// The four numbers are passed on as they come, without the sorting and the - 1 that SetOpRectangle
// applies, because they are not turned into a QRect here.
extern "C" PipInt pip_cEnlargeImage(PipInt session, PipInt left, PipInt top, PipInt right, PipInt bottom) {
    PIP_OP(OpEnlarge(s, left, top, right, bottom));
}
extern "C" PipInt pip_cOpRGBAdjust(PipInt session, PipInt red, PipInt green, PipInt blue) {
    PIP_OP(OpRgb(s, red, green, blue));
}
extern "C" PipInt pip_cOpReduceColors(PipInt session, PipInt colors, PipInt bits, PipInt flag) {
    PIP_OP(OpReduceColors(s, colors, bits, flag != 0));
}
extern "C" PipInt pip_cOpIncreaseBitsPerPixel(PipInt session, PipInt bits) {
    PIP_OP(OpIncreaseDepth(s, bits));
}

// ---- drawing

// The first output area receives, as a 32-bit number, the milliseconds after which the caller
// draws again for a transition's next step, or -1 when none is left to play.
extern "C" PipInt pip_cDrawImageEx(PipInt session, QPainter* dc, const PipRect* dest, PipInt color,
                                   PipInt autoFit, double zoom, double expansionLimit, PipInt resizeMethod,
                                   double, PipInt, PipInt useOrigin, PipInt originX, PipInt originY,
                                   void* out1, void*, void*, PipInt transition, PipInt transitionType,
                                   PipInt transitionDelay, PipInt, PipInt) {
    return WithSession(session, [&](Session& s) {
        // Both pointers are dereferenced below, so they are tested first. On this error, as on any
        // later one, the output area is not written.
        if (!dc || !dest) {
            throw PipError(QStringLiteral("Nothing to draw on"));
        }
        // All fields of the settings are assigned below, so the defaults declared in DrawSettings
        // have no effect on callers of this entry.
        DrawSettings d;
        // Converts exclusive edges to the inclusive corners of QRect: 0 to 640 becomes 0 to 639, a
        // width of 640.
        d.dest = QRect(QPoint(dest->left, dest->top), QPoint(dest->right - 1, dest->bottom - 1));
        d.background = FromColorRef(color);
        d.autoFit = autoFit != 0;
        // Used only when autoFit is off; DrawSession replaces a zoom of 0 or less by 1.
        d.zoom = zoom;
        // Caps the fitted scale: an image of 100 x 100 in an area of 1000 x 800 would fit at 8,
        // and a limit of 4 holds it at 400 x 400. A limit of 0 or less means none.
        d.expansionLimit = expansionLimit;
        d.resizeMethod = resizeMethod;
        d.useOrigin = useOrigin != 0;
        // Given in pixels of the unscaled image. It counts in a direction in which the scaled
        // picture is larger than the area: at a scale of 2, an origin x of 50 moves the picture
        // 100 pixels to the left.
        d.origin = QPoint(originX, originY);
        // A nonzero flag starts a transition on this call. To let it play on, later calls must
        // pass 0, because each nonzero flag starts one anew.
        d.transition = transition != 0;
        d.transitionType = transitionType;
        d.transitionDelay = transitionDelay;
        const int32_t next = DrawSession(s, *dc, d);
        if (out1) {
            // Copied as bytes because the area is an untyped pointer with no promise about its
            // alignment. The caller has to provide at least 4 bytes.
            std::memcpy(out1, &next, sizeof next);
        }
        return 1;
    });
}

// Plain drawing of a part of the image: it bypasses DrawSession, so there is no background,
// resampling filter or transition, and the frames kept for DrawImageEx are left alone.
extern "C" PipInt pip_cDrawImage(PipInt session, QPainter* dc, PipInt left, PipInt top, PipInt right,
                                 PipInt bottom, PipInt srcLeft, PipInt srcTop, PipInt srcRight,
                                 PipInt srcBottom) {
    return WithSession(session, [&](Session& s) {
        RequireImage(s);
        if (!dc) {
            throw PipError(QStringLiteral("Nothing to draw on"));
        }
        QRect source(QPoint(srcLeft, srcTop), QPoint(srcRight - 1, srcBottom - 1));
        // An empty source stands for the whole image. Four zeros do this: the corners become 0 and
        // -1, which is a width of 0.
        if (source.isEmpty()) {
            source = s.state.image.rect();
        }
        // When source and destination differ in size, QPainter does the scaling, according to the
        // render hints the caller has set on it.
        dc->drawImage(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), s.state.image, source);
        return 1;
    });
}

extern "C" PipInt pip_cDrawText(PipInt session, PipInt x, PipInt y, const PipWChar* text, PipInt color,
                                PipInt fontSize, PipInt) {
    return WithSession(session, [&](Session& s) {
        // The text is drawn on a separate QImage. The session keeps its old picture until
        // ReplaceImage below, so an error on the way leaves it unchanged.
        QImage img = WorkingImage(s);
        QPainter p(&img);
        QFont font = p.font();
        // QFont does not accept a pixel size of 0 or less, so such values are raised to 1.
        font.setPixelSize(std::max(1, fontSize));
        p.setFont(font);
        p.setPen(QColor::fromRgb(FromColorRef(color)));
        // The caller gives the top of the text, but QPainter places it by the baseline, so the
        // ascent is added: y 10 with an ascent of 12 draws at 22.
        p.drawText(QPoint(x, y + QFontMetrics(font).ascent()), FromWide(text));
        // The painter has to let go of the image before that is handed on; a QImage should not be
        // copied or replaced while something is painting on it.
        p.end();
        ReplaceImage(s, img);
        return 1;
    });
}

// Needs no loaded image. The handle serves to record an error and is not resolved here.
extern "C" PipInt pip_cGetTextExtent(PipInt session, const PipWChar* text, PipInt fontSize, PipInt* width,
                                     PipInt* height) {
    return Guard(session, [&] {
        QFont font;
        // The same lower bound as in DrawText, so that the measured size belongs to the font size
        // that gets drawn. The height is that of one line, whatever the text contains.
        font.setPixelSize(std::max(1, fontSize));
        const QFontMetrics fm(font);
        if (width)
            *width = fm.horizontalAdvance(FromWide(text));
        if (height)
            *height = fm.height();
        return 1;
    });
}

// Returns a painter owned by the session, or null on failure. Each successful call has to be
// followed by ReleaseImageDC, and the caller must not delete the painter itself.
extern "C" QPainter* pip_cGetImageDC(PipInt session) {
    QPainter* result = nullptr;
    WithSession(session, [&](Session& s) {
        RequireImage(s);
        // One painter at a time: a second would compete for the same image, and storing it would
        // destroy the one already handed out.
        if (s.painter) {
            throw PipError(QStringLiteral("The image is already being painted"));
        }
        // The image is brought into its working form before the painter is created, because the
        // painter is bound to this very QImage and the assignment must not take place while it is
        // active.
        s.state.image = WorkingImage(s);
        s.painter = std::make_unique<QPainter>(&s.state.image);
        // Set as the last step, so that any exception before it leaves the null from the start.
        result = s.painter.get();
        return 1;
    });
    return result;
}

extern "C" PipInt pip_cReleaseImageDC(PipInt session, QPainter* dc) {
    return WithSession(session, [&](Session& s) {
        // Accepts nothing but the painter that GetImageDC handed out for this session, so a
        // painter from elsewhere, or a second release, is refused.
        if (!s.painter || s.painter.get() != dc) {
            throw PipError(QStringLiteral("Not the painter of this image"));
        }
        // Painting is ended first, and then the painter is destroyed. Clearing the pointer is what
        // lets GetImageDC succeed again.
        s.painter->end();
        s.painter.reset();
        return 1;
    });
}

// ---- undo and redo

extern "C" PipInt pip_cEnableAutoUndoRedo(PipInt session, PipInt flag) {
    PIP_OP(s.autoUndo = flag != 0);
}
// An answer of 0 can mean an empty stack or a failed call; the error text has to be consulted to
// tell them apart.
extern "C" PipInt pip_cUndoStackDepth(PipInt session) {
    return WithSession(session, [](Session& s) { return static_cast<PipInt>(s.undoStack.size()); });
}
extern "C" PipInt pip_cRedoStackDepth(PipInt session) {
    return WithSession(session, [](Session& s) { return static_cast<PipInt>(s.redoStack.size()); });
}
extern "C" PipInt pip_cPushUndo(PipInt session) {
    return WithSession(session, [](Session& s) { return PushUndo(s) ? 1 : 0; });
}
// Shares PopUndo with PeekUndo; the second argument, false here and true there, selects between
// them. The answer is 0 when PopUndo reports that it did nothing.
extern "C" PipInt pip_cPopUndo(PipInt session) {
    return WithSession(session, [](Session& s) { return PopUndo(s, false) ? 1 : 0; });
}
extern "C" PipInt pip_cPeekUndo(PipInt session) {
    return WithSession(session, [](Session& s) { return PopUndo(s, true) ? 1 : 0; });
}
// Clears both stacks and leaves the current image as it is, so no step can be taken back or
// repeated afterwards.
extern "C" PipInt pip_cPurgeUndo(PipInt session) {
    PIP_OP({
        s.undoStack.clear();
        s.redoStack.clear();
    });
}
extern "C" PipInt pip_cPushRedo(PipInt session) {
    return WithSession(session, [](Session& s) { return PushRedo(s) ? 1 : 0; });
}
extern "C" PipInt pip_cPopRedo(PipInt session) {
    return WithSession(session, [](Session& s) { return PopRedo(s) ? 1 : 0; });
}

// ---- files

extern "C" PipInt pip_cMergeMetadataCrcEx(const char* source, const char* dest, PipInt exif, PipInt iptc,
                                          const uint8_t* xmp, PipInt xmpCount, PipInt crcLength,
                                          uint32_t* crc, PipWChar** error) {
    // The other MergeMetadata entries all end up here, each filling in neutral values for the
    // arguments it lacks, so changes to the merging belong in this body.
    return FileGuard(error, [&] {
        // A null pointer or a count of 0 or less counts as having no packet. The bytes are copied
        // with their length, so zeros inside the packet survive.
        const std::string packet =
            xmp && xmpCount > 0 ? std::string(reinterpret_cast<const char*>(xmp), xmpCount) : std::string();
        // Having no packet is passed as null and not as an empty string. The local packet outlives
        // the call, so lending its address is fine.
        MergeIntoFile(FromPath(source), FromPath(dest), exif, iptc, packet.empty() ? nullptr : &packet,
                      nullptr, crcLength, crc);
    });
}

// Asks for no checksum: the length is 0 and there is no place to put a result.
extern "C" PipInt pip_cMergeMetadataEx(const char* source, const char* dest, PipInt exif, PipInt iptc,
                                       const uint8_t* xmp, PipInt xmpCount, PipWChar** error) {
    return pip_cMergeMetadataCrcEx(source, dest, exif, iptc, xmp, xmpCount, 0, nullptr, error);
}

extern "C" PipInt pip_cMergeMetadataExW(const PipWChar* source, const PipWChar* dest, PipInt exif,
                                        PipInt iptc, const uint8_t* xmp, PipInt xmpCount, PipWChar** error) {
    // The two byte arrays must be named variables: constData points into them, and the pointers
    // have to hold until the call below returns.
    const QByteArray s = FromWide(source).toUtf8();
    const QByteArray d = FromWide(dest).toUtf8();
    return pip_cMergeMetadataEx(s.constData(), d.constData(), exif, iptc, xmp, xmpCount, error);
}

// Merges EXIF and IPTC alone and passes no XMP packet. A handle of 0 stands for no block.
extern "C" PipInt pip_cMergeMetadata(const char* source, const char* dest, PipInt exif, PipInt iptc,
                                     PipWChar** error) {
    return pip_cMergeMetadataEx(source, dest, exif, iptc, nullptr, 0, error);
}

extern "C" PipInt pip_cMergeComment(const char* source, const char* dest, const PipWChar* comment) {
    // This entry has no error argument, so the caller sees just 0 or 1 and has to ask for the
    // thread's error text to learn the reason.
    return FileGuard(nullptr, [&] {
        const QString text = FromWide(comment);
        MergeIntoFile(FromPath(source), FromPath(dest), 0, 0, nullptr, &text);
    });
}

// Changes the comment kept in the session; no file is written, in contrast to MergeComment.
extern "C" PipInt pip_cPutImageComments(PipInt session, const PipWChar* comment) {
    PIP_OP(s.comment = FromWide(comment));
}

extern "C" PipInt pip_cRotateImageFileEx(const char* source, const char* dest, PipInt rotation, PipInt c,
                                         PipInt d, PipInt, PipWChar** error) {
    // Orientation metadata is made to agree by the caller, which knows the new pixel size.
    return FileGuard(error, [&] { RotateFile(FromPath(source), FromPath(dest), rotation, c != 0, d != 0); });
}

// Forwards with both extra switches at 0.
extern "C" PipInt pip_cRotateImageFile(const char* source, const char* dest, PipInt rotation, PipInt c,
                                       PipWChar** error) {
    return pip_cRotateImageFileEx(source, dest, rotation, c, 0, 0, error);
}

// The second and third arguments are ignored. There is no error output; a failure shows as 0.
extern "C" PipInt pip_cGetImageFileInfo(const char* file, PipInt, PipInt, PipInt* v1, PipInt* width,
                                        PipInt* height, uint8_t* bits, PipInt* v2, PipWChar** formatText,
                                        PipWChar** commentText, PipWChar** otherText, PipWChar** moreText,
                                        int16_t* x, int16_t* y) {
    return Guard(0, [&] {
        return InfoOfFile(FromPath(file), v1, width, height, bits, v2, formatText, commentText, otherText,
                          moreText, nullptr, nullptr, x, y);
    });
}

extern "C" PipInt pip_cGetImageFileInfoEx(const char* file, PipInt, PipInt, PipInt* v1, PipInt* width,
                                          PipInt* height, uint8_t* bits, PipInt* v2, PipWChar** formatText,
                                          PipWChar** commentText, PipWChar** otherText, PipWChar** moreText,
                                          PipInt* exif, PipInt* iptc, int16_t* x, int16_t* y,
                                          PipWChar** error) {
    // The handles are cleared before the read, so after a failure they hold 0, meaning none, and a
    // caller that destroys whatever it received does not pass on garbage.
    if (exif)
        *exif = 0;
    if (iptc)
        *iptc = 0;
    // FileGuard does not fit here, since it expects a body without a result and InfoOfFile returns
    // one; the error text is therefore filled in by hand below, by the same rule.
    const PipInt ok = Guard(0, [&] {
        return InfoOfFile(FromPath(file), v1, width, height, bits, v2, formatText, commentText, otherText,
                          moreText, exif, iptc, x, y);
    });
    PutErrorText(error, ok ? QString() : ThreadLastError());
    return ok;
}

extern "C" PipInt pip_cGetImageFileMetadata(const char* file, PipInt, PipInt, PipInt* exif, PipInt* iptc) {
    // Cleared outside the guard, so the outputs are defined on each path, including the failing
    // ones.
    if (exif)
        *exif = 0;
    if (iptc)
        *iptc = 0;
    return Guard(0, [&] {
        ReadFileMetadataHandles(FromPath(file), exif, iptc);
        return 1;
    });
}

extern "C" PipInt pip_cGetImageFileXmp(const char* file, PipBytes** bytes, PipWChar** text) {
    // Set ahead of the read, so the caller has an empty text to free even if reading fails. The
    // packet itself is delivered as bytes and never through this argument.
    PutWide(text, QString());
    return Guard(0, [&] {
        const std::string packet = ReadFileXmp(FromPath(file));
        // A file without a packet still yields a block with count 0, which must be released
        // although the answer is 0. If the read throws, the caller's pointer is not touched.
        if (bytes)
            *bytes = BytesOf(packet);
        return packet.empty() ? 0 : 1;
    });
}

extern "C" PipInt pip_cGetImageFileXmpW(const PipWChar* file, PipBytes** bytes, PipWChar** text) {
    // Held in a variable because constData must stay usable throughout the call.
    const QByteArray f = FromWide(file).toUtf8();
    return pip_cGetImageFileXmp(f.constData(), bytes, text);
}

// ---- metadata blocks

extern "C" PipInt pip_cNewEXIF() {
    // Creates an empty block that belongs to no session and exists under its handle until
    // DestroyEXIF.
    return Guard(0, [] { return ExifBlocks().Add(std::make_shared<ExifBlock>()); });
}
extern "C" PipInt pip_cNewIPTC() {
    return Guard(0, [] { return IptcBlocks().Add(std::make_shared<IptcBlock>()); });
}
// Takes the block out of the registry. A block that a session also holds through its own pointer
// lives on there.
extern "C" PipInt pip_cDestroyEXIF(PipInt exif) {
    return ExifBlocks().Remove(exif) ? 1 : 0;
}
extern "C" PipInt pip_cDestroyIPTC(PipInt iptc) {
    return IptcBlocks().Remove(iptc) ? 1 : 0;
}

extern "C" PipInt pip_cGetImageEXIF_Info(PipInt session, PipInt* exif) {
    return WithSession(session, [&](Session& s) {
        // A missing block answers 0 without raising an error, and the caller's handle variable
        // keeps its value.
        if (!s.exif || !exif) {
            return 0;
        }
        *exif = ExifBlocks().Add(s.exif);
        // The handle refers to the session's own block and not to a copy: a tag changed through it
        // changes in the session as well. The handle has to be given back through DestroyEXIF.
        return 1;
    });
}

// Works like GetImageEXIF_Info: the block is shared with the session, and the handle is released
// with DestroyIPTC.
extern "C" PipInt pip_cGetImageIPTC_Info(PipInt session, PipInt* iptc) {
    return WithSession(session, [&](Session& s) {
        if (!s.iptc || !iptc) {
            return 0;
        }
        *iptc = IptcBlocks().Add(s.iptc);
        return 1;
    });
}

extern "C" PipInt pip_cGetImageXmp(PipInt session, PipBytes** bytes) {
    return WithSession(session, [&](Session& s) {
        // The block is allocated even when the session holds no packet, so the caller has
        // something to free in both cases.
        if (bytes)
            *bytes = BytesOf(s.xmpPacket);
        return s.xmpPacket.empty() ? 0 : 1;
    });
}

// Replaces the session's packet; a null pointer or a count of 0 or less removes it. The bytes are
// copied, so the caller may free its own at once.
extern "C" PipInt pip_cLoadXmp(PipInt session, const uint8_t* bytes, PipInt count) {
    PIP_OP(s.xmpPacket =
               bytes && count > 0 ? std::string(reinterpret_cast<const char*>(bytes), count) : std::string());
}

// ---- EXIF and IPTC tags

#define PIP_DEFINE_EXIF_TEXT(T)                                                                              \
    extern "C" PipInt pip_cEXIF_Get##T(PipInt exif, PipWChar** value) {                                      \
        return WithExif(exif, [&](ExifBlock& b) {                                                            \
            QString v;                                                                                       \
            const bool present = ExifGetText(b, #T, v);                                                      \
            PutWide(value, v);                                                                               \
            return present ? 1 : 0;                                                                          \
        });                                                                                                  \
    }                                                                                                        \
    extern "C" PipInt pip_cEXIF_Put##T(PipInt exif, const PipWChar* value) {                                 \
        return WithExif(exif, [&](ExifBlock& b) {                                                            \
            ExifPutText(b, #T, FromWide(value));                                                             \
            return 1;                                                                                        \
        });                                                                                                  \
    }
// Defines a getter and a setter for each text tag; for Make these are pip_cEXIF_GetMake and
// pip_cEXIF_PutMake, and both pass "Make" to the helper. An absent tag gives an empty text and the
// answer 0. The macros for the other kinds follow the same pattern, with 0 in place of the empty
// text.
PIP_EXIF_TEXT_TAGS(PIP_DEFINE_EXIF_TEXT)

#define PIP_DEFINE_EXIF_INTEGER(T)                                                                           \
    extern "C" PipInt pip_cEXIF_Get##T(PipInt exif, PipInt* value) {                                         \
        return WithExif(exif, [&](ExifBlock& b) {                                                            \
            int v = 0;                                                                                       \
            const bool present = ExifGetInteger(b, #T, v);                                                   \
            if (value)                                                                                       \
                *value = v;                                                                                  \
            return present ? 1 : 0;                                                                          \
        });                                                                                                  \
    }                                                                                                        \
    extern "C" PipInt pip_cEXIF_Put##T(PipInt exif, PipInt value) {                                          \
        return WithExif(exif, [&](ExifBlock& b) {                                                            \
            ExifPutInteger(b, #T, value);                                                                    \
            return 1;                                                                                        \
        });                                                                                                  \
    }
PIP_EXIF_INTEGER_TAGS(PIP_DEFINE_EXIF_INTEGER)

#define PIP_DEFINE_EXIF_SHORT_GET(T)                                                                         \
    extern "C" PipInt pip_cEXIF_Get##T(PipInt exif, int16_t* value) {                                        \
        return WithExif(exif, [&](ExifBlock& b) {                                                            \
            int v = 0;                                                                                       \
            const bool present = ExifGetShort(b, #T, v);                                                     \
            if (value)                                                                                       \
                *value = static_cast<int16_t>(v);                                                            \
            return present ? 1 : 0;                                                                          \
        });                                                                                                  \
    }
#define PIP_DEFINE_EXIF_SHORT(T)                                                                             \
    PIP_DEFINE_EXIF_SHORT_GET(T)                                                                             \
    extern "C" PipInt pip_cEXIF_Put##T(PipInt exif, PipInt value) {                                          \
        return WithExif(exif, [&](ExifBlock& b) {                                                            \
            ExifPutShort(b, #T, static_cast<int16_t>(value));                                                \
            return 1;                                                                                        \
        });                                                                                                  \
    }
PIP_EXIF_SHORT_TAGS(PIP_DEFINE_EXIF_SHORT)
PIP_EXIF_SHORT_READONLY_TAGS(PIP_DEFINE_EXIF_SHORT_GET)

#define PIP_DEFINE_EXIF_DOUBLE(T)                                                                            \
    extern "C" PipInt pip_cEXIF_Get##T(PipInt exif, double* value) {                                         \
        return WithExif(exif, [&](ExifBlock& b) {                                                            \
            double v = 0;                                                                                    \
            const bool present = ExifGetDouble(b, #T, v);                                                    \
            if (value)                                                                                       \
                *value = v;                                                                                  \
            return present ? 1 : 0;                                                                          \
        });                                                                                                  \
    }                                                                                                        \
    extern "C" PipInt pip_cEXIF_Put##T(PipInt exif, double value) {                                          \
        return WithExif(exif, [&](ExifBlock& b) {                                                            \
            ExifPutDouble(b, #T, value);                                                                     \
            return 1;                                                                                        \
        });                                                                                                  \
    }
PIP_EXIF_DOUBLE_TAGS(PIP_DEFINE_EXIF_DOUBLE)

#define PIP_DEFINE_EXIF_TRIPLE(T)                                                                            \
    extern "C" PipInt pip_cEXIF_Get##T(PipInt exif, double* d, double* m, double* s) {                       \
        return WithExif(exif, [&](ExifBlock& b) {                                                            \
            double a = 0, bm = 0, c = 0;                                                                     \
            const bool present = ExifGetTriple(b, #T, a, bm, c);                                             \
            if (d)                                                                                           \
                *d = a;                                                                                      \
            if (m)                                                                                           \
                *m = bm;                                                                                     \
            if (s)                                                                                           \
                *s = c;                                                                                      \
            return present ? 1 : 0;                                                                          \
        });                                                                                                  \
    }                                                                                                        \
    extern "C" PipInt pip_cEXIF_Put##T(PipInt exif, double d, double m, double s) {                          \
        return WithExif(exif, [&](ExifBlock& b) {                                                            \
            ExifPutTriple(b, #T, d, m, s);                                                                   \
            return 1;                                                                                        \
        });                                                                                                  \
    }
PIP_EXIF_TRIPLE_TAGS(PIP_DEFINE_EXIF_TRIPLE)

#define PIP_DEFINE_IPTC_TEXT(T)                                                                              \
    extern "C" PipInt pip_cIPTC_Get##T(PipInt iptc, PipWChar** value) {                                      \
        return WithIptc(iptc, [&](IptcBlock& b) {                                                            \
            QString v;                                                                                       \
            const bool present = IptcGetText(b, #T, v);                                                      \
            PutWide(value, v);                                                                               \
            return present ? 1 : 0;                                                                          \
        });                                                                                                  \
    }                                                                                                        \
    extern "C" PipInt pip_cIPTC_Put##T(PipInt iptc, const PipWChar* value) {                                 \
        return WithIptc(iptc, [&](IptcBlock& b) {                                                            \
            IptcPutText(b, #T, FromWide(value));                                                             \
            return 1;                                                                                        \
        });                                                                                                  \
    }
PIP_IPTC_TEXT_TAGS(PIP_DEFINE_IPTC_TEXT)

extern "C" PipInt pip_cEXIF_GetMakerNoteOffset(PipInt exif, PipInt* value) {
    return WithExif(exif, [&](ExifBlock& b) {
        // Stays the reported value if the helper sets nothing, so the answer and not the value
        // tells whether there is an offset.
        int v = 0;
        const bool present = ExifGetMakerNoteOffset(b, v);
        if (value)
            *value = v;
        return present ? 1 : 0;
    });
}

extern "C" PipInt pip_cEXIF_GetUserComment(PipInt exif, PipBytes** bytes) {
    return WithExif(exif, [&](ExifBlock& b) {
        // A std::string serves as a byte container: the comment may contain zeros, and its length
        // comes from size() and not from a terminator.
        std::string data;
        const bool present = ExifGetUserComment(b, data);
        if (bytes)
            *bytes = BytesOf(data);
        return present ? 1 : 0;
    });
}

extern "C" PipInt pip_cEXIF_PutUserComment(PipInt exif, const uint8_t* bytes, PipInt count) {
    return WithExif(exif, [&](ExifBlock& b) {
        // Pointer and count go to the helper without a test here, whereas LoadXmp filters null and
        // non-positive counts itself.
        ExifPutUserComment(b, bytes, count);
        return 1;
    });
}

// The separators are chosen by the caller and converted inside the guard; the resulting text
// belongs to the receiver.
extern "C" PipInt pip_cEXIF_GetAsString(PipInt exif, const PipWChar* separator, const PipWChar* lineBreak,
                                        PipWChar** text) {
    return WithExif(exif, [&](ExifBlock& b) {
        PutWide(text, ExifAsString(b, FromWide(separator), FromWide(lineBreak)));
        return 1;
    });
}

// The answer is a session handle and not a plain success flag. The caller has to close it with
// DestroySession; 0 means that there is no thumbnail or that an error occurred.
extern "C" PipInt pip_cEXIF_GetThumbnail(PipInt exif) {
    return WithExif(exif, [&](ExifBlock& b) -> PipInt {
        // Exiv2 returns the thumbnail in a buffer that owns its bytes. It has to stay in scope
        // until LoadBytes is done, because the view passed there does not copy.
        const Exiv2::DataBuf buf = Exiv2::ExifThumbC(b.data).copy();
        if (buf.size_ == 0) {
            return 0;
        }
        // The session is filled before it is registered, so a thumbnail that cannot be decoded
        // leaves no handle behind.
        auto s = std::make_shared<Session>();
        LoadBytes(
            *s, std::string_view(reinterpret_cast<const char*>(buf.pData_), static_cast<size_t>(buf.size_)));
        return Sessions().Add(s);
    });
}

extern "C" PipInt pip_cEXIF_PutGPS_SaveEnabled(PipInt exif, PipInt flag) {
    return WithExif(exif, [&](ExifBlock& b) {
        // Merely records the choice in the block; nothing is removed from it here.
        b.gpsSaveEnabled = flag != 0;
        return 1;
    });
}

namespace {
// Returns a reference, so that ListSet changes the block itself; a copy would silently lose the
// change.
std::vector<std::string>& ListOf(IptcBlock& b, bool byLine) {
    return byLine ? b.byLines : b.keywords;
}

PipInt ListCount(PipInt iptc, int16_t* count, bool byLine) {
    return WithIptc(iptc, [&](IptcBlock& b) {
        // The output has 16 bits. A list of 40000 entries is reported as 32767, where a plain cast
        // would give a negative number.
        if (count)
            *count = static_cast<int16_t>(std::min<size_t>(ListOf(b, byLine).size(), 32767));
        return 1;
    });
}

PipInt ListGet(PipInt iptc, PipInt index, PipWChar** value, bool byLine) {
    return WithIptc(iptc, [&](IptcBlock& b) {
        const auto& list = ListOf(b, byLine);
        // The sign is tested before the cast, since a negative index would otherwise become a very
        // large unsigned number. With three entries, 0 to 2 are valid.
        const bool inside = index >= 0 && static_cast<size_t>(index) < list.size();
        // An index outside the list gives an empty text and 0 but raises no error, so a caller can
        // also walk the list until the answer is 0.
        PutWide(value, inside ? FromExifText(list[static_cast<size_t>(index)]) : QString());
        return inside ? 1 : 0;
    });
}

// Setting an index past the end appends; an empty text leaves an empty entry that is dropped
// when the block is written, so clearing entries one by one keeps the others' indexes.
PipInt ListSet(PipInt iptc, PipInt index, const PipWChar* value, bool byLine) {
    return WithIptc(iptc, [&](IptcBlock& b) {
        // A negative index is an error here, unlike in ListGet, because there is no position where
        // the text could go.
        if (index < 0) {
            throw PipError(QStringLiteral("Invalid index: %1").arg(index));
        }
        auto& list = ListOf(b, byLine);
        // Entries are stored as UTF-8, which is what toStdString produces.
        const std::string text = FromWide(value).toStdString();
        if (static_cast<size_t>(index) < list.size()) {
            list[static_cast<size_t>(index)] = text;
        } else if (!text.empty()) {
            // The new text goes directly after the last entry, whatever the index was: index 10 on
            // a list of three lands at 3, and no gap is filled. An empty text past the end is
            // skipped, yet the call still answers 1.
            list.push_back(text);
        }
        return 1;
    });
}
} // namespace

// This entry and the five below differ only in the final flag: true picks the by-lines and false
// the keywords.
extern "C" PipInt pip_cIPTC_GetByLine_Count(PipInt iptc, int16_t* count) {
    return ListCount(iptc, count, true);
}
extern "C" PipInt pip_cIPTC_GetKeyword_Count(PipInt iptc, int16_t* count) {
    return ListCount(iptc, count, false);
}
extern "C" PipInt pip_cIPTC_GetByLine(PipInt iptc, PipInt index, PipWChar** value) {
    return ListGet(iptc, index, value, true);
}
extern "C" PipInt pip_cIPTC_SetByLine(PipInt iptc, PipInt index, const PipWChar* value) {
    return ListSet(iptc, index, value, true);
}
extern "C" PipInt pip_cIPTC_GetKeyword(PipInt iptc, PipInt index, PipWChar** value) {
    return ListGet(iptc, index, value, false);
}
extern "C" PipInt pip_cIPTC_SetKeyword(PipInt iptc, PipInt index, const PipWChar* value) {
    return ListSet(iptc, index, value, false);
}

extern "C" PipInt pip_cIPTC_GetAsString(PipInt iptc, const PipWChar* separator, const PipWChar* lineBreak,
                                        PipWChar** text) {
    return WithIptc(iptc, [&](IptcBlock& b) {
        PutWide(text, IptcAsString(b, FromWide(separator), FromWide(lineBreak)));
        return 1;
    });
}

// ---- the export table

namespace {
// The table is built on the first lookup and not changed afterwards. C++ makes the initialisation
// of a local static thread-safe, so several threads may look names up at the same time.
const std::unordered_map<std::string, void*>& ExportTable() {
    static const std::unordered_map<std::string, void*> table = [] {
        std::unordered_map<std::string, void*> t;
// The key consists of "_c", the name, "@" and the argument bytes, for example "_cNewSession@0" or
// "_cDrawImageEx@96". Changing the byte figure in the list therefore changes the name under which
// callers find the entry.
#define PIP_ENTRY(name, bytes, result, params)                                                               \
    t.emplace("_c" #name "@" #bytes, reinterpret_cast<void*>(&pip_c##name));
        PIP_EVERY_ENTRY
#undef PIP_ENTRY
        return t;
    }();
    return table;
}
} // namespace

// The symbol callers need from the library file; the other functions are reached through the
// pointers it returns. The caller has to cast each pointer to the exact signature in the entry
// list, as nothing checks it at run time.
extern "C" __attribute__((visibility("default"))) void* PipGetProcAddress(const char* name) {
    if (!name) {
        return nullptr;
    }
    const auto& table = ExportTable();
    // The match is exact, including case and the byte figure. An unknown name gives null and
    // records no error, so callers can probe for an entry.
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}
