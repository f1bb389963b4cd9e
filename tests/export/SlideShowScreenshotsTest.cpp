// Screenshots of the slide-show wizard's pages, for people to look at (docs/screenshots). Taken
// when AMBRELIS_SHOWS_SCREENSHOTS names a folder; run under Xvfb with QT_QPA_PLATFORM=xcb.
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/AmPrefs.h"
#include "common/ScenePicture.h"
#include "common/TestSupport.h"
#include "export/CreateSlideShow.h"
#include "export/showwidgets/ShowWidgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

namespace {

void Settle() {
    // Handling one event can post others, such as a layout change followed by a repaint, so
    // several rounds are run before a page is grabbed.
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
    }
}

TEST(SlideShowScreenshotsTest, WizardPages) {
    const QString folder = qEnvironmentVariable("AMBRELIS_SHOWS_SCREENSHOTS");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "AMBRELIS_SHOWS_SCREENSHOTS names no folder";
    }
    QDir().mkpath(folder);
    QTemporaryDir dir;
    TPictureModule module;
    TAmPrefsModule prefs;
    // The proposed file name on the save page starts with this folder, so the screenshot shows a
    // Pictures path and not the temporary folder.
    AmPrefs->ImportFixedPart = QDir::homePath() + "/Pictures";
    TPictList picts;
    const QColor skies[] = {QColor(70, 120, 200), QColor(240, 150, 90), QColor(40, 50, 110)};
    const QColor lands[] = {QColor(50, 120, 60), QColor(120, 90, 50), QColor(30, 60, 40)};
    for (int i = 0; i < 3; ++i) {
        auto pict = TPict::CreateWithInit(
            testsupport::writeSceneJpeg(dir.filePath(QString("scene%1.jpg").arg(i)), skies[i], lands[i]));
        pict->caption = QString("Evening walk, part %1").arg(i + 1);
        // The third picture stays unselected, so the wizard opens with two of three pictures
        // chosen.
        pict->FSelected = i < 2;
        picts.AddPictToLists(std::move(pict));
    }
    TSlideShowWizardHost host;
    host.StubFolder = testsupport::binDir();
    TFormCreateSlideShow form(host);
    form.SetPictures(picts, true, nullptr);
    form.show();
    Settle();
    // A failed save is reported with the picture's name but does not stop the test, so the
    // remaining pages are still taken.
    const auto save = [&](const QString& name) {
        Settle();
        EXPECT_TRUE(form.grab().save(folder + "/" + name, "PNG")) << name.toStdString();
    };
    save("slideshow-wizard-intro.png");
    form.BtnGoClick();
    form.cbIncludeCaptions->setChecked(true);
    form.cbPlayAudio->setChecked(true);
    form.EditAudioFile->setText(dir.filePath("music.wav"));
    save("slideshow-wizard-options.png");
    // music.wav is never written; the name is only there to be seen. Audio must be switched off
    // again before going on, because a missing file would keep the wizard on the options page.
    form.cbPlayAudio->setChecked(false);
    form.BtnGoClick();
    form.cbCaptionLocation->setCurrentIndex(1);
    save("slideshow-wizard-captions.png");
    form.BtnGoClick();
    form.Show().Start();
    save("slideshow-wizard-preview.png");
    form.BtnGoClick();
    form.cbSaveSettingsTo->setChecked(true);
    form.EditNewGroupName->setText("Evening walk");
    save("slideshow-wizard-save.png");
    // Calls up the last page directly instead of pressing the button, so no show is saved and the
    // missing album for the new group raises no error.
    form.ShowFinalStatusOk();
    save("slideshow-wizard-done.png");
}

} // namespace
