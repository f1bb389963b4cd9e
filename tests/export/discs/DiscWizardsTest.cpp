// The wizards' own rules in the started program: Cancel during the picture copy, the archive
// name check, the image name and size list, the gauge's colours and an empty library.
#include "DiscFixtures.h"
#include "controls/wizard/WizardFrame.h"
#include "export/discs/FormArchiveWizard.h"
#include "export/discs/FormCreateCD.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>

using namespace discfixtures;

namespace {

// Runs the wizards as a user would: WhenRuns sets up what to do with a wizard, then Trigger starts
// the menu action that opens it, so the order of the two matters. Texts wanted afterwards are
// copied into locals while the wizard is at hand. CancelDuringPictures hooks the message pump that
// the export forms share, and TearDown unhooks it. Two further tests need no open wizard: one
// checks the gauge colours as a plain function, the other that an empty library gives warnings
// instead.
class DiscWizardsTest : public DiscProgramTest {
protected:
    void TearDown() override {
        // The pump callback is static and refers to a wizard from the test, so it must not outlive
        // the test.
        TFormExportBase::PumpMessages = nullptr;
        DiscProgramTest::TearDown();
    }
    // Presses Cancel once the picture copy has begun.
    void CancelDuringPictures(TDiscWizard& wizard) {
        TFormExportBase::PumpMessages = [&wizard, pressed = false]() mutable {
            if (!pressed && wizard.MemoTasks->toPlainText().contains("Preparing Pictures...")) {
                // Set before the click, so that a later or nested pump call cannot press Cancel
                // twice.
                pressed = true;
                wizard.BtnCancelClick();
            }
            QCoreApplication::processEvents();
        };
    }
};

} // namespace

