/*
 * Describes the library boundary as X-macro lists, together with the plain types and allocators
 * that cross it. An includer defines PIP_ENTRY, writes PIP_EVERY_ENTRY and undefines PIP_ENTRY
 * again; PipExports.cpp does so twice, first to declare the functions and then to fill the lookup
 * table. Tag lists pass through a second stage, in which a PIP_X_ adapter hands each tag to a
 * template that pastes it into a getter name and, where the kind is writable, a setter name.
 * Memory handed across is malloc'd by the inline creators and must go back through the matching
 * inline release function.
 */
#pragma once
// The exported entries of our imaging library "polyimagepro": one line per entry with its
// exported name, argument bytes, result and arguments. The library builds its export table
// from this list and the binding declares its cells from it, so both sides agree on every
// signature. Sessions and metadata blocks are 32-bit handles (0 = none); results are nonzero
// for success; texts the library hands out are malloc'd UTF-16 that the receiver frees with
// PipFreeWide; byte blocks are PipBytes that the receiver frees with PipBytesDestroy.
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Forward declarations are enough because the entries below use these classes through pointers
// alone, so a caller can include this header without pulling in Qt.
class QImage;
class QPainter;

using PipInt = int32_t;
using PipWChar = char16_t;

// Right and bottom are exclusive. DrawImageEx turns them into a QRect by subtracting 1, so left 0
// and right 100 cover the columns 0 to 99, a width of 100.
struct PipRect {
    int32_t left, top, right, bottom;
};

// A byte block handed across the library boundary (the counterpart of a byte safe array).
struct PipBytes {
    // Number of payload bytes in data; neither this field nor the padding of the struct is
    // counted.
    int32_t count;
    // First byte of a payload that runs on past the declared array. The real length is count, so
    // sizeof must not be used to find it, and a PipBytes must not be copied by value.
    uint8_t data[1];
};

// Returns a block whose count is set but whose data is uninitialised, so the caller has to fill
// all of it. The result is null for a negative count or when malloc fails, while a count of 0
// gives a real, empty block that still has to be released.
inline PipBytes* PipBytesCreate(int32_t count) {
    if (count < 0) {
        return nullptr;
    }
    // The struct size already includes one data byte and padding, so the block is slightly larger
    // than needed: with a 4-byte count the struct takes 8 bytes, and count 10 allocates 18 where 4
    // + 10 = 14 would do.
    auto* b = static_cast<PipBytes*>(std::malloc(sizeof(PipBytes) + static_cast<size_t>(count)));
    if (b) {
        b->count = count;
    }
    return b;
}
// Accepts null, since free ignores it. Blocks must come from PipBytesCreate, because memory
// obtained with new does not belong to free.
inline void PipBytesDestroy(PipBytes* b) {
    std::free(b);
}

// Copies length UTF-16 units and adds a terminator, so the source need not be terminated itself.
// Length counts units and not characters: a character outside the basic plane takes two. The
// receiver owns the result, which is null when malloc fails.
inline PipWChar* PipAllocWide(const PipWChar* text, size_t length) {
    // One extra unit is reserved for the terminator: a text of 3 units takes (3 + 1) * 2 = 8
    // bytes.
    auto* w = static_cast<PipWChar*>(std::malloc((length + 1) * sizeof(PipWChar)));
    if (w) {
        // With length 0 the text pointer may be null, and memcpy must not be given a null pointer
        // even for zero bytes.
        if (length) {
            std::memcpy(w, text, length * sizeof(PipWChar));
        }
        // The terminator is written for an empty text as well, so that one arrives as a single
        // zero unit and not as null.
        w[length] = 0;
    }
    return w;
}
// Counterpart of PipAllocWide; null is accepted. Each text handed out has to be released once,
// including the empty ones that entries write on success.
inline void PipFreeWide(PipWChar* w) {
    std::free(w);
}

// Progress procedure: (user data, percentage done).
using PipProgressProc = void (*)(void* user, int32_t percent);

// The name lookup the library file exports (its export directory).
using PipGetProcAddressFn = void* (*)(const char* name);
// Must stay equal to the name of the extern "C" function defined at the end of PipExports.cpp: a
// string is looked up at run time, so the compiler cannot notice a mismatch.
#define PIP_EXPORT_LOOKUP_NAME "PipGetProcAddress"

