// The slide-show wizard on its own: page order, which pictures become slides, the output name,
// the new group and its errors, and the saved program.
#include "export/CreateSlideShow.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "admin/AmPrefs.h"
#include "common/TestSupport.h"
#include "dialogs/DialogServices.h"
#include "export/slideshow/SfxAttTools.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Answers the wizard's message boxes without a window and keeps them as "caption: text", so a test
// can compare the exact wording. Ok is the answer ShowMessage gives back: setting it to false
// plays a user who presses Cancel.
class RecordingPrompter : public TMessagePrompter {
public:
    bool ShowMessage(const QString& caption, const QString& text, bool, bool) override {
        Shown << caption + ": " + text;
        return Ok;
    }
    bool AskYesNo(const QString&, const QString&) override { return true; }
    QStringList Shown;
    bool Ok = true;
};

class CreateSlideShowTest : public ::testing::Test {
protected:
    // The module, the preferences and the host are members, so they already exist when this runs.
    // The host gets the address of Prompter, and both belong to the fixture, so the pointer holds
    // for the whole test.
    void SetUp() override {
        AmPrefs->ImportFixedPart = Dir.filePath("imports");
        AmPrefs->WarnVideoLimit = true;
        Host.Prompter = &Prompter;
        // The wizard takes the player program from this folder and builds the saved show from it.
        // A test that wants the build to fail points it elsewhere before opening the wizard.
        Host.StubFolder = testsupport::binDir();
        // Program starts are noted instead of carried out, so the link on the last page can be
        // tested without launching a show.
        Host.RunProgram = [this](const QString& program) { Started << program; };
    }
    // Puts a picture in the list and, unless write is false, a small file on disk. The data is
    // JPEG whatever the name says, so "clip.mp4" counts as a video by its name alone. The list
    // takes the picture over; the returned pointer lets the caller change it afterwards.
    TPict* Add(const QString& name, bool selected, const QString& caption = {}, bool write = true) {
        const QString file = Dir.filePath(name);
        if (write) {
            QImage image(80, 60, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            image.save(file, "JPEG");
        }
        auto pict = TPict::CreateWithInit(file);
        pict->caption = caption;
        pict->FSelected = selected;
        return Picts.AddPictToLists(std::move(pict));
    }
    // Hands over the pictures first and then calls FormShow directly, so the pages can be walked
    // without a visible window. With selection false the wizard works without a selection, which
    // also means it offers no new group.
    std::unique_ptr<TFormCreateSlideShow> Open(bool selection, TCvGroup* group = nullptr) {
        auto form = std::make_unique<TFormCreateSlideShow>(Host);
        form->SetPictures(Picts, selection, group);
        form->FormShow();
        return form;
    }

    // Members are destroyed from the bottom up: the picture list goes before the preferences and
    // the picture module, and the temporary folder goes last.
    QTemporaryDir Dir;
    TPictureModule Module;
    TAmPrefsModule Prefs;
    RecordingPrompter Prompter;
    TSlideShowWizardHost Host;
    TPictList Picts;
    QStringList Started;
};

TEST_F(CreateSlideShowTest, TooManyPicturesWarnOnlyAboveTheLimit) {
    for (int i = 0; i < 101; ++i) {
        // No files are written here: the warning counts the chosen pictures, whether or not they
        // exist on disk.
        Add(QString("p%1.jpg").arg(i), true, {}, false);
    }
    auto form = Open(true);
    form->BtnGoClick();
    EXPECT_EQ(form->CurrentPage(), "nbTooMany");
    EXPECT_EQ(form->LblWarning1->text(), "You have chosen to create a photo show from 101 pictures.");
    form->cbDontWarn->setChecked(true);
    EXPECT_TRUE(AmPrefs->WarnVideoLimit) << "only moving on turns the warning off";
    form->BtnGoClick();
    EXPECT_EQ(form->CurrentPage(), "nbVideoOptions");
    EXPECT_FALSE(AmPrefs->WarnVideoLimit);

    // The first wizard has just turned the warning off. Without this line the second half would
    // reach the options page for that reason and prove nothing about the limit: 101 pictures warn,
    // 100 do not.
    AmPrefs->WarnVideoLimit = true;
    Picts.GetPict(0)->FSelected = false; // 100 selected
    auto hundred = Open(true);
    hundred->BtnGoClick();
    EXPECT_EQ(hundred->CurrentPage(), "nbVideoOptions");
}

// Six pictures, each but two with one reason to be left out: a video, a deleted one, one without a
// file and one not selected. That leaves "first" and "third", in list order.
TEST_F(CreateSlideShowTest, OnlyShownPicturesWithFilesBecomeSlidesOnceEach) {
    Add("a.jpg", true, "first");
    Add("clip.mp4", true, "a video");
    Add("gone.jpg", true, "deleted")->Data.deleted = 1;
    Add("missing.jpg", true, "no file", false);
    Add("b.jpg", false, "not selected");
    Add("c.jpg", true, "third");
    auto form = Open(true);
    form->BtnGoClick();
    form->BtnGoClick(); // builds the show
    EXPECT_EQ(form->CurrentPage(), "nbPreview");
    EXPECT_EQ(form->Show().Captions, (QStringList{"first", "third"}));
    form->BtnBackClick();
    form->EditImageDuration->setText("7");
    // QLineEdit sends textEdited for typing but not for setText, so the signal is sent by hand to
    // let the wizard notice the new duration.
    form->EditImageDuration->textEdited("7");
    form->BtnGoClick();
    // Going forward again builds the show a second time. If the slides of the first build were
    // kept, there would be 4 files here instead of 2.
    EXPECT_EQ(form->Show().Files.size(), 2) << "rebuilt, each picture once";
    EXPECT_DOUBLE_EQ(form->Show().SlideDuration, 7.0);
    // Two steps back lead from the preview over the options to the first page, where the choice of
    // pictures is made.
    form->BtnBackClick();
    form->BtnBackClick();
    form->rbAll->setChecked(true); // a different choice of pictures rebuilds the show too
    form->BtnGoClick();
    form->BtnGoClick();
    // Choosing all pictures brings in b.jpg, which was merely not selected. The video, the deleted
    // picture and the one without a file stay out under this choice too.
    EXPECT_EQ(form->Show().Captions, (QStringList{"first", "not selected", "third"}));
}

TEST_F(CreateSlideShowTest, MissingAudioFileKeepsTheOptionsPage) {
    Add("a.jpg", false);
    auto form = Open(false);
    form->BtnGoClick();
    form->cbPlayAudio->setChecked(true);
    form->EditAudioFile->setText(Dir.filePath("none.wav"));
    form->BtnGoClick();
    EXPECT_EQ(form->CurrentPage(), "nbVideoOptions");
    // value(0) gives an empty string when no message was shown, so a missing message fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(Prompter.Shown.value(0),
              "Error: Unable to find specified audio file: " + Dir.filePath("none.wav"));
}

