// External tools: the rows of this computer, the legacy registry list, starting a tool with
// one argument per file, the question before a tool this user has not confirmed, and the
// editor's checks.
#include "admin/PictureTool.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/system/LibRegistry.h"
#include "ToolFixtures.h"
#include "admin/PictureToolEditor.h"
#include "common/TestSupport.h"
#include "dialogs/DialogFixtures.h"
#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

// Exercises the external tool list from storage to process start, with the database, the registry
// files and the recorder script in one temporary folder. Tests put in rows or registry values,
// load or save them through a TPictureTools or the program-wide list behind ProgramTools(), and
// compare the rows left or the arguments a started script wrote down. That program-wide list
// outlives a test, so it is cleared on both sides of each one. Questions and error messages go to
// the scripted Boxes, where a test sets the answer beforehand and reads the texts afterwards.
class PictureToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever a test writes to the registry lands in Dir and disappears with it, so neither
        // the user's settings nor another test sees it.
        RegistryStore::SetDefaultFiles(Dir.path() + "/user.ini", Dir.path() + "/machine.ini");
        Db.SetFilename(Dir.path() + "/am_settings.sq3");
        Db.SetConnected(true);
        TAmDB::CreateExtToolsSchemaSqlite(&Db);
        // Tests address tools by position, such as tool 0 in RunPictureToolOnFiles, so a tool left
        // over from another test in this process would shift them.
        ProgramTools().Clear();
    }
    void TearDown() override {
        ProgramTools().Clear();
        // Dir deletes its folder when the fixture is destroyed, so the store must stop naming
        // files in there first.
        RegistryStore::SetDefaultFiles({}, {});
    }
    // Each call makes a fresh id, so two tools with equal names still count as different ones for
    // IndexOfTool and LocateTool.
    static TPictureTool Tool(const QString& name, int shortcut = 0, const QString& program = "/bin/true") {
        TPictureTool tool;
        NewGuid(tool.ToolId);
        tool.Name = name;
        tool.Program = program;
        tool.Shortcut = shortcut;
        return tool;
    }
    // Writes the row directly instead of through SaveToDb, so a test can store an empty id, a
    // lower-case host or a shortcut out of range. Texts pass through QuotedString because they
    // become part of the statement.
    void InsertRow(const QString& host, const QString& id, int seq, const QString& name, int shortcut = 0) {
        Db.ExecSQL("insert into ext_tools (hostname, tool_id, seq, name, pgm, parms, working_dir, shortcut, "
                   "auto_backup) values (" +
                   Db.QuotedString(host) + "," + Db.QuotedString(id) + "," + QString::number(seq) + "," +
                   Db.QuotedString(name) + ",'/bin/true','','', " + QString::number(shortcut) + ",1)");
    }
    // "host|seq|name" of every row.
    QStringList Rows() {
        QStringList rows;
        TCvQuery query(&Db);
        query.GetSQL() << "select hostname, seq, name from ext_tools order by hostname, seq";
        for (query.Open(); !query.Eof(); query.Next()) {
            rows << query.FieldByName("hostname")->GetAsString() + "|" +
                        query.FieldByName("seq")->GetAsString() + "|" +
                        query.FieldByName("name")->GetAsString();
        }
        return rows;
    }

    QTemporaryDir Dir;
    // Members are destroyed in reverse order, so the database goes before Dir removes the folder
    // that holds its file.
    TCvDB Db{dbSQLite};
    dialogfixtures::ScriptedBoxes Boxes;
};