// Rotation codes of the lossless file rotation.
enum : int32_t {
    // The codes travel through RotateImageFile and RotateImageFileEx as plain integers and reach
    // RotateFile unchanged, so their values belong to the binary interface and must not be
    // renumbered.
    pipRotateClockwise = 0,
    pipRotateCounterClockwise = 1,
    pipRotateHalfTurn = 2,
    pipFlipHorizontal = 3,
    pipFlipVertical = 4,
};

// Format numbers of load and save.
enum : int32_t {
    // The values are written out one by one and have gaps, so a new format needs a number that is
    // still free. Save and SaveToMemory take them as arguments and GetImageInfo hands back the one
    // stored in the session; renumbering would therefore break callers that were built earlier.
    pipFmtBitmap = 2,
    pipFmtJpeg = 4,
    pipFmtJpegProgressive = 5,
    pipFmtPcx = 8,
    pipFmtPng = 11,
    pipFmtPngInterlaced = 12,
    pipFmtPpm = 13,
    pipFmtTga = 16,
    pipFmtTiff = 18,
    pipFmtTiffJpeg = 23,
    pipFmtTiffLzw = 24,
    pipFmtTiffPackbits = 27,
    pipFmtVideo = 30,
    pipFmtPsd = 31,
    pipFmtPict = 33,
    pipFmtIco = 42,
    pipFmtXbm = 43,
    pipFmtXpm = 44,
    pipFmtNef = 47,
    pipFmtCrw = 52,
    pipFmtMrw = 55,
    pipFmtJp2 = 56,
    pipFmtOrf = 57,
    pipFmtRaf = 58,
    pipFmtX3f = 60,
    pipFmtPef = 61,
    pipFmtSrf = 63,
    pipFmtRw2 = 65,
    pipFmtGif = 66,
    pipFmtDng = 70,
    pipFmtErf = 74,
    pipFmtOther = 76,
};

// clang-format off
// PIP_ENTRY(name, argument bytes, result, (arguments))
#define PIP_SESSION_ENTRIES(PIP_ENTRY) \
    PIP_ENTRY(LoadImage, 20, PipInt, (PipInt session, const char* file, PipInt page, PipProgressProc progress, void* user)) \
    PIP_ENTRY(LoadData, 24, PipInt, (PipInt session, const PipBytes* data, PipInt size, PipInt a, PipInt b, PipInt c)) \
    PIP_ENTRY(Save, 24, PipInt, (PipInt session, const char* file, PipInt format, PipInt flag, PipProgressProc progress, void* user)) \
    PIP_ENTRY(LoadBitmap, 8, PipInt, (PipInt session, const QImage* bitmap)) \
    PIP_ENTRY(LoadDIBHandle, 12, PipInt, (PipInt session, const PipBytes* dib, PipInt flag)) \
    PIP_ENTRY(DupSession, 4, PipInt, (PipInt session)) \
    PIP_ENTRY(NewSession, 0, PipInt, ()) \
    PIP_ENTRY(DestroySession, 4, PipInt, (PipInt session)) \
    PIP_ENTRY(NewImage, 16, PipInt, (PipInt session, PipInt width, PipInt height, PipInt bitsPerPixel)) \
    PIP_ENTRY(SetAutodetectFormat, 8, PipInt, (PipInt session, PipInt flag)) \
    PIP_ENTRY(SaveToMemory, 20, PipInt, (PipInt session, PipInt format, PipBytes** bytes, PipInt a, PipInt b)) \
    PIP_ENTRY(SetJPEGParams, 24, PipInt, (PipInt session, PipInt quality, double jpeg2000Rate, PipInt bestAccuracy, PipInt strict)) \
    PIP_ENTRY(LoadThumbnailEx, 20, PipInt, (PipInt session, const char* file, PipInt width, PipInt height, PipInt filter)) \
    PIP_ENTRY(SetFileCrcLength, 8, PipInt, (PipInt session, PipInt maxBytes)) \
    PIP_ENTRY(GetFileCrc, 8, PipInt, (PipInt session, uint32_t* crc)) \
    PIP_ENTRY(AddWicFileType, 4, PipInt, (const char* extension)) \
    PIP_ENTRY(SetCanonCRWParams, 36, PipInt, (PipInt session, PipInt a, PipInt b, PipInt c, PipInt d, PipInt e, PipInt f, PipInt g, PipInt h)) \
    PIP_ENTRY(SetGeneralRawParams, 12, PipInt, (PipInt session, PipInt a, PipInt b)) \
    PIP_ENTRY(SetAutoRotate, 8, PipInt, (PipInt session, PipInt flag)) \
    PIP_ENTRY(UseNikonSDK, 4, PipInt, (PipInt flag)) \
    PIP_ENTRY(SetPixelLimit, 4, PipInt, (PipInt megapixels)) \
    PIP_ENTRY(GetWicSupportedExtensionsAsString, 4, PipInt, (PipWChar** text)) \
    PIP_ENTRY(LastErrorMessage, 4, PipWChar*, (PipInt session)) \
    PIP_ENTRY(GetLastErrorMessage, 8, PipInt, (PipInt session, PipWChar** text)) \
    PIP_ENTRY(GetVersion, 8, PipInt, (int16_t* major, int16_t* minor)) \
    PIP_ENTRY(GetPixelColor, 24, PipInt, (PipInt session, PipInt x, PipInt y, int16_t* red, int16_t* green, int16_t* blue)) \
    PIP_ENTRY(GetImageInfo, 40, PipInt, (PipInt session, PipInt* width, PipInt* height, uint8_t* bitsPerPixel, PipInt* origWidth, PipInt* origHeight, PipInt* format, PipInt* pageCount, PipInt* x1, PipInt* x2)) \
    PIP_ENTRY(GetImageCameraDate, 8, PipInt, (PipInt session, PipWChar** text)) \
    PIP_ENTRY(GetImageCameraInfo, 8, PipInt, (PipInt session, PipWChar** text)) \
    PIP_ENTRY(GetImageComments, 8, PipInt, (PipInt session, PipWChar** text)) \
    PIP_ENTRY(GetImageDescription, 8, PipInt, (PipInt session, PipWChar** text)) \
    PIP_ENTRY(GetGIF_TimeDelay, 8, PipInt, (PipInt session, PipInt* delay)) \
    PIP_ENTRY(LoadNextAnimatedGIFPage, 8, PipInt, (PipInt session, const PipRect* rect)) \
    PIP_ENTRY(GetBitsPtr, 8, PipInt, (PipInt session, void** bits)) \
    PIP_ENTRY(GetBITMAPINFOPtr, 8, PipInt, (PipInt session, void** info))

