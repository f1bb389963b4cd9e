// The photo-show wizard on its own: the page flow and its warnings, which pictures the show is
// built from, a failed build, rebuilding only after changes, a group's stored settings, the
// output name and saving with its errors.
#include "export/photoshow/CreatePhotoShow.h"
#include "export/discs/DxVersions.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "ShowFixtures.h"
#include "admin/AmPrefs.h"
#include "dialogs/DialogServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace showfixtures;

namespace {

// Takes the place of real message boxes. ShowMessage stores each message as "caption: text", so a
// case can compare the full wording, and answers with Ok.
class RecordingPrompter : public TMessagePrompter {
public:
    bool ShowMessage(const QString& caption, const QString& text, bool, bool) override {
        Shown << caption + ": " + text;
        return Ok;
    }
    // Yes-or-no questions are answered yes and leave no entry in Shown, so the indexes used on
    // Shown count ShowMessage calls alone.
    bool AskYesNo(const QString&, const QString&) override { return true; }
    QStringList Shown;
    // True plays the user accepting a message. The overwrite case sets it to false to play Cancel.
    bool Ok = true;
};

// The content does not matter to the callers, which need a path that is already taken. A failed
// open ends this helper and marks the test failed, but the caller carries on.
void WriteBytes(const QString& file) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// One run of the wizard with its own folder, pictures and preferences.
class WizardRun {
public:
    // The preferences are reached through the program-wide AmPrefs, so both values are set again
    // for each run; one case turns WarnVideoLimit off. The "imports" folder is named here but not
    // created, so a case that needs it beforehand has to make it.
    WizardRun() {
        AmPrefs->ImportFixedPart = Dir.filePath("imports");
        AmPrefs->WarnVideoLimit = true;
        Host.Prompter = &Prompter;
    }
    // With write set to false the picture is listed without a file on disk. That serves for a
    // missing source, and keeps the case with 150 pictures quick. The list takes over the picture,
    // and the returned pointer is for adjusting it afterwards.
    TPict* Add(const QString& name, bool selected = true, bool write = true) {
        const QString file = Dir.filePath(name);
        if (write) {
            WritePicture(file, {80, 60}, Qt::darkGreen);
        }
        auto pict = TPict::CreateWithInit(file);
        pict->caption = name;
        pict->FSelected = selected;
        return Picts.AddPictToLists(std::move(pict));
    }
    // Goes through the opening steps in the order the form needs: pictures first, then FormShow,
    // then the test's own settings. The size is set after FormShow and so replaces whatever the
    // form had preselected.
    std::unique_ptr<TFormCreatePhotoShow> Open(bool selection = false, TCvGroup* group = nullptr) {
        auto form = std::make_unique<TFormCreatePhotoShow>(Host);
        form->SetPictures(Picts, selection, group);
        form->FormShow();
        form->cbVideoSize->setCurrentIndex(0);
        // The upgrade page comes up without a slideshow, so there is nothing to silence in that
        // case. Otherwise the preview is kept mute and the generator's message pumping is replaced
        // by a function that does nothing.
        if (form->Slideshow()) {
            form->Slideshow()->PreviewAudio = false;
            form->Generator()->PumpMessages = [] {};
        }
        return form;
    }
    // Intro to the preview with the options set by the caller.
    void ToPreview(TFormCreatePhotoShow& form) {
        // Expects the form to be on the intro with few enough pictures to avoid the "too many"
        // page, which would come before the options and fail the check below. That check leaves
        // this helper alone; the calling case continues.
        form.BtnGoClick();
        ASSERT_EQ(form.CurrentPage(), "nbVideoOptions");
        form.BtnGoClick();
        // The caption page is not part of every path, so it is passed when it appears. Without
        // this test a further click could leave the preview again.
        if (form.CurrentPage() == "nbCaptionOptions") {
            form.BtnGoClick();
        }
    }

