/*
 * Drives TCvImageBox through loading, thumbnails, editing, undo, drawing, transitions and saving,
 * and compares the sizes, pixels and messages it gives back. The fixture supplies a temporary
 * directory per test, and pictures are generated into it or built in memory. Most checks read the
 * result through CopyToBitmap or by drawing onto a QImage canvas. State outside the box, such as
 * the pixel limit and the Qt message handler, is put back by the test that changes it.
 */
#include "imaging/LibImageBox.h"

#include "ImagingFixtures.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/streams/CRC.h"
#include "imaging/PipDLL.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <map>

using namespace fixtures;

namespace {

class LibImageBoxTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
    // Writes with WritePicture's defaults, JPEG at quality 92, so pixel checks on these files must
    // allow for lossy coding.
    QString Jpeg(const QString& name, int w, int h) { return WritePicture(Path(name), DetailedImage(w, h)); }

    // A real small JPEG whose frame header declares another size.
    QString DeclaredJpeg(const QString& name, quint16 width, quint16 height) {
        QFile file(Jpeg(name, 16, 16));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray data = file.readAll();
        file.close();
        // FF C0 opens the baseline frame header, which holds the declared size. The coded data
        // after it still belongs to the 16 x 16 picture.
        const qsizetype sof = data.indexOf("\xFF\xC0");
        EXPECT_GT(sof, 0);
        // Two marker bytes, two length bytes and one precision byte come first, then the height
        // and the width, high byte first. A height of 40000 is 0x9C40, so 0x9C goes to offset 5
        // and 0x40 to offset 6.
        data[sof + 5] = char(height >> 8);
        data[sof + 6] = char(height & 0xFF);
        data[sof + 7] = char(width >> 8);
        data[sof + 8] = char(width & 0xFF);
        // Opening for writing alone truncates the file, so the patched bytes replace the old
        // content completely.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return Path(name);
    }

    // A real 1 x 1 PNG whose header chunk (with its checksum) declares another size.
    QString DeclaredPng(const QString& name, quint32 width, quint32 height) {
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.fill(Qt::red);
        pixel.save(Path(name), "PNG");
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray data = file.readAll();
        file.close();
        // The 8-byte signature, the chunk length and the chunk type fill bytes 0 to 15, so the
        // width starts at 16 and the height at 20, high byte first. 100000 is 0x000186A0 and
        // becomes 00 01 86 A0.
        for (int i = 0; i < 4; ++i) {
            data[16 + i] = char(width >> (24 - 8 * i));
            data[20 + i] = char(height >> (24 - 8 * i));
        }
        // A PNG checksum covers the chunk type and its data but not the length: 4 + 13 = 17 bytes
        // from offset 12. It must be computed after the size is patched, or a decoder could reject
        // the file for its checksum and not for its size.
        const quint32 crc = MemoryStreamCrc32(data.mid(12, 17));
        for (int i = 0; i < 4; ++i) {
            data[29 + i] = char(crc >> (24 - 8 * i));
        }
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return Path(name);
    }

    // Uses EXPECT because ASSERT cannot leave a function that returns a value; after a failed copy
    // the caller compares whatever img holds.
    static QImage Pixels(TCvImageBox& box) {
        QImage img;
        EXPECT_TRUE(box.CopyToBitmap(img));
        return img;
    }
};

} // namespace

TEST_F(LibImageBoxTest, LoadReportsSizeDepthAndFormat) {
    struct Case {
        const char* name;
        const char* format;
        int libFormat;
    };
    // The last number is the format code the box reports; the save tests below pass the same
    // codes, 4 for JPEG and 2 for BMP.
    for (const Case& c : {Case{"a.jpg", "JPG", 4}, Case{"a.png", "PNG", 11}, Case{"a.bmp", "BMP", 2}}) {
        WritePicture(Path(c.name), DetailedImage(64, 48), c.format);
        TCvImageBox box;
        // The callback is attached before Load, and one load has to ask for exactly one redraw.
        int redraws = 0;
        box.OnNeedRedraw = [&](TCvImageBox*) { ++redraws; };
        ASSERT_TRUE(box.Load(Path(c.name))) << c.name << box.Get_LastErrorMessage().toStdString();
        EXPECT_EQ(box.ImageWidth(), 64) << c.name;
        EXPECT_EQ(box.ImageHeight(), 48);
        EXPECT_EQ(box.ImageBitsPerPixel(), 24);
        EXPECT_EQ(box.ImageFormat(), c.libFormat);
        EXPECT_EQ(redraws, 1);
    }
}

