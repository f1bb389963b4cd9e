// The contact-sheet window in Qt WebEngine: the sheet measured in the page, paging, the
// information lines, metadata shown as text, the offline printer, and printing to a PDF file.
#include "SheetBrowser.h"

#include "Library/Utils/core/LibUtilsDates.h"

#include "common/PersonClick.h"
#include "dialogs/DialogFixtures.h"
#include "print/printer/CvPrinters.h"
#include "print/printer/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

namespace {

// CUPS reads its server once per process: before the first printer call.
const int kCupsPort = printfixtures::CupsPort();

using sheetfixtures::Open;
using sheetfixtures::Sheet;

// Returns only what the tool writes to standard output. A tool that cannot start, fails or runs
// past 30 seconds gives an empty or short text and no error of its own, so callers check the text
// or the file they expected.
QString RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

class SheetWindowTest : public ::testing::Test {
protected:
    // Printing goes into a file of this test's own folder. The queue tests undo this with an empty
    // path before they open a window.
    void SetUp() override { Printer().SetPdfTestOutput(Pdf); }
    // The printer setting outlasts a test, so it is cleared here. TearDown also runs after a
    // failed ASSERT, which ends only the test body.
    void TearDown() override {
        Printer().SetPdfTestOutput({});
        // Every request of every page the test loaded reached the server.
        EXPECT_EQ(Console.Refused(), QStringList()) << Console.Lines.join('\n').toStdString();
    }
    // The GUID texts of the sheet's pictures from first, count of them.
    QStringList Ids(const TFormPrintFullScn& form, int first, int count) {
        QStringList ids;
        // GetPict is used without a check, so first + count must not pass the end of the list. The
        // order is the list's own, which is also the order expected of the cells.
        for (int i = first; i < first + count; ++i) {
            ids << form.Index().GetPictList().GetPict(i)->GetIdStr();
        }
        return ids;
    }
    // Joins the rows in reading order, so that a page can be compared with a run of Ids wherever
    // its rows break.
    QStringList Flat(const QList<QStringList>& rows) {
        QStringList all;
        for (const QStringList& row : rows) {
            all << row;
        }
        return all;
    }