    // The folder is declared first and is therefore destroyed last, after the pictures and modules
    // that may still refer to files in it.
    QTemporaryDir Dir;
    TPictureModule Module;
    TAmPrefsModule Prefs;
    RecordingPrompter Prompter;
    TPhotoShowWizardHost Host;
    TPictList Picts;
};

// A table of independent stories, each driven through the form's own buttons and fields. An ASSERT
// inside a case returns from that lambda alone, so the later cases still run.
TEST(CreatePhotoShowTest, EdgeCasesOfTheWizard) {
    const struct {
        const char* Name;
        std::function<void(WizardRun&)> Run;
    } cases[] = {
        {"150 pictures warn while the preference is on; the box turns it off for later",
         [](WizardRun& t) {
             // No files are written: the warning depends on the number of pictures and appears
             // before any of them has to be read.
             for (int i = 0; i < 150; ++i) {
                 t.Add(QString("p%1.png").arg(i), true, false);
             }
             auto form = t.Open();
             form->BtnGoClick();
             EXPECT_EQ(form->CurrentPage(), "nbTooMany");
             EXPECT_FALSE(form->BtnBack->isEnabled()) << "no selection to go back to";
             form->cbDontWarn->setChecked(true);
             form->BtnGoClick();
             EXPECT_EQ(form->CurrentPage(), "nbVideoOptions");
             EXPECT_FALSE(AmPrefs->WarnVideoLimit);
             // The second wizard shares this run's preferences, so it shows that the choice
             // outlives the form that made it: the same 150 pictures now go straight to the
             // options.
             auto again = t.Open();
             again->BtnGoClick();
             EXPECT_EQ(again->CurrentPage(), "nbVideoOptions");
         }},
        {"only videos build a show without picture clips",
         [](WizardRun& t) {
             WritePicture(t.Dir.filePath("clip.mp4"), {8, 8}, Qt::red);
             t.Add("clip.mp4", true, false);
             auto form = t.Open();
             t.ToPreview(*form);
             // Having no picture clips is not an error: the preview page is still reached, with
             // Videos empty.
             EXPECT_EQ(form->CurrentPage(), "nbPreview");
             EXPECT_TRUE(form->Generator()->Videos.empty());
         }},
        {"a missing music file stops on the options with the error",
         [](WizardRun& t) {
             t.Add("a.png");
             auto form = t.Open();
             form->BtnGoClick();
             form->cbPlayAudio->setChecked(true);
             form->EditAudioFile->setText(t.Dir.filePath("gone.mp3"));
             // The file is looked for when leaving the options page, before any build, so the user
             // stays where the name can be corrected.
             form->BtnGoClick();
             EXPECT_EQ(form->CurrentPage(), "nbVideoOptions");
             // value(0) gives an empty string if nothing was shown, so a missing message fails the
             // comparison instead of reading past the end of the list.
             EXPECT_EQ(t.Prompter.Shown.value(0),
                       "Error: Unable to find specified audio file: " + t.Dir.filePath("gone.mp3"));
         }},
        {"a fade-out of abc fails the build, which leaves nothing to play or save",
         [](WizardRun& t) {
             t.Add("a.png");
             auto form = t.Open();
             form->BtnGoClick();
             form->cbPlayAudio->setChecked(true);
             form->EditAudioFile->setText(WriteSineWav(t.Dir.filePath("m.wav"), 1));
             // The text is not rejected on the options page. It reaches the build, whose error
             // message quotes it back, which is why the page still moves on to the preview.
             form->EditFadeAudioDuration->setText("abc");
             form->BtnGoClick();
             EXPECT_EQ(form->CurrentPage(), "nbPreview");
             // Guards the two index accesses below and also pins that a failed build reports once,
             // not several times.
             ASSERT_EQ(t.Prompter.Shown.size(), 1);
             EXPECT_TRUE(t.Prompter.Shown[0].startsWith("Error: Unable to generate photo show: \r\n"));
             EXPECT_TRUE(t.Prompter.Shown[0].contains("abc"));
             // A failed build must leave the settings marked as changed. If the mark were cleared,
             // going back and forward would skip the rebuild and keep the unusable show.
             EXPECT_TRUE(form->SettingsChanged());
             EXPECT_FALSE(form->BtnGo->isEnabled());
             EXPECT_FALSE(form->BtnPlay->isEnabled());
             form->BtnBackClick();
             // With a readable number the same form recovers: one step forward builds again,
             // enables the button and clears the changed mark.
             form->EditFadeAudioDuration->setText("0.5");
             form->BtnGoClick();
             EXPECT_TRUE(form->BtnGo->isEnabled());
             EXPECT_FALSE(form->SettingsChanged());
         }},
        {"back from the preview and forward again without changes builds once",
         [](WizardRun& t) {
             t.Add("a.png");
             t.Add("b.png");
             auto form = t.Open();
             t.ToPreview(*form);
             form->BtnBackClick();
             EXPECT_EQ(form->CurrentPage(), "nbVideoOptions");
             form->BtnGoClick();
             // The first build happened on the way into the preview. Returning with the same
             // settings reuses it, so the count stays at 1.
             EXPECT_EQ(form->BuildCount(), 1);
             form->BtnBackClick();
             // Changing one option is enough to make the next step forward build again. With 2
             // seconds per picture, the second clip starts at 2.
             form->EditImageDuration->setText("2");
             form->BtnGoClick();
             EXPECT_EQ(form->BuildCount(), 2);
             ASSERT_EQ(form->Generator()->Videos.size(), 2u);
             EXPECT_DOUBLE_EQ(form->Generator()->Videos[1]->StartTime, 2);
         }},
        {"only the selected, existing pictures become clips when the selection is used",
         [](WizardRun& t) {
             // One picture for each outcome: a.png is usable, b.png is not selected, gone.png has
             // no file and c.png is flagged as deleted. Just a.png may become a clip.
             t.Add("a.png", true);
             t.Add("b.png", false);
             t.Add("gone.png", true, false);
             t.Add("c.png", true)->Data.deleted = 1;
             auto form = t.Open(true);
             // The labels count list entries and check neither the file nor the deleted flag: a,
             // gone and c make 3 selected, and b brings the total to 4. The build is stricter and
             // ends with one clip.
             EXPECT_EQ(form->rbSelected->text(), "Selected images  (3 images)");
             EXPECT_EQ(form->rbAll->text(), "All displayed images  (4 images)");
             t.ToPreview(*form);
             ASSERT_EQ(form->Generator()->Videos.size(), 1u);
             EXPECT_EQ(form->Generator()->Videos[0]->FileName, t.Dir.filePath("a.png"));
         }},
        {"a sub-album's stored settings preselect the options and name the file",
         [](WizardRun& t) {
             t.Add("a.png");
             TCvAlbum album;
             TCvGroup* group = album.AddRootGroup("Trips", gtAll, -1);
             // These values are chosen to be recognised again in the controls: each one is read
             // back below from the field it belongs to.
             group->Show.Size = 1;
             group->Show.Tran = 12;
             group->Show.ImgDur = 2.5;
             group->Show.CapLoc = 0;
             // Built by hand because Open sets the size to index 0, which would hide whether the
             // stored size 1 had been applied.
             auto form = std::make_unique<TFormCreatePhotoShow>(t.Host);
             form->SetPictures(t.Picts, false, group);
             form->FormShow();
             EXPECT_EQ(form->cbVideoSize->currentIndex(), 1);
             EXPECT_EQ(form->cbTransitions->currentIndex(), 12);
             EXPECT_EQ(form->EditImageDuration->text(), "2.5");
             EXPECT_EQ(form->cbCaptionLocation->currentIndex(), 0);
             // The same silencing that Open does. It has to come before the preview is reached,
             // since the build happens on the way there.
             form->Slideshow()->PreviewAudio = false;
             form->Generator()->PumpMessages = [] {};
             t.ToPreview(*form);
             form->BtnGoClick();
             // With a group, the proposed name is the group's name plus "_Video" in the import
             // folder. Choosing AVI changes the extension and keeps the rest.
             EXPECT_EQ(form->EditDestFile->text(), t.Dir.filePath("imports") + "/Trips_Video.wmv");
             form->rbSaveAVI->setChecked(true);
             EXPECT_EQ(form->EditDestFile->text(), t.Dir.filePath("imports") + "/Trips_Video.avi");
             form->BtnGoClick();
             // This is a real render into a folder that did not exist before, so the wizard must
             // have created it. On failure the recorded messages are printed to show why.
             ASSERT_EQ(form->CurrentPage(), "nbFinalOk") << t.Prompter.Shown.join('\n').toStdString();
             // Saving writes the settings back to the group: size and transition keep their
             // values, and the output file is now filled in.
             EXPECT_EQ(group->Show.Size, 1);
             EXPECT_EQ(group->Show.Tran, 12);
             EXPECT_EQ(group->Show.OutFile, t.Dir.filePath("imports") + "/Trips_Video.avi");
         }},
        {"the selected pictures go into a new group that keeps the show's settings",
         [](WizardRun& t) {
             t.Add("a.png", true);
             t.Add("b.png", false);
             t.Add("c.png", true);
             // The album, the library and the list of additions are declared before the form, so
             // they outlive it; the host's callbacks refer to them while the form is alive.
             TCvAlbum album;
             TCvGroup* root = album.AddRootGroup("Trips", gtAll, -1);
             // Plays the album chooser. It returns the root group whatever it is asked, so both
             // labels clicked below lead to Trips.
             t.Host.ChooseAlbumGroup = [root](TCvGroup*) { return root; };
             TCvIndexFile library;
             for (const auto& p : t.Picts.Picts()) {
                 // The library takes ownership of what it is given, while the originals belong to
                 // the run's list, so it receives copies.
                 auto own = std::make_unique<TPict>();
                 own->Assign(*p);
                 library.AddNewPic(std::move(own), false);
             }
             t.Host.Library = [&library] { return &library; };
             QStringList added;
             // Records the destination along with the caption, so that pictures put into the new
             // group can be told from anything put into the root.
             t.Host.AddToAlbumAndGroup = [&](TPict* pict, TCvAlbum*, TCvGroup* group) {
                 added << pict->caption + (group == root ? " in Trips" : " in " + group->Name);
             };
             auto form = t.Open(true);
             form->cbTransitions->setCurrentIndex(2);
             t.ToPreview(*form);
             form->BtnGoClick();
             form->cbSaveSettingsTo->setChecked(true);
             // Pressed before an album is chosen, on purpose. The error leaves the form usable on
             // the save page, and the rest of the case continues from there.
             form->BtnGoClick();
             EXPECT_EQ(t.Prompter.Shown.value(0),
                       "Error: You must choose an album to create the new group within.");
             // The labels react to a mouse release, not to a button's click. sendEvent delivers at
             // once and does not take ownership, so one event on the stack serves for both labels.
             QMouseEvent click(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(form->LblSelAlbumForGroup, &click);
             QApplication::sendEvent(form->LblDestAlbum, &click);
             // The spaces around the name must be trimmed: the group is expected to be called
             // "Evening".
             form->EditNewGroupName->setText(" Evening ");
             form->BtnGoClick();
             ASSERT_EQ(form->CurrentPage(), "nbFinalOk") << t.Prompter.Shown.join('\n').toStdString();
             ASSERT_TRUE(form->NewGroup());
             EXPECT_EQ(form->NewGroup()->Name, "Evening");
             EXPECT_EQ(form->NewGroup()->Show.Tran, 2);
             // Three additions are expected, and the two selected pictures are checked by name in
             // the new group.
             EXPECT_EQ(added.size(), 3);
             EXPECT_TRUE(added.contains("a.png in Evening"));
             EXPECT_TRUE(added.contains("c.png in Evening"));
             ASSERT_TRUE(form->SavedPict());
             // The saved show must be findable in the library under its output path, and as the
             // very object the form reports, not as a second entry.
             EXPECT_EQ(library.GetPictList().LocatePicByName(form->EditDestFile->text()), form->SavedPict());
         }},
        {"an existing output asks before overwriting; Cancel stays on the save page",
         [](WizardRun& t) {
             t.Add("a.png");
             auto form = t.Open();
             t.ToPreview(*form);
             form->BtnGoClick();
             // Without a group the proposed name is "Movie_" followed by the current day as eight
             // digits, so it is worked out here instead of written as a constant.
             const QString name =
                 t.Dir.filePath("imports") + "/Movie_" + QDate::currentDate().toString("yyyyMMdd") + ".wmv";
             EXPECT_EQ(form->EditDestFile->text(), name);
             // Reaching the save page has not created the import folder, so it is made here before
             // a file can stand in the way of the output.
             QDir().mkpath(t.Dir.filePath("imports"));
             WriteBytes(name);
             t.Prompter.Ok = false;
             form->BtnGoClick();
             EXPECT_EQ(form->CurrentPage(), "nbFinalize");
             EXPECT_TRUE(t.Prompter.Shown.value(0).startsWith("Warning: The output file already exists."));
         }},
        {"an output folder that cannot be made, or a source gone before the render, is reported",
         [](WizardRun& t) {
             t.Add("a.png");
             auto form = t.Open();
             t.ToPreview(*form);
             form->BtnGoClick();
             // An ordinary file takes the place of a parent folder. Creating "sub" below it must
             // fail whatever rights the user running the tests has.
             WriteBytes(t.Dir.filePath("file"));
             form->EditDestFile->setText(t.Dir.filePath("file") + "/sub/show.wmv");
             form->BtnGoClick();
             EXPECT_EQ(t.Prompter.Shown.value(0), "Error: Unable to create destination folder.");
             EXPECT_EQ(form->CurrentPage(), "nbFinalize");
             // Removes the prepared picture, not the source. The build has already succeeded by
             // now, so the loss is noticed by the render.
             QFile::remove(form->Generator()->Videos[0]->ResizedFile);
             // The "out" folder does not exist yet but can be created, so this attempt gets past
             // the folder error and into the render.
             form->EditDestFile->setText(t.Dir.filePath("out/show.wmv"));
             form->BtnGoClick();
             EXPECT_TRUE(t.Prompter.Shown.value(1).startsWith("Error: Unable to generate slideshow: \r\n"))
                 << t.Prompter.Shown.join('\n').toStdString();
             EXPECT_EQ(form->CurrentPage(), "nbFinalize");
             EXPECT_EQ(form->SavedPict(), nullptr);
         }},
        {"Escape while the video renders stops it; the window closes once the render has returned",
         [](WizardRun& t) {
             t.Add("a.png");
             t.Add("b.png");
             auto form = t.Open();
             // The form has to be on screen here, as the case observes when it stops being
             // visible.
             form->show();
             t.ToPreview(*form);
             form->BtnGoClick();
             ASSERT_EQ(form->CurrentPage(), "nbFinalize");
             bool escaped = false;
             bool openWhenEscaped = false;
             // The timer can fire during the render only because rendering lets events through. It
             // waits for IsRendering, so Escape arrives in the middle of the work, and the flag
             // makes it press once.
             QTimer poll;
             QObject::connect(&poll, &QTimer::timeout, [&] {
                 if (!escaped && form->Slideshow()->IsRendering()) {
                     escaped = true;
                     QTest::keyClick(form.get(), Qt::Key_Escape);
                     // Sampled right after the key press: closing must wait, because the render is
                     // still running inside the form at that moment.
                     openWhenEscaped = form->isVisible();
                 }
             });
             poll.start(1);
             QTest::mouseClick(form->BtnGo, Qt::LeftButton); // renders
             // Without this check a render that ended before the timer fired would leave the case
             // proving nothing about Escape.
             ASSERT_TRUE(escaped);
             EXPECT_TRUE(openWhenEscaped);
             EXPECT_FALSE(form->isVisible());
             EXPECT_EQ(form->SavedPict(), nullptr);
         }},
        {"without the encoders the upgrade page names what is missing",
         [](WizardRun& t) {
             // Replaces the host's check of the installed components, so the result does not
             // depend on the machine running the test.
             t.Host.Requirements = [] {
                 TPhotoShowRequirements r;
                 r.UpgradeNeeded = 1;
                 r.Missing = QStringList{"wmv1", "wmav2"};
                 return r;
             };
             auto form = t.Open();
             EXPECT_EQ(form->CurrentPage(), "nbDxUpgrade");
             EXPECT_EQ(form->BtnCancel->text(), "Close");
             EXPECT_FALSE(form->BtnGo->isEnabled());
             EXPECT_TRUE(form->LblMissing->text().contains("wmv1, wmav2"));
             // The form creates no slideshow when requirements are missing, which is why Open
             // tests for one before using it.
             EXPECT_EQ(form->Slideshow(), nullptr);
         }},
    };
    for (const auto& c : cases) {
        // Names the case in failure output. A new WizardRun per case gives it its own folder,
        // picture list and recorded messages.
        SCOPED_TRACE(c.Name);
        WizardRun t;
        c.Run(t);
    }
}

} // namespace

TEST(PhotoShowRequirementsTest, TheWizardAsksTheMediaComponentVersions) {
    // Builds the version check from supplied answers: the second callback answers for the library,
    // the fourth for the player, and the last lists the encoders that are absent.
    auto versions = [](bool library, bool player) {
        return TDxVersions({{},
                            [library] { return library; },
                            {},
                            [player] { return player; },
                            [] { return QStringList{"wmav2"}; }});
    };
    const TPhotoShowRequirements all = CheckPhotoShowRequirements(versions(true, true));
    EXPECT_TRUE(all.MeetsRequirements());
    // The list callback returns "wmav2" here too, yet nothing is reported: absent encoders are
    // named only when the library check fails.
    EXPECT_TRUE(all.Missing.isEmpty());
    const TPhotoShowRequirements noEncoders = CheckPhotoShowRequirements(versions(false, true));
    EXPECT_EQ(noEncoders.UpgradeNeeded, 1);
    EXPECT_EQ(noEncoders.Missing, QStringList{"wmav2"});
    // The number is not a count of what is missing: a missing library alone gives 1, library and
    // player together give 3.
    EXPECT_EQ(CheckPhotoShowRequirements(versions(false, false)).UpgradeNeeded, 3);
    // This machine makes photo shows, and the program-wide check says so.
    EXPECT_EQ(CheckPhotoShowRequirements().MeetsRequirements(), DxVersions().MeetsPhotoShowRequirements());
}
