// The print command in the program started by its start-up routine: "Print Pictures..." on two
// selected pictures opens the preview in landscape for a wide first picture, and Print writes one
// PDF page.
#include "ProgramFeatures.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibRegistry.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "dialogs/viewer/PicFullScn.h"
#include "main/LibraryFixtures.h"
#include "main/ScriptedPrompter.h"
#include "main/albumview/AlbumView.h"
#include "main/commands/ProgramCommands.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"
#include "main/startup/MainProgram.h"
#include "print/FormPrintPreview.h"
#include "print/layout/PrintFixtures.h"
#include "print/layout/PrintPictureList.h"
#include "print/printer/CvPrinters.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

// Each test works in a temporary folder of its own, which holds the registry, the pictures, the
// library and the PDF. SetUp leaves a filled library on disk but none open, so Start() has to find
// and open it by itself.
class PrintCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::SetUpProgramState(Dir.path(), Dir.path() + "/.config/ambrelis/registry.ini");
        // Both flags are globals that outlive a test, so they are put back before another program
        // starts in the same process.
        ExitRequest = false;
        ShuttingDown = false;
        // The whole program, as main() starts it.
        AddProgramFeatures();
        Printer().SetPdfTestOutput(Pdf);
        BuildLibrary();
    }
    void TearDown() override {
        // The program goes first, while the printer and the program state it was started on are
        // still in place.
        Program.reset();
        Printer().SetPdfTestOutput({});
        fixtures::TearDownProgramState();
    }
    void BuildLibrary() {
        fixtures::OpenLibraryIn(Dir.path());
        auto view = std::make_unique<TFormAlbumView>();
        // No main window is there to supply these callbacks, so they are set here, before
        // Initialize() runs.
        view->IsWatchDirAvail = [] { return true; };
        view->IsReadOnly = [] { return false; };
        view->Initialize();
        TCvIndexFile& index = *view->IndexFile();
        fixtures::AddWatchFolder(index, "P1", Dir.path() + "/pics")->AddToDb(*LibraryDb->NdxDb);
        // The order and the shapes matter: 1200 x 600 is wider than high and gives the landscape
        // preview, while 600 x 600 is not and gives portrait. The second test takes the square one
        // as Files[1].
        Files = {printfixtures::WriteJpeg(Dir.path() + "/pics/wide.jpg", 1200, 600),
                 printfixtures::WriteJpeg(Dir.path() + "/pics/square.jpg", 600, 600, Qt::green)};
        for (const QString& file : Files) {
            index.AddNewPic(TPict::CreateWithInit(file), false);
        }
        index.FixAllPicDirIds();
        view->SaveChanges();
        // The program is started with no arguments, so this value is what leads it to the library
        // just built.
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "DBDir", Dir.path() + "/lib");
        // The view is dropped before the database it worked on, and both are gone before the
        // program opens the same library.
        view.reset();
        LibraryDb.reset();
    }
    // EXPECT is used because the ASSERT macros only work in functions returning void. A failed
    // start is therefore recorded, but the test goes on.
    TFormMainFrm& Start() {
        Program = std::make_unique<TMainProgram>(QStringList{}, Prompter);
        EXPECT_TRUE(Program->Start());
        EXPECT_TRUE(testsupport::waitFor([&] { return Program->MainFrm().isVisible(); }, 5000));
        return Program->MainFrm();
    }

    // Declared first because Pdf is built from it, and because members are destroyed in reverse
    // order, which removes the folder last.
    QTemporaryDir Dir;
    QString Pdf = Dir.filePath("print.pdf");
    QStringList Files;
    TPictureModule Module;
    std::shared_ptr<ScriptedPrompter> Prompter = std::make_shared<ScriptedPrompter>();
    std::unique_ptr<TMainProgram> Program;
};

TEST_F(PrintCommandsTest, PrintPicturesOpensThePreviewAndPrintsOnePage) {
    TFormMainFrm& frm = Start();
    ASSERT_TRUE(frm.Commands.PrintPreview);
    TFormAlbumView& view = *Program->AlbumView();
    view.ClearAllSelectedLists();
    for (const QString& file : Files) {
        view.AddToSelectedList(view.IndexFile()->GetPictList().LocatePicByName(file));
    }
    // The enabled state is worked out anew from the selection, so this must come after the
    // pictures are added and before isEnabled() is read.
    frm.MainActions->UpdateActions();
    QAction* print = frm.MainActions->Action("ActionPrint");
    ASSERT_TRUE(print->isEnabled());
    EXPECT_EQ(print->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    bool shown = false;
    // The preview turns the event loop while it loads its pictures: wait until it is modal.
    QTimer poll;
    // trigger() does not return while the modal preview is open, so the checks and clicks run from
    // this timer inside the preview's event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<TFormPrintPreview*>(QApplication::activeModalWidget());
        if (!modal) {
            return;
        }
        // Stopped before any click, since a click may turn the event loop and would let the timer
        // run these steps a second time.
        poll.stop();
        TFormPrintPreview& form = *modal;
        shown = true;
        EXPECT_FALSE(form.GetPortrait());
        EXPECT_TRUE(form.BtnLandscape->isChecked());
        EXPECT_EQ(form.Pictures()->Count(), 2);
        // The trailing spaces are part of the item's text and count in the comparison.
        EXPECT_EQ(form.CbLayout->itemText(0), "Fit To Page    ");
        EXPECT_TRUE(testsupport::clickOn(form.BtnPrint));
        EXPECT_TRUE(testsupport::clickOn(form.BtnClose));
    });
    poll.start(0);
    print->trigger();
    // Without this, a preview that never opened would skip every check in the timer and go
    // unnoticed.
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Prompter->Shown.isEmpty()) << Prompter->Shown.join('\n').toStdString();
    QProcess info;
    // Needs the pdfinfo tool; if it cannot run, the output is empty and the match fails. The line
    // end in the pattern keeps a count such as 10 from passing as 1.
    info.start("pdfinfo", {Pdf});
    info.waitForFinished();
    EXPECT_TRUE(QString::fromUtf8(info.readAll()).contains(QRegularExpression("Pages:\\s+1\\n")));
}

TEST_F(PrintCommandsTest, TheViewersPrintOpensThePreviewOnItsPicture) {
    Start();
    // The viewer and its print callback may appear only after the main window is visible, so the
    // test waits up to five seconds for both.
    ASSERT_TRUE(
        testsupport::waitFor([] { return FormPicFullScn && FormPicFullScn->Host.PrintPicture; }, 5000));
    // Stays 0 if no preview opens, so the final comparison with 1 covers that case too.
    int pictures = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* form = qobject_cast<TFormPrintPreview*>(QApplication::activeModalWidget())) {
            poll.stop();
            pictures = form->Pictures()->Count();
            EXPECT_TRUE(form->GetPortrait());
            EXPECT_TRUE(testsupport::clickOn(form->BtnClose));
        }
    });
    poll.start(0);
    FormPicFullScn->Host.PrintPicture(Files[1]);
    EXPECT_EQ(pictures, 1);
}

} // namespace
