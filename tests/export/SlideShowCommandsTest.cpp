// "Create Slideshow..." in the program started by its start-up routine: three pictures with
// captions and music through the wizard, previewed and saved as a runnable program.
#include "export/SlideShowCommands.h"

#include "DialogFixtures.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/LibRegistry.h"
#include "LibraryFixtures.h"
#include "ScriptedPrompter.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "export/CreateSlideShow.h"
#include "export/showwidgets/ShowWidgets.h"
#include "export/slideshow/SfxAttTools.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"
#include "main/startup/MainProgram.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Acts on the wizard once it runs modally; the command may process events before it opens it.
void WhenWizardRuns(std::function<void(TFormCreateSlideShow&)> act) {
    // The callback is copied into the inner lambda because it runs later, inside the modal loop,
    // when this function has long returned.
    dialogfixtures::WhenModalRuns<TFormCreateSlideShow>([act](TFormCreateSlideShow& form) {
        act(form);
        // Closing the wizard ends its modal loop. Without this the action that opened it would not
        // return and the test would hang.
        form.reject();
    });
}

class SlideShowCommandsTest : public ::testing::Test {
protected:
    // Builds a library on disk with an album view of its own, stores the preferences and the
    // library's place, and then closes all of it. The program under test therefore opens the
    // library from disk, as after an ordinary start.
    void SetUp() override {
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        fixtures::SetUpProgramState(Dir.path(), Dir.path() + "/.config/ambrelis/registry.ini");
        // These two flags are global, so values left by an earlier test in the same process are
        // cleared before the program starts.
        ExitRequest = false;
        ShuttingDown = false;
        fixtures::OpenLibraryIn(Dir.path());
        auto view = std::make_unique<TFormAlbumView>();
        view->IsWatchDirAvail = [] { return true; };
        view->IsReadOnly = [] { return false; };
        view->Initialize();
        TCvIndexFile& index = *view->IndexFile();
        fixtures::AddWatchFolder(index, "P1", Dir.path() + "/pics")->AddToDb(*LibraryDb->NdxDb);
        const QColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue};
        // Picture 0 is the red one. The preview check in the test relies on that and on the
        // captions running from "Picture 0" to "Picture 2".
        for (int i = 0; i < 3; ++i) {
            const QString file = Dir.path() + QString("/pics/pic%1.jpg").arg(i);
            auto pict = TPict::CreateWithInit(fixtures::WriteJpeg(file, colours[i]));
            pict->caption = QString("Picture %1").arg(i);
            Files << file;
            index.AddNewPic(std::move(pict), false);
        }
        index.FixAllPicDirIds();
        view->SaveChanges();
        // Stored with the library and inside its watch folder, so neither a reload of the
        // preferences nor the start-up path check moves it while the test runs.
        AmPrefs->DatabaseId = LibraryDb->DatabaseId;
        AmPrefs->LoadFromDb(LibraryDb->GetSettingsDb());
        // Set after the load, which could otherwise replace it with the stored value, and before
        // the save, which writes it into the library's settings.
        AmPrefs->ImportFixedPart = Imports();
        AmPrefs->Save(LibraryDb->GetSettingsDb(), AmPrefs->Store());
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "DBDir", Dir.path() + "/lib");
        // The view goes before the database it was saved to. Both must be gone before the program
        // opens the same library.
        view.reset();
        LibraryDb.reset();
    }
    void TearDown() override {
        // The program is destroyed first, while the state it runs on is still in place.
        Program.reset();
        fixtures::TearDownProgramState();
    }

    QString Imports() const { return Dir.path() + "/pics/imports/"; }
    QTemporaryDir Dir;
    QStringList Files;
    TPictureModule Module;
    // Shared with the program, so the test can still read the messages after handing the prompter
    // over.
    std::shared_ptr<ScriptedPrompter> Prompter = std::make_shared<ScriptedPrompter>();
    std::unique_ptr<TMainProgram> Program;
};

