// Screenshots of the import wizard's pages and the assign-tags dialog, for people to look at
// (docs/screenshots). The photographing test runs again under Xvfb with only itself.
#include "ImportFixture.h"

#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "devices/import/AssignTags.h"
#include "dialogs/files/FilenameFormatPreview.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

using namespace importtest;

namespace {

// The photographing test picks these names by position, 0 to 8, and the Xvfb test hands over the
// same array, so moving or inserting an entry means changing the indexes used below.
const char* const kImportShots[] = {
    "import-intro.png",   "import-choose-folder.png", "import-folder-start.png",
    "import-options.png", "import-status.png",        "import-finished.png",
    "import-error.png",   "assign-tags-tags.png",     "assign-tags-option.png"};

// The window as drawn, left open (hiding a modal window would end it).
void ShootImport(QWidget& window, const char* name) {
    // Handling one round of events can post new layout or paint events, so several rounds run
    // before the window is grabbed.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    // A failed assertion returns from this helper alone; the calling test goes on to its next
    // picture.
    ASSERT_TRUE(window.grab().save(qEnvironmentVariable("AMBRELIS_SHOTS_DIR") + "/" + name, "PNG")) << name;
}

class ImportScreenshotsTest : public ImportProgramTest {};

TEST_F(ImportScreenshotsTest, PhotographsWhenAFolderIsNamed) {
    // The variable is both the switch and the output folder: an ordinary run leaves it empty and
    // skips here.
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by ImportWindowsUnderXvfb";
    }
    for (int i = 0; i < 6; ++i) {
        WriteJpeg(In + QString("Beach/IMG_%1.jpg").arg(4100 + i), i, 640, 480);
    }
    // Seeds 10 to 12 stay clear of the 0 to 5 used above, so the nine files differ in content.
    for (int i = 0; i < 3; ++i) {
        WriteJpeg(In + QString("IMG_%1.jpg").arg(4200 + i), 10 + i, 640, 480);
    }
    TFormMainFrm& frm = StartLibrary();
    // The action has to be armed before Trigger, because the modal wizard holds Trigger until it
    // closes; the steps then run from a timer inside the wizard's own event loop.
    WhenWizardRuns([&](TFormImportWizard& form) {
        ShootImport(form, kImportShots[0]);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        form.EditImportFrom->setText(In);
        ShootImport(form, kImportShots[1]);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_TRUE(testsupport::clickOn(form.cbRecursiveAll));
        ShootImport(form, kImportShots[2]);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        form.cbAddKeywords->setChecked(true);
        form.EditAddKeywords->setText("beach, summer");
        form.cbCreateAlbumsToMatch->setChecked(true);
        ShootImport(form, kImportShots[3]);
        // The hook takes its picture at the fourth call, when the status page already has some
        // progress to show. It refers to this local counter and the form, so it is cleared right
        // after the click that runs the copying.
        int copies = 0;
        SetBeforeImportCopyForTesting([&](const QString&) {
            if (++copies == 4) {
                ShootImport(form, kImportShots[4]);
            }
        });
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        SetBeforeImportCopyForTesting(nullptr);
        ShootImport(form, kImportShots[5]);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
    });
    Trigger(frm, "ActionImportAlbums");

    // The error page: the same pictures again, new ones only.
    WhenWizardRuns([&](TFormImportWizard& form) {
        form.rbImportNewFromFolder->setChecked(true);
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        EXPECT_TRUE(testsupport::clickOn(form.BtnNext));
        ShootImport(form, kImportShots[6]);
        EXPECT_TRUE(testsupport::clickOn(form.BtnCancel));
    });
    StartImportWizardForPath(View(frm), frm.Prompter(), In, {}, &frm);

    std::vector<TPict*> picts;
    TFormAssignTags tags(View(frm), frm.Prompter(), &frm);
    tags.AskOption = false;
    tags.FormShow();
    tags.cbAddKeywords->setChecked(true);
    tags.EditAddKeywords->setText("family");
    tags.cbAssignAuthor->setChecked(true);
    tags.EditAuthor->setText("Ann Lee");
    tags.show();
    ShootImport(tags, kImportShots[7]);
    // The dialog stays open between the two pictures; FormShow is called by hand again after
    // AskOption changes.
    tags.AskOption = true;
    tags.FormShow();
    ShootImport(tags, kImportShots[8]);
    tags.hide();
}

TEST_F(ImportScreenshotsTest, ImportWindowsUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    // The string has to match the suite and test name of the photographing test, so renaming one
    // means changing the other.
    testsupport::photographUnderXvfb("ImportScreenshotsTest.PhotographsWhenAFolderIsNamed", kImportShots);
}

} // namespace