    // Must stay above Pdf: members are initialised in the order they are declared, and Pdf's path
    // is made from this folder.
    QTemporaryDir Dir;
    QString Pdf = Dir.filePath("sheet.pdf");
    dialogfixtures::ScriptedBoxes Boxes;
    // The views' handlers keep a reference to this, so it has to outlive the window. Windows are
    // locals of the test bodies and are gone before the fixture.
    sheetfixtures::TPageConsole Console;
};

TEST_F(SheetWindowTest, ThreePicturesFitOneRowAndTheirTextsStayText) {
    auto form = Open(Sheet(3,
                           [](TPict& pict, int i) {
                               if (i == 1) {
                                   // The caption mixes a br tag, expected back as a space, with an
                                   // img tag, expected back letter for letter. Were the img parsed
                                   // as markup, textContent would lose it and the page would count
                                   // four images instead of three.
                                   pict.caption = "Harbour<br>at dawn <img src=x onerror=alert(1)>";
                               }
                           }),
                     {}, &Console);
    // Open does not report a time-out, so a preview that was not built within its 60 seconds is
    // caught here, before the checks read an unfinished page.
    ASSERT_TRUE(form->PreviewBuilt());
    // Letter at 600 dpi with quarter-inch margins, seen at 96 pixels per inch.
    EXPECT_EQ(form->PageWidth(), 750);
    EXPECT_EQ(form->PageHeight(), 1000);
    EXPECT_EQ(form->Columns(), 3);
    EXPECT_EQ(form->RowsPerPage(), 1);
    EXPECT_EQ(form->LblPages->text(), "Page 1 of 1");
    EXPECT_FALSE(form->BtnPrev->isEnabled());
    EXPECT_FALSE(form->BtnNext->isEnabled());
    EXPECT_TRUE(form->BtnPrint->isEnabled());
    EXPECT_EQ(form->PreviewRows(), QList<QStringList>{Ids(*form, 0, 3)});
    EXPECT_EQ(form->windowTitle(), "Print Preview - Letter sized paper on PDF");
    EXPECT_EQ(form->Server().PendingCount(), 0);

    // The rows are read straight after the click with no wait, so the rebuilt preview has to be
    // ready when clickOn returns.
    EXPECT_TRUE(testsupport::clickOn(form->CbCaption));
    ASSERT_EQ(form->PreviewRows().size(), 1);
    const QStringList captions =
        form->RunInPreview("Array.prototype.map.call(document.querySelectorAll('.info'), function (d) {"
                           " return d.textContent; })")
            .toStringList();
    // Pictures 1 and 3 have no caption and show their file name instead.
    EXPECT_EQ(captions, QStringList({"picture001.jpg", "Harbour at dawn <img src=x onerror=alert(1)>",
                                     "picture003.jpg"}));
    EXPECT_EQ(form->RunInPreview("document.images.length").toInt(), 3);
    EXPECT_TRUE(Boxes.Shown.isEmpty()) << Boxes.Shown.join('\n').toStdString();
}

TEST_F(SheetWindowTest, AnOverflowingSheetDropsItsLastRowAndPagesForwardAndBack) {
    auto form = Open(Sheet(40), {}, &Console);
    const int columns = form->Columns();
    const int rows = form->RowsPerPage();
    ASSERT_GT(columns, 1);
    ASSERT_GT(rows, 1);
    ASSERT_LT(columns * rows, 40) << "the sheet must overflow page 1";
    const QList<QStringList> first = form->PreviewRows();
    EXPECT_EQ(first.size(), rows) << "the row that reached the page height was removed";
    // Page 1 holds the first columns * rows pictures. Those of the dropped row are not lost: page
    // 2 is checked below to start with exactly the next one.
    EXPECT_EQ(Flat(first), Ids(*form, 0, columns * rows));
    EXPECT_LT(form->RunInPreview("document.getElementById('contactsheet').offsetHeight").toInt(),
              form->PageHeight());
    // Rounds up twice, pictures to rows and then rows to pages. With 5 columns and 7 rows, (40 +
    // 4) / 5 = 8 rows and (8 + 6) / 7 = 2 pages.
    const int pages = ((40 + columns - 1) / columns + rows - 1) / rows;
    EXPECT_EQ(form->TotalPages(), pages);
    EXPECT_EQ(form->LblPages->text(), QString("Page 1 of %1").arg(pages));
    EXPECT_TRUE(form->BtnNext->isEnabled());

    EXPECT_TRUE(testsupport::clickOn(form->BtnNext));
    EXPECT_EQ(form->CurPage(), 2);
    // Page 2 is full or takes what is left: with 35 pictures a page, min(35, 40 - 35) = 5.
    EXPECT_EQ(Flat(form->PreviewRows()),
              Ids(*form, columns * rows, std::min(columns * rows, 40 - columns * rows)));
    EXPECT_TRUE(form->BtnPrev->isEnabled());
    EXPECT_TRUE(testsupport::clickOn(form->BtnPrev));
    EXPECT_EQ(form->CurPage(), 1);
    EXPECT_EQ(form->PreviewRows(), first);
    EXPECT_EQ(form->RowsPerPage(), rows);

    // Taller cells: measured again from page 1, fewer pictures a page.
    EXPECT_TRUE(testsupport::clickOn(form->BtnNext));
    for (QCheckBox* box : {form->CbCaption, form->CbDate, form->CbComments}) {
        EXPECT_TRUE(testsupport::clickOn(box));
    }
    // The window was on page 2 before the boxes were ticked. A new cell height moves pictures
    // between pages, so the old page number would no longer mean the same pictures.
    EXPECT_EQ(form->CurPage(), 1);
    EXPECT_LT(form->Columns() * form->RowsPerPage(), columns * rows);
    EXPECT_EQ(form->PreviewRows().size(), form->RowsPerPage());

    // Landscape: the paper turns, wider rows and fewer of them.
    const int portraitColumns = form->Columns();
    const int portraitRows = form->RowsPerPage();
    EXPECT_TRUE(testsupport::clickOn(form->BtnLandscape));
    EXPECT_FALSE(Printer().IsPortrait());
    EXPECT_TRUE(form->BtnLandscape->isChecked());
    EXPECT_FALSE(form->BtnPortrait->isChecked());
    EXPECT_EQ(form->PageWidth(), 1000);
    // Compared with counts taken after the three boxes were ticked, so that only the turn of the
    // paper differs and not the cell height.
    EXPECT_GT(form->Columns(), portraitColumns);
    EXPECT_LT(form->RowsPerPage(), portraitRows);
    // Also puts the shared printer back: the other tests expect a page 750 wide and a PDF in
    // portrait.
    EXPECT_TRUE(testsupport::clickOn(form->BtnPortrait));
    EXPECT_TRUE(Printer().IsPortrait());
    EXPECT_EQ(form->PageWidth(), 750);
    EXPECT_TRUE(Boxes.Shown.isEmpty()) << Boxes.Shown.join('\n').toStdString();
}

TEST_F(SheetWindowTest, ThumbnailsThatNeverArriveEndTheWaitAsAServerError) {
    // The steps of Open are repeated here because the server has to stop between showing the
    // window and waiting for its preview.
    sheetfixtures::PrepareWebEngine();
    TFormPrintFullScn form(Sheet(3), {});
    sheetfixtures::WatchConsole(*form.Preview, Console);
    form.LoadDelayMs = 0;
    // Four waits of 500 ms come to about 2 seconds, well inside the 30 allowed for the preview
    // below.
    form.ThumbnailTimeoutMs = 500;
    form.show();
    // As a server that died after the window opened: every thumbnail stays pending.
    form.Server().Stop();
    ASSERT_TRUE(testsupport::waitFor([&] { return form.PreviewBuilt(); }, 30000));
    // Without this, an empty list would pass the loop below without a single comparison.
    ASSERT_FALSE(Boxes.Shown.isEmpty());
    for (const QString& shown : Boxes.Shown) {
        EXPECT_EQ(shown, "Error: Error in get thumbnails (none arrived in time)");
    }
    EXPECT_EQ(Boxes.Shown.size(), 4) << "each of the three cells waited, then the row";
    EXPECT_EQ(form.LblPages->text(), "Page 1 of 1");
    // value(0) gives an empty row when there is none, so a missing row fails the comparison
    // instead of reading past the list.
    EXPECT_EQ(form.PreviewRows().value(0).size(), 3) << "the layout goes on with what it has";
}

TEST_F(SheetWindowTest, PrintWritesEveryPageWithItsOwnHeaderAndCloses) {
    int messages = 0;
    TContactSheetHost host;
    // Both callbacks raise one counter, so the 2 expected after printing stands for one show and
    // one hide; their order is not told apart.
    host.ShowPrintingMsg = [&] { ++messages; };
    host.HidePrintingMsg = [&] { ++messages; };
    auto form = Open(Sheet(40), host, &Console);
    ASSERT_TRUE(form->BtnPrint->isEnabled());
    const int pages = form->TotalPages();
    // The PDF checks below are written for two pages, so a layout that gives another count stops
    // here.
    ASSERT_EQ(pages, 2);
    EXPECT_TRUE(testsupport::clickOn(form->BtnPrint));
    EXPECT_EQ(messages, 2);
    EXPECT_FALSE(form->isVisible()) << "the window closes after printing";
    EXPECT_TRUE(Boxes.Shown.isEmpty()) << Boxes.Shown.join('\n').toStdString();
    const QString info = RunTool("pdfinfo", {Pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\n"))) << info.toStdString();
    // Letter paper in points, 72 to the inch: 8.5 * 72 = 612 and 11 * 72 = 792.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+612 x 792 pts"))) << info.toStdString();
    // The final "-" makes pdftotext write to standard output, which is what RunTool returns.
    const QString firstPage = RunTool("pdftotext", {"-f", "1", "-l", "1", Pdf, "-"});
    EXPECT_TRUE(firstPage.contains("Ambrelis Pro Contact Sheet")) << firstPage.toStdString();
    EXPECT_TRUE(firstPage.contains("Page 1 of 2")) << firstPage.toStdString();
    EXPECT_TRUE(firstPage.contains(DateToStr(NowLocal()))) << "the date in the footer";
    EXPECT_TRUE(RunTool("pdftotext", {"-f", "2", "-l", "2", Pdf, "-"}).contains("Page 2 of 2"));
    // The thumbnails themselves are on the paper, not broken images: page 1 is mostly colour.
    RunTool("pdftoppm",
            {"-r", "24", "-f", "1", "-l", "1", "-png", "-singlefile", Pdf, Dir.filePath("page1")});
    // With -singlefile the tool adds no page number to the name. At 24 dpi a Letter page is 204 x
    // 264 pixels, enough to judge its colour.
    const QImage page(Dir.filePath("page1.png"));
    ASSERT_FALSE(page.isNull());
    int coloured = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            // Adds 1 for each strongly coloured pixel. The generated thumbnails are filled at
            // saturation 160, while white paper and black text have 0.
            coloured += page.pixelColor(x, y).saturation() > 100;
        }
    }
    EXPECT_GT(coloured, page.width() * page.height() / 2);
}

TEST_F(SheetWindowTest, APrinterQueueGetsTheSheetFromTheBrowsersPrint) {
    Printer().SetPdfTestOutput({});
    // Declared before the window, so the window is destroyed first and the print server is still
    // there while it closes.
    printfixtures::PrivateCupsd cupsd;
    if (!cupsd.Start()) {
        GTEST_SKIP() << cupsd.Error.toStdString();
    }
    auto form = Open(Sheet(3), {}, &Console);
    // Only the queue name is compared, since the paper size is whatever the queue reports.
    EXPECT_TRUE(form->windowTitle().endsWith(" sized paper on P")) << form->windowTitle().toStdString();
    ASSERT_TRUE(form->BtnPrint->isEnabled());
    EXPECT_TRUE(testsupport::clickOn(form->BtnPrint));
    EXPECT_TRUE(Boxes.Shown.isEmpty()) << Boxes.Shown.join('\n').toStdString();
    EXPECT_FALSE(form->isVisible());
    ASSERT_TRUE(testsupport::waitFor(
        [] {
            // The job may reach the queue after the click has returned, hence the polling. "-W
            // all" lists finished jobs too, so a quick one still counts; job names are the queue
            // name, a hyphen and a number, as in P-1.
            return printfixtures::PrivateCupsd::Run("lpstat", {"-W", "all", "-o", "P"}).contains("P-");
        },
        20000));
}

TEST_F(SheetWindowTest, AStoppedQueueIsShownOfflineAndRefusesToPrint) {
    Printer().SetPdfTestOutput({});
    printfixtures::PrivateCupsd cupsd;
    if (!cupsd.Start()) {
        GTEST_SKIP() << cupsd.Error.toStdString();
    }
    printfixtures::PrivateCupsd::Run("cupsdisable", {"P"});
    auto form = Open(Sheet(3), {}, &Console);
    EXPECT_EQ(form->windowTitle(), "Print Preview - P OFFLINE");
    EXPECT_EQ(form->LblPrinter->text(), "  Current Printer: P OFFLINE");
    // Nothing can be measured against no paper: one empty page, and Print stays off.
    EXPECT_EQ(form->LblPages->text(), "Page 1 of 1");
    EXPECT_FALSE(form->BtnPrint->isEnabled());
    // clickOn is expected to succeed on a disabled button as well. What matters is that nothing
    // follows: no message box and no file.
    EXPECT_TRUE(testsupport::clickOn(form->BtnPrint));
    EXPECT_TRUE(Boxes.Shown.isEmpty()) << Boxes.Shown.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(Pdf));
    // Assigning straight from Open would keep this window alive until the second one had been
    // built.
    form.reset();

    // A queue stopped once the sheet was measured: Print is on, and it refuses.
    printfixtures::PrivateCupsd::Run("cupsenable", {"P"});
    form = Open(Sheet(3), {}, &Console);
    // Print has to be on here, so that the refusal below comes from printing itself and not from a
    // disabled button.
    ASSERT_TRUE(form->BtnPrint->isEnabled());
    printfixtures::PrivateCupsd::Run("cupsdisable", {"P"});
    EXPECT_TRUE(testsupport::clickOn(form->BtnPrint));
    EXPECT_EQ(Boxes.Shown,
              QStringList{"Error: Printer does not seem to be online or connected properly.  Please "
                          "check all connections."});
    EXPECT_FALSE(QFile::exists(Pdf));
    // A refused print must leave no job behind, not even one held until the queue is enabled
    // again.
    EXPECT_TRUE(printfixtures::PrivateCupsd::Run("lpstat", {"-W", "all", "-o", "P"}).isEmpty());
}

} // namespace