// The byte figure counts 4 for an integer, a handle or a pointer and 8 for a double, whatever the
// pointer size of the platform. OpRotateFine has 4 + 8 = 12, and DrawImageEx has 18 four-byte
// arguments and 3 doubles, 72 + 24 = 96. The figure becomes part of the lookup key in
// PipExports.cpp, so a changed argument list needs a recomputed figure on both sides.
#define PIP_OPERATION_ENTRIES(PIP_ENTRY) \
    PIP_ENTRY(OpResize, 24, PipInt, (PipInt session, PipInt width, PipInt height, PipInt filter, PipInt keepAspect, PipInt flags)) \
    PIP_ENTRY(OpResizeEx, 20, PipInt, (PipInt session, PipInt width, PipInt height, PipInt filter, PipInt fit)) \
    PIP_ENTRY(SetBackgroundColor, 8, PipInt, (PipInt session, PipInt color)) \
    PIP_ENTRY(MergeImage, 24, PipInt, (PipInt session, PipInt source, PipInt x, PipInt y, PipInt opacity, PipInt flags)) \
    PIP_ENTRY(MergeTransparency, 8, PipInt, (PipInt session, PipInt color)) \
    PIP_ENTRY(GetTransparentColorInfo, 12, PipInt, (PipInt session, PipInt* enabled, PipInt* color)) \
    PIP_ENTRY(SetTransparentColorInfo, 12, PipInt, (PipInt session, PipInt enabled, PipInt color)) \
    PIP_ENTRY(LoadAlphaMask, 8, PipInt, (PipInt session, PipInt mask)) \
    PIP_ENTRY(CopyRectFrom, 32, PipInt, (PipInt session, PipInt source, PipInt left, PipInt top, PipInt right, PipInt bottom, PipInt x, PipInt y)) \
    PIP_ENTRY(SetInverseSelect, 8, PipInt, (PipInt session, PipInt flag)) \
    PIP_ENTRY(OpGrayScale, 4, PipInt, (PipInt session)) \
    PIP_ENTRY(OpRotateFine, 12, PipInt, (PipInt session, double degrees)) \
    PIP_ENTRY(OpBrightness, 8, PipInt, (PipInt session, PipInt amount)) \
    PIP_ENTRY(OpHSVAdjust, 16, PipInt, (PipInt session, PipInt hue, PipInt saturation, PipInt value)) \
    PIP_ENTRY(OpContrast, 8, PipInt, (PipInt session, PipInt amount)) \
    PIP_ENTRY(OpMirror, 4, PipInt, (PipInt session)) \
    PIP_ENTRY(OpAutoLevel, 12, PipInt, (PipInt session, double clip)) \
    PIP_ENTRY(OpAutoContrast, 12, PipInt, (PipInt session, double clip)) \
    PIP_ENTRY(OpSetPixelColor, 24, PipInt, (PipInt session, PipInt x, PipInt y, PipInt red, PipInt green, PipInt blue)) \
    PIP_ENTRY(OpNegative, 4, PipInt, (PipInt session)) \
    PIP_ENTRY(OpNeon, 4, PipInt, (PipInt session)) \
    PIP_ENTRY(OpOilPaint, 8, PipInt, (PipInt session, PipInt radius)) \
    PIP_ENTRY(OpGaussianBlur, 8, PipInt, (PipInt session, PipInt amount)) \
    PIP_ENTRY(OpSharpen, 8, PipInt, (PipInt session, PipInt amount)) \
    PIP_ENTRY(OpSoften, 8, PipInt, (PipInt session, PipInt amount)) \
    PIP_ENTRY(OpConvolveTwin, 20, PipInt, (PipInt session, PipInt size, const int16_t* kernel1, const int16_t* kernel2, PipInt offset)) \
    PIP_ENTRY(OpConvolveEx, 28, PipInt, (PipInt session, PipInt width, PipInt height, const int16_t* kernel, PipInt offsetRed, PipInt offsetGreen, PipInt offsetBlue)) \
    PIP_ENTRY(SetOpRectangle, 24, PipInt, (PipInt session, PipInt left, PipInt top, PipInt right, PipInt bottom, PipInt shape)) \
    PIP_ENTRY(OpCrop, 4, PipInt, (PipInt session)) \
    PIP_ENTRY(EnlargeImage, 20, PipInt, (PipInt session, PipInt left, PipInt top, PipInt right, PipInt bottom)) \
    PIP_ENTRY(OpRGBAdjust, 16, PipInt, (PipInt session, PipInt red, PipInt green, PipInt blue)) \
    PIP_ENTRY(OpReduceColors, 16, PipInt, (PipInt session, PipInt colors, PipInt bits, PipInt flag)) \
    PIP_ENTRY(OpIncreaseBitsPerPixel, 8, PipInt, (PipInt session, PipInt bits)) \
    PIP_ENTRY(DrawImageEx, 96, PipInt, (PipInt session, QPainter* dc, const PipRect* dest, PipInt color, PipInt autoFit, double zoom, double expansionLimit, PipInt resizeMethod, double gamma, PipInt flag, PipInt useOrigin, PipInt originX, PipInt originY, void* out1, void* out2, void* out3, PipInt transition, PipInt transitionType, PipInt transitionDelay, PipInt flag2, PipInt flag3)) \
    PIP_ENTRY(DrawImage, 40, PipInt, (PipInt session, QPainter* dc, PipInt left, PipInt top, PipInt right, PipInt bottom, PipInt srcLeft, PipInt srcTop, PipInt srcRight, PipInt srcBottom)) \
    PIP_ENTRY(DrawText, 28, PipInt, (PipInt session, PipInt x, PipInt y, const PipWChar* text, PipInt color, PipInt fontSize, PipInt flags)) \
    PIP_ENTRY(GetTextExtent, 20, PipInt, (PipInt session, const PipWChar* text, PipInt fontSize, PipInt* width, PipInt* height)) \
    PIP_ENTRY(GetImageDC, 4, QPainter*, (PipInt session)) \
    PIP_ENTRY(ReleaseImageDC, 8, PipInt, (PipInt session, QPainter* dc)) \
    PIP_ENTRY(EnableAutoUndoRedo, 8, PipInt, (PipInt session, PipInt flag)) \
    PIP_ENTRY(UndoStackDepth, 4, PipInt, (PipInt session)) \
    PIP_ENTRY(RedoStackDepth, 4, PipInt, (PipInt session)) \
    PIP_ENTRY(PushUndo, 4, PipInt, (PipInt session)) \
    PIP_ENTRY(PopUndo, 4, PipInt, (PipInt session)) \
    PIP_ENTRY(PurgeUndo, 4, PipInt, (PipInt session)) \
    PIP_ENTRY(PeekUndo, 4, PipInt, (PipInt session)) \
    PIP_ENTRY(PushRedo, 4, PipInt, (PipInt session)) \
    PIP_ENTRY(PopRedo, 4, PipInt, (PipInt session))