TEST_F(PictureToolTest, RowsLoadWithTheirRules) {
    // A row without an id is kept and gets a new one on loading, which the comparison with
    // NullGuid below checks.
    InsertRow(ComputerName, "", 1, "No id", 3);
    // The host is compared without regard to case, so this row loads as well. The third row has a
    // foreign host, which leaves two tools.
    InsertRow(ComputerName.toLower(), "{11111111-2222-3333-4444-555555555555}", 2, "Lower-case host", 42);
    InsertRow("ELSEWHERE", "{21111111-2222-3333-4444-555555555555}", 1, "Other computer");
    TPictureTools tools;
    tools.LoadFromDb(&Db);
    ASSERT_EQ(tools.GetCount(), 2);
    EXPECT_NE(tools.GetTool(0)->ToolId, NullGuid);
    EXPECT_EQ(tools.GetTool(0)->GetDisplayName(), "No id   <CTRL> 3");
    // A shortcut no key can give is none.
    EXPECT_EQ(tools.GetTool(1)->GetDisplayName(), "Lower-case host");
    EXPECT_EQ(tools.GetTool(1)->Shortcut, 0);
    EXPECT_TRUE(tools.GetTool(1)->AutoBackup);
}

TEST_F(PictureToolTest, SaveReplacesOnlyThisComputersRows) {
    InsertRow("ELSEWHERE", "{21111111-2222-3333-4444-555555555555}", 1, "Other computer");
    InsertRow(ComputerName.toLower(), "{11111111-2222-3333-4444-555555555555}", 1, "Old");
    TPictureTools tools;
    for (const char* name : {"One", "Two", "Three"}) {
        tools.Add(Tool(name));
    }
    // The old row goes although its host is in lower case. The new rows carry ComputerName as it
    // stands, and seq is the position in the list plus one, so "Three" at index 2 gets 3.
    tools.SaveToDb(&Db);
    EXPECT_EQ(Rows(), QStringList({"ELSEWHERE|1|Other computer", ComputerName + "|1|One",
                                   ComputerName + "|2|Two", ComputerName + "|3|Three"}));
    EXPECT_FALSE(Db.InTransaction());
}

TEST_F(PictureToolTest, AFailedDeleteKeepsTheOldListAndAFailedInsertSkipsOnlyItsTool) {
    InsertRow(ComputerName, "{11111111-2222-3333-4444-555555555555}", 1, "Old");
    // With this trigger in place the delete at the start of a save fails. SaveToDb has to give up
    // there, because inserting anyway would leave "Old" and "New" side by side.
    Db.ExecSQL("create trigger nodelete before delete on ext_tools begin select raise(abort, 'locked'); end");
    TPictureTools tools;
    tools.Add(Tool("New"));
    tools.SaveToDb(&Db);
    EXPECT_EQ(Rows(), QStringList({ComputerName + "|1|Old"}));
    // The failed save must end its transaction too, as the next save below uses the same
    // connection.
    EXPECT_FALSE(Db.InTransaction());

    Db.ExecSQL("drop trigger nodelete");
    // In SQLite, raise(abort) undoes just the failing statement and leaves the transaction open,
    // so the inserts around the refused one can still be committed.
    Db.ExecSQL(
        "create trigger nobad before insert on ext_tools when new.name = 'Bad' begin select raise(abort, "
        "'bad'); end");
    tools.Add(Tool("Bad"));
    tools.Add(Tool("Last"));
    tools.SaveToDb(&Db);
    // Numbers come from the position in the list and not from the count of rows written: "New" is
    // 1, the refused "Bad" would have been 2, and "Last" stays 3.
    EXPECT_EQ(Rows(), QStringList({ComputerName + "|1|New", ComputerName + "|3|Last"}));
}

