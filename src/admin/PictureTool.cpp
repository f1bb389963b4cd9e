// External tools: the ext_tools rows of this computer, the legacy registry list, and starting
// a tool without a shell.
#include "admin/PictureTool.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsSystem.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/system/LibRegistry.h"
#include "dialogs/DialogServices.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace {
// A legacy list cannot make the program read without end.
constexpr int kMaxLegacyTools = 1000;

// Under this key each confirmed tool has one value, named by its id and holding its content hash.
QString TrustKey() {
    return GetAppRegistryKey() + "\\PicToolsConfirmed";
}

// A row without a usable id gets a different GUID at each load until the list is saved, so a
// confirmation stored under the earlier id is not found again.
TGUID IdOrNew(const QString& text) {
    TGUID id = ParseGuid(text);
    if (id == NullGuid) {
        NewGuid(id);
    }
    return id;
}

// A shortcut outside 0..9 (a hand-edited row) is no shortcut.
qint32 ValidShortcut(qint32 value) {
    return value >= 0 && value <= 9 ? value : 0;
}
} // namespace

// ---- TPictureTool ------------------------------------------------------------------------------

void TPictureTool::LoadFromQuery(TCvQuery& query) {
    ToolId = IdOrNew(query.FieldByName(QStringLiteral("tool_id"))->GetAsString());
    Name = query.FieldByName(QStringLiteral("name"))->GetAsString();
    Program = query.FieldByName(QStringLiteral("pgm"))->GetAsString();
    WorkingDir = query.FieldByName(QStringLiteral("working_dir"))->GetAsString();
    Parameters = query.FieldByName(QStringLiteral("parms"))->GetAsString();
    Shortcut = ValidShortcut(query.FieldByName(QStringLiteral("shortcut"))->GetAsInteger());
    // Exactly 1 means on; 0 or another number in the row turns the backup off.
    AutoBackup = query.FieldByName(QStringLiteral("auto_backup"))->GetAsInteger() == 1;
}

void TPictureTool::LoadFromRegistry(const QString& listKey, int n) {
    const QString key = listKey + "\\Tool" + QString::number(n);
    ToolId = IdOrNew(ReadRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("toolid")));
    Name = ReadRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("name"));
    Program = ReadRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("pgm"));
    WorkingDir = ReadRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("workdir"));
    Parameters = ReadRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("parms"));
    Shortcut = ValidShortcut(ReadRegistryInteger(HKEY_CURRENT_USER, key, QStringLiteral("shortcut"), 0));
    // A value missing from the legacy list gives true, the same default as the field has in a new
    // tool.
    AutoBackup = ReadRegistryBool(HKEY_CURRENT_USER, key, QStringLiteral("autobkup"), true);
}

// The row is filed under ComputerName, while loading and deleting compare upper(hostname) with
// UpperComputerName. The position comes from the caller, because a tool does not know its place in
// the list.
void TPictureTool::AddToDb(TCvDB& db, int seq) const {
    db.ExecSQL("insert into ext_tools (hostname, tool_id, seq, name, pgm, parms, working_dir, shortcut, "
               "auto_backup)  values (" +
               db.QuotedString(ComputerName) + "," + db.QuotedString(GuidToString(ToolId)) + "," +
               QString::number(seq) + "," + db.QuotedString(Name) + "," + db.QuotedString(Program) + "," +
               db.QuotedString(Parameters) + "," + db.QuotedString(WorkingDir) + "," +
               QString::number(Shortcut) + "," + (AutoBackup ? "1" : "0") + ")");
}

// With the name "Editor" and shortcut 3 this gives "Editor   <CTRL> 3"; shortcut 0 gives the bare
// name.
QString TPictureTool::GetDisplayName() const {
    return Shortcut > 0 ? Name + "   <CTRL> " + QString::number(Shortcut) : Name;
}

// Parameters of -n "a b" with two files give four arguments: -n, a b, and the two paths. The files
// are appended after the split, so a space or quote in a path cannot break it into pieces.
QStringList TPictureTool::Arguments(const QStringList& files) const {
    return QProcess::splitCommand(Parameters) + files;
}