TEST_F(SlideShowCommandsTest, CreateSlideshowSavesARunnableShowInTheImportFolder) {
    const QString wav = Dir.filePath("tune.wav");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "quiet", "-f", "lavfi", "-i", "sine=frequency=440:duration=2", wav});
    // This says only that ffmpeg ended in time, not that it succeeded; the check for the file
    // covers a failed run. Either way the test stops here, since the wizard refuses a missing
    // audio file.
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    ASSERT_TRUE(QFileInfo(wav).isFile());

    Program = std::make_unique<TMainProgram>(QStringList{}, Prompter);
    ASSERT_TRUE(Program->Start());
    TFormMainFrm& frm = Program->MainFrm();
    ASSERT_TRUE(testsupport::waitFor([&] { return frm.isVisible(); }, 5000));
    // Shortly after the start the program puts the focus in the album tree; that chooses no node,
    // so the show is named by the day it is made.
    ASSERT_TRUE(testsupport::waitFor([&] { return frm.PicDirCheckRan; }, 20000));
    QApplication::processEvents();
    LinkSlideShowCommands(frm, testsupport::binDir());
    TFormAlbumView& view = *Program->AlbumView();
    view.ClearAllSelectedLists();
    for (const QString& file : Files) {
        // The pictures are looked up again by file name in the program's own index, because the
        // objects made in SetUp are gone.
        view.AddToSelectedList(view.IndexFile()->GetPictList().LocatePicByName(file));
    }
    frm.MainActions->UpdateActions();
    QAction* action = frm.MainActions->Action("ActionCreateSlideshow");
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->isEnabled());

    QString saved;
    bool painted = false;
    // Must be arranged before the action is triggered: trigger returns only after the wizard has
    // closed. For the same reason the lambda may use the local variables by reference.
    WhenWizardRuns([&](TFormCreateSlideShow& form) {
        form.BtnGoClick();
        form.cbIncludeCaptions->setChecked(true);
        form.cbPlayAudio->setChecked(true);
        form.EditAudioFile->setText(wav);
        form.BtnGoClick();
        // The options lead to the caption page because captions are included, and this second step
        // leads on to the preview.
        form.BtnGoClick();
        EXPECT_EQ(form.CurrentPage(), "nbPreview");
        EXPECT_EQ(form.Show().Captions, (QStringList{"Picture 0", "Picture 1", "Picture 2"}));
        EXPECT_TRUE(testsupport::clickOn(form.BtnPlay));
        const QImage shot = form.PaintBox1->grab().toImage();
        const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        // Picture 0 is plain red. The loose limits, red above 150 and green below 80, allow for
        // the small colour shifts of JPEG and scaling.
        painted = centre.red() > 150 && centre.green() < 80;
        form.BtnGoClick();
        form.BtnGoClick();
        EXPECT_EQ(form.CurrentPage(), "nbFinalOk") << Prompter->Shown.join('\n').toStdString();
        saved = form.EditDestFile->text();
    });
    // Taken before the wizard runs, while the expected name uses the day after it. A run from 31
    // May into 1 June may give either date, and both are accepted.
    const QString dayBefore = QDate::currentDate().toString("yyyyMMdd");
    action->trigger();
    EXPECT_TRUE(painted) << "the preview paints the first picture";
    // The wizard may have run across midnight.
    const QString expected = Imports() + "Slideshow_" + QDate::currentDate().toString("yyyyMMdd") + ".run";
    EXPECT_TRUE(saved == expected || saved == Imports() + "Slideshow_" + dayBefore + ".run")
        << saved.toStdString();
    ASSERT_TRUE(QFileInfo::exists(saved));
    EXPECT_EQ(int(QFileInfo(saved).permissions() & 0x7077), 0x7055);
    QStringList info;
    ExtractStringsFromExe(saved, "ssinfo", info);
    EXPECT_TRUE(info.contains("filecount=3"));
    // The show's information is stored as "name=value" lines. The music appears by its bare file
    // name, without the folder it was taken from.
    EXPECT_TRUE(info.contains("AudioFileName=tune.wav"));
    EXPECT_TRUE(info.contains("showcaptions=yes"));
}

} // namespace
