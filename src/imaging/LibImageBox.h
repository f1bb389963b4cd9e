#pragma once
// TCvImageBox: the in-memory image, one session of the imaging library with its EXIF and
// IPTC blocks and XMP packet read on first use; loads, transforms, draws and saves pictures.
// A box belongs to one thread at a time. Its class functions work on files without a box.
#include "imaging/CvExifMetaData.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QPainter;
class TXMP;

// Frees an XMP object (the box owns its packet model).
struct TXMPDeleter {
    void operator()(TXMP* xmp) const;
};

// File information that GetImageFileInfoEx reports.
struct TImageFileInfo {
    qint32 Value1 = 0;
    qint32 Width = 0;
    qint32 Height = 0;
    quint8 BitsPerPixel = 0;
    qint32 Value2 = 0;
    QString FormatText;
    QString CommentText;
    QString OtherText;
    QString MoreText;
    qint16 X = 0;
    qint16 Y = 0;
};

class TCvImageBox {
public:
    TCvImageBox();
    // CreateWithSession: a box that takes over the session.
    explicit TCvImageBox(qint32 session);
    ~TCvImageBox();
    TCvImageBox(const TCvImageBox&) = delete;
    TCvImageBox& operator=(const TCvImageBox&) = delete;

    std::unique_ptr<TXMP, TXMPDeleter> XMP;
    TCvExifMetaData Exif;
    TCvIPTCMetaData IPTC;
    qint32 Session = 0;
    bool NikonUseDLLs = false;
    bool AutoRotateOnLoad = false;
    bool CanonUsingJpeg = false;
    std::function<void(int)> OnSaveProgress;

    bool JpegBestAccuracy = true;
    qint16 JpegSaveQuality = 80;
    double Jpeg2000SaveRate = 0.1;
    bool StrictJpegCompliance = false;
    bool AutoUndoRedo = false;

    // Drawing settings, written by the picture viewer before each draw.
    quint32 DrawColor = 0;
    bool DrawAutoFit = true;
    double DrawZoom = 1.0;
    double DrawExpansionLimit = 4.0;
    qint32 DrawResizeMethod = 0;
    bool DrawUseOrigin = true;
    QPoint DrawOrigin;
    bool UseTransition = false;
    qint32 TransitionType = 99;
    qint16 TransitionDelay = 25;
    bool TransitionPending = true;
    // After a drawing: the milliseconds after which the next step of the transition it plays
    // is due (the owner draws again then), or -1 when no transition is left to play.
    qint32 NextTransitionStep = -1;

    std::function<void(TCvImageBox*)> OnNeedRedraw;

    bool Load(const QString& fileName);
    bool LoadThumbnail(const QString& fileName, qint16 width, qint16 height, qint32 resampleFilter);
    bool LoadFromDIBHandle(const QByteArray& packedDib);
    bool LoadFromBitmap(const QImage& bitmap);
    bool LoadFromStream(const QByteArray& stream);
    void Assign(const TCvImageBox& other);
    bool Save(const QString& fileName, qint32 format, bool flag);
    bool SaveToStream(QByteArray& stream, qint32 format);
    bool CopyToBitmap(QImage& bitmap);

    void Set_JPEG_BestAccuracy(bool flag);
    void Set_JPEG_SaveQuality(qint16 quality);
    void Set_JPEG2000_SaveRate(double rate);
    void Set_StrictJPEGCompliance(bool flag);
    void SetAutoRotateOnLoad(bool flag);
    bool GetAutoRotateOnLoad() const;
    bool SetGeneralRawParams(qint32 a, qint32 b);
    void Set_AutoUndoRedo(bool flag);

    qint32 ImageWidth();
    qint32 ImageHeight();
    qint32 ImageBitsPerPixel();
    qint32 OrigWidth();
    qint32 OrigHeight();
    qint32 ImageFormat();
    qint32 PageCount();
    qint32 TimeDelay();
    bool LoadNextAnimatedGifPage(const QRect& rect);
    QString ImageCameraDate();
    QString Get_LastErrorMessage();