TEST_F(CreateSlideShowTest, OutputNames) {
    Add("a.jpg", true);
    auto form = Open(false);
    form->BtnGoClick();
    form->BtnGoClick();
    form->BtnGoClick();
    EXPECT_EQ(form->CurrentPage(), "nbFinalize");
    const QString today = "Slideshow_" + QDate::currentDate().toString("yyyyMMdd");
    // The proposed name is the import folder, a slash the preference does not have itself, and the
    // day: on 5 March 2024 it ends in "/Slideshow_20240305.run".
    EXPECT_EQ(form->EditDestFile->text(), Dir.filePath("imports/") + today + ".run");
    EXPECT_FALSE(form->cbSaveSettingsTo->isEnabled()) << "no selection: no new group";
    struct Case {
        QString typed, fixed;
    };
    // The old extension is recognised in either case, and just the last one is replaced, so
    // "Trip.2024.jpg" keeps its "2024". The dot in the folder "/x.d" is no extension, so
    // "/x.d/Show" gets ".run" added.
    for (const Case& c : {Case{"Show.EXE", "Show.run"}, Case{"/x/Show.exe", "/x/Show.run"},
                          Case{"/x.d/Show", "/x.d/Show.run"}, Case{"Trip.2024.jpg", "Trip.2024.run"}}) {
        form->EditDestFile->setText(c.typed);
        form->FixFilenameExt();
        EXPECT_EQ(form->EditDestFile->text(), c.fixed) << c.typed.toStdString();
    }
    form->EditDestFile->setText("Typed.EXE");
    form->FixFilenameExt();
    // FixFilenameExt leaves a bare name without a folder, as the first case above shows.
    // ValidateSaveInfo is the step that puts the import folder in front, turning "Typed.run" into
    // a full path.
    EXPECT_TRUE(form->ValidateSaveInfo());
    EXPECT_EQ(form->EditDestFile->text(), Dir.filePath("imports") + "/Typed.run");
}