TEST_F(DiscWizardsTest, CancelDuringTheFolderCopyEndsWithTheCancelledTexts) {
    BuildDiscLibrary();
    TFormMainFrm& frm = StartDiscProgram();
    QString finish, detail, archiveFinish;
    WhenRuns<TFormCreateCD>([&](TFormCreateCD& wizard) {
        wizard.rbFolder->setChecked(true);
        wizard.BtnNextClick();
        wizard.EditDestPath->setText(Dir.filePath("disc"));
        NextUntil(wizard, "tsCreateCDWhat");
        // The hook goes in before the Next that starts the run, as the cancel has to come from
        // inside that run.
        CancelDuringPictures(wizard);
        wizard.BtnNextClick();
        EXPECT_TRUE(WaitForPage(wizard, "tsCreateCDFinish"));
        finish = wizard.lbFinish->text();
        detail = wizard.lbFinishDetail->text();
        wizard.BtnNextClick();
    });
    Trigger(frm, "ActionCreateCD");
    EXPECT_EQ(finish, "Cancelled by user.");
    EXPECT_EQ(detail, "The destination path is not complete.");
    // The run stopped after the first picture; what was written stays.
    int copied = 0;
    // The body counts a file before next() steps past it, so one file gives 1 and a missing folder
    // gives 0.
    for (QDirIterator it(Dir.filePath("disc/P1"), {"*.jpg"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext(); it.next()) {
        ++copied;
    }
    EXPECT_EQ(copied, 1);

    WhenRuns<TFormArchiveWizard>([&](TFormArchiveWizard& wizard) {
        wizard.rbFolder->setChecked(true);
        wizard.BtnNextClick();
        wizard.EditDestPath->setText(Dir.filePath("archive"));
        wizard.BtnNextClick();
        wizard.EditArchiveName->setText("Cancelled");
        NextUntil(wizard, "tsArchiveWhat");
        CancelDuringPictures(wizard);
        wizard.BtnNextClick();
        EXPECT_TRUE(WaitForPage(wizard, "tsArchiveFinish"));
        archiveFinish = wizard.lbFinish->text();
        EXPECT_EQ(wizard.lbFinishDetail->text(), "Do not use this archive !");
        wizard.BtnNextClick();
    });
    Trigger(frm, "ActionArchive");
    EXPECT_EQ(archiveFinish, "User cancelled archive creation.");
    // A cancelled archive leaves neither a record in the library nor a mark on a picture. A mark
    // would claim a copy of the picture in an archive that must not be used.
    EXPECT_EQ(Library().GetArchiveCount(), 0);
    for (const auto& pict : Library().GetPictList().Picts()) {
        EXPECT_FALSE(pict->GetArchived());
    }
}

TEST_F(DiscWizardsTest, ArchiveNamesAndImageNamesAreCheckedBeforeTheRun) {
    BuildDiscLibrary();
    TFormMainFrm& frm = StartDiscProgram();
    // Takes the name \"Trip\" beforehand, so that the wizard has something to collide with.
    Library().AddArchiveObject("Trip", "", 45000);
    QDir().mkpath(Dir.filePath("out"));
    WhenRuns<TFormArchiveWizard>([&](TFormArchiveWizard& wizard) {
        wizard.rbImage->setChecked(true);
        wizard.BtnNextClick();
        // A folder is no image name; a name without extension gets the image extension.
        wizard.EditISOFile->setText(Dir.filePath("out"));
        wizard.BtnNextClick();
        EXPECT_EQ(wizard.CurrentPage()->objectName(), "tsArchiveISO");
        wizard.EditISOFile->setText(Dir.filePath("out/archive"));
        wizard.BtnNextClick();
        // The completed name is written back into the edit field, so the user sees the file that
        // will be made: \"out/archive\" becomes \"out/archive.iso\".
        EXPECT_EQ(wizard.EditISOFile->text(), Dir.filePath("out/archive.iso"));
        ASSERT_EQ(wizard.CurrentPage()->objectName(), "tsArchiveInfo");
        // Both names must keep the wizard on its page. \"  Trip  \" is refused as \"Trip\",
        // without the spaces, as the warning checked below shows, so padding does not make a name
        // unique.
        for (const QString& name : {QString(""), QString("  Trip  ")}) {
            wizard.EditArchiveName->setText(name);
            wizard.BtnNextClick();
            EXPECT_EQ(wizard.CurrentPage()->objectName(), "tsArchiveInfo") << name.toStdString();
        }
        wizard.EditArchiveName->setText("Trip two");
        wizard.BtnNextClick();
        EXPECT_EQ(wizard.CurrentPage()->objectName(), "tsArchiveWhat");
        // "<No size warning>": no limit, the gauge shows the required size full in navy, not
        // a busy indicator.
        wizard.cbCDSize->setCurrentIndex(2);
        wizard.RecalcExport(false, wizard.GetCDType(), false);
        // A capacity of -1 means no limit. The gauge then takes its maximum from the required
        // size, because a QProgressBar whose range is 0 to 0 shows as busy.
        EXPECT_EQ(wizard.Capacity(), -1);
        EXPECT_GT(wizard.Gauge->maximum(), 0);
        EXPECT_EQ(wizard.Gauge->value(), wizard.Gauge->maximum());
        EXPECT_TRUE(wizard.Gauge->styleSheet().contains("navy"));
        EXPECT_TRUE(wizard.lbNumObjs->text().startsWith("3 pictures ("));
        wizard.BtnCancelClick();
    });
    Trigger(frm, "ActionArchive");
    EXPECT_TRUE(Prompter->Shown.contains(
        "Warning: You must enter a filename to save the ISO to (not just a folder)."));
    EXPECT_TRUE(Prompter->Shown.contains("Warning: Please enter an Archive Name."));
    EXPECT_TRUE(Prompter->Shown.contains("Warning: Trip already used.  Please enter a unique archive name."));
    // Just the \"Trip\" added at the start: the wizard was cancelled before its run and added
    // nothing.
    EXPECT_EQ(Library().GetArchiveCount(), 1);
}

TEST(DiscWizardGaugeTest, ColourTurnsYellowAboveNinetyAndRedAboveNinetyFivePercent) {
    struct Case {
        int position, maximum, colour;
    };
    // Both limits are exclusive: 90 of 100 still gives 0 and 91 gives 1, 95 still gives 1 and 96
    // gives 2. A maximum of 0 or -1 allows no percentage and gives 0 whatever the position.
    for (const Case& c : {Case{90, 100, 0}, Case{91, 100, 1}, Case{95, 100, 1}, Case{96, 100, 2},
                          Case{0, 0, 0}, Case{5, 0, 0}, Case{5, -1, 0}}) {
        EXPECT_EQ(GaugeColour(c.position, c.maximum), c.colour) << c.position << "/" << c.maximum;
    }
}

// The commands are called directly with no WhenRuns handler, since no wizard is expected. The
// whole list of messages is compared, so an extra or missing warning fails as well.
TEST_F(DiscWizardsTest, AnEmptyLibraryOpensNoWizard) {
    BuildLibraryWith();
    TFormMainFrm& frm = StartDiscProgram();
    frm.Commands.DisplayCreateCDWizard();
    frm.Commands.DisplayArchiveWizard();
    EXPECT_EQ(Prompter->Shown, (QStringList{"Warning: You do not have any pictures to put onto a CD.",
                                            "Warning: You do not have any pictures to archive."}));
}