// Most of these work on paths and need no session, but those with a session argument act on a
// loaded image. The variants ending in W take UTF-16 paths; PipExports.cpp converts these to UTF-8
// and calls the narrow variant, so behaviour has to be changed in one place only.
#define PIP_FILE_ENTRIES(PIP_ENTRY) \
    PIP_ENTRY(MergeMetadata, 20, PipInt, (const char* source, const char* dest, PipInt exif, PipInt iptc, PipWChar** error)) \
    PIP_ENTRY(MergeComment, 12, PipInt, (const char* source, const char* dest, const PipWChar* comment)) \
    PIP_ENTRY(PutImageComments, 8, PipInt, (PipInt session, const PipWChar* comment)) \
    PIP_ENTRY(RotateImageFile, 20, PipInt, (const char* source, const char* dest, PipInt rotation, PipInt c, PipWChar** error)) \
    PIP_ENTRY(RotateImageFileEx, 28, PipInt, (const char* source, const char* dest, PipInt rotation, PipInt c, PipInt d, PipInt fixMetadata, PipWChar** error)) \
    PIP_ENTRY(GetImageFileInfo, 56, PipInt, (const char* file, PipInt a, PipInt b, PipInt* v1, PipInt* width, PipInt* height, uint8_t* bitsPerPixel, PipInt* v2, PipWChar** formatText, PipWChar** commentText, PipWChar** otherText, PipWChar** moreText, int16_t* x, int16_t* y)) \
    PIP_ENTRY(GetImageFileInfoEx, 68, PipInt, (const char* file, PipInt a, PipInt b, PipInt* v1, PipInt* width, PipInt* height, uint8_t* bitsPerPixel, PipInt* v2, PipWChar** formatText, PipWChar** commentText, PipWChar** otherText, PipWChar** moreText, PipInt* exif, PipInt* iptc, int16_t* x, int16_t* y, PipWChar** error)) \
    PIP_ENTRY(GetImageFileMetadata, 20, PipInt, (const char* file, PipInt a, PipInt b, PipInt* exif, PipInt* iptc)) \
    PIP_ENTRY(GetImageFileXmpW, 12, PipInt, (const PipWChar* file, PipBytes** bytes, PipWChar** text)) \
    PIP_ENTRY(GetImageFileXmp, 12, PipInt, (const char* file, PipBytes** bytes, PipWChar** text)) \
    PIP_ENTRY(MergeMetadataExW, 28, PipInt, (const PipWChar* source, const PipWChar* dest, PipInt exif, PipInt iptc, const uint8_t* xmp, PipInt xmpCount, PipWChar** error)) \
    PIP_ENTRY(MergeMetadataEx, 28, PipInt, (const char* source, const char* dest, PipInt exif, PipInt iptc, const uint8_t* xmp, PipInt xmpCount, PipWChar** error)) \
    PIP_ENTRY(MergeMetadataCrcEx, 36, PipInt, (const char* source, const char* dest, PipInt exif, PipInt iptc, const uint8_t* xmp, PipInt xmpCount, PipInt crcLength, uint32_t* crc, PipWChar** error)) \
    PIP_ENTRY(NewEXIF, 0, PipInt, ()) \
    PIP_ENTRY(NewIPTC, 0, PipInt, ()) \
    PIP_ENTRY(DestroyEXIF, 4, PipInt, (PipInt exif)) \
    PIP_ENTRY(DestroyIPTC, 4, PipInt, (PipInt iptc)) \
    PIP_ENTRY(GetImageEXIF_Info, 8, PipInt, (PipInt session, PipInt* exif)) \
    PIP_ENTRY(GetImageIPTC_Info, 8, PipInt, (PipInt session, PipInt* iptc)) \
    PIP_ENTRY(GetImageXmp, 8, PipInt, (PipInt session, PipBytes** bytes)) \
    PIP_ENTRY(LoadXmp, 12, PipInt, (PipInt session, const uint8_t* bytes, PipInt count))

