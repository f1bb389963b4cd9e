/*
 * Keeps a picture in one session of the imaging library and turns each request into calls on that
 * session. The pixels stay in the session; the box holds the handle, the settings it has to send
 * again and metadata objects filled on demand. A load marks a transition as pending and, except
 * for a thumbnail, drops the old metadata first; success then raises OnNeedRedraw, so that the
 * owner can call DrawImage. The Op methods go through Operation, which raises the same event when
 * the library returns non-zero. Flags go through PIP_CALL as -1 for true and 0 for false.
 */
#include "imaging/LibImageBox.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "imaging/PipDLL.h"
#include "imaging/xmp/ImageBoxXmp.h"

#include <QPainter>

namespace {

// Progress of a save: the user data is the box.
void SaveProgressCallback(void* user, int32_t percent) {
    // The user pointer is the one Save passes, so the cast back holds only while Save hands over a
    // TCvImageBox pointer.
    CvGuard("LibImageBox.SaveProgressCallback: ", [&] {
        if (user) {
            static_cast<TCvImageBox*>(user)->SavedPercent(static_cast<qint16>(percent));
        }
    });
}

} // namespace

TCvImageBox::TCvImageBox() {
    // The session has to exist before Init, whose setters all pass it to the library.
    Session = NewPipSession();
    Init();
}

TCvImageBox::TCvImageBox(qint32 session) {
    Session = session;
    Init();
}

void TCvImageBox::Init() {
    // The defaults go through the setters rather than straight into the fields, because only the
    // setters also send them to the session. A box built on an existing session therefore
    // overwrites that session's settings too.
    SetAutoRotateOnLoad(false);
    Set_JPEG_BestAccuracy(true);
    Set_JPEG_SaveQuality(80);
    Set_JPEG2000_SaveRate(0.1);
    Set_StrictJPEGCompliance(false);
    Set_AutoUndoRedo(false);
}

TCvImageBox::~TCvImageBox() {
    // An exception leaving a destructor would end the program, so whatever is thrown here is
    // logged and dropped. The metadata goes first, while the session still exists.
    try {
        XMP.reset();
        Exif.Clear();
        IPTC.Clear();
        DestroyPipSession(Session);
    } catch (...) {
        AddCaughtToLog(QStringLiteral("CvImageBox.Destroy: "));
    }
}

template <class F> void TCvImageBox::Operation(const char* prefix, F&& call) {
    // The callable returns the library's status. Zero means nothing to show, so the redraw event
    // is raised for non-zero results only. An exception in the callable skips the redraw as well.
    CvGuard(prefix, [&] {
        if (call() != 0) {
            DoNeedRedraw();
        }
    });
}

void TCvImageBox::NewImage() {
    // Runs before the load is tried, so a failed load has already dropped the old metadata
    // objects. The next GetExif, GetIPTC or GetXMP then reads from the session again.
    TransitionPending = true;
    ClearEXIFAndIPTC();
}

void TCvImageBox::DoNeedRedraw() {
    CvGuard("Error calling OnNeedRedraw event: ", [&] {
        // Calling an empty std::function throws, so a box without a handler needs this test.
        if (OnNeedRedraw) {
            OnNeedRedraw(this);
        }
    });
}

void TCvImageBox::SavedPercent(int percent) {
    CvGuard("CvImageBox.SavedPercent: ", [&] {
        if (OnSaveProgress) {
            OnSaveProgress(percent);
        }
    });
}

// ---- loading and saving

bool TCvImageBox::Load(const QString& fileName) {
    return CvGuard("CvImageBox.Load: ", [&] {
        NewImage();
        const bool ok = LoadPipSession(Session, fileName, CanonUsingJpeg, NikonUseDLLs, AutoRotateOnLoad);
        if (ok) {
            DoNeedRedraw();
        }
        // A failed load returns false without raising a redraw.
        return ok;
    });
}