TEST_F(LibImageBoxTest, BadFilesLoadAsFalseWithTheLibrarysReason) {
    QFile junk(Path("broken.jpg"));
    junk.open(QIODevice::WriteOnly);
    // The content begins with genuine JPEG marker bytes and then turns to text, so the failure has
    // to come from reading the file and not from its first bytes.
    junk.write(QByteArray("\xFF\xD8\xFF\xE0 not really a jpeg", 23));
    junk.close();
    // The second file is never created, so an undecodable and an absent file go through the same
    // checks.
    for (const QString& file : {Path("broken.jpg"), Path("missing.jpg")}) {
        TCvImageBox box;
        EXPECT_FALSE(box.Load(file));
        EXPECT_FALSE(box.Get_LastErrorMessage().isEmpty());
        EXPECT_EQ(box.ImageWidth(), 0);
        // With no picture loaded the format still reads as JPEG, the same answer an untouched box
        // gives.
        EXPECT_EQ(box.ImageFormat(), 4);
    }
}

TEST_F(LibImageBoxTest, ThumbnailFitsTheBoxAndKnowsTheFullSize) {
    const QString file = Jpeg("big.jpg", 1200, 800);
    TCvImageBox box;
    // The longer side sets the scale: 180 / 1200 = 0.15, and 800 x 0.15 = 120. The original size
    // stays available beside the thumbnail's own.
    ASSERT_TRUE(box.LoadThumbnail(file, 180, 180, 6));
    EXPECT_EQ(box.ImageWidth(), 180);
    EXPECT_EQ(box.ImageHeight(), 120);
    EXPECT_EQ(box.OrigWidth(), 1200);
    EXPECT_EQ(box.OrigHeight(), 800);
}

// A camera JPEG's small EXIF preview stands in for decoding the picture only when it is as large
// as the thumbnail and has the picture's proportions; the preview here is red, the picture blue.
TEST_F(LibImageBoxTest, ThumbnailComesFromTheExifPreviewOnlyWhenItCanStandForThePicture) {
    // The thumbnail will be 180 x 120. An equal or larger 3:2 preview qualifies, 120 x 80 is too
    // small, and 180 x 135 is large enough but has 4:3 proportions.
    const struct {
        int previewW;
        int previewH;
        bool fromPreview;
    } cases[] = {{180, 120, true}, {240, 160, true}, {120, 80, false}, {180, 135, false}};
    for (const auto& c : cases) {
        QImage blue(600, 400, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        // The same path is written again for each case, which also removes the preview of the case
        // before.
        const QString file = WritePicture(Path("camera.jpg"), blue);
        QImage red(c.previewW, c.previewH, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray preview;
        QBuffer buffer(&preview);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "JPEG", 90);
        EditMetadata(file, [&](Exiv2::Image& img) {
            // The preview goes into the EXIF data in memory; EditMetadata writes it to the file
            // once the lambda returns.
            Exiv2::ExifThumb(img.exifData())
                .setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(preview.constData()),
                                  long(preview.size()));
        });
        TCvImageBox box;
        ASSERT_TRUE(box.LoadThumbnail(file, 180, 180, 6)) << box.Get_LastErrorMessage().toStdString();
        EXPECT_EQ(box.ImageWidth(), 180) << c.previewW;
        EXPECT_EQ(box.ImageHeight(), 120);
        // The original size must be that of the picture itself even when the pixels came from the
        // preview.
        EXPECT_EQ(box.OrigWidth(), 600);
        // The centre of the 180 x 120 thumbnail tells the two sources apart. Wide thresholds are
        // used because JPEG coding shifts pure red and blue a little.
        const QColor middle = Pixels(box).pixelColor(90, 60);
        EXPECT_EQ(middle.red() > 200 && middle.blue() < 60, c.fromPreview)
            << c.previewW << " x " << c.previewH << ": " << middle.name().toStdString();
    }
}