    quint32 GetPixelColor(qint32 x, qint32 y);
    void OpSetPixelColor(qint32 x, qint32 y, qint16 red, qint16 green, qint16 blue);
    void SetOpRectangle(qint32 left, qint32 top, qint32 right, qint32 bottom, qint16 shape);
    void OpCrop();
    void OpResizeEx(qint32 width, qint32 height, qint32 resampleFilter, bool fit);
    void OpRotateFine(double degrees);
    void OpMirror();
    void OpNegative();
    void OpNeon();
    void OpGrayScale();
    void OpSharpen(qint32 amount);
    void OpSoften(qint32 amount);
    void OpOilPaint(qint32 amount);
    void OpBrightness(qint32 amount);
    void OpContrast(qint32 amount);
    void OpHSVAdjust(qint16 hue, qint16 saturation, qint16 value);
    void OpRGBAdjust(qint16 red, qint16 green, qint16 blue);
    void OpAutoLevel(double clip);
    void OpAutoContrast(double clip);
    void OpReduceColors(qint32 colors, qint32 bits, bool flag);
    bool OpIncreaseBitsPerPixel(qint32 bits);
    void OpBlur(qint16 amount);
    void OpEmboss();
    void OpEngrave();
    void OpEnhanceEdges();
    void DrawImage(QPainter& canvas, const QRect& dest);

    void PushUndo();
    void PushRedo();
    void PopUndo();
    void PopRedo();
    void PeekUndo();
    qint16 UndoStackDepth();
    qint16 RedoStackDepth();

    TCvExifMetaData& GetExif();
    TCvIPTCMetaData& GetIPTC();
    void ClearEXIFAndIPTC();
    QString GetXMPText();
    void SetXMPText(const QString& text);
    TXMP& GetXMP();
    void DoNeedRedraw();
    void SavedPercent(int percent);

    // The 3x3 kernel OpBlur uses for an amount (its centre weight is (100 - amount) / 2).
    static std::array<qint16, 9> BlurKernel(qint16 amount);

    // ---- library information and file functions
    static QString PolyimageVersion();
    static QString PolyImageLocation();
    static bool IsPolyImageSetup();
    static QString GetExtraWicFileTypes();
    static void AddWicFileType(const QString& extension);
    void AddWicFileTypes(const QString& commaList);

    static bool GetImageFileMetadataHandles(const QString& fileName, qint32 a, qint32 b, qint32& exifHandle,
                                            qint32& iptcHandle);
    static bool GetImageFileMetadata(const QString& fileName, qint32 a, qint32 b, TCvExifMetaData* exif,
                                     TCvIPTCMetaData* iptc, TXMP* xmp);
    static bool GetImageFileInfoEx(const QString& fileName, qint32 a, qint32 b, TImageFileInfo& info,
                                   qint32& exifHandle, qint32& iptcHandle, QString& xmpText,
                                   QString& errorText);
    static bool GetImageFileInfoMetaData(const QString& fileName, qint16 a, qint32 b, TImageFileInfo& info,
                                         TCvExifMetaData* exif, TCvIPTCMetaData* iptc, TXMP* xmp,
                                         QString& errorText);
    // With crc, also the checksum FileCrc32 would give of dest, taken from the bytes as written.
    static bool MergeMetadata(const QString& source, const QString& dest, TCvExifMetaData& exif,
                              TCvIPTCMetaData& iptc, TXMP* xmp, QString& errorText, quint32* crc = nullptr);
    static bool RotateImageFileEx(const QString& source, const QString& dest, qint32 rotation, qint32 c,
                                  bool d, bool fixMetadata, QString& errorText);
    static void FixRotatedFileMetadata(const QString& fileName);
    quint32 ImageCRC();

    // Rotation codes of RotateImageFileEx.
    static constexpr qint32 RotateClockwise = 0;
    static constexpr qint32 RotateCounterClockwise = 1;
    static constexpr qint32 RotateHalfTurn = 2;
    static constexpr qint32 FlipHorizontal = 3;
    static constexpr qint32 FlipVertical = 4;
    // The rotation code that makes a picture of an EXIF orientation upright; -1 when the
    // orientation needs none or no single code does it.
    static qint32 RotationForOrientation(qint32 orientation);

private:
    void Init();
    void NewImage();
    void ApplyJpegParams();
    void Info(qint32* width, qint32* height, quint8* bits, qint32* ow, qint32* oh, qint32* format,
              qint32* pages);
    template <class F> void Operation(const char* prefix, F&& call);
};