bool TCvImageBox::LoadThumbnail(const QString& fileName, qint16 width, qint16 height, qint32 resampleFilter) {
    return CvGuard("CvImageBox.LoadThumbnail: ", [&] {
        // The metadata objects stay: they still describe what was loaded before.
        TransitionPending = true;
        const bool ok = LoadPipSessionThumbnail(Session, fileName, width, height, NikonUseDLLs,
                                                AutoRotateOnLoad, resampleFilter);
        if (ok) {
            DoNeedRedraw();
        }
        return ok;
    });
}

bool TCvImageBox::LoadFromDIBHandle(const QByteArray& packedDib) {
    return CvGuard("CvImageBox.LoadFromDIBHandle: ", [&] {
        NewImage();
        // The library takes the bitmap in its own byte block, so the bytes are copied into one of
        // exactly the same size.
        PipBytes* bytes = PipBytesCreate(static_cast<int32_t>(packedDib.size()));
        if (!bytes) {
            throw ECvPlainError(QStringLiteral("Out of memory"));
        }
        std::memcpy(bytes->data, packedDib.constData(), static_cast<size_t>(packedDib.size()));
        const bool ok = PIP_CALL(LoadDIBHandle)(Session, bytes, 0) != 0;
        // Freed before the result is looked at, so a refused bitmap releases the block just as an
        // accepted one does.
        PipBytesDestroy(bytes);
        if (ok) {
            DoNeedRedraw();
        }
        return ok;
    });
}

bool TCvImageBox::LoadFromBitmap(const QImage& bitmap) {
    return CvGuard("CvImageBox.LoadFromBitmap: ", [&] {
        NewImage();
        // Only the address of the caller's QImage is passed, so the image must stay alive until
        // the call returns.
        const bool ok = PIP_CALL(LoadBitmap)(Session, &bitmap) != 0;
        if (ok) {
            DoNeedRedraw();
        }
        return ok;
    });
}

bool TCvImageBox::LoadFromStream(const QByteArray& stream) {
    return CvGuard("CvImageBox.LoadFromStream: ", [&] {
        NewImage();
        const bool ok = LoadPipSessionFromStream(Session, stream);
        if (ok) {
            DoNeedRedraw();
        }
        return ok;
    });
}

void TCvImageBox::Assign(const TCvImageBox& other) {
    CvGuard("CvImageBox.Assign: ", [&] {
        // The cached metadata describes the session about to be destroyed; once cleared, it is
        // read again from the duplicate on demand.
        ClearEXIFAndIPTC();
        if (Session != 0) {
            DestroyPipSession(Session);
            // Reset before the duplicate is made: if DupSession throws, the box must not keep a
            // destroyed handle that its destructor would destroy again.
            Session = 0;
        }
        // Only the session is duplicated. The fields of this box, such as its drawing settings and
        // event handlers, keep their own values.
        Session = PIP_CALL(DupSession)(other.Session);
        DoNeedRedraw();
    });
}

bool TCvImageBox::Save(const QString& fileName, qint32 format, bool flag) {
    return CvGuard("CvImageBox.Save: ", [&] {
        // Edits made through GetXMP live in the model until they are written back as text, so this
        // has to come before the library's Save. A packet that was never read or never changed is
        // left as the session has it.
        if (XMP && ImageBoxXmp::Changed(*XMP)) {
            SetXMPText(ImageBoxXmp::GetXML(*XMP));
        }
        // The encoded name needs a variable of its own, because the library gets a bare pointer
        // into it.
        const QByteArray name = PipFileName(fileName);
        // Progress travels from the library to SaveProgressCallback, which recovers this box from
        // the last argument, and on through SavedPercent to OnSaveProgress.
        return PIP_CALL(Save)(Session, name.constData(), format, flag ? -1 : 0, SaveProgressCallback, this) !=
               0;
    });
}

bool TCvImageBox::SaveToStream(QByteArray& stream, qint32 format) {
    return CvGuard("CvImageBox.SaveToSTream: ",
                   [&] { return SavePipSessionToStreamFormat(Session, stream, format); });
}

