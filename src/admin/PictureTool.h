#pragma once
// The user's external programs (TPictureTool) and this computer's list of them (TPictureTools),
// kept per computer in the library's ext_tools table. ProgramTools() is the program-wide list,
// reloaded each time a library opens; the preferences dialog edits a copy of it. A tool starts
// with its parameters split into arguments and each picture file as an argument of its own:
// no shell ever sees a file name.
#include "Library/Utils/core/lists/LibGuid.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TCvDB;
class TCvQuery;
class TMessagePrompter;

class TPictureTool {
public:
    void Assign(const TPictureTool& other) { *this = other; }
    // A row of ext_tools; a missing or unreadable id gets a new GUID.
    void LoadFromQuery(TCvQuery& query);
    // The values of sub-key "Tool" + n of the legacy registry list.
    void LoadFromRegistry(const QString& listKey, int n);
    // Inserts this computer's row at seq.
    void AddToDb(TCvDB& db, int seq) const;
    // The name, then "   <CTRL> " and the digit when a shortcut is set.
    QString GetDisplayName() const;
    // The program's argument list: the parameters split as a command line, then one argument
    // per file.
    QStringList Arguments(const QStringList& files) const;
    // The program to start: a bare name is looked up on PATH; empty when it cannot be found.
    QString ResolvedProgram() const;
    // Starts the program detached, in its working folder. Raises "Error executing Tool: ...".
    void Execute(const QStringList& files) const;
    // A digest of what running the tool does (program, parameters, folder).
    QString ContentHash() const;

    TGUID ToolId{};
    QString Name;
    QString Program;
    QString WorkingDir;
    QString Parameters;
    qint32 Shortcut = 0;
    bool AutoBackup = true;
};

class TPictureTools {
public:
    TPictureTools() = default;
    TPictureTools(const TPictureTools& other) { AssignFrom(other); }
    TPictureTools& operator=(const TPictureTools& other) {
        AssignFrom(other);
        return *this;
    }

    // This computer's rows (host name compared without regard to case), in seq order. A
    // failure ends the load; the tools read so far stay (logged).
    void LoadFromDb(TCvDB* db);
    // Replaces this computer's rows by the list in one transaction; other computers' rows
    // stay. A failed delete rolls back and keeps the old rows; a failed insert skips its tool.
    void SaveToDb(TCvDB* db) const;
    // The legacy registry list of the current user (GetPicToolsRegistryKey). Errors end it;
    // the tools read so far stay.
    void LoadFromRegistry();
    void AssignFrom(const TPictureTools& other);

    int Add(const TPictureTool& tool);
    int GetCount() const { return int(FTools.size()); }
    TPictureTool* GetTool(int index) const;
    void Delete(int index);
    void Move(int index, int delta);
    void Clear() { FTools.clear(); }
    int IndexOfTool(const TPictureTool& tool) const;
    TPictureTool* LocateTool(const TGUID& toolId) const;

private:
    std::vector<std::unique_ptr<TPictureTool>> FTools;
};

// The program-wide list of this computer's tools; empty until a library is opened.
TPictureTools& ProgramTools();

// On opening a library: this computer's tools from its settings connection; when there are
// none and the settings database was newly made, the legacy registry list is imported, saved
// and counted as this user's own.
void LoadToolsForLibrary(TCvDB* settingsDb, bool settingsIsNew);

// A tool read from a library runs without asking only once this user made, edited or
// confirmed it; the confirmation is kept in the registry store per tool id and content hash.
bool ToolIsTrusted(const TPictureTool& tool);
void TrustTool(const TPictureTool& tool);

// Runs the program-wide tool at index on the files: asks once before a tool this user has not
// confirmed (showing program and arguments), then starts it. False when nothing was started
// (no such tool, or the user said No). Errors are raised ("Error executing Tool: ...").
bool RunPictureToolOnFiles(int toolIndex, const QStringList& files, TMessagePrompter& prompter);