namespace {
// Qt takes a plain function as message handler, which cannot capture anything, so the collected
// warnings live at file scope and must be cleared before use.
QStringList gWarnings;
void KeepWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg) {
        gWarnings << text;
    }
}
} // namespace

// A few hundred bytes that declare a huge picture are refused before a pixel is decoded: above
// the pixel limit with a clear error, below it when no coding of that size fits in the file.
TEST_F(LibImageBoxTest, TinyFilesDeclaringHugePicturesAreRefusedBeforeDecoding) {
    // The first two declare 1600 and 10000 million pixels and meet the pixel limit. The last two
    // declare 300 million, pass that limit and are stopped by the comparison with the file's
    // length. Only that second kind of refusal is expected to log a warning.
    const struct {
        QString file;
        QString error;
        bool logged;
    } cases[] = {
        {DeclaredJpeg("huge.jpg", 40000, 40000), "The picture is too large: 40000 x 40000 pixels", false},
        {DeclaredPng("huge.png", 100000, 100000), "The picture is too large: 100000 x 100000 pixels", false},
        {DeclaredJpeg("short.jpg", 20000, 15000), "The file is too short for a JPEG picture of 20000 x 15000",
         true},
        {DeclaredPng("short.png", 20000, 15000), "The file is too short for a PNG picture of 20000 x 15000",
         true},
    };
    gWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepWarning);
    // The checks in this loop are EXPECTs, so a failed one does not return early and the previous
    // handler is still restored below.
    for (const auto& c : cases) {
        TCvImageBox full;
        EXPECT_FALSE(full.Load(c.file));
        EXPECT_TRUE(full.Get_LastErrorMessage().contains(c.error))
            << full.Get_LastErrorMessage().toStdString();
        TCvImageBox thumb;
        EXPECT_FALSE(thumb.LoadThumbnail(c.file, 180, 180, 6));
        EXPECT_TRUE(thumb.Get_LastErrorMessage().contains(c.error))
            << thumb.Get_LastErrorMessage().toStdString();
        // Load and LoadThumbnail each log once, hence 2. Filtering by the file's path keeps
        // unrelated warnings and those of other cases out of the count.
        EXPECT_EQ(gWarnings.filter(c.file).size(), c.logged ? 2 : 0) << gWarnings.join('\n').toStdString();
    }
    qInstallMessageHandler(previous);
}

TEST_F(LibImageBoxTest, PixelLimitIsASetting) {
    const QString file = Jpeg("a.jpg", 1200, 1000);
    // The limit is not held by the box but is shared, so the destructor returns it to the default
    // however the test ends, and later tests are not affected.
    struct DefaultLimitAfterwards {
        ~DefaultLimitAfterwards() { SetPipPixelLimit(0); }
    } restore;
    // The setting counts millions: 1200 x 1000 is 1.2 million pixels and exceeds a limit of 1.
    SetPipPixelLimit(1);
    TCvImageBox box;
    EXPECT_FALSE(box.LoadThumbnail(file, 180, 180, 6));
    EXPECT_TRUE(box.Get_LastErrorMessage().contains("the limit is 1 million pixels"))
        << box.Get_LastErrorMessage().toStdString();
    // Zero selects the default limit again, and the box that has just refused the file must now
    // accept it.
    SetPipPixelLimit(0);
    EXPECT_TRUE(box.LoadThumbnail(file, 180, 180, 6));
}

TEST_F(LibImageBoxTest, AutoRotationTurnsLoadsAndThumbnailsUpright) {
    const QString file = Jpeg("turned.jpg", 600, 400);
    // Orientation 6 means the picture needs a quarter turn to stand upright, so 600 x 400 becomes
    // 400 x 600 and its thumbnail 120 x 180.
    EditMetadata(file, [](Exiv2::Image& img) { img.exifData()["Exif.Image.Orientation"] = uint16_t(6); });
    TCvImageBox box;
    box.SetAutoRotateOnLoad(true);
    ASSERT_TRUE(box.LoadThumbnail(file, 180, 180, 0));
    EXPECT_EQ(box.ImageWidth(), 120);
    EXPECT_EQ(box.ImageHeight(), 180);
    ASSERT_TRUE(box.Load(file));
    EXPECT_EQ(box.ImageWidth(), 400);
    EXPECT_EQ(box.ImageHeight(), 600);
    // The switch is applied at load time, so the file is loaded again before its stored width of
    // 600 is checked.
    box.SetAutoRotateOnLoad(false);
    ASSERT_TRUE(box.Load(file));
    EXPECT_EQ(box.ImageWidth(), 600);
}