bool TCvImageBox::CopyToBitmap(QImage& bitmap) {
    return CvGuard("CvImageBox.CopyToBitmap: ", [&] { return SavePipSessionToBitmap(bitmap, Session); });
}

// ---- settings

void TCvImageBox::ApplyJpegParams() {
    // The library takes the four values in one call, so each setter stores its own field first and
    // then sends all of them. Sending before storing would pass on the old value.
    PIP_CALL(SetJPEGParams)
    (Session, JpegSaveQuality, Jpeg2000SaveRate, JpegBestAccuracy ? -1 : 0, StrictJpegCompliance ? -1 : 0);
}

void TCvImageBox::Set_JPEG_BestAccuracy(bool flag) {
    CvGuard("CvImageBox.Set_JPEG_BestAccuracy: ", [&] {
        JpegBestAccuracy = flag;
        ApplyJpegParams();
    });
}

void TCvImageBox::Set_JPEG_SaveQuality(qint16 quality) {
    CvGuard("CvImageBox.Set_JPEG_SaveQuality: ", [&] {
        JpegSaveQuality = quality;
        ApplyJpegParams();
    });
}

void TCvImageBox::Set_JPEG2000_SaveRate(double rate) {
    CvGuard("CvImageBox.Set_JPEG2000_SaveRate: ", [&] {
        Jpeg2000SaveRate = rate;
        ApplyJpegParams();
    });
}

void TCvImageBox::Set_StrictJPEGCompliance(bool flag) {
    CvGuard("CvImageBox.Set_StrictJPEGCompliance: ", [&] {
        StrictJpegCompliance = flag;
        ApplyJpegParams();
    });
}

void TCvImageBox::SetAutoRotateOnLoad(bool flag) {
    CvGuard("CvImageBox.SetAutoRotateOnLoad: ", [&] {
        // The field changes only after the library call, so it keeps its old value if that call
        // throws. Load and LoadThumbnail also pass the field along explicitly.
        PIP_CALL(SetAutoRotate)(Session, flag ? -1 : 0);
        AutoRotateOnLoad = flag;
    });
}

bool TCvImageBox::GetAutoRotateOnLoad() const {
    return AutoRotateOnLoad;
}

bool TCvImageBox::SetGeneralRawParams(qint32 a, qint32 b) {
    return CvGuard("CvImageBox.SetGeneralRawParams: ",
                   [&] { return PIP_CALL(SetGeneralRawParams)(Session, a, b) != 0; });
}

void TCvImageBox::Set_AutoUndoRedo(bool flag) {
    CvGuard("CvImageBox.Set_AutoUndoRedo: ", [&] {
        // Here the field is set before the library call, the reverse of SetAutoRotateOnLoad.
        AutoUndoRedo = flag;
        PIP_CALL(EnableAutoUndoRedo)(Session, flag ? -1 : 0);
    });
}

// ---- information

void TCvImageBox::Info(qint32* width, qint32* height, quint8* bits, qint32* ow, qint32* oh, qint32* format,
                       qint32* pages) {
    // The library gets the address of a local for every value, which lets callers pass null for
    // those they don't want. x1 and x2 are received but not handed on.
    qint32 w = 0, h = 0, o1 = 0, o2 = 0, f = 0, p = 0, x1 = 0, x2 = 0;
    quint8 b = 0;
    // On failure, values the call may have partly written are replaced by fixed ones: sizes, bits
    // and pages become 0, but the format becomes 4. ImageFormat therefore returns 4 and PageCount
    // 0 when there is no information.
    if (PIP_CALL(GetImageInfo)(Session, &w, &h, &b, &o1, &o2, &f, &p, &x1, &x2) == 0) {
        w = h = o1 = o2 = p = 0;
        b = 0;
        f = 4;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (bits)
        *bits = b;
    if (ow)
        *ow = o1;
    if (oh)
        *oh = o2;
    if (format)
        *format = f;
    if (pages)
        *pages = p;
}

// Generates a getter that asks Info for a single value: the arguments are Info's seven pointers in
// order, with &v in the wanted place and null elsewhere. Since v starts at 0 and is captured by
// reference, Info writes straight into the result.
#define IMAGE_INFO(Name, ...)                                                                                \
    qint32 TCvImageBox::Name() {                                                                             \
        return CvGuard("CvImageBox." #Name ": ", [&] {                                                       \
            qint32 v = 0;                                                                                    \
            quint8 bits = 0;                                                                                 \
            (void)bits;                                                                                      \
            Info(__VA_ARGS__);                                                                               \
            return v;                                                                                        \
        });                                                                                                  \
    }
