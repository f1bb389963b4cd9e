// Create > photo show in the program started by its start-up routine: three pictures with
// captions and a WAV through the wizard, previewed and saved as a video that joins the library,
// with its thumbnail, in the album chosen on the save page.
#include "export/photoshow/PhotoShowCommands.h"

#include "DialogFixtures.h"
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/pict/Pict.h"
#include "ProgramFeatures.h"
#include "ShowFixtures.h"
#include "StartedProgram.h"
#include "common/PersonClick.h"
#include "dialogs/albums/AlbumCheckTree.h"
#include "dialogs/albums/SelectGroups.h"
#include "export/photoshow/CreatePhotoShow.h"
#include "main/frame/MainActions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItem>
#include <QTimer>
#include <QTreeView>

namespace {

// Acts on the wizard once it runs modally; the command may process events before it opens it.
void WhenWizardRuns(std::function<void(TFormCreatePhotoShow&)> act) {
    dialogfixtures::WhenModalRuns<TFormCreatePhotoShow>([act](TFormCreatePhotoShow& form) {
        act(form);
        form.reject();
    });
}

class PhotoShowCommandsTest : public StartedProgramTest {
protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        AddProgramFeatures();
        const QColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue};
        BuildLibraryWith({.pictures =
                              [&](TCvIndexFile& index) {
                                  for (int i = 0; i < 3; ++i) {
                                      const QString file =
                                          fixtures::WriteJpeg(Pics + QString("pic%1.jpg").arg(i), colours[i]);
                                      TPict* pict = index.AddNewPic(TPict::CreateWithInit(file), false);
                                      pict->caption = QString("Picture %1").arg(i);
                                      Files << file;
                                  }
                                  TCvAlbums& albums = index.GetAlbums();
                                  TCvAlbum* trips = albums.Add();
                                  trips->SetName("Trips");
                                  trips->AddRootGroup("Trips", gtAll, -1);
                                  trips->SetParentNodeId(albums.GetAllAlbumsNodeId());
                              },
                          // Stored with the library and inside its watch folder, so neither a
                          // reload of the preferences nor the start-up path check moves it.
                          .prefs = [&](TAmPrefs& prefs) { prefs.ImportFixedPart = Imports(); }});
    }
    QString Imports() const { return Pics + "imports/"; }
    QStringList Files;
};

TEST_F(PhotoShowCommandsTest, ThePhotoShowJoinsTheLibraryInTheChosenAlbum) {
    const QString wav = showfixtures::WriteSineWav(Dir.filePath("tune.wav"), 20);
    TFormMainFrm& frm = Start();
    // Shortly after the start the program puts the focus in the album tree; that chooses no node,
    // so the movie is named by the day it is made.
    ASSERT_TRUE(testsupport::waitFor([&] { return frm.PicDirCheckRan; }, 20000));
    QApplication::processEvents();
    TFormAlbumView& view = *Program->AlbumView();
    view.ClearAllSelectedLists();
    for (const QString& file : Files) {
        view.AddToSelectedList(view.IndexFile()->GetPictList().LocatePicByName(file));
    }
    frm.MainActions->UpdateActions();
    QAction* action = frm.MainActions->Action("ActionCreatePhotoShow");
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->isEnabled());
    TCvAlbum* trips = view.IndexFile()->GetAlbums().FindAlbumByName("Trips");
    ASSERT_TRUE(trips);
    TCvGroup* tripsGroup = trips->RootGroups().front().get();

    QString saved;
    bool played = false;
    TPict* video = nullptr;
    WhenWizardRuns([&](TFormCreatePhotoShow& form) {
        form.Slideshow()->PreviewAudio = false;
        form.BtnGoClick();
        form.cbVideoSize->setCurrentIndex(0);
        form.cbTransitions->setCurrentIndex(2);
        form.EditImageDuration->setText("1");
        form.EditTransitionDuration->setText("0.5");
        form.cbIncludeCaptions->setChecked(true);
        form.cbPlayAudio->setChecked(true);
        form.EditAudioFile->setText(wav);
        form.EditFadeAudioDuration->setText("1");
        form.BtnGoClick();
        EXPECT_EQ(form.CurrentPage(), "nbCaptionOptions");
        form.BtnGoClick();
        ASSERT_EQ(form.CurrentPage(), "nbPreview") << Prompter->Shown.join('\n').toStdString();
        EXPECT_TRUE(testsupport::clickOn(form.BtnPlay));
        played = form.Slideshow()->IsActive() && !form.PanelPlayer->Frame().isNull() &&
                 form.PanelPlayer->Frame().pixelColor(80, 40).red() > 150;
        form.BtnGoClick();
        EXPECT_EQ(form.CurrentPage(), "nbFinalize");
        // The album label opens the album chooser; Trips is chosen.
        dialogfixtures::WhenShown<TFormSelectGroups>([&](TFormSelectGroups& chooser) {
            chooser.Albums->Tree->setCurrentIndex(chooser.Albums->ItemOf(tripsGroup)->index());
            EXPECT_TRUE(testsupport::clickOn(chooser.BtnOk));
        });
        QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.LblDestAlbum, &click);
        EXPECT_EQ(form.LblDestAlbum->text(), "Trips");
        form.BtnGoClick();
        EXPECT_EQ(form.CurrentPage(), "nbFinalOk") << Prompter->Shown.join('\n').toStdString();
        saved = form.EditDestFile->text();
        video = form.SavedPict();
    });
    const QString dayBefore = QDate::currentDate().toString("yyyyMMdd");
    action->trigger();
    EXPECT_TRUE(played) << "the preview shows the first picture";
    // The wizard may have run across midnight.
    const QString expected = Imports() + "Movie_" + QDate::currentDate().toString("yyyyMMdd") + ".wmv";
    EXPECT_TRUE(saved == expected || saved == Imports() + "Movie_" + dayBefore + ".wmv")
        << saved.toStdString();
    const showfixtures::TProbe probe = showfixtures::Probe(saved);
    EXPECT_EQ(probe.Video["codec_name"].toString(), "wmv1");
    EXPECT_EQ(probe.Audio["codec_name"].toString(), "wmav2");
    EXPECT_NEAR(probe.Duration, 3.5, 0.3);
    ASSERT_TRUE(video);
    EXPECT_EQ(view.IndexFile()->GetPictList().LocatePicByName(saved), video);
    EXPECT_TRUE(video->HasValidThumbnail());
    EXPECT_TRUE(video->IsInAlbum(trips->AlbumId()));
}

} // namespace
