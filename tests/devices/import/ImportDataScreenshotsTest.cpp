// Screenshots of the data-file source for people to look at (docs/screenshots): the data-file
// page, the selection page with its thumbnails, and the data-format dialog. The photographing
// test runs again under Xvfb with only itself.
#include "ImportFixture.h"

#include "Library/Utils/library/CvIndexFile.h"
#include "common/TestSupport.h"
#include "controls/grid/ThumbView.h"
#include "devices/import/ImportDataFormat.h"
#include "devices/import/ImportMerge.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTreeWidget>

using namespace importtest;

namespace {

// Photographs three windows into the folder named by AMBRELIS_SHOTS_DIR. The two tests work as a
// pair: in a normal run the photographing one skips itself, and the other starts it again by name
// under Xvfb, handing over this list of files. The order of the names counts, since the shots pick
// theirs by index.
const char* const kShots[] = {"import-data-file.png", "import-data-selection.png", "import-data-format.png"};

void Shoot(QWidget& window, const char* name) {
    // Several rounds, because handling one batch of events can queue further layout and paint work
    // that the picture should include.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(window.grab().save(qEnvironmentVariable("AMBRELIS_SHOTS_DIR") + "/" + name, "PNG")) << name;
}

class ImportDataScreenshotsTest : public ImportProgramTest {};

TEST_F(ImportDataScreenshotsTest, PhotographsTheDataFileSource) {
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by DataFileWindowsUnderXvfb";
    }
    QByteArray rows = "\"Filename\",\"Caption\",\"Rating\",\"Albums\"\n";
    const char* albums[] = {"Trips\\2003\\July", "Trips\\2003\\August", "Family", "Family,Garden"};
    for (int i = 0; i < 8; ++i) {
        const QString file = WriteJpeg(In + QString("IMG_%1.jpg").arg(5100 + i), 20 + i, 640, 480);
        // Albums repeat every four rows and ratings every five, so row 7 gets rating 2 and
        // "Family,Garden". The quotes keep that comma inside one field.
        rows += "\"" + file.toUtf8() + "\",\"Picture " + QByteArray::number(i) + "\",\"" +
                QByteArray::number(i % 5) + "\",\"" + albums[i % 4] + "\"\n";
    }
    const QString data = Dir.path() + "/pictures.csv";
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(rows);
    // Closed before the wizard opens the file, so that the buffered rows are on disk.
    f.close();
    TFormMainFrm& frm = StartLibrary();
    WhenWizardRuns([&](TFormImportWizard& form) {
        form.EditPicDataFile->setText(data);
        Shoot(form, kShots[0]);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        testsupport::waitFor(
            [&] {
                // Thumbnails load in the background; one that is still absent keeps the wait
                // going, for up to 10 seconds.
                for (const auto& p : form.Merge->ModIndex().GetPictList().Picts()) {
                    if (!p->HasThumbnailLoaded()) {
                        return false;
                    }
                }
                return true;
            },
            10000);
        // Only asks for a repaint; the event rounds in Shoot carry it out before the grab.
        form.ThumbView->viewport()->update();
        Shoot(form, kShots[1]);
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    Trigger(frm, "ActionImportDataFile");

    // Opened with show instead of a modal run, so it can be photographed from here without a
    // handler set up beforehand.
    TFormImportDataFormat format(&frm);
    format.show();
    Shoot(format, kShots[2]);
    format.hide();
}

TEST_F(ImportDataScreenshotsTest, DataFileWindowsUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    // The text must match the suite and test name above exactly, or the second run finds nothing
    // to photograph.
    testsupport::photographUnderXvfb("ImportDataScreenshotsTest.PhotographsTheDataFileSource", kShots);
}

} // namespace