TEST_F(PictureToolTest, TheLegacyListIsImportedIntoANewLibraryOnly) {
    const QString key = GetPicToolsRegistryKey();
    // This count, not the sub-keys present, decides how many tools are read. It says 2 while only
    // Tool1 is written below.
    WriteRegistryInteger(HKEY_CURRENT_USER, key, "numTools", 2);
    WriteRegistryString(HKEY_CURRENT_USER, key + "\\Tool1", "toolid",
                        "{31111111-2222-3333-4444-555555555555}");
    WriteRegistryString(HKEY_CURRENT_USER, key + "\\Tool1", "name", "Editor");
    WriteRegistryString(HKEY_CURRENT_USER, key + "\\Tool1", "pgm", "/usr/bin/editor");
    WriteRegistryString(HKEY_CURRENT_USER, key + "\\Tool1", "parms", "-x");
    WriteRegistryInteger(HKEY_CURRENT_USER, key + "\\Tool1", "shortcut", 4);
    WriteRegistryBool(HKEY_CURRENT_USER, key + "\\Tool1", "autobkup", false);

    // The second argument tells whether the library is new. With false the registry list is left
    // alone, and neither the program's list nor the table gains anything.
    LoadToolsForLibrary(&Db, false);
    EXPECT_EQ(ProgramTools().GetCount(), 0);
    EXPECT_TRUE(Rows().isEmpty());

    // For a new library the import fills the program's list and also stores it, as the check of
    // Rows() at the end shows.
    LoadToolsForLibrary(&Db, true);
    ASSERT_EQ(ProgramTools().GetCount(), 2);
    const TPictureTool& first = *ProgramTools().GetTool(0);
    EXPECT_EQ(GuidToString(first.ToolId), "{31111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(first.GetDisplayName(), "Editor   <CTRL> 4");
    EXPECT_EQ(first.Parameters, "-x");
    EXPECT_FALSE(first.AutoBackup);
    // numTools 2 without a second sub-key: a tool with nothing but a new id and the defaults.
    const TPictureTool& second = *ProgramTools().GetTool(1);
    EXPECT_TRUE(second.Name.isEmpty() && second.Program.isEmpty());
    EXPECT_NE(second.ToolId, NullGuid);
    EXPECT_EQ(second.Shortcut, 0);
    EXPECT_TRUE(second.AutoBackup);
    EXPECT_EQ(Rows(), QStringList({ComputerName + "|1|Editor", ComputerName + "|2|"}));
    // The user's own list counts as confirmed.
    EXPECT_TRUE(ToolIsTrusted(first));
}

TEST_F(PictureToolTest, ListOperationsFindToolsById) {
    TPictureTools tools;
    const TPictureTool a = Tool("A"), b = Tool("B"), c = Tool("C");
    for (const TPictureTool& tool : {a, b, c}) {
        tools.Add(tool);
    }
    // Move takes the old and the new index: A, B, C becomes B, C, A. Delete(0) then removes B and
    // leaves C, A.
    tools.Move(0, 2);
    EXPECT_EQ(tools.IndexOfTool(a), 2);
    EXPECT_EQ(tools.LocateTool(b.ToolId)->Name, "B");
    tools.Delete(0);
    EXPECT_EQ(tools.IndexOfTool(b), -1);
    EXPECT_EQ(tools.LocateTool(b.ToolId), nullptr);
    // The copy owns tools of its own, so renaming C in the source list must not show in it.
    TPictureTools copy(tools);
    tools.GetTool(0)->Name = "changed";
    EXPECT_EQ(copy.GetTool(0)->Name, "C");
}

TEST_F(PictureToolTest, ArgumentsAreTheParametersThenOneArgumentPerFile) {
    // Parameters are split at spaces, runs of spaces count as one, and double quotes hold a part
    // together: the second case gives -a, "b c" and -d. File names are appended whole, so a space
    // or $(x) in a path changes nothing.
    struct Case {
        QString Parameters;
        QStringList Files;
        QStringList Expected;
    } cases[] = {
        {"-x", {"/p/a b.jpg"}, {"-x", "/p/a b.jpg"}},
        {"  -a \"b c\"  -d", {"/p/1.jpg", "/p/2.jpg"}, {"-a", "b c", "-d", "/p/1.jpg", "/p/2.jpg"}},
        {"", {"/p/$(x).jpg"}, {"/p/$(x).jpg"}},
    };
    for (const Case& c : cases) {
        TPictureTool tool;
        tool.Parameters = c.Parameters;
        EXPECT_EQ(tool.Arguments(c.Files), c.Expected) << c.Parameters.toStdString();
    }
}

TEST_F(PictureToolTest, ATrustedToolGetsExactlyItsArgumentsAndNoShellRuns) {
    const QString output = Dir.path() + "/args";
    TPictureTool tool = Tool("Recorder", 1, toolfixtures::WriteArgRecorder(Dir.path(), output));
    tool.Parameters = "--mode \"two words\"";
    tool.WorkingDir = Dir.path();
    ProgramTools().Add(tool);
    // With the confirmation stored beforehand the run asks nothing, which the check for an empty
    // Boxes.Shown relies on.
    TrustTool(tool);
    const QStringList files = toolfixtures::AwkwardNames(Dir.path());
    ASSERT_TRUE(RunPictureToolOnFiles(0, files, Boxes));
    // RecordedArgs waits for the script's output. It has to come before the checks for "pwned",
    // which would prove nothing while the script was still running.
    EXPECT_EQ(toolfixtures::RecordedArgs(output), QStringList({"--mode", "two words"}) + files);
    EXPECT_TRUE(Boxes.Shown.isEmpty());
    // A shell would run the $(touch pwned) in one of the file names and create the file in its
    // current folder. That could be the tool's working folder or the test's own, so both are
    // checked.
    EXPECT_FALSE(QFile::exists(Dir.path() + "/pwned"));
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + "/pwned"));
}

