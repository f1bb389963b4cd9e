// The PDF layer on poppler-cpp, bound on its first call: a two-page file opens, reports its
// pages and information, and renders its first page in its colour; a file that is no PDF does
// not open.
#include "platform/pdf/PdfDocument.h"

#include "common/PdfFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(PdfDocumentTest, OpensMeasuresAndRendersATwoPageFile) {
    QTemporaryDir dir;
    const QString file = pdffixture::WriteTwoPagePdf(dir.filePath("two.pdf"), "Two pages");
    TPdfDocument pdf;
    ASSERT_TRUE(pdf.Open(file));
    EXPECT_EQ(pdf.PageCount(), 2);
    EXPECT_EQ(pdf.Info("Title"), "Two pages");
    ASSERT_TRUE(pdf.FindPage(1));
    EXPECT_GT(pdf.PageWidth(), 0);
    const QImage page = pdf.RenderPage(36);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.pixelColor(page.width() / 2, page.height() / 4).rgb(), pdffixture::FirstPageColour.rgb());
    EXPECT_FALSE(pdf.FindPage(3));
}

TEST(PdfDocumentTest, AFileThatIsNoPdfDoesNotOpen) {
    QTemporaryDir dir;
    QFile text(dir.filePath("no.pdf"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a pdf");
    text.close();
    TPdfDocument pdf;
    EXPECT_FALSE(pdf.Open(text.fileName()));
    EXPECT_FALSE(pdf.IsOpen());
}

} // namespace
