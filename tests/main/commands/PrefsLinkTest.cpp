// The preferences dialog and the external tools in the program started by its start-up routine:
// a preference applied to the window at once and kept over a restart, tools made in the dialog
// in the Tools menu, a tool run on the selected pictures, and the question before a tool the
// library brought along.
#include "main/commands/PrefsLink.h"
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/pict/list/PictList.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/LibShell.h"
#include "LibraryFixtures.h"
#include "ScriptedPrompter.h"
#include "StartedProgram.h"
#include "admin/FormPrefs.h"
#include "admin/PictureTool.h"
#include "admin/PictureToolEditor.h"
#include "admin/ToolFixtures.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "controls/grid/ThumbView.h"
#include "dialogs/DialogFixtures.h"
#include "dialogs/viewer/PicFullScn.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"
#include "main/startup/MainProgram.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each test gets a library of pictures with awkward names and a recorder program that writes the
// arguments it was given to Output. A test therefore checks what a tool really received, not what
// the program meant to send.
class PrefsLinkTest : public StartedProgramTest {
protected:
    // Only the files on disk are made here. Each test calls Start itself and can still change the
    // library first, as the copied-tool test does by adding a row to ext_tools.
    void SetUp() override {
        StartedProgramTest::SetUp();
        Recorder = toolfixtures::WriteArgRecorder(Dir.path(), Output);
        BuildLibrary();
    }
    // The program object goes first, then the tool list. ProgramTools is shared by the whole
    // process, so a tool left in it would still be there for the next test.
    void TearDown() override {
        Program.reset();
        ProgramTools().Clear();
        StartedProgramTest::TearDown();
    }

    // Pictures whose names a shell would take apart, in one watch folder.
    void BuildLibrary() {
        // Files is filled inside the callback, so it is empty until BuildLibraryWith has run it.
        // The tests index up to Files[3], so AwkwardNames has to give at least four names.
        BuildLibraryWith({.pictures = [&](TCvIndexFile& index) {
            Files = toolfixtures::AwkwardNames(Dir.path() + "/pics");
            for (const QString& file : Files) {
                // Each name also gets a JPEG on disk, because the start-up scan drops pictures
                // whose files are missing.
                index.AddNewPic(TPict::CreateWithInit(fixtures::WriteJpeg(file)), false);
            }
        }});
    }

    // Needs a started program. A failed ASSERT leaves only this helper, not the test that called
    // it, so the test goes on with whatever is selected.
    void Select(const QStringList& files) {
        TFormAlbumView& view = *Program->AlbumView();
        // The first scan after start-up redraws the list and would drop a selection made before it.
        ASSERT_TRUE(testsupport::waitFor([&] { return view.FirstScanHandled(); }, 10000));
        // As a person does: a click on the first, Ctrl+click on the others.
        bool first = true;
        for (const QString& file : files) {
            QRect cell;
            // LocateJpegRect fills cell with the picture's place in the thumbnail view, and the
            // clicks below aim at its centre. A picture that has no place there fails here by name
            // instead of sending a click to an empty rectangle.
            ASSERT_TRUE(view.AlbumThumbview->LocateJpegRect(
                view.IndexFile()->GetPictList().LocatePicByName(file), cell))
                << file.toStdString();
            QTest::mouseClick(view.AlbumThumbview->viewport(), Qt::LeftButton,
                              first ? Qt::NoModifier : Qt::ControlModifier, cell.center());
            first = false;
        }
        // Catches a click that missed or a selection left over from before. The cast keeps the
        // comparison between unsigned types, as the Qt list's size is signed.
        ASSERT_EQ(view.GetSelectedList()->size(), std::size_t(files.size()));
    }
    // Adds a tool in the open dialog's Tools page through the editor.
    static void AddTool(TFormPrefs& form, const QString& name, const QString& program, const QString& parms,
                        int shortcut) {
        // The handler is registered before the button is pressed, because the editor is filled in
        // and confirmed while BtnAddToolClick is still running. It captures by value, so it holds
        // its own copies of the arguments.
        dialogfixtures::WhenShown<TFormEditTool>([=](TFormEditTool& editor) {
            editor.EditName->setText(name);
            editor.EditProgram->setText(program);
            editor.EditParms->setText(parms);
            // The index is the digit of the shortcut: 1 gives Ctrl+1, and 0 gives no shortcut.
            editor.CbShortcut->setCurrentIndex(shortcut);
            editor.BtnOkClick();
        });
        form.BtnAddToolClick();
    }

    // Dir belongs to the base class and is constructed before this member, so its path can be used
    // here. The file itself does not exist until a tool has run, which is how a test can tell that
    // none did.
    QString Output = Dir.path() + "/args";
    QString Recorder;
    QStringList Files;
};