// A slash decides the kind of lookup: without one the name is searched on PATH, with one it must
// be an executable file. A relative path with a slash is taken from this program's current
// directory, not from WorkingDir, and comes back absolute, so the working folder given at the
// start does not change which program runs.
QString TPictureTool::ResolvedProgram() const {
    if (!Program.contains(u'/')) {
        return QStandardPaths::findExecutable(Program);
    }
    const QFileInfo info(Program);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

void TPictureTool::Execute(const QStringList& files) const {
    CvGuard("Error executing Tool: ", [&] {
        const QString program = ResolvedProgram();
        if (program.isEmpty()) {
            throw ECvPlainError("The program does not exist: " + Program);
        }
        // The tool runs on its own and is not waited for; false here means that it could not be
        // started, and a later failure of the tool is not seen.
        if (!QProcess::startDetached(program, Arguments(files), WorkingDir)) {
            throw ECvPlainError("Unable to start " + program);
        }
    });
}

// Name, Shortcut and AutoBackup are left out, so renaming a tool or giving it another digit keeps
// its confirmation, while a change to one of the three hashed parts voids it.
QString TPictureTool::ContentHash() const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& part : {Program, Parameters, WorkingDir}) {
        hash.addData(part.toUtf8());
        // Ends each part with a zero byte, so text cannot slide from one field to the next:
        // program "ab" with parameter "c" and program "a" with parameter "bc" would otherwise both
        // hash "abc". The length is given because the view would stop at the zero byte by itself.
        hash.addData(QByteArrayView("\0", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

// ---- TPictureTools -----------------------------------------------------------------------------

void TPictureTools::LoadFromDb(TCvDB* db) {
    // Cleared before the null check, so that without a database the list ends up empty and does
    // not keep the previous library's tools.
    FTools.clear();
    if (!db) {
        return;
    }
    try {
        TCvQuery query(db);
        // The computer name is compared as text, never as a LIKE pattern: an underscore in it
        // must not match another computer's rows.
        query.GetSQL() << "select * from ext_tools where upper(hostname) = " +
                              db->QuotedString(UpperComputerName) + " order by seq";
        for (query.Open(); !query.Eof(); query.Next()) {
            auto tool = std::make_unique<TPictureTool>();
            tool->LoadFromQuery(query);
            FTools.push_back(std::move(tool));
        }
    } catch (const std::exception& e) {
        AddToLog("PictureTools.LoadFromDb: " + ExceptionMessage(e));
    }
}

// Failures are logged and not raised, so the caller cannot tell from the call whether the rows
// were written. The old rows go first and the whole list is inserted again, which also takes care
// of removed and reordered tools.
void TPictureTools::SaveToDb(TCvDB* db) const {
    if (!db) {
        return;
    }
    // Inside a caller's transaction (the schema upgrade) the caller commits or rolls back.
    const bool own = !db->InTransaction();
    try {
        if (own) {
            db->StartTransaction();
        }
        try {
            db->ExecSQL("delete from ext_tools where upper(hostname) = " +
                        db->QuotedString(UpperComputerName));
        } catch (...) {
            // A transaction of the caller is left open here, since rolling it back would also undo
            // the caller's own changes.
            if (own) {
                db->Rollback();
            }
            throw;
        }
        for (int i = 0; i < GetCount(); ++i) {
            // Each insert is guarded alone. If the second of three tools fails, rows with seq 1
            // and 3 remain and still load in the right order.
            try {
                FTools[std::size_t(i)]->AddToDb(*db, i + 1);
            } catch (const std::exception& e) {
                AddToLog("PictureTools.SaveToDb: " + ExceptionMessage(e));
            }
        }
        if (own) {
            db->Commit();
        }
    } catch (const std::exception& e) {
        AddToLog("PictureTools.SaveToDb: " + ExceptionMessage(e));
    }
}

void TPictureTools::LoadFromRegistry() {
    FTools.clear();
    try {
        const QString key = GetPicToolsRegistryKey();
        // A count of -5 becomes 0 and 5000 becomes 1000. The sub-keys are numbered from 1, hence
        // the loop bounds.
        const int count = std::clamp(
            ReadRegistryInteger(HKEY_CURRENT_USER, key, QStringLiteral("numTools"), 0), 0, kMaxLegacyTools);
        for (int n = 1; n <= count; ++n) {
            auto tool = std::make_unique<TPictureTool>();
            tool->LoadFromRegistry(key, n);
            FTools.push_back(std::move(tool));
        }
    } catch (const std::exception& e) {
        AddToLog("PictureTools.LoadFromRegistry: " + ExceptionMessage(e));
    }
}

void TPictureTools::AssignFrom(const TPictureTools& other) {
    // Without this check, assigning a list to itself would clear the source before it was copied.
    if (&other == this) {
        return;
    }
    FTools.clear();
    for (const auto& tool : other.FTools) {
        // Copies the tool itself, not the pointer, so edits in the preferences dialog's copy do
        // not reach the program-wide list until it is assigned back.
        FTools.push_back(std::make_unique<TPictureTool>(*tool));
    }
}

int TPictureTools::Add(const TPictureTool& tool) {
    FTools.push_back(std::make_unique<TPictureTool>(tool));
    return GetCount() - 1;
}

// The list keeps ownership. The pointer stays valid while tools are added or moved, but not after
// its tool is deleted or the list is cleared, reloaded or assigned.
TPictureTool* TPictureTools::GetTool(int index) const {
    return index >= 0 && index < GetCount() ? FTools[std::size_t(index)].get() : nullptr;
}

void TPictureTools::Delete(int index) {
    if (index >= 0 && index < GetCount()) {
        FTools.erase(FTools.begin() + index);
    }
}

// The target is the tool's final index. Moving index 0 by 2 in A B C D first leaves B C D, then
// inserts at 2 and gives B C A D. A move past either end changes nothing.
void TPictureTools::Move(int index, int delta) {
    const int target = index + delta;
    if (index < 0 || index >= GetCount() || target < 0 || target >= GetCount()) {
        return;
    }
    auto tool = std::move(FTools[std::size_t(index)]);
    FTools.erase(FTools.begin() + index);
    FTools.insert(FTools.begin() + target, std::move(tool));
}

// Tools are matched by id, so an edited copy still finds its original, whatever else has changed.
int TPictureTools::IndexOfTool(const TPictureTool& tool) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (FTools[std::size_t(i)]->ToolId == tool.ToolId) {
            return i;
        }
    }
    return -1;
}

TPictureTool* TPictureTools::LocateTool(const TGUID& toolId) const {
    for (const auto& tool : FTools) {
        if (tool->ToolId == toolId) {
            return tool.get();
        }
    }
    return nullptr;
}

// ---- Program-wide list and running ------------------------------------------------------------

TPictureTools& ProgramTools() {
    // Made on the first call and shared by reference, so a reload is seen by each caller.
    static TPictureTools tools;
    return tools;
}

void LoadToolsForLibrary(TCvDB* settingsDb, bool settingsIsNew) {
    TPictureTools& tools = ProgramTools();
    tools.LoadFromDb(settingsDb);
    // An empty list alone is not enough: a user who removed all tools from existing settings must
    // not get the legacy ones back at the next opening.
    if (tools.GetCount() == 0 && settingsIsNew) {
        tools.LoadFromRegistry();
        if (tools.GetCount() > 0) {
            tools.SaveToDb(settingsDb);
            for (int i = 0; i < tools.GetCount(); ++i) {
                // Uses the ids given during the import, which are also those just saved, so the
                // confirmation matches when the rows are next loaded.
                TrustTool(*tools.GetTool(i));
            }
        }
    }
}

// The id finds the record and the hash must match too, so a row whose program, parameters or
// folder was changed elsewhere is asked about again.
bool ToolIsTrusted(const TPictureTool& tool) {
    try {
        return ReadRegistryString(HKEY_CURRENT_USER, TrustKey(), GuidToString(tool.ToolId)) ==
               tool.ContentHash();
    } catch (const std::exception& e) {
        // An unreadable record counts as none: the user is asked again.
        AddToLog("PictureTools.ToolIsTrusted: " + ExceptionMessage(e));
        return false;
    }
}

// There is one record per id, so confirming a changed tool replaces the hash of its earlier form.
void TrustTool(const TPictureTool& tool) {
    WriteRegistryString(HKEY_CURRENT_USER, TrustKey(), GuidToString(tool.ToolId), tool.ContentHash());
}

bool RunPictureToolOnFiles(int toolIndex, const QStringList& files, TMessagePrompter& prompter) {
    const TPictureTool* tool = ProgramTools().GetTool(toolIndex);
    if (!tool) {
        return false;
    }
    if (!ToolIsTrusted(*tool)) {
        const QString question = "The tool \"" + tool->Name +
                                 "\" was set up in this library by another computer or user.\n\n" +
                                 "Program: " + tool->Program +
                                 "\nArguments: " + QProcess::splitCommand(tool->Parameters).join(u' ') +
                                 "\nWorking folder: " + tool->WorkingDir + "\n\nDo you want to run it?";
        if (!prompter.AskYesNo(QStringLiteral("Confirm"), question)) {
            return false;
        }
        // Recorded before the start, so a tool that fails to start is not asked about again on the
        // next try.
        TrustTool(*tool);
    }
    tool->Execute(files);
    // Reached when Execute raised nothing; it says that the tool was started, not that it has
    // finished.
    return true;
}