TEST_F(LibImageBoxTest, EachOperationCanBeUndoneAndRedone) {
    const QString file = Jpeg("edit.jpg", 96, 64);
    struct Case {
        const char* name;
        std::function<void(TCvImageBox&)> op;
    };
    // Operations that take several calls count as one edit here: the crop first sets its
    // rectangle, and sepia is a grey conversion followed by a colour shift under a single saved
    // state.
    const std::vector<Case> cases{
        {"resize", [](TCvImageBox& b) { b.OpResizeEx(48, 48, 6, true); }},
        {"crop",
         [](TCvImageBox& b) {
             b.SetOpRectangle(10, 10, 50, 40, 0);
             b.OpCrop();
         }},
        {"rotate90", [](TCvImageBox& b) { b.OpRotateFine(90); }},
        {"rotate33", [](TCvImageBox& b) { b.OpRotateFine(33); }},
        {"mirror", [](TCvImageBox& b) { b.OpMirror(); }},
        {"negative", [](TCvImageBox& b) { b.OpNegative(); }},
        {"neon", [](TCvImageBox& b) { b.OpNeon(); }},
        {"gray", [](TCvImageBox& b) { b.OpGrayScale(); }},
        {"sepia",
         [](TCvImageBox& b) {
             b.OpGrayScale();
             b.OpRGBAdjust(34, 10, -27);
         }},
        {"sharpen", [](TCvImageBox& b) { b.OpSharpen(50); }},
        {"soften", [](TCvImageBox& b) { b.OpSoften(50); }},
        {"oil", [](TCvImageBox& b) { b.OpOilPaint(2); }},
        {"brightness", [](TCvImageBox& b) { b.OpBrightness(30); }},
        {"contrast", [](TCvImageBox& b) { b.OpContrast(-40); }},
        {"hsv", [](TCvImageBox& b) { b.OpHSVAdjust(90, 20, 0); }},
        {"autolevel", [](TCvImageBox& b) { b.OpAutoLevel(0.001); }},
        {"autocontrast", [](TCvImageBox& b) { b.OpAutoContrast(0.001); }},
        {"blur", [](TCvImageBox& b) { b.OpBlur(40); }},
        {"emboss", [](TCvImageBox& b) { b.OpEmboss(); }},
        {"engrave", [](TCvImageBox& b) { b.OpEngrave(); }},
        {"edges", [](TCvImageBox& b) { b.OpEnhanceEdges(); }},
        {"reduce", [](TCvImageBox& b) { b.OpReduceColors(256, 8, false); }},
        {"pixel", [](TCvImageBox& b) { b.OpSetPixelColor(3, 4, 255, 0, 128); }},
    };
    for (const Case& c : cases) {
        TCvImageBox box;
        ASSERT_TRUE(box.Load(file));
        const QImage before = Pixels(box);
        // The caller saves the state before the operation. The depth of 1 checked afterwards also
        // shows that operations add no undo entries of their own.
        box.PushUndo();
        c.op(box);
        const QImage after = Pixels(box);
        // Without this check an operation that did nothing would pass the undo and redo
        // comparisons as well.
        EXPECT_NE(after, before) << c.name;
        EXPECT_EQ(box.UndoStackDepth(), 1) << c.name;

        // The order matters: the edited picture is saved for redo before PopUndo replaces it with
        // the earlier one. The depths go from 1 undo and 0 redo to 0 and 1.
        box.PushRedo(); // undo
        box.PopUndo();
        EXPECT_EQ(Pixels(box), before) << c.name;
        EXPECT_EQ(box.UndoStackDepth(), 0);
        EXPECT_EQ(box.RedoStackDepth(), 1);

        // The mirror image of the undo: the present picture goes back on the undo stack before
        // PopRedo brings the edited one in.
        box.PushUndo(); // redo
        box.PopRedo();
        EXPECT_EQ(Pixels(box), after) << c.name;
        EXPECT_EQ(box.RedoStackDepth(), 0);
    }
}