TEST_F(CreateSlideShowTest, NewGroupKeepsTheShowSettingsAndNeedsAlbumAndName) {
    Add("a.jpg", true, "one");
    Add("b.jpg", true, "two");
    TCvAlbum album;
    TCvGroup* root = album.AddRootGroup("Trips", gtAll, -1);
    // Takes the place of the dialog that picks an album, and picks the root group at once.
    Host.ChooseAlbumGroup = [root](TCvGroup*) { return root; };
    std::vector<TPict*> added;
    Host.LibraryPicts = [this] { return &Picts; };
    // Notes which pictures the wizard puts into the new group; nothing is added to the album here.
    Host.AddToAlbumAndGroup = [&](TPict* pict, TCvAlbum*, TCvGroup*) { added.push_back(pict); };
    auto form = Open(true);
    form->BtnGoClick();
    form->cbVideoSize->setCurrentIndex(1);
    form->cbTransitions->setCurrentIndex(12);
    // No textEdited is needed this time, because the show has not been built yet and the next step
    // reads the box.
    form->EditImageDuration->setText("3");
    form->BtnGoClick();
    form->BtnGoClick();
    form->cbSaveSettingsTo->setChecked(true);
    // The two requirements are checked one at a time, album first. Each failure shows one message
    // and leaves the wizard on the save page, so the user can correct it and press the button
    // again.
    form->BtnGoClick();
    EXPECT_EQ(Prompter.Shown.value(0), "Error: You must choose an album to create the new group within.");
    form->LblSelAlbumForGroupClick();
    form->BtnGoClick();
    EXPECT_EQ(Prompter.Shown.value(1), "Error: You must supply a name for the new group.");
    EXPECT_EQ(form->CurrentPage(), "nbFinalize");
    // The spaces around the name are there to be trimmed: the group must come out as "Holiday".
    form->EditNewGroupName->setText("  Holiday  ");
    form->BtnGoClick();
    ASSERT_EQ(form->CurrentPage(), "nbFinalOk") << Prompter.Shown.join('\n').toStdString();
    TCvGroup* group = form->NewGroup();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Name, "Holiday");
    EXPECT_EQ(group->Parent(), root);
    EXPECT_EQ(group->Show.Size, 1);
    EXPECT_EQ(group->Show.Tran, 12);
    EXPECT_DOUBLE_EQ(group->Show.ImgDur, 3.0);
    EXPECT_EQ(added.size(), 2u);

    // Opening the wizard on that group restores its settings.
    auto again = Open(true, group);
    EXPECT_EQ(again->cbVideoSize->currentIndex(), 1);
    EXPECT_EQ(again->cbTransitions->currentIndex(), 12);
    // The group keeps the duration as the number 3.0, and the box must show it as "3", the way it
    // was typed.
    EXPECT_EQ(again->EditImageDuration->text(), "3");
}

