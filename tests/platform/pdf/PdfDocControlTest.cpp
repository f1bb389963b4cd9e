#include "platform/pdf/PdfDocControl.h"

#include "common/PdfFixture.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QPdfDocument>
#include <QPdfView>
#include <QTemporaryDir>
#include <QToolBar>

TEST(PdfDocControlTest, LoadsATwoPageFileAtItsFirstPageAndPagesThrough) {
    QTemporaryDir dir;
    const QString file = pdffixture::WriteTwoPagePdf(dir.filePath("two.pdf"));
    TPdfDocControl control;
    control.resize(300, 400);
    ASSERT_TRUE(control.LoadFile(file));
    EXPECT_EQ(control.FileName(), file);
    EXPECT_EQ(control.PageCount(), 2);
    EXPECT_EQ(control.CurrentPage(), 0);
    control.GoToPage(1);
    EXPECT_EQ(control.CurrentPage(), 1);
    control.GoToPage(5);
    EXPECT_EQ(control.CurrentPage(), 1) << "a page past the end is ignored";
    // Another file starts again at its first page.
    ASSERT_TRUE(control.LoadFile(pdffixture::WriteTwoPagePdf(dir.filePath("other.pdf"))));
    EXPECT_EQ(control.CurrentPage(), 0);
}

TEST(PdfDocControlTest, AFileThatIsNoPdfLeavesTheControlEmpty) {
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("broken.pdf"), "%PDF-1.4\nthis is no document"));
    TPdfDocControl control;
    ASSERT_TRUE(control.LoadFile(pdffixture::WriteTwoPagePdf(dir.filePath("two.pdf"))));
    EXPECT_FALSE(control.LoadFile(dir.filePath("broken.pdf")));
    EXPECT_EQ(control.PageCount(), 0);
    EXPECT_EQ(control.CurrentPage(), -1);
    EXPECT_FALSE(control.LoadFile(dir.filePath("missing.pdf")));
}

TEST(PdfDocControlTest, PageModeAndToolbarFollowTheOwner) {
    TPdfDocControl control;
    control.show();
    EXPECT_TRUE(control.ShowToolbar());
    EXPECT_FALSE(control.OutlineShown());
    struct TCase {
        const char* Mode;
        bool Outline;
    };
    for (const TCase& c : {TCase{"bookmarks", true}, TCase{"0", false}, TCase{"1", true},
                           TCase{"none", false}, TCase{"thumbs", false}}) {
        control.SetPageMode(QString::fromLatin1(c.Mode));
        EXPECT_EQ(control.OutlineShown(), c.Outline) << c.Mode;
    }
    control.SetShowToolbar(false);
    EXPECT_FALSE(control.ShowToolbar());
    EXPECT_FALSE(control.Toolbar()->isVisible());
    control.SetShowToolbar(true);
    EXPECT_TRUE(control.Toolbar()->isVisible());
}

TEST(PdfDocControlTest, ShowsTheFirstPageInItsColour) {
    QTemporaryDir dir;
    TPdfDocControl control;
    control.SetShowToolbar(false);
    control.resize(300, 420);
    control.show();
    ASSERT_TRUE(control.LoadFile(pdffixture::WriteTwoPagePdf(dir.filePath("two.pdf"))));
    // Pages are rendered as queued work of the view; the first one shows once it is done.
    const auto centreColour = [&] {
        const QImage shot = control.View()->viewport()->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 4);
    };
    EXPECT_TRUE(testsupport::waitFor([&] { return centreColour() == pdffixture::FirstPageColour; }, 5000))
        << centreColour().name().toStdString();
}