TEST_F(LibImageBoxTest, PeekUndoRestoresAndKeepsTheSavedState) {
    TCvImageBox box;
    ASSERT_TRUE(box.Load(Jpeg("peek.jpg", 40, 30)));
    const QImage before = Pixels(box);
    box.PushUndo();
    box.OpBrightness(50);
    // PopUndo would leave a depth of 0; after a peek the entry stays and can be restored again.
    box.PeekUndo();
    EXPECT_EQ(Pixels(box), before);
    EXPECT_EQ(box.UndoStackDepth(), 1);
}

TEST_F(LibImageBoxTest, SavedJpegReloadsWithTheEditedSize) {
    TCvImageBox box;
    ASSERT_TRUE(box.Load(Jpeg("src.jpg", 300, 200)));
    // 300 x 200 is fitted into 150 x 150 with its proportions kept, which gives the 150 x 100
    // checked after reloading.
    box.OpResizeEx(150, 150, 6, true);
    box.Set_JPEG_SaveQuality(70);
    std::vector<int> progress;
    box.OnSaveProgress = [&](int p) { progress.push_back(p); };
    ASSERT_TRUE(box.Save(Path("out.jpg"), 4, false));
    EXPECT_EQ(progress.back(), 100);
    TCvImageBox again;
    ASSERT_TRUE(again.Load(Path("out.jpg")));
    EXPECT_EQ(again.ImageWidth(), 150);
    EXPECT_EQ(again.ImageHeight(), 100);

    QByteArray bmp;
    ASSERT_TRUE(box.SaveToStream(bmp, 2));
    EXPECT_TRUE(bmp.startsWith("BM"));
    TCvImageBox fromStream;
    // A stream brings no file name, so the format has to be recognised from the bytes.
    ASSERT_TRUE(fromStream.LoadFromStream(bmp));
    EXPECT_EQ(fromStream.ImageWidth(), 150);
    EXPECT_EQ(fromStream.ImageFormat(), 2);
}

TEST_F(LibImageBoxTest, PixelColourPacksRedGreenBlue) {
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::black);
    img.setPixel(1, 2, qRgb(255, 0, 128));
    TCvImageBox box;
    ASSERT_TRUE(box.LoadFromBitmap(img));
    // Red is the low byte, then green, then blue: 255 + 0 x 256 + 128 x 65536 = 8388863.
    EXPECT_EQ(box.GetPixelColor(1, 2), 8388863u);
    // A point outside the 4 x 4 picture gives 0, which cannot be told from a black pixel.
    EXPECT_EQ(box.GetPixelColor(40, 2), 0u);
}

TEST_F(LibImageBoxTest, BlurCentreWeightFollowsTheAmount) {
    // The weights fit (100 - amount) / 2 with the fraction cut off: 100 gives 0, 0 gives 50, and
    // 51 gives 24.5, kept as 24.
    for (auto [amount, centre] : {std::pair{100, 0}, std::pair{0, 50}, std::pair{51, 24}}) {
        EXPECT_EQ(TCvImageBox::BlurKernel(static_cast<qint16>(amount))[4], centre) << amount;
    }
}