TEST_F(PictureToolTest, AToolThisUserNeverConfirmedAsksOnceBeforeItRuns) {
    const QString output = Dir.path() + "/args";
    InsertRow(ComputerName, "{41111111-2222-3333-4444-555555555555}", 1, "From elsewhere");
    Db.ExecSQL("update ext_tools set pgm = " +
               Db.QuotedString(toolfixtures::WriteArgRecorder(Dir.path(), output)) + ", parms = '-v'");
    // The tool comes from a row and TrustTool is not called for it, so it starts out unconfirmed.
    ProgramTools().LoadFromDb(&Db);

    Boxes.Yes = false;
    EXPECT_FALSE(RunPictureToolOnFiles(0, {"/p/a.jpg"}, Boxes));
    // Stops the test if there was no question, since the next lines index Shown[0].
    ASSERT_EQ(Boxes.Shown.size(), 1);
    EXPECT_TRUE(Boxes.Shown[0].contains("record-args.sh")) << Boxes.Shown[0].toStdString();
    EXPECT_TRUE(Boxes.Shown[0].contains("Arguments: -v"));

    Boxes.Yes = true;
    EXPECT_TRUE(RunPictureToolOnFiles(0, {"/p/a.jpg"}, Boxes));
    EXPECT_EQ(toolfixtures::RecordedArgs(output), QStringList({"-v", "/p/a.jpg"}));
    // Without this RecordedArgs would find the file of the previous run and return its arguments
    // at once.
    QFile::remove(output);
    EXPECT_TRUE(RunPictureToolOnFiles(0, {"/p/b.jpg"}, Boxes));
    EXPECT_EQ(toolfixtures::RecordedArgs(output), QStringList({"-v", "/p/b.jpg"}));
    // Two questions for three runs: the refused one and the accepted one. A refusal is not
    // remembered as an answer, a yes is.
    EXPECT_EQ(Boxes.Shown.size(), 2);

    // Another program under the same id is asked about again.
    ProgramTools().GetTool(0)->Parameters = "-w";
    // Only the parameters differ now, -w instead of -v, and that is enough to ask again: a yes
    // holds for the command as it was shown, not for the id.
    Boxes.Yes = false;
    EXPECT_FALSE(RunPictureToolOnFiles(0, {"/p/a.jpg"}, Boxes));
    EXPECT_EQ(Boxes.Shown.size(), 3);
}