TEST_F(PrefsLinkTest, StatusBarPreferenceAppliesAtOnceAndOverARestart) {
    TFormMainFrm& frm = Start();
    EXPECT_TRUE(frm.statusBar()->isVisible());
    QStringList opened;
    // Catches the address instead of opening it, and returns true to report success. The lambda
    // refers to the local list, so it has to be removed again before the test ends.
    SetUrlOpenerForTesting([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    // Stays -1 if the dialog never appears, so the page check further down also proves that the
    // handler ran.
    int page = -1;
    dialogfixtures::WhenShown<TFormPrefs>([&](TFormPrefs& form) {
        page = form.CurrentPage();
        // Help opens the installed manual.
        ASSERT_TRUE(form.BtnHelp->isEnabled());
        EXPECT_TRUE(testsupport::clickOn(form.BtnHelp));
        EXPECT_TRUE(form.ChkShowStatusBar->isChecked());
        form.ChkShowStatusBar->setChecked(false);
        form.BtnOkClick();
    });
    // Through the Edit menu's Preferences command.
    frm.MainActions->UpdateActions();
    frm.MainActions->Action("ActionEditPrefs")->trigger();
    SetUrlOpenerForTesting({});
    // Stops the test here if nothing was opened, since the next check reads the first entry.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].startsWith("file:///") && opened[0].contains("/manual/"))
        << opened[0].toStdString();
    EXPECT_EQ(page, TFormPrefs::tsDisplayGeneral);
    EXPECT_FALSE(frm.statusBar()->isVisible());

    // The second start has to get the setting back from where OK stored it. The bar and the
    // preference are checked separately, so a bar hidden for some other reason is not enough.
    TFormMainFrm& again = Start();
    EXPECT_FALSE(again.statusBar()->isVisible());
    EXPECT_FALSE(AmPrefs->ShowStatusBar);
}

TEST_F(PrefsLinkTest, ToolsMadeInTheDialogFillTheToolsMenuAndRunOnTheSelection) {
    TFormMainFrm& frm = Start();
    dialogfixtures::WhenShown<TFormPrefs>([&](TFormPrefs& form) {
        EXPECT_EQ(form.CurrentPage(), TFormPrefs::tsTools);
        // The quotes group two words into one argument: the tool should receive --edit and then in
        // place, followed by the picture files. Shortcut index 1 is expected back as Ctrl+1.
        AddTool(form, "Recorder", Recorder, "--edit \"in place\"", 1);
        AddTool(form, "Viewer", "true", "", 0);
        form.BtnOkClick();
    });
    frm.DisplayPrefs("tsTools");
    // The tools follow the menu's own fixed entries.
    const QList<QAction*> items = frm.ToolsMenu->actions().mid(TFormMainFrm::ToolsMenuFixedItems);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "Recorder");
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
    EXPECT_EQ(items[1]->text(), "Viewer");
    EXPECT_TRUE(items[1]->shortcut().isEmpty());

    // Two pictures that are not neighbours in Files. The recorder must see four arguments, the two
    // parameters and then these files in this order, each name still in one piece.
    const QStringList picked = {Files[1], Files[3]};
    Select(picked);
    items[0]->trigger();
    EXPECT_EQ(toolfixtures::RecordedArgs(Output), QStringList({"--edit", "in place"}) + picked);
    // The tool backs the files up first (its default), and nobody was asked: this user made it.
    TCvIndexFile& index = *Program->AlbumView()->IndexFile();
    for (const QString& file : picked) {
        const QString backup = index.GetPicBackupFilename(index.GetPictList().LocatePicByName(file));
        EXPECT_TRUE(QFile::exists(backup)) << backup.toStdString();
    }
    EXPECT_TRUE(Prompter->Shown.filter("Confirm").isEmpty());
    // A file of this name in the current directory would mean that part of a picture's name had
    // been run as a command instead of passed on as text.
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + "/pwned"));

    // Loaded again with the library.
    TFormMainFrm& again = Start();
    const QList<QAction*> reloaded = again.ToolsMenu->actions().mid(TFormMainFrm::ToolsMenuFixedItems);
    ASSERT_EQ(reloaded.size(), 2);
    EXPECT_EQ(reloaded[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
}

TEST_F(PrefsLinkTest, AToolRunFromTheViewerByItsShortcutBacksThePictureUpFirst) {
    TFormMainFrm& frm = Start();
    dialogfixtures::WhenShown<TFormPrefs>([&](TFormPrefs& form) {
        AddTool(form, "Recorder", Recorder, "", 1);
        form.BtnOkClick();
    });
    frm.DisplayPrefs("tsTools");
    TFormAlbumView& view = *Program->AlbumView();
    // This test clicks without Select, so it has to wait for the first scan itself; the redraw
    // after it could otherwise undo the click.
    ASSERT_TRUE(testsupport::waitFor([&] { return view.FirstScanHandled(); }, 10000));
    TCvIndexFile& index = *view.IndexFile();
    TPict* pict = index.GetPictList().LocatePicByName(Files[0]);
    ASSERT_NE(pict, nullptr);
    QRect cell;
    ASSERT_TRUE(view.AlbumThumbview->LocateJpegRect(pict, cell));
    QTest::mouseClick(view.AlbumThumbview->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view.AlbumThumbview->viewport(), Qt::LeftButton, {}, cell.center());
    TFormPicFullScn& viewer = *Program->Viewer();
    // The key press must wait until the viewer shows this picture, because the tool runs on the
    // displayed file.
    ASSERT_TRUE(testsupport::waitFor([&] { return viewer.DisplayedFile() == Files[0]; }, 5000));

    // The key goes to the viewer, not the main window, so the shortcut has to work there as well.
    // The tool has no parameters, so the file is its single argument.
    QTest::keyClick(&viewer, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(toolfixtures::RecordedArgs(Output), QStringList{Files[0]});
    const QString backup = index.GetPicBackupFilename(pict);
    EXPECT_TRUE(QFile::exists(backup)) << backup.toStdString();
    QTest::keyClick(&viewer, Qt::Key_Escape);
}

TEST_F(PrefsLinkTest, AToolTheLibraryBroughtAlongAsksOnceBeforeItsFirstRun) {
    // The tool is written straight into the library's settings before the program starts, so it
    // arrives with the library and was not made in this user's dialog.
    TAmDB db(dbSQLite);
    db.ConnectToDatabases(Dir.path() + "/lib", false);
    // The host name is this computer's in lower case, so the row counts as one of its own tools.
    // Shortcut 2 becomes Ctrl+2, and the final 0 turns the automatic backup off.
    db.GetSettingsDb()->ExecSQL("insert into ext_tools (hostname, tool_id, seq, name, pgm, parms, "
                                "working_dir, shortcut, auto_backup) values "
                                "(" +
                                db.GetSettingsDb()->QuotedString(ComputerName.toLower()) +
                                ", '{51111111-2222-3333-4444-555555555555}', 1, "
                                "'Copied', " +
                                db.GetSettingsDb()->QuotedString(Recorder) + ", '-r', '', 2, 0)");
    // Closes this connection before the program opens the same databases.
    db.CloseDatabases();

    TFormMainFrm& frm = Start();
    ASSERT_EQ(frm.ToolsMenu->actions().size(), TFormMainFrm::ToolsMenuFixedItems + 1);
    Select({Files[0]});
    // With the answer no, the question is shown once, names the program to be run, and leaves no
    // output file behind.
    Prompter->Yes = false;
    QTest::keyClick(&frm, Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(Prompter->Shown.filter("Confirm").size(), 1);
    EXPECT_TRUE(Prompter->Shown.filter("Confirm")[0].contains(Recorder));
    EXPECT_FALSE(QFile::exists(Output));

    // The refusal was not remembered, so the question comes a second time. Once answered yes it is
    // not repeated: the count is 2 after this run and still 2 after the next.
    Prompter->Yes = true;
    QTest::keyClick(&frm, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(toolfixtures::RecordedArgs(Output), QStringList({"-r", Files[0]}));
    EXPECT_EQ(Prompter->Shown.filter("Confirm").size(), 2);
    // Removes the earlier record, so the arguments read next can only come from the third key
    // press.
    QFile::remove(Output);
    QTest::keyClick(&frm, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(toolfixtures::RecordedArgs(Output), QStringList({"-r", Files[0]}));
    EXPECT_EQ(Prompter->Shown.filter("Confirm").size(), 2);
}

} // namespace

namespace {

TEST_F(PrefsLinkTest, TheChosenEditorToolEditsAndTheBuiltInEditorIsLeftAlone) {
    TFormMainFrm& frm = Start();
    TPictureTool tool;
    NewGuid(tool.ToolId);
    tool.Name = "Editor";
    tool.Program = Recorder;
    tool.AutoBackup = false;
    ProgramTools().Add(tool);
    // Marks the tool as accepted beforehand, as it was added in code and not through the dialog.
    TrustTool(tool);
    // The setting is a position in the tool list, which holds one tool here: -1 and 3 match
    // nothing and give false, while 0 is the tool just added.
    AmPrefs->ExternalEditor = -1;
    EXPECT_FALSE(RunExternalEditor(frm, {Files[2]}));
    AmPrefs->ExternalEditor = 3; // no such tool: the built-in editor
    EXPECT_FALSE(RunExternalEditor(frm, {Files[2]}));
    AmPrefs->ExternalEditor = 0;
    EXPECT_TRUE(RunExternalEditor(frm, {Files[2]}));
    EXPECT_EQ(toolfixtures::RecordedArgs(Output), QStringList({Files[2]}));
}

} // namespace
