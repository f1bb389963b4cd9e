// Photographs of the contact-sheet wizard and of the sheet window with its thumbnails, taken under
// Xvfb so that they show real fonts: the test runs this program again under xvfb-run with only
// the photographing test, which leaves build/artifacts/<window>.png.
#include "SheetBrowser.h"

#include "Library/Utils/core/LibUtilsDates.h"
#include "common/PersonClick.h"
#include "common/Photograph.h"
#include "dialogs/DialogFixtures.h"
#include "print/printer/CvPrinters.h"
#include "print/sheets/FormPrintWizard.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>

namespace {

const char* const kShots[] = {"print-contact-sheet-wizard.png", "print-contact-sheet.png"};

// The thumbnails' colours are on the screen.
bool ThumbnailsPainted(const QImage& shot) {
    int coloured = 0;
    for (int y = 0; y < shot.height(); y += 7) {
        for (int x = shot.width() / 3; x < shot.width(); x += 7) {
            const QColor c = shot.pixelColor(x, y);
            coloured += c.saturation() > 100;
        }
    }
    return coloured > 200;
}

TEST(SheetScreenshotsTest, PhotographsWhenAFolderIsNamed) {
    if (qEnvironmentVariableIsEmpty("AMBRELIS_SHOTS_DIR")) {
        GTEST_SKIP() << "AMBRELIS_SHOTS_DIR names no folder";
    }
    QTemporaryDir dir;
    Printer().SetPdfTestOutput(dir.filePath("shot.pdf"));
    dialogfixtures::ScriptedBoxes boxes;

    TPrintWizardHost host;
    auto source = sheetfixtures::Sheet(12);
    host.Source = source.get();
    host.SelectedCount = [] { return 4; };
    TFormPrintWizard wizard(host);
    wizard.resize(560, 380);
    testsupport::photograph(wizard, kShots[0]);

    const QStringList captions = {"Harbour at dawn", "Glacier walk", "Birthday cake", "", "Old town"};
    auto form = sheetfixtures::Open(sheetfixtures::Sheet(23, [&](TPict& pict, int i) {
        pict.caption = captions.value(i % 6);
        pict.Data.pict_date = EncodeDate(2023, 7, 1 + i);
    }));
    form->resize(1280, 1000);
    EXPECT_TRUE(testsupport::clickOn(form->CbCaption));
    EXPECT_TRUE(testsupport::clickOn(form->CbDate));
    // The browser's frames trail the page: the shot is the first that a later one repeats.
    QImage last;
    QImage shot;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            last = shot;
            shot = form->grab().toImage();
            return shot == last && ThumbnailsPainted(shot);
        },
        20000));
    ASSERT_TRUE(shot.save(qEnvironmentVariable("AMBRELIS_SHOTS_DIR") + "/" + kShots[1], "PNG"));
    form->close();
    Printer().SetPdfTestOutput({});
}

TEST(SheetScreenshotsTest, SheetWindowsUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    testsupport::photographUnderXvfb("SheetScreenshotsTest.PhotographsWhenAFolderIsNamed", kShots);
}

} // namespace