TEST_F(CreateSlideShowTest, SavedShowIsAnExecutableProgramAndTheLinkStartsIt) {
    Add("a.jpg", true, "one");
    Add("b.jpg", true, "two");
    auto form = Open(false);
    form->BtnGoClick();
    form->cbIncludeCaptions->setChecked(true);
    form->BtnGoClick();
    // Including captions puts one more page between the options and the preview, so this route
    // takes one more step than the others.
    EXPECT_EQ(form->CurrentPage(), "nbCaptionOptions");
    form->BtnGoClick();
    form->BtnGoClick();
    form->BtnGoClick();
    ASSERT_EQ(form->CurrentPage(), "nbFinalOk") << Prompter.Shown.join('\n').toStdString();
    const QString saved = form->EditDestFile->text();
    // Qt keeps owner, user, group and others in one hex digit each. The mask drops the user digit,
    // which describes whoever runs the test. 0x7055 then means that the owner may read, write and
    // run the file, and group and others may read and run it.
    EXPECT_EQ(int(QFileInfo(saved).permissions() & 0x7077), 0x7055);
    QStringList caption;
    ExtractStringsFromExe(saved, "caption1", caption);
    // Captions are numbered from 0 in the saved program, so "caption1" belongs to the second
    // picture.
    EXPECT_EQ(caption, QStringList{"two"});
    form->Label4Click();
    EXPECT_EQ(Started, QStringList{saved});

    // Saving again over it asks first; Cancel keeps the file.
    Prompter.Ok = false;
    auto second = Open(false);
    second->BtnGoClick();
    second->BtnGoClick();
    second->BtnGoClick();
    // The path of the first show is set explicitly, so the overwrite question comes up whatever
    // name the wizard proposes.
    second->EditDestFile->setText(saved);
    second->BtnGoClick();
    EXPECT_EQ(second->CurrentPage(), "nbFinalize");
    EXPECT_TRUE(Prompter.Shown.last().startsWith("Warning: The output file already exists."));
}

TEST_F(CreateSlideShowTest, MissingPlayerProgramIsReported) {
    Add("a.jpg", true);
    // Set before the wizard is opened, since the form receives the host when it is constructed.
    Host.StubFolder = Dir.filePath("nowhere");
    auto form = Open(false);
    // Three steps reach the save page and the fourth tries to save. The absent player is noticed
    // only then, and the wizard stays on that page.
    for (int i = 0; i < 4; ++i) {
        form->BtnGoClick();
    }
    EXPECT_EQ(Prompter.Shown.value(0), "Error: Cannot find stub to build slideshow from.");
    EXPECT_EQ(form->CurrentPage(), "nbFinalize");
}

TEST_F(CreateSlideShowTest, CancelWhileSavingClosesOnlyOnceTheSaveHasReturned) {
    Add("a.jpg", true);
    Add("b.jpg", true);
    // Cancel by its button and by the window's close, both pressed while the save pumps events.
    for (const bool byButton : {true, false}) {
        auto form = Open(false);
        // This test needs a window that is really shown, because it uses mouse clicks and checks
        // isVisible.
        form->show();
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(form->BtnGo, Qt::LeftButton);
        }
        ASSERT_EQ(form->CurrentPage(), "nbFinalize");
        bool openWhenCancelled = false;
        // The timer is set before the save begins but can fire only when events are processed, so
        // Cancel arrives in the middle of the save. Tying it to the form drops it if the form is
        // destroyed first.
        QTimer::singleShot(0, form.get(), [&] {
            // Both branches of the conditional must have the same type. mouseClick returns
            // nothing, so the result of close is cast to void.
            byButton ? QTest::mouseClick(form->BtnCancel, Qt::LeftButton) : void(form->close());
            // Read immediately after the cancel, while the save is still on the stack. The window
            // must still be open here, because the running save goes on using the form.
            openWhenCancelled = form->isVisible();
        });
        QTest::mouseClick(form->BtnGo, Qt::LeftButton); // saves
        EXPECT_TRUE(openWhenCancelled) << byButton;
        EXPECT_FALSE(form->isVisible()) << byButton;
        // A cancelled save must not end on the success page, even though the call returned
        // normally.
        EXPECT_NE(form->CurrentPage(), "nbFinalOk") << byButton;
    }
}

} // namespace
