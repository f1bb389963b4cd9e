// The document control, its pages drawn by the PDF module it opens when first made.
#include "platform/pdf/PdfDocControl.h"

#include "common/PdfFixture.h"
#include "common/TestSupport.h"
#include "platform/modules/ProgramModule.h"
#include "platform/pdf/PdfPages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolBar>

#include <stdexcept>

TEST(PdfDocControlTest, LoadsATwoPageFileAtItsFirstPageAndPagesThrough) {
    QTemporaryDir dir;
    const QString file = pdffixture::WriteTwoPagePdf(dir.filePath("two.pdf"));
    TPdfDocControl control;
    control.resize(300, 400);
    ASSERT_TRUE(control.LoadFile(file));
    EXPECT_EQ(control.FileName(), file);
    EXPECT_EQ(control.PageCount(), 2);
    // The control counts pages from 0, so the two pages are 0 and 1 and page 5 lies past the end.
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
    // The text starts with a PDF header, so a check of the first bytes alone would not turn it
    // down.
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("broken.pdf"), "%PDF-1.4\nthis is no document"));
    TPdfDocControl control;
    // A good file is loaded first, so the failed load has to clear the old document. Otherwise the
    // page count would still be 2.
    ASSERT_TRUE(control.LoadFile(pdffixture::WriteTwoPagePdf(dir.filePath("two.pdf"))));
    EXPECT_FALSE(control.LoadFile(dir.filePath("broken.pdf")));
    EXPECT_EQ(control.PageCount(), 0);
    // With no document the current page is -1, which cannot be mistaken for the first page, 0.
    EXPECT_EQ(control.CurrentPage(), -1);
    EXPECT_FALSE(control.LoadFile(dir.filePath("missing.pdf")));
}

TEST(PdfDocControlTest, PageModeAndToolbarFollowTheOwner) {
    TPdfDocControl control;
    // A child widget counts as visible only while its parents are shown, so the toolbar checks
    // below need the control on screen.
    control.show();
    EXPECT_TRUE(control.ShowToolbar());
    EXPECT_FALSE(control.OutlineShown());
    struct TCase {
        const char* Mode;
        bool Outline;
    };
    // The same control takes the modes in turn, so the order matters: "0" and "none" each follow a
    // mode that opened the outline and must close it again.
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
        // Samples the middle of the width at a quarter of the height, a point that the first page
        // covers in a control of this size.
        const QImage shot = control.PageArea()->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 4);
    };
    // Grabs the area again for each check, because the colour appears only after the queued
    // drawing has run.
    EXPECT_TRUE(testsupport::waitFor([&] { return centreColour() == pdffixture::FirstPageColour; }, 5000))
        << centreColour().name().toStdString();
}

// A program without the module beside it makes no control, and the reason names the module (the
// full-screen viewer then shows its PDF warning). Run from a copy of this program in a folder
// without the module.
TEST(PdfDocControlTest, WithoutItsModuleTheControlIsRefusedWithTheReason) {
    // With the module present, the test copies its own program into an empty folder and runs just
    // itself there. The copy finds no module, skips this branch and does the real check below, so
    // it starts no further copy.
    if (QFileInfo::exists(ProgramModuleFolder() + "/" + kPdfPagesModule)) {
        QTemporaryDir dir;
        const QString copy = dir.filePath("pdfview_tests");
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QProcess run;
        // Puts error output into the same stream, so readAll returns both for the failure message.
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(copy,
                  {"--gtest_filter=PdfDocControlTest.WithoutItsModuleTheControlIsRefusedWithTheReason"});
        ASSERT_TRUE(run.waitForFinished(60000));
        const QByteArray out = run.readAll();
        EXPECT_EQ(run.exitCode(), 0) << out.constData();
        // The exit code alone is not enough, because a filter that matches no test also ends with
        // 0. The filter repeats this test's name and has to change along with it.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
        return;
    }
    // The constructor itself must throw, so no half-made control is left for a caller to handle.
    try {
        TPdfDocControl control;
        ADD_FAILURE() << "a control was made without its module";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(std::string(kPdfPagesModule) + " is missing"));
    }
}