// EXIF tags by kind: X(tag name).
#define PIP_EXIF_TEXT_TAGS(X) \
    X(ImageDescription) X(EXIF_Version) X(ComponentConfiguration) X(RelatedSoundFile) X(DateTimeOriginal) \
    X(DateTimeDigitized) X(DateTime) X(SubsecTime) X(SubsecTimeOriginal) X(SubsecTimeDigitized) \
    X(SpectralSensitivity) X(CopyrightNotice) X(Artist) X(Make) X(Model) X(Software) X(ImageUniqueID) \
    X(InteropIndex) X(InteropVersion) X(InteropFileFormat) X(GPSDestLatitudeRef) X(GPSLongitudeRef) \
    X(GPSVersion) X(GPSLatitudeRef) X(GPSSatellites) X(GPSStatus) X(GPSMeasureMode) X(GPSSpeedRef) \
    X(GPSTrackRef) X(GPSImgDirectionRef) X(GPSMapDatum) X(GPSDestLongitudeRef) X(GPSDestBearingRef) \
    X(GPSDestDistanceRef) X(GPSDateStamp)

// Each name is used twice: it is pasted into the function names, and PipExports.cpp turns it into
// the string that ExifGetInteger and ExifPutInteger receive. A tag added here thus creates two
// entries and must also be a name that those helpers understand.
#define PIP_EXIF_INTEGER_TAGS(X) \
    X(ColorSpace) X(SubjectXLocation) X(SubjectYLocation) X(InteropWidth) X(InteropHeight) \
    X(PixelXDimension) X(PixelYDimension)