TEST_F(LibImageBoxTest, TransitionPlaysOnlyOnTheFirstDrawAfterALoad) {
    TCvImageBox box;
    box.UseTransition = true;
    ASSERT_TRUE(box.Load(Jpeg("draw.jpg", 80, 40)));
    QImage canvas(200, 200, QImage::Format_RGB32);
    QPainter painter(&canvas);
    // Load only marks the transition as pending; the first draw starts it and clears the mark.
    EXPECT_TRUE(box.TransitionPending);
    box.DrawColor = 0x0000FF; // red as 0x00BBGGRR
    box.DrawImage(painter, QRect(0, 0, 200, 200));
    EXPECT_FALSE(box.TransitionPending);
    // The transition goes on by itself until its last step, without asking for it again.
    int draws = 1;
    // NextTransitionStep stays at zero or above while steps remain. The bound of 100 keeps a
    // transition that never ends from hanging the test.
    while (box.NextTransitionStep >= 0 && draws < 100) {
        box.DrawImage(painter, QRect(0, 0, 200, 200));
        ++draws;
    }
    EXPECT_EQ(draws, 16);
    painter.end();
    // Fitted and centred: 200 x 100 in the middle, the background above it.
    EXPECT_EQ(canvas.pixel(100, 10), qRgb(255, 0, 0));
    EXPECT_NE(canvas.pixel(100, 100), qRgb(255, 0, 0));

    TCvImageBox other;
    other.TransitionPending = false;
    // Assign brings the picture over, as the width of 80 shows, but does not make a transition
    // pending as the Load above did.
    other.Assign(box);
    EXPECT_FALSE(other.TransitionPending);
    EXPECT_EQ(other.ImageWidth(), 80);
}

TEST_F(LibImageBoxTest, TransitionStepsFromTheShownPictureToTheNewOneForEveryEffect) {
    const auto solid = [](QRgb colour) {
        QImage img(60, 40, QImage::Format_RGB32);
        img.fill(colour);
        return img;
    };
    const QRect dest(0, 0, 120, 90);
    const auto draw = [&](TCvImageBox& box) {
        // A new QImage has undefined pixels, so comparing canvases also demands that DrawImage
        // paints all of dest, the margins included. A 60 x 40 picture fills 120 x 80 there and
        // leaves 5 rows above and below.
        QImage canvas(dest.size(), QImage::Format_RGB32);
        QPainter painter(&canvas);
        box.DrawImage(painter, dest);
        return canvas;
    };
    // This box draws blue with no transition, giving the frame that a finished transition must
    // match exactly.
    TCvImageBox plain;
    ASSERT_TRUE(plain.LoadFromBitmap(solid(qRgb(0, 0, 255))));
    const QImage last = draw(plain);
    // 99 lies outside the run of effects from 0 to 12 and must still give a full transition.
    for (const int effect : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 99}) {
        TCvImageBox box;
        ASSERT_TRUE(box.LoadFromBitmap(solid(qRgb(255, 0, 0))));
        // Drawing red with transitions off sets the picture that the next load will start from,
        // and -1 means no step is waiting.
        const QImage first = draw(box);
        EXPECT_EQ(box.NextTransitionStep, -1);
        box.UseTransition = true;
        box.TransitionType = effect;
        box.TransitionDelay = 7;
        ASSERT_TRUE(box.LoadFromBitmap(solid(qRgb(0, 0, 255))));
        const QImage step = draw(box);
        // While a transition runs, NextTransitionStep carries the chosen delay, here 7. The frame
        // must match neither end, so the first draw already mixes or moves the two pictures.
        EXPECT_EQ(box.NextTransitionStep, 7) << effect;
        EXPECT_NE(step, first) << effect << " " << box.NextTransitionStep;
        EXPECT_NE(step, last) << effect;
        int steps = 1;
        QImage frame = step;
        while (box.NextTransitionStep >= 0 && steps < 100) {
            frame = draw(box);
            ++steps;
        }
        EXPECT_EQ(steps, 16) << effect;
        EXPECT_EQ(frame, last) << effect;
    }
}