IMAGE_INFO(ImageWidth, &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
IMAGE_INFO(ImageHeight, nullptr, &v, nullptr, nullptr, nullptr, nullptr, nullptr)
IMAGE_INFO(OrigWidth, nullptr, nullptr, nullptr, &v, nullptr, nullptr, nullptr)
IMAGE_INFO(OrigHeight, nullptr, nullptr, nullptr, nullptr, &v, nullptr, nullptr)
IMAGE_INFO(ImageFormat, nullptr, nullptr, nullptr, nullptr, nullptr, &v, nullptr)
IMAGE_INFO(PageCount, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &v)
#undef IMAGE_INFO

qint32 TCvImageBox::ImageBitsPerPixel() {
    // Written out by hand because Info delivers the bits through a quint8 pointer, which the
    // macro's qint32 v cannot supply.
    return CvGuard("CvImageBox.ImageBitsPerPixel: ", [&] {
        quint8 bits = 0;
        Info(nullptr, nullptr, &bits, nullptr, nullptr, nullptr, nullptr);
        return static_cast<qint32>(bits);
    });
}

qint32 TCvImageBox::TimeDelay() {
    return CvGuard("CvImageBox.TimeDelay: ", [&] {
        // The call's result is not checked; the delay stays 0 if the library writes nothing.
        PipInt delay = 0;
        PIP_CALL(GetGIF_TimeDelay)(Session, &delay);
        return delay;
    });
}

bool TCvImageBox::LoadNextAnimatedGifPage(const QRect& rect) {
    return CvGuard("CvImageBox.LoadNextAnimatedGifPage: ", [&] {
        // QRect's right and bottom name the last pixel inside, while the library gets the edge one
        // past it. QRect(0, 0, 100, 50) has right 99 and bottom 49, and becomes 0, 0, 100, 50.
        const PipRect r{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
        return PIP_CALL(LoadNextAnimatedGIFPage)(Session, &r) != 0;
    });
}

QString TCvImageBox::ImageCameraDate() {
    return CvGuard("CvImageBox.ImageCameraDate: ", [&] {
        // Starts as null, so TakePipText receives null when the library supplies no text.
        PipWChar* text = nullptr;
        PIP_CALL(GetImageCameraDate)(Session, &text);
        return TakePipText(text);
    });
}

QString TCvImageBox::Get_LastErrorMessage() {
    return CvGuard("CvImageBox.Get_LastErrorMessage: ", [&] {
        PipWChar* text = nullptr;
        PIP_CALL(GetLastErrorMessage)(Session, &text);
        return TakePipText(text);
    });
}

quint32 TCvImageBox::GetPixelColor(qint32 x, qint32 y) {
    // The channels are packed with red in the lowest byte, then green, then blue: red 255, green
    // 128, blue 0 gives 255 + 128 * 256 = 33023. The call's status is ignored, so channels it
    // leaves unwritten count as 0.
    int16_t r = 0, g = 0, b = 0;
    PIP_CALL(GetPixelColor)(Session, x, y, &r, &g, &b);
    return static_cast<quint32>(r & 0xFF) + static_cast<quint32>(g & 0xFF) * 256u +
           static_cast<quint32>(b & 0xFF) * 65536u;
}

// ---- operations

void TCvImageBox::OpSetPixelColor(qint32 x, qint32 y, qint16 red, qint16 green, qint16 blue) {
    Operation("CvImageBox.OpSetPixelColor: ",
              [&] { return PIP_CALL(OpSetPixelColor)(Session, x, y, red, green, blue); });
}

void TCvImageBox::SetOpRectangle(qint32 left, qint32 top, qint32 right, qint32 bottom, qint16 shape) {
    // Uses CvGuard instead of Operation, so setting the rectangle raises no redraw.
    CvGuard("CvImageBox.SetOpRectangle: ", [&] {
        PIP_CALL(SetOpRectangle)(Session, left, top, right, bottom, shape);
    });
}

void TCvImageBox::OpCrop() {
    // No coordinates are passed, so any rectangle the crop works on must already be stored in the
    // session.
    Operation("CvImageBox.OpCrop: ", [&] { return PIP_CALL(OpCrop)(Session); });
}

void TCvImageBox::OpResizeEx(qint32 width, qint32 height, qint32 resampleFilter, bool fit) {
    Operation("CvImageBox.OpResizeEx: ",
              [&] { return PIP_CALL(OpResizeEx)(Session, width, height, resampleFilter, fit ? -1 : 0); });
}

void TCvImageBox::OpRotateFine(double degrees) {
    Operation("CvImageBox.OpRotateFine: ", [&] { return PIP_CALL(OpRotateFine)(Session, degrees); });
}

void TCvImageBox::OpMirror() {
    Operation("CvImageBox.OpMirror: ", [&] { return PIP_CALL(OpMirror)(Session); });
}

void TCvImageBox::OpNegative() {
    Operation("CvImageBox.OpNegative: ", [&] { return PIP_CALL(OpNegative)(Session); });
}

void TCvImageBox::OpNeon() {
    Operation("CvImageBox.OpNeon: ", [&] { return PIP_CALL(OpNeon)(Session); });
}

void TCvImageBox::OpGrayScale() {
    Operation("TCvImageBox.OpGrayScale failed: ", [&] { return PIP_CALL(OpGrayScale)(Session); });
}

void TCvImageBox::OpSharpen(qint32 amount) {
    Operation("CvImageBox.OpSharpen: ", [&] { return PIP_CALL(OpSharpen)(Session, amount); });
}

void TCvImageBox::OpSoften(qint32 amount) {
    Operation("CvImageBox.OpSoften: ", [&] { return PIP_CALL(OpSoften)(Session, amount); });
}

void TCvImageBox::OpOilPaint(qint32 amount) {
    Operation("CvImageBox.OpOilPaint: ", [&] { return PIP_CALL(OpOilPaint)(Session, amount); });
}

void TCvImageBox::OpBrightness(qint32 amount) {
    Operation("CvImageBox.OpBrightness: ", [&] { return PIP_CALL(OpBrightness)(Session, amount); });
}

void TCvImageBox::OpContrast(qint32 amount) {
    Operation("CvImageBox.OpContrast: ", [&] { return PIP_CALL(OpContrast)(Session, amount); });
}

void TCvImageBox::OpHSVAdjust(qint16 hue, qint16 saturation, qint16 value) {
    Operation("CvImageBox.OpHSVAdjust: ",
              [&] { return PIP_CALL(OpHSVAdjust)(Session, hue, saturation, value); });
}

void TCvImageBox::OpRGBAdjust(qint16 red, qint16 green, qint16 blue) {
    Operation("CvImageBox.OpRGBAdjust: ", [&] { return PIP_CALL(OpRGBAdjust)(Session, red, green, blue); });
}

void TCvImageBox::OpAutoLevel(double clip) {
    Operation("CvImageBox.OpAutoLevel: ", [&] { return PIP_CALL(OpAutoLevel)(Session, clip); });
}

void TCvImageBox::OpAutoContrast(double clip) {
    Operation("CvImageBox.OpAutoContrast: ", [&] { return PIP_CALL(OpAutoContrast)(Session, clip); });
}

void TCvImageBox::OpReduceColors(qint32 colors, qint32 bits, bool flag) {
    Operation("CvImageBox.OpReduceColors: ", [&] {
        // Must stay a named local: it lives until the library call has returned, whereas an
        // unnamed temporary would be gone before the call began.
        TPipFloatGuard fpu;
        return PIP_CALL(OpReduceColors)(Session, colors, bits, flag ? -1 : 0);
    });
}

bool TCvImageBox::OpIncreaseBitsPerPixel(qint32 bits) {
    // Operation returns nothing, so the result is carried out through this captured variable. It
    // stays false if the library call throws.
    bool ok = false;
    Operation("CvImageBox.OpIncreaseBitsPerPixel: ", [&] {
        ok = PIP_CALL(OpIncreaseBitsPerPixel)(Session, bits) != 0;
        return ok ? 1 : 0;
    });
    return ok;
}

std::array<qint16, 9> TCvImageBox::BlurKernel(qint16 amount) {
    // The eight outer weights add up to 12, so a smaller centre means a stronger blur. Amount 50
    // gives a centre of 25 out of a total of 37, and amount 100 gives 0, leaving only the
    // neighbours. The division drops fractions (75 gives 12), and amounts from 102 up make the
    // centre negative.
    const qint16 c = static_cast<qint16>((100 - amount) / 2);
    return {1, 2, 1, 2, c, 2, 1, 2, 1};
}

namespace {
// The weights add up to 0, so an evenly coloured area convolves to 0 and only differences along
// the diagonal remain. OpEmboss passes 128 three times along with this kernel, where OpBlur passes
// zeros.
constexpr std::array<qint16, 9> kEmboss{-1, -2, 0, -2, 0, 2, 0, 2, 1};
// kEmboss with every sign reversed, so light and dark edges change places.
constexpr std::array<qint16, 9> kEngrave{1, 2, 0, 2, 0, -2, 0, -2, -1};
// The weights add up to 1, so even areas keep their value while differences grow: a pixel of 110
// among neighbours of 100 becomes 5 * 110 - 4 * 100 = 150.
constexpr std::array<qint16, 9> kEnhanceEdges{0, -1, 0, -1, 5, -1, 0, -1, 0};
} // namespace

void TCvImageBox::OpBlur(qint16 amount) {
    const auto kernel = BlurKernel(amount);
    Operation("CvImageBox.OpBlur: ",
              [&] { return PIP_CALL(OpConvolveEx)(Session, 3, 3, kernel.data(), 0, 0, 0); });
}

void TCvImageBox::OpEmboss() {
    Operation("CvImageBox.OpEmboss: ",
              [&] { return PIP_CALL(OpConvolveEx)(Session, 3, 3, kEmboss.data(), 128, 128, 128); });
}

void TCvImageBox::OpEngrave() {
    Operation("CvImageBox.OpEngrave: ",
              [&] { return PIP_CALL(OpConvolveEx)(Session, 3, 3, kEngrave.data(), 128, 128, 128); });
}

void TCvImageBox::OpEnhanceEdges() {
    Operation("CvImageBox.OpEnhanceEdges: ",
              [&] { return PIP_CALL(OpConvolveEx)(Session, 3, 3, kEnhanceEdges.data(), 0, 0, 0); });
}

void TCvImageBox::DrawImage(QPainter& canvas, const QRect& dest) {
    CvGuard("CvImageBox.DrawImage: ", [&] {
        // The exclusive right and bottom edges are formed as in LoadNextAnimatedGifPage.
        const PipRect r{dest.left(), dest.top(), dest.right() + 1, dest.bottom() + 1};
        qint32 nextStep = -1;
        // Buffers for results the library hands back; nothing here reads them.
        quint8 out2[10] = {}, out3[8] = {};
        // A transition is requested only for the first successful drawing after a load, and only
        // when the owner has switched transitions on.
        const bool transition = UseTransition && TransitionPending;
        const PipInt ok =
            PIP_CALL(DrawImageEx)(Session, &canvas, &r, static_cast<PipInt>(DrawColor), DrawAutoFit ? -1 : 0,
                                  DrawZoom, DrawExpansionLimit, DrawResizeMethod, 2.2, 0,
                                  DrawUseOrigin ? -1 : 0, DrawOrigin.x(), DrawOrigin.y(), &nextStep, out2,
                                  out3, transition ? -1 : 0, TransitionType, TransitionDelay, 0, 0);
        // A failed drawing reports -1, so the owner does not wait for a step that will not come.
        NextTransitionStep = ok != 0 ? nextStep : -1;
        // Cleared only on success, so a failed drawing leaves the transition to be started by the
        // next one. It is also cleared when UseTransition is off, so switching that on later does
        // not animate a picture already shown.
        if (ok != 0) {
            TransitionPending = false;
        }
    });
}

// ---- undo and redo

void TCvImageBox::PushUndo() {
    // Pushing raises no redraw, unlike the pop and peek methods below, which go through Operation.
    CvGuard("CvImageBox.PushUndo: ", [&] { PIP_CALL(PushUndo)(Session); });
}

void TCvImageBox::PushRedo() {
    CvGuard("CvImageBox.PushRedo: ", [&] { PIP_CALL(PushRedo)(Session); });
}

void TCvImageBox::PopUndo() {
    Operation("CvImageBox.PopUndo: ", [&] { return PIP_CALL(PopUndo)(Session); });
}

void TCvImageBox::PopRedo() {
    Operation("CvImageBox.PopRedo: ", [&] { return PIP_CALL(PopRedo)(Session); });
}

void TCvImageBox::PeekUndo() {
    Operation("CvImageBox.PeekUndo: ", [&] { return PIP_CALL(PeekUndo)(Session); });
}

qint16 TCvImageBox::UndoStackDepth() {
    return CvGuard("CvImageBox.UndoStackDepth: ",
                   [&] { return static_cast<qint16>(PIP_CALL(UndoStackDepth)(Session)); });
}

qint16 TCvImageBox::RedoStackDepth() {
    return CvGuard("CvImageBox.RedoStackDepth: ",
                   [&] { return static_cast<qint16>(PIP_CALL(RedoStackDepth)(Session)); });
}

// ---- metadata

TCvExifMetaData& TCvImageBox::GetExif() {
    // The explicit reference return type matters: without it the lambda would return a copy
    // instead of the member. The block is read from the session on first use and kept until
    // cleared; while it stays invalid, each call tries to read it again.
    return CvGuard("CvImageBox.GetExif: ", [&]() -> TCvExifMetaData& {
        if (!Exif.IsValid()) {
            Exif.LoadFromSession(Session);
        }
        return Exif;
    });
}

TCvIPTCMetaData& TCvImageBox::GetIPTC() {
    return CvGuard("CvImageBox.GetIPTC: ", [&]() -> TCvIPTCMetaData& {
        if (!IPTC.IsValid()) {
            IPTC.LoadFromSession(Session);
        }
        return IPTC;
    });
}

void TCvImageBox::ClearEXIFAndIPTC() {
    CvGuard("CvImageBox.ClearEXIFAndIPTC: ", [&] {
        // Exif and IPTC are emptied in place, so references to them stay usable. The XMP model is
        // deleted, so a reference obtained from GetXMP must not be used afterwards.
        Exif.Clear();
        IPTC.Clear();
        XMP.reset();
    });
}

QString TCvImageBox::GetXMPText() {
    QString text;
    // Reads the packet held by the session, which does not contain edits still waiting in the XMP
    // model.
    GetImageBoxXMP(Session, text);
    return text;
}

void TCvImageBox::SetXMPText(const QString& text) {
    // Writes to the session only; a model that GetXMP has already built is not rebuilt from the
    // new text.
    SetImageBoxXMP(Session, text);
}

TXMP& TCvImageBox::GetXMP() {
    // The model is built from the session's text once and then reused, so edits made through the
    // returned reference last until Save picks them up or the metadata is cleared.
    if (!XMP) {
        XMP.reset(ImageBoxXmp::NewXmp());
        ImageBoxXmp::SetXML(*XMP, GetXMPText());
    }
    return *XMP;
}