TEST_F(PictureToolTest, AMissingProgramIsAnErrorOfItsOwn) {
    TPictureTool tool = Tool("Gone", 0, Dir.path() + "/missing");
    ProgramTools().Add(tool);
    // Confirmed in advance, so the run gets past the question and fails at starting the program.
    TrustTool(tool);
    try {
        RunPictureToolOnFiles(0, {"/p/a.jpg"}, Boxes);
        // FAIL records the failure and returns, so it is reached only when nothing was thrown.
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Error executing Tool: "));
    }
}

TEST_F(PictureToolTest, TheEditorChecksInOrderAndShowsTheLastFailure) {
    const QString plainFile = Dir.path() + "/not-a-program.txt";
    // An existing file that is no program is refused with the same message as a missing one.
    testsupport::writeFile(plainFile, "text");
    TPictureTools tools;
    TPictureTool other = Tool("Other", 5);
    tools.Add(other);
    TPictureTool edited = Tool("Edited", 2);
    tools.Add(edited);
    // Failures are listed in the order of the checks: shortcut, name, program. The focus ends on
    // the field of the last one. Shortcut 5 belongs to "Other", so choosing it is a conflict, and
    // a name of blanks counts as empty. The bare name "sh" passes without a path.
    struct Case {
        const char* Name;
        QString Program;
        int Shortcut;
        QStringList Failures;
        const char* Focus;
    } cases[] = {
        {"",
         Dir.path() + "/missing",
         5,
         {"That shortcut is already in use by another tool.", "A name for the tool is required.",
          "The program does not exist."},
         "program"},
        {"  ", "/bin/true", 0, {"A name for the tool is required."}, "name"},
        {"Viewer", "/bin/true", 5, {"That shortcut is already in use by another tool."}, "shortcut"},
        {"Viewer", plainFile, 0, {"The program does not exist."}, "program"},
        {"Viewer", "sh", 3, {}, ""},
    };
    for (const Case& c : cases) {
        TPictureTool tool = tools.GetTool(1) ? *tools.GetTool(1) : edited;
        TFormEditTool form(tool, tools);
        // Qt puts off setFocus on a hidden widget until it is shown, so the form must be visible
        // before Validate moves the focus.
        form.show();
        form.EditName->setText(c.Name);
        form.EditProgram->setText(c.Program);
        // The index in the box equals the shortcut number, with 0 for none.
        form.CbShortcut->setCurrentIndex(c.Shortcut);
        EXPECT_EQ(form.Validate(), c.Failures) << c.Name;
        const QWidget* focus = form.focusWidget();
        const QString where = focus == form.EditProgram  ? "program"
                              : focus == form.EditName   ? "name"
                              : focus == form.CbShortcut ? "shortcut"
                                                         : "";
        // Without a failure the focus may be on any field, so it is not compared.
        if (!c.Failures.isEmpty()) {
            EXPECT_EQ(where, c.Focus) << c.Name;
        }
    }
    // Only the last failure is shown, and the tool keeps its values until OK passes.
    TPictureTool tool = edited;
    // The form works on this tool by reference. A refused OK leaves it untouched, and an accepted
    // one writes the fields into it.
    TFormEditTool form(tool, tools);
    form.EditName->setText("  ");
    form.EditProgram->setText(Dir.path() + "/missing");
    // Both the name and the program are wrong here, yet a single message appears, the one for the
    // program.
    form.BtnOkClick();
    EXPECT_EQ(Boxes.Shown, QStringList({"Error: The program does not exist."}));
    EXPECT_EQ(tool.Name, "Edited");
    form.EditName->setText("Renamed");
    form.EditProgram->setText("/bin/true");
    form.EditParms->setText("-q");
    form.CbShortcut->setCurrentIndex(2); // the tool's own shortcut is no conflict
    form.BtnOkClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(tool.GetDisplayName(), "Renamed   <CTRL> 2");
    EXPECT_EQ(tool.Parameters, "-q");
}

} // namespace
