/*
 * Checks the picture helpers on real files: raw format detection, resized copies, loading into an
 * image box, and measuring and rendering PDF pages. Each test writes its input into the fixture's
 * temporary folder, calls one or two helpers and reads the result back, partly through SizeOf,
 * which loads the saved copy anew. Failure is checked in the form each helper uses, be it an
 * exception, a false return, an error text or a page size of -1. The raw decoder check is static
 * state of TPict, so the test that relies on it clears it at its end.
 */
#include "imaging/PictImaging.h"

#include "ImagingFixtures.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "imaging/LibImageBox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace fixtures;

namespace {

class PictImagingTest : public ::testing::Test {
protected:
    QString Jpeg(const QString& name, int w, int h) {
        return WritePicture(Dir.filePath(name), DetailedImage(w, h));
    }
    // The painter opens the first page itself, so newPage runs only between pages and the count
    // comes out exact. On return the painter is destroyed before the writer it draws on, which
    // completes the document.
    QString Pdf(const QString& name, int pages) {
        const QString path = Dir.filePath(name);
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A5));
        writer.setResolution(72);
        QPainter painter(&writer);
        for (int i = 0; i < pages; ++i) {
            if (i > 0) {
                writer.newPage();
            }
            painter.fillRect(QRect(10, 10, 100, 50), Qt::red);
        }
        return path;
    }
    QTemporaryDir Dir;
    TPictureModule Module;
};

// A picture that fails to load gives a default QSize, which is -1 x -1 and so equals no expected
// size.
QSize SizeOf(const QString& file) {
    TCvImageBox box;
    return box.Load(file) ? QSize(box.ImageWidth(), box.ImageHeight()) : QSize();
}

} // namespace

TEST_F(PictImagingTest, RawFormatsNeedNoCodecWhenTheImagingLayersDecoderReadsThem) {
    PicSettings->WICEnabled = true;
    PicSettings->WICExtensions = "crw,cr2,nef,nrf,dng";
    TPict nef;
    nef.SetFileName(Dir.filePath("camera.NEF"));
    // Must run before VerifyPolyimage: after that call the same name no longer asks for a codec.
    ASSERT_TRUE(nef.NeedsRawCodec()) << "the settings' list alone names no extension in its stored form";
    ASSERT_TRUE(VerifyPolyimage());
    for (const char* name : {"camera.NEF", "camera.cr2", "camera.SRW", "camera.erf"}) {
        TPict raw;
        raw.SetFileName(Dir.filePath(name));
        EXPECT_FALSE(raw.NeedsRawCodec()) << name;
    }
    // The check belongs to the class, not to a record, and would otherwise stay set for later
    // tests.
    TPict::SetRawDecoderCheck({});
}

TEST_F(PictImagingTest, ResizedCopiesAreShrunkOnlyWhenLarger) {
    ASSERT_TRUE(TCvImageBox::IsPolyImageSetup());
    EXPECT_TRUE(VerifyPolyimage());
    struct Case {
        int Largest;
        QSize Saved;
    };
    const QString source = Jpeg("wide.jpg", 1000, 500);
    // A limit of 2000 exceeds the longer side and 0 sets no limit, so both keep 1000 x 500. With
    // 400 the scale is 400 / 1000, which gives 400 x 200.
    for (const Case& c : {Case{2000, {1000, 500}}, Case{0, {1000, 500}}, Case{400, {400, 200}}}) {
        QString dest = Dir.filePath(QString("out-%1.jpg").arg(c.Largest));
        int w = 0, h = 0;
        ASSERT_TRUE(SaveResizedImage(source, dest, c.Largest, 6, 85, w, h)) << c.Largest;
        EXPECT_EQ(QSize(w, h), c.Saved) << c.Largest;
        EXPECT_EQ(SizeOf(dest), c.Saved) << c.Largest;
    }
    QString dest = Dir.filePath("missing-out.jpg");
    int w = 0, h = 0;
    EXPECT_THROW(SaveResizedImage(Dir.filePath("missing.jpg"), dest, 100, 0, 75, w, h), ECvException);
}

TEST_F(PictImagingTest, TemporaryDestinationIsNewAndPrivate) {
    const QString source = Jpeg("trip.png.jpg", 64, 48);
    // An empty destination asks for a temporary one, and the call writes the chosen path back into
    // the string.
    QString first;
    QString second;
    int w = 0, h = 0;
    ASSERT_TRUE(SaveResizedImage(source, first, 32, 0, 75, w, h));
    ASSERT_TRUE(SaveResizedImage(source, second, 32, 0, 75, w, h));
    // The name recipients see stays the source's, each copy in a folder of its own.
    EXPECT_EQ(QFileInfo(first).fileName(), "trip.png.jpg");
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(GetTempDirectory()));
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(first).path()).constData(), &folder), 0);
    // The mask drops the file type bits; 0700 leaves access to the owner alone.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(SizeOf(first), QSize(32, 24));
}

TEST_F(PictImagingTest, LoadImageBoxReportsFailuresAsText) {
    TCvImageBox box;
    QString error;
    EXPECT_TRUE(LoadImageBox(box, Jpeg("ok.jpg", 40, 30), error));
    EXPECT_EQ(box.ImageWidth(), 40);
    EXPECT_FALSE(LoadImageBox(box, Dir.filePath("missing.jpg"), error));
    EXPECT_TRUE(error.startsWith("Load image box failed.  Filename: ")) << error.toStdString();
    EXPECT_TRUE(error.contains("ImgBox.Load returned false: "));
    EXPECT_TRUE(error.contains(" PolyImage Error: "));
}

TEST_F(PictImagingTest, FirstPdfPageIsMeasuredAndRendered) {
    double w = 0, h = 0;
    ASSERT_TRUE(GetPdfPageSize(Pdf("two.pdf", 2), w, h));
    EXPECT_NEAR(w, 419.5, 1.0); // A5 in points
    EXPECT_NEAR(h, 595.3, 1.0);
    TCvImageBox box;
    QString error;
    // Reads the document written for the size check above. At 72 dpi one pixel is one point, so A5
    // comes out near 420 x 595.
    ASSERT_TRUE(LoadPdfPageIntoImageBox(box, Dir.filePath("two.pdf"), error, 72)) << error.toStdString();
    EXPECT_NEAR(box.ImageWidth(), 420, 2);
    EXPECT_NEAR(box.ImageHeight(), 595, 2);

    // A well-formed document without pages, and a file that is no PDF.
    QByteArray pdf = "%PDF-1.4\n";
    // The cross-reference table needs the byte offset of each object, so the size is noted just
    // before each one is appended.
    const qsizetype catalog = pdf.size();
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const qsizetype pages = pdf.size();
    pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 3\n0000000000 65535 f \n" + QByteArray::number(catalog).rightJustified(10, '0') +
           " 00000 n \n" + QByteArray::number(pages).rightJustified(10, '0') +
           " 00000 n \ntrailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) +
           "\n%%EOF\n";
    QFile empty(Dir.filePath("empty.pdf"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write(pdf);
    empty.close();
    // Cleared so that the -1 values can only come from the failed call.
    w = h = 0;
    EXPECT_FALSE(GetPdfPageSize(Dir.filePath("empty.pdf"), w, h));
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_FALSE(GetPdfPageSize(Jpeg("not.pdf", 8, 8), w, h));
    EXPECT_FALSE(LoadPdfPageIntoImageBox(box, Dir.filePath("empty.pdf"), error, 72));
}
