// Photographs of the photo-show wizard's pages and of its preview in the middle of a wipe with
// captions, taken under Xvfb: the test runs this program again under xvfb-run with only the
// photographing test.
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "ShowFixtures.h"
#include "admin/AmPrefs.h"
#include "common/PersonClick.h"
#include "common/Photograph.h"
#include "common/ScenePicture.h"
#include "common/TestSupport.h"
#include "export/photoshow/CreatePhotoShow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every name here is also passed to a photograph call in the test below, though in another order:
// the too-many picture stands second here but is taken ninth. WizardUnderXvfb hands this list on
// as the pictures of the run, so a page added to or dropped from the test needs the same change
// here.
const char* const kShots[] = {"photoshow-wizard-intro.png",      "photoshow-wizard-too-many.png",
                              "photoshow-wizard-video.png",      "photoshow-wizard-captions.png",
                              "photoshow-wizard-generating.png", "photoshow-wizard-preview.png",
                              "photoshow-wizard-save.png",       "photoshow-wizard-saving.png",
                              "photoshow-wizard-done.png",       "photoshow-wizard-upgrade.png"};

// An ordinary run leaves through the skip, because the folder variable is empty then. With a
// folder named, three wizards are photographed: one is led through its pages, one gets too many
// pictures, and one has a host that reports missing codecs.
TEST(PhotoShowScreenshotsTest, PhotographsWhenAFolderIsNamed) {
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by WizardUnderXvfb";
    }
    QTemporaryDir dir;
    TPictureModule module;
    TAmPrefsModule prefs;
    AmPrefs->ImportFixedPart = QDir::homePath() + "/Pictures";
    TPictList picts;
    const QColor skies[] = {QColor(70, 120, 200), QColor(240, 150, 90), QColor(40, 50, 110)};
    const QColor lands[] = {QColor(50, 120, 60), QColor(120, 90, 50), QColor(30, 60, 40)};
    for (int i = 0; i < 3; ++i) {
        auto pict = TPict::CreateWithInit(
            testsupport::writeSceneJpeg(dir.filePath(QString("scene%1.jpg").arg(i)), skies[i], lands[i]));
        pict->caption = QString("Evening walk, part %1").arg(i + 1);
        // Pictures 0 and 1 are selected and picture 2 is not, so the selected pictures and all
        // pictures are different sets. The choice of rbAll below then takes three pictures instead
        // of two.
        pict->FSelected = i < 2;
        picts.AddPictToLists(std::move(pict));
    }
    TPhotoShowWizardHost host;
    TFormCreatePhotoShow form(host);
    form.SetPictures(picts, true, nullptr);
    form.FormShow();
    form.Slideshow()->PreviewAudio = false;
    testsupport::photograph(form, "photoshow-wizard-intro.png");
    form.rbAll->setChecked(true);
    form.BtnGoClick();
    form.cbVideoSize->setCurrentIndex(2);
    form.cbTransitions->setCurrentIndex(51); // Circle
    // The clock value of 2500 ms used for the preview further down depends on these 2 seconds.
    // With another duration that moment no longer falls inside the first wipe.
    form.EditImageDuration->setText("2");
    form.cbIncludeCaptions->setChecked(true);
    form.cbPlayAudio->setChecked(true);
    form.EditAudioFile->setText(showfixtures::WriteSineWav(dir.filePath("tune.wav"), 8));
    form.cbAutoDurations->setChecked(false);
    testsupport::photograph(form, "photoshow-wizard-video.png");
    form.BtnGoClick();
    testsupport::photograph(form, "photoshow-wizard-captions.png");
    // The generating page as the build shows it, half done.
    form.nbCreateShow->setCurrentWidget(form.nbCreateShow->findChild<QWidget*>("nbGenerating"));
    form.pbCreating->setValue(45);
    testsupport::photograph(form, "photoshow-wizard-generating.png");
    // The generating page was put up by hand, and BtnGoClick acts on the page that is current.
    // Going back to the caption page lets the next click do the real build, which has to end on
    // nbPreview.
    form.nbCreateShow->setCurrentWidget(form.nbCreateShow->findChild<QWidget*>("nbCaptionOptions"));
    form.BtnGoClick();
    ASSERT_EQ(form.CurrentPage(), "nbPreview");
    // Halfway through the circle wipe into the second picture.
    qint64 now = 0;
    // The show reads its time from this variable, so the wipe is caught at the same point however
    // slow the machine is. The clock is replaced before Play, which makes the show start at 0;
    // setting 2500 afterwards means that 2.5 s have passed.
    form.Slideshow()->Clock = [&] { return now; };
    // Each photograph hides the wizard again; the person sees it while playing.
    form.show();
    EXPECT_TRUE(testsupport::clickOn(form.BtnPlay));
    now = 2500;
    // The tick is called by hand to bring the preview to the new time. Pausing comes before the
    // photograph, so that the picture stays at this point of the wipe.
    form.Slideshow()->PreviewTick();
    form.Slideshow()->Pause();
    testsupport::photograph(form, "photoshow-wizard-preview.png");
    form.BtnGoClick();
    testsupport::photograph(form, "photoshow-wizard-save.png");
    // The saving and final pages are put up directly instead of through BtnGoClick, so no video is
    // written in this test. The progress value and the Close text are set by hand for the same
    // reason.
    form.nbCreateShow->setCurrentWidget(form.nbCreateShow->findChild<QWidget*>("nbSaving"));
    form.pbSaveProgress->setValue(62);
    testsupport::photograph(form, "photoshow-wizard-saving.png");
    form.nbCreateShow->setCurrentWidget(form.nbCreateShow->findChild<QWidget*>("nbFinalOk"));
    form.BtnCancel->setText("Close");
    testsupport::photograph(form, "photoshow-wizard-done.png");

    TPictList many;
    // Only the count matters here: this test writes no files under the names p0.jpg to p119.jpg.
    // The number must stay above the wizard's limit, or the click below leads to another page than
    // the warning.
    for (int i = 0; i < 120; ++i) {
        many.AddPictToLists(TPict::CreateWithInit(dir.filePath(QString("p%1.jpg").arg(i))));
    }
    TFormCreatePhotoShow warn(host);
    warn.SetPictures(many, false, nullptr);
    warn.FormShow();
    warn.BtnGoClick();
    testsupport::photograph(warn, "photoshow-wizard-too-many.png");

    TPhotoShowWizardHost lacking;
    // The host's check is replaced before the wizard is built on it, so the wizard meets the
    // lacking codecs from its beginning. The first host is left as it was.
    lacking.Requirements = [] {
        TPhotoShowRequirements r;
        r.UpgradeNeeded = 1;
        r.Missing = QStringList{"wmv1", "wmav2"};
        return r;
    };
    TFormCreatePhotoShow upgrade(lacking);
    upgrade.SetPictures(picts, false, nullptr);
    upgrade.FormShow();
    testsupport::photograph(upgrade, "photoshow-wizard-upgrade.png");
}

// The photographing test is chosen by its full name as text, so renaming that test or its suite
// means changing the string too; the compiler does not notice a mismatch. Without xvfb-run the
// test is skipped and does not fail.
TEST(PhotoShowScreenshotsTest, WizardUnderXvfb) {
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty()) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    testsupport::photographUnderXvfb("PhotoShowScreenshotsTest.PhotographsWhenAFolderIsNamed", kShots);
}

} // namespace
