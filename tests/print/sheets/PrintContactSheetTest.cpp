// Print Contact Sheet in the program started by its start-up routine: the wizard on all pictures,
// the sheet window with their thumbnails, and Print writing the sheet into a PDF page.
#include "ProgramFeatures.h"

#include "SheetBrowser.h"
#include "common/PersonClick.h"
#include "dialogs/DialogFixtures.h"
#include "main/StartedProgram.h"
#include "main/frame/MainActions.h"
#include "print/printer/CvPrinters.h"
#include "print/sheets/FormPrintWizard.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

class PrintContactSheetTest : public StartedProgramTest {
protected:
    void SetUp() override {
        // The started program's own set-up comes first, since the features are added to what it
        // prepares. The browser's environment has to be set before the first browser of the
        // process starts.
        StartedProgramTest::SetUp();
        AddProgramFeatures();
        Printer().SetPdfTestOutput(Pdf);
        sheetfixtures::PrepareWebEngine();
    }
    void TearDown() override {
        Printer().SetPdfTestOutput({});
        StartedProgramTest::TearDown();
    }
    // Dir belongs to the base class and so exists before this path is made from it.
    QString Pdf = Dir.filePath("sheet.pdf");
};

TEST_F(PrintContactSheetTest, TheWizardOpensTheSheetWindowWhosePrintWritesThePage) {
    BuildLibraryWith({.pictures = [&](TCvIndexFile& index) {
        for (int i = 0; i < 3; ++i) {
            auto pict = TPict::CreateWithInit(Pics + QStringLiteral("p%1.jpg").arg(i));
            sheetfixtures::Thumbnail(i).save(pict->FileName(), "JPG");
            // The same image is saved as the file and stored as the thumbnail, so the sheet has a
            // thumbnail without one being made from the file first.
            pict->UpdateThumbnailBitmap(sheetfixtures::Thumbnail(i));
            index.AddNewPic(std::move(pict), false);
        }
    }});
    TFormMainFrm& frm = Start();
    frm.MainActions->UpdateActions();
    QAction* action = frm.MainActions->Action("ActionPrintContactSheet");
    ASSERT_TRUE(action->isEnabled());

    // -1 means that the sheet window has not been seen yet; 0 would be a real count.
    int pictures = -1;
    QStringList pages;
    sheetfixtures::TPageConsole console;
    // The sheet window comes up inside the wizard's Preview: watched from a timer.
    QTimer poll;
    // Ticks inside the modal loops that trigger() enters. The first tick that finds the sheet
    // checks and prepares it, and a later one prints once the preview is built.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* sheet = qobject_cast<TFormPrintFullScn*>(QApplication::activeModalWidget());
        if (!sheet) {
            return;
        }
        if (pictures < 0) {
            pictures = sheet->Index().GetPictList().Count();
            // The wizard has gone, so the sheet takes the clicks and keys; it covers the work
            // area whether or not a window manager maximises it.
            const auto* wizard = frm.findChild<TFormPrintWizard*>();
            EXPECT_TRUE(!wizard || !wizard->isVisible()) << "the wizard stays over the sheet";
            EXPECT_EQ(sheet->geometry(), sheet->screen()->availableGeometry());
            EXPECT_EQ(sheet->parentWidget(), &frm);
            sheetfixtures::WatchConsole(*sheet->Preview, console);
            sheetfixtures::WatchConsole(*sheet->PrintView, console);
            // Restarts the start-up timer with no delay, after both pages are being watched.
            sheet->LoadTimer->start(0);
        } else if (sheet->PreviewBuilt() && pages.isEmpty()) {
            // Filled before the click: should printing let the timer tick again, a list that is no
            // longer empty keeps Print from being clicked twice.
            pages << sheet->LblPages->text();
            EXPECT_EQ(sheet->PreviewRows().value(0).size(), 3);
            EXPECT_TRUE(testsupport::clickOn(sheet->BtnPrint));
            poll.stop();
        }
    });
    poll.start(10);
    // Arranged before the action is triggered, because trigger() does not return until the wizard
    // and the sheet have closed.
    dialogfixtures::WhenShown<TFormPrintWizard>([&](TFormPrintWizard& wizard) {
        EXPECT_TRUE(wizard.RbAll->isChecked());
        EXPECT_FALSE(wizard.RbSelectedPics->isEnabled());
        EXPECT_TRUE(testsupport::clickOn(wizard.BtnPreview));
    });
    action->trigger();

    // Still -1 if the sheet window never appeared.
    EXPECT_EQ(pictures, 3);
    EXPECT_EQ(pages, QStringList{"Page 1 of 1"});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "sheet and wizard are closed";
    // No message box may have come up on the way from the menu action to the PDF.
    EXPECT_TRUE(Prompter->Shown.isEmpty()) << Prompter->Shown.join('\n').toStdString();
    EXPECT_EQ(console.Refused(), QStringList()) << console.Lines.join('\n').toStdString();
    QProcess text;
    text.start("pdftotext", {Pdf, "-"});
    text.waitForFinished(30000);
    const QString printed = QString::fromUtf8(text.readAll());
    EXPECT_TRUE(printed.contains("Page 1 of 1")) << printed.toStdString();
}

} // namespace
