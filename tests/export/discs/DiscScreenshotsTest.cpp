// Screenshots of every page of the picture-disc and archive wizards, the restore dialog and the
// archive list, for people to look at (docs/screenshots). Taken when AMBRELIS_DIALOG_SCREENSHOTS
// names a folder; run under Xvfb with QT_QPA_PLATFORM=xcb.
#include "DiscFixtures.h"
#include "export/discs/ArchiveRestore.h"
#include "export/discs/DiscCommands.h"
#include "export/discs/FormArchiveWizard.h"
#include "export/discs/FormCreateCD.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

using namespace discfixtures;

namespace {

// Drives both wizards by calling their button handlers in a started program and grabs the shown
// widget at each stop. SetUp prepares the output folder, the library and the program, in that
// order. ShootWizard holds the route both wizards share, up to a finished run into a folder, and
// leaves the pages in between to its beforeWhat callback. That callback has to press Next itself,
// or the choice of pictures is never reached. The archive test then points the restore dialog at
// the folder its run was sent to.
class DiscScreenshotsTest : public DiscProgramTest {
protected:
    void SetUp() override {
        Folder = qEnvironmentVariable("AMBRELIS_DIALOG_SCREENSHOTS");
        // GoogleTest calls TearDown even when SetUp skips, so TearDown must cope with a base SetUp
        // that never ran.
        if (Folder.isEmpty()) {
            GTEST_SKIP() << "AMBRELIS_DIALOG_SCREENSHOTS names no folder";
        }
        DiscProgramTest::SetUp();
        QDir().mkpath(Folder);
        // Written before StartDiscProgram, so the drive entry is already there when the program
        // starts.
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "ExtraBurnDrives",
                            "stdio:" + Dir.filePath("drive.iso"));
        BuildDiscLibrary();
        Frm = &StartDiscProgram();
    }
    void TearDown() override {
        TFormExportBase::PumpMessages = nullptr;
        DiscProgramTest::TearDown();
    }
    void Save(QWidget& widget, const QString& name) {
        widget.show();
        widget.raise();
        // Handling one event can post others, such as layout requests and repaints, so several
        // rounds let the widget settle before it is grabbed.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(widget.grab().save(Folder + "/" + name, "PNG")) << name.toStdString();
    }
    // Every page of a wizard: the three destinations, then the run to a folder.
    void ShootWizard(TDiscWizard& wizard, const QString& prefix, const std::function<void()>& beforeWhat) {
        wizard.SetSourceIndex(&Library());
        wizard.show();
        Save(wizard, prefix + "-intro.png");
        const std::pair<QRadioButton*, const char*> destinations[] = {{wizard.rbRecorder, "-recorder.png"},
                                                                      {wizard.rbImage, "-image.png"},
                                                                      {wizard.rbFolder, "-folder.png"}};
        // Each destination is chosen, its page saved, and Back returns to the choice for the next
        // one. The folder comes last and gets no Back, so the wizard is left on the folder page,
        // where the path is filled in below.
        for (const auto& [choice, name] : destinations) {
            choice->setChecked(true);
            wizard.BtnNextClick();
            Save(wizard, prefix + name);
            if (choice != wizard.rbFolder) {
                wizard.BtnBackClick();
            }
        }
        wizard.EditDestPath->setText(Dir.filePath(prefix));
        wizard.BtnNextClick();
        beforeWhat();
        wizard.rbSelectedAlbums->setChecked(true);
        wizard.rbAll->setChecked(true);
        Save(wizard, prefix + "-what.png");
        // The flag is set before Save because Save handles events itself; if that enters the
        // callback again, no second picture is taken. The text in MemoTasks marks the moment when
        // the run has reached the pictures.
        TFormExportBase::PumpMessages = [&, shot = false]() mutable {
            if (!shot && wizard.MemoTasks->toPlainText().contains("Preparing Pictures...")) {
                shot = true;
                Save(wizard, prefix + "-progress.png");
            }
            QCoreApplication::processEvents();
        };
        wizard.BtnNextClick();
        EXPECT_TRUE(testsupport::waitFor([&] { return wizard.BtnNext->text() == "Finish"; }, 30000));
        Save(wizard, prefix + "-finish.png");
        // The callback refers to this call's wizard and prefix, so it must be gone before they
        // are.
        TFormExportBase::PumpMessages = nullptr;
    }
    QString Folder;
    TFormMainFrm* Frm = nullptr;
};

} // namespace

TEST_F(DiscScreenshotsTest, PictureDiscWizardPages) {
    TFormCreateCD wizard(MakeDiscCommandHost(*Frm).Wizard, Frm);
    ShootWizard(wizard, "disc-wizard", [&] {
        wizard.cbResize->setChecked(true);
        Save(wizard, "disc-wizard-options.png");
        // Resizing was ticked only for the options picture; the run itself goes without it.
        wizard.cbResize->setChecked(false);
        wizard.BtnNextClick();
    });
    wizard.close();
}

TEST_F(DiscScreenshotsTest, ArchiveWizardPages) {
    TFormArchiveWizard wizard(MakeDiscCommandHost(*Frm).ArchiveWizard, Frm);
    ShootWizard(wizard, "archive-wizard", [&] {
        wizard.EditArchiveName->setText("Summer 2024");
        wizard.MemoArchiveDescr->setPlainText("The trip by train,\nwith the beach pictures.");
        Save(wizard, "archive-wizard-info.png");
        wizard.BtnNextClick();
    });
    wizard.close();

    TPict* pict = Library().GetPictList().LocatePicByName(A);
    ASSERT_NE(pict, nullptr);
    TFormArchiveRestore restore(Library(), Frm);
    restore.Setup(*pict);
    // ShootWizard used its prefix as the folder name, so this is the destination of the archive
    // run above.
    restore.cbArchiveDrives->setEditText(Dir.filePath("archive-wizard"));
    Save(restore, "archive-restore.png");
    restore.close();
    TFormImageArchiveList list(Frm);
    // The id has to be on the picture before SetupArchiveList is called with it.
    pict->AddArchiveId("{99999999-8888-7777-6666-555555555555}");
    list.SetupArchiveList(*pict, Library());
    Save(list, "archive-list.png");
}