// Getters of this kind fill an int16_t, whereas setters take a PipInt that is narrowed to 16 bits.
// Callers must therefore pass a pointer to a 16-bit variable and keep the values they store within
// that range.
#define PIP_EXIF_SHORT_TAGS(X) \
    X(YCbCrPositioning) X(MeteringMode) X(LightSource) X(Flash) X(ExposureProgram) X(ISOSpeed) \
    X(SensingMethod) X(FileSource) X(SceneType) X(Orientation) X(CustomRendered) X(ExposureMode) \
    X(WhiteBalance) X(ResolutionUnits) X(FocalPlaneResolutionUnit) X(FocalLengthIn35mmFilm) \
    X(SceneCaptureType) X(GainControl) X(Contrast) X(Saturation) X(Sharpness) X(SubjectDistanceRange) \
    X(GPSAltitudeRef) X(GPSDifferential) X(BigEndian)

// Kept apart from the other short tags because these get a getter and no setter; moving a name to
// the list above would add a Put entry to the interface.
#define PIP_EXIF_SHORT_READONLY_TAGS(X) \
    X(SubjectAreaX) X(SubjectAreaY) X(SubjectAreaDiameter) X(SubjectAreaWidth) X(SubjectAreaHeight) \
    X(ExtendedRecord_Count)

// Values cross as double. The getter passes a pointer and counts 4 + 4 = 8 bytes, while the setter
// passes the double itself and counts 4 + 8 = 12.
#define PIP_EXIF_DOUBLE_TAGS(X) \
    X(CompressedBitsPerPixel) X(ExposureTime) X(ShutterSpeed) X(ApertureValue) X(BrightnessValue) \
    X(ExposureBiasValue) X(MaxApertureValue) X(SubjectDistance) X(FocalLength) X(FNumber) \
    X(FocalPlaneXResolution) X(FocalPlaneYResolution) X(FlashEnergy) X(ExposureIndex) X(XResolution) \
    X(YResolution) X(SubjectDistanceMax) X(DigitalZoomRatio) X(Gamma) X(GPSDOP) X(GPSSpeed) X(GPSTrack) \
    X(GPSImgDirection) X(GPSDestBearing) X(GPSDestDistance) X(GPSAltitude)

// Three doubles belong to one tag and are read or written in a single call, so a setter replaces
// them together.
#define PIP_EXIF_TRIPLE_TAGS(X) \
    X(GPSLatitude) X(GPSLongitude) X(GPSTimeStamp) X(GPSDestLatitude) X(GPSDestLongitude)