TEST_F(LibImageBoxTest, NewPictureWithoutTransitionEndsARunningOne) {
    TCvImageBox box;
    QImage canvas(50, 50, QImage::Format_RGB32);
    QPainter painter(&canvas);
    QImage green(10, 10, QImage::Format_RGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(box.LoadFromBitmap(green));
    // Transitions are switched on after the load, and the first draw must still start one.
    box.UseTransition = true;
    box.TransitionType = 9; // wipe from left
    box.DrawImage(painter, canvas.rect());
    EXPECT_GE(box.NextTransitionStep, 0);
    // The wipe is left unfinished on purpose: the next load and draw must drop it and not play its
    // remaining steps.
    box.UseTransition = false;
    QImage white(10, 10, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(box.LoadFromBitmap(white));
    box.DrawImage(painter, canvas.rect());
    EXPECT_EQ(box.NextTransitionStep, -1);
    painter.end();
    // Enlarged four times into 40 x 40, centred.
    EXPECT_EQ(canvas.pixel(6, 25), qRgb(255, 255, 255));
    // At that size the picture covers columns 5 to 44. The right edge is what a wipe from the left
    // reaches last, so white here shows that none of it is left.
    EXPECT_EQ(canvas.pixel(44, 25), qRgb(255, 255, 255));
}

namespace {

// The picture drawn at a zoom with a resampling filter, the canvas just its scaled size.
QImage DrawnAt(const QImage& picture, double zoom, int filter) {
    TCvImageBox box;
    EXPECT_TRUE(box.LoadFromBitmap(picture));
    // Automatic fitting is turned off so that DrawZoom decides the size. At zoom 5 a 12 x 9
    // picture exactly fills its 60 x 45 canvas, and no background enters the comparisons.
    box.DrawAutoFit = false;
    box.DrawZoom = zoom;
    box.DrawResizeMethod = filter;
    QImage canvas(int(picture.width() * zoom), int(picture.height() * zoom), QImage::Format_RGB32);
    QPainter painter(&canvas);
    box.DrawImage(painter, canvas.rect());
    return canvas;
}

// The lowest and highest grey level of a row.
std::pair<int, int> RowRange(const QImage& img, int y) {
    // The limits start reversed, so the first pixel sets both of them.
    int lo = 255, hi = 0;
    for (int x = 0; x < img.width(); ++x) {
        lo = std::min(lo, qGray(img.pixel(x, y)));
        hi = std::max(hi, qGray(img.pixel(x, y)));
    }
    return {lo, hi};
}

} // namespace

TEST_F(LibImageBoxTest, EnlargingFiltersDrawDifferentPixelsAsTheirKernelsSay) {
    const QImage detail = DetailedImage(12, 9);
    std::vector<QImage> drawn;
    for (const int filter : {0, 3, 4, 5, 6}) {
        drawn.push_back(DrawnAt(detail, 5, filter));
    }
    // Compares each pair once, ten in all. The message prints positions in the list, so 1 stands
    // for filter 3.
    for (size_t a = 0; a < drawn.size(); ++a) {
        for (size_t b = a + 1; b < drawn.size(); ++b) {
            EXPECT_NE(drawn[a], drawn[b]) << "filters " << a << " and " << b;
        }
    }

    // A step from grey 64 to grey 192: the linear kernel stays between the two, the others ring
    // past both, Mitchell's small lobes less than Catmull-Rom's.
    QImage step(16, 3, QImage::Format_RGB32);
    for (int x = 0; x < 16; ++x) {
        for (int y = 0; y < 3; ++y) {
            step.setPixel(x, y, x < 8 ? qRgb(64, 64, 64) : qRgb(192, 192, 192));
        }
    }
    struct Case {
        int Filter;
        bool Rings;
    };
    std::map<int, int> spread;
    for (const Case& c : {Case{3, false}, Case{4, true}, Case{5, true}, Case{6, true}}) {
        // At zoom 8 the canvas is 128 x 24, and row 12 falls in the middle source row, away from
        // the top and bottom edges.
        const auto [lo, hi] = RowRange(DrawnAt(step, 8, c.Filter), 12);
        EXPECT_EQ(lo < 64 && hi > 192, c.Rings) << c.Filter << ": " << lo << ".." << hi;
        // The lower bound limits how deep the ringing may go: down to 40 for the ringing filters,
        // while the linear one gets only a rounding margin below 64.
        EXPECT_GE(lo, c.Rings ? 40 : 60) << c.Filter;
        spread[c.Filter] = hi - lo;
    }
    EXPECT_LT(spread[5], spread[4]);

    // Weights sum to one everywhere, edges included: a flat picture stays flat.
    QImage flat(5, 4, QImage::Format_RGB32);
    flat.fill(qRgb(10, 200, 90));
    for (const int filter : {3, 4, 5, 6}) {
        const QImage big = DrawnAt(flat, 7, filter);
        // Both outer corners and a middle point of the 35 x 28 canvas; at the corners part of the
        // kernel reaches beyond the picture.
        for (const QPoint p : {QPoint(0, 0), QPoint(17, 13), QPoint(34, 27)}) {
            EXPECT_EQ(big.pixel(p), qRgb(10, 200, 90)) << filter;
        }
    }

    // The resize operation enlarges with the same kernels.
    const auto resized = [&](int filter) {
        TCvImageBox box;
        EXPECT_TRUE(box.LoadFromBitmap(detail));
        // 60 x 45 is the same fivefold enlargement as in the drawing comparison above.
        box.OpResizeEx(60, 45, filter, false);
        return Pixels(box);
    };
    EXPECT_NE(resized(4), resized(6));
    EXPECT_NE(resized(3), resized(5));
}

TEST_F(LibImageBoxTest, ReducingDrawsWithTheFilterAndPreserveBlackKeepsThinLines) {
    QImage lines(200, 40, QImage::Format_RGB32);
    lines.fill(Qt::white);
    for (int y = 0; y < 40; ++y) {
        lines.setPixel(101, y, qRgb(0, 0, 0));
    }
    // Four source columns shrink into one, and the line at 101 falls in column 25. Filter 1 must
    // keep it dark, while the linear filter thins it out; a plain average of three white and one
    // black pixel would be about 191.
    EXPECT_LT(RowRange(DrawnAt(lines, 0.25, 1), 5).first, 100);
    EXPECT_GT(RowRange(DrawnAt(lines, 0.25, 3), 5).first, 150);
    const QImage detail = DetailedImage(300, 200);
    EXPECT_NE(DrawnAt(detail, 0.3, 3), DrawnAt(detail, 0.3, 6));
    EXPECT_NE(DrawnAt(detail, 0.3, 0), DrawnAt(detail, 0.3, 4));
}

TEST_F(LibImageBoxTest, MetadataOfTheLoadedPictureSurvivesALaterThumbnail) {
    const QString a = Jpeg("a.jpg", 64, 64);
    const QString b = Jpeg("b.jpg", 64, 64);
    EditMetadata(a, [](Exiv2::Image& img) { img.exifData()["Exif.Image.Artist"] = "Alice"; });
    EditMetadata(b, [](Exiv2::Image& img) { img.exifData()["Exif.Image.Artist"] = "Bob"; });
    TCvImageBox box;
    ASSERT_TRUE(box.Load(a));
    EXPECT_EQ(box.GetExif().GetStringValue(12), QStringLiteral("Alice"));
    // A thumbnail of another file changes the picture shown but must leave the EXIF data of the
    // last full Load alone. Only the Load of b replaces it.
    ASSERT_TRUE(box.LoadThumbnail(b, 32, 32, 0));
    EXPECT_EQ(box.GetExif().GetStringValue(12), QStringLiteral("Alice"));
    ASSERT_TRUE(box.Load(b));
    EXPECT_EQ(box.GetExif().GetStringValue(12), QStringLiteral("Bob"));
}

TEST_F(LibImageBoxTest, EditedExifIsSavedWithThePicture) {
    TCvImageBox box;
    ASSERT_TRUE(box.Load(Jpeg("meta.jpg", 64, 64)));
    box.GetExif().EnsureHandle();
    // The Make tag is put into the file without the box taking part, so the file is loaded again
    // before the caption is set. The saved copy must hold both the new caption and the untouched
    // tag.
    EditMetadata(Path("meta.jpg"), [](Exiv2::Image& img) { img.exifData()["Exif.Image.Make"] = "Cam"; });
    ASSERT_TRUE(box.Load(Path("meta.jpg")));
    box.GetExif().SetStringValue(0, QStringLiteral("A caption"));
    ASSERT_TRUE(box.Save(Path("saved.jpg"), 4, false));
    const Exiv2::ExifData exif = ReadExif(Path("saved.jpg"));
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.ImageDescription"))->toString(), "A caption");
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Make"))->toString(), "Cam");
}

TEST_F(LibImageBoxTest, EmptyBoxReportsNoPictureAsJpeg) {
    TCvImageBox box;
    EXPECT_EQ(box.ImageWidth(), 0);
    EXPECT_EQ(box.ImageFormat(), 4);
    QByteArray stream;
    // With no picture there is nothing to encode, so saving reports failure through its return
    // value.
    EXPECT_FALSE(box.SaveToStream(stream, 2));
}