#define PIP_IPTC_TEXT_TAGS(X) \
    X(DateCreated) X(TimeCreated) X(DigitalCreationDate) X(DigitalCreationTime) X(ReleaseDate) \
    X(ReleaseTime) X(CopyrightNotice) X(Caption_Abstract) X(Urgency)

// For the tag Make this yields EXIF_GetMake and EXIF_PutMake. The getter hands out an allocated
// text that the receiver frees, while the setter borrows the caller's terminated text for the
// duration of the call.
#define PIP_EXIF_TEXT_ENTRY(PIP_ENTRY, T) \
    PIP_ENTRY(EXIF_Get##T, 8, PipInt, (PipInt exif, PipWChar** value)) \
    PIP_ENTRY(EXIF_Put##T, 8, PipInt, (PipInt exif, const PipWChar* value))
// Both directions use the full 32 bits. The getter takes a pointer, the setter a value, and each
// counts as 4 bytes, so the two keys differ in the name alone.
#define PIP_EXIF_INTEGER_ENTRY(PIP_ENTRY, T) \
    PIP_ENTRY(EXIF_Get##T, 8, PipInt, (PipInt exif, PipInt* value)) \
    PIP_ENTRY(EXIF_Put##T, 8, PipInt, (PipInt exif, PipInt value))
// The pointer is to 16 bits although the setter takes 32. A caller that declares the getter with a
// 32-bit variable would have only two of its four bytes written.
#define PIP_EXIF_SHORT_ENTRY(PIP_ENTRY, T) \
    PIP_ENTRY(EXIF_Get##T, 8, PipInt, (PipInt exif, int16_t* value)) \
    PIP_ENTRY(EXIF_Put##T, 8, PipInt, (PipInt exif, PipInt value))
// Produces the getter alone, with the same shape as the getter of a writable short tag.
#define PIP_EXIF_SHORT_READONLY_ENTRY(PIP_ENTRY, T) \
    PIP_ENTRY(EXIF_Get##T, 8, PipInt, (PipInt exif, int16_t* value))
// The two entries have different byte figures, 8 and 12, so a caller that builds lookup keys by
// hand cannot reuse the figure of one for the other.
#define PIP_EXIF_DOUBLE_ENTRY(PIP_ENTRY, T) \
    PIP_ENTRY(EXIF_Get##T, 8, PipInt, (PipInt exif, double* value)) \
    PIP_ENTRY(EXIF_Put##T, 12, PipInt, (PipInt exif, double value))
// The getter counts four 4-byte arguments, 16 in all; the setter counts 4 + 3 * 8 = 28.
#define PIP_EXIF_TRIPLE_ENTRY(PIP_ENTRY, T) \
    PIP_ENTRY(EXIF_Get##T, 16, PipInt, (PipInt exif, double* degrees, double* minutes, double* seconds)) \
    PIP_ENTRY(EXIF_Put##T, 28, PipInt, (PipInt exif, double degrees, double minutes, double seconds))
// Same shape as the EXIF text pair, but the handle refers to an IPTC block. Both kinds of handle
// are PipInt, so the compiler does not notice when they are mixed up.
#define PIP_IPTC_TEXT_ENTRY(PIP_ENTRY, T) \
    PIP_ENTRY(IPTC_Get##T, 8, PipInt, (PipInt iptc, PipWChar** value)) \
    PIP_ENTRY(IPTC_Put##T, 8, PipInt, (PipInt iptc, const PipWChar* value))

// Entries whose arguments fit none of the tag templates, such as raw bytes, rendered text and
// lists with an index. By-lines and keywords can occur several times in a block, hence a count
// entry and an index argument for each.
#define PIP_METADATA_ENTRIES(PIP_ENTRY) \
    PIP_ENTRY(EXIF_GetMakerNoteOffset, 8, PipInt, (PipInt exif, PipInt* value)) \
    PIP_ENTRY(EXIF_GetUserComment, 8, PipInt, (PipInt exif, PipBytes** bytes)) \
    PIP_ENTRY(EXIF_PutUserComment, 12, PipInt, (PipInt exif, const uint8_t* bytes, PipInt count)) \
    PIP_ENTRY(EXIF_GetAsString, 16, PipInt, (PipInt exif, const PipWChar* separator, const PipWChar* lineBreak, PipWChar** text)) \
    PIP_ENTRY(EXIF_GetThumbnail, 4, PipInt, (PipInt exif)) \
    PIP_ENTRY(EXIF_PutGPS_SaveEnabled, 8, PipInt, (PipInt exif, PipInt flag)) \
    PIP_ENTRY(IPTC_GetByLine_Count, 8, PipInt, (PipInt iptc, int16_t* count)) \
    PIP_ENTRY(IPTC_GetKeyword_Count, 8, PipInt, (PipInt iptc, int16_t* count)) \
    PIP_ENTRY(IPTC_GetByLine, 12, PipInt, (PipInt iptc, PipInt index, PipWChar** value)) \
    PIP_ENTRY(IPTC_SetByLine, 12, PipInt, (PipInt iptc, PipInt index, const PipWChar* value)) \
    PIP_ENTRY(IPTC_GetKeyword, 12, PipInt, (PipInt iptc, PipInt index, PipWChar** value)) \
    PIP_ENTRY(IPTC_SetKeyword, 12, PipInt, (PipInt iptc, PipInt index, const PipWChar* value)) \
    PIP_ENTRY(IPTC_GetAsString, 16, PipInt, (PipInt iptc, const PipWChar* separator, const PipWChar* lineBreak, PipWChar** text))

// Joins the four handwritten lists and leaves out the entries generated from tags, in spite of its
// name. Use PIP_EVERY_ENTRY for the complete set.
#define PIP_ALL_ENTRIES(PIP_ENTRY) \
    PIP_SESSION_ENTRIES(PIP_ENTRY) \
    PIP_OPERATION_ENTRIES(PIP_ENTRY) \
    PIP_FILE_ENTRIES(PIP_ENTRY) \
    PIP_METADATA_ENTRIES(PIP_ENTRY)

// Every entry, expanded through a macro named PIP_ENTRY(name, bytes, result, (arguments)) that
// the including file defines before using PIP_EVERY_ENTRY.
#define PIP_X_EXIF_TEXT(T) PIP_EXIF_TEXT_ENTRY(PIP_ENTRY, T)
// A tag list calls its argument with the tag alone, but the template also wants the macro to
// expand. These adapters supply PIP_ENTRY, which is looked up at the point of expansion and so
// takes whatever definition is then in force.
#define PIP_X_EXIF_INTEGER(T) PIP_EXIF_INTEGER_ENTRY(PIP_ENTRY, T)
#define PIP_X_EXIF_SHORT(T) PIP_EXIF_SHORT_ENTRY(PIP_ENTRY, T)
// Has to go with the read-only tag list; paired with the writable template it would declare
// setters that have no definition.
#define PIP_X_EXIF_SHORT_READONLY(T) PIP_EXIF_SHORT_READONLY_ENTRY(PIP_ENTRY, T)
#define PIP_X_EXIF_DOUBLE(T) PIP_EXIF_DOUBLE_ENTRY(PIP_ENTRY, T)
#define PIP_X_EXIF_TRIPLE(T) PIP_EXIF_TRIPLE_ENTRY(PIP_ENTRY, T)
#define PIP_X_IPTC_TEXT(T) PIP_IPTC_TEXT_ENTRY(PIP_ENTRY, T)
// A newly added tag list needs an adapter above and a line here. Without the line its functions
// are neither declared nor entered in the lookup table, even if they are defined.
#define PIP_EVERY_ENTRY \
    PIP_ALL_ENTRIES(PIP_ENTRY) \
    PIP_EXIF_TEXT_TAGS(PIP_X_EXIF_TEXT) \
    PIP_EXIF_INTEGER_TAGS(PIP_X_EXIF_INTEGER) \
    PIP_EXIF_SHORT_TAGS(PIP_X_EXIF_SHORT) \
    PIP_EXIF_SHORT_READONLY_TAGS(PIP_X_EXIF_SHORT_READONLY) \
    PIP_EXIF_DOUBLE_TAGS(PIP_X_EXIF_DOUBLE) \
    PIP_EXIF_TRIPLE_TAGS(PIP_X_EXIF_TRIPLE) \
    PIP_IPTC_TEXT_TAGS(PIP_X_IPTC_TEXT)
// clang-format on

// Number of entries the library exports: the 333 of the interface it stands in for, and the
// pixel limit of decoding, a global setting like UseNikonSDK.
constexpr int PipEntryCount = 334;
