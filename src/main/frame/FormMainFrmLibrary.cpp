// Opening the library, switching libraries and the history of libraries used before.
#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/db/DbEnvironment.h"
#include "Library/Utils/pict/PictureModule.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/PictureDirectory.h"
#include "admin/AmPrefs.h"
#include "main/baseview/QuickSearch.h"
#include "main/commands/PrefsLink.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/LibraryWriteWatch.h"
#include "main/frame/MainActions.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>

namespace {
// A library is in the folder when its index file is there, whatever the letter case of its
// name (libraries copied from Windows).
bool FolderHoldsLibrary(const QString& folder) {
    return QFileInfo(TAmDB::GetNdxFilename(folder)).isFile();
}
} // namespace

// Connects whatever LibraryDb holds to the folder in PictureDirectory, then loads what depends on
// the open library: preferences, tools, mail accounts and database logging. The folder is not a
// parameter, so ChangeDbDir and CreateAndOpenNewDb call SetDbDir before calling this.
// OpenLibraryAtStartup calls it again for each folder it tries.
void TFormMainFrm::ConnectAndSetupDatabase() {
    CvGuard("ConnectAndSetupDatabase: ", [&] {
        // A TAmDB already in place is kept, because ChangeDbDir and CreateAndOpenNewDb put one of
        // the chosen database type there first. The default one is made only when the pointer is
        // empty, as after the reset in OpenLibraryAtStartup.
        if (!LibraryDb) {
            LibraryDb = std::make_unique<TAmDB>();
        }
        // An explicit settings name wins over disc mode. In disc mode a DatabaseName of "Photos"
        // gives "Photos.sq3"; with neither, the name in the object is left as it is. It has to be
        // set before the connection is made.
        if (!Parms.SettingsDbName.isEmpty()) {
            LibraryDb->SettingsDbName = Parms.SettingsDbName;
        } else if (Parms.DiscMode) {
            // A disc keeps its settings inside the index database.
            LibraryDb->SettingsDbName = LibraryDb->DatabaseName + ".sq3";
        }
        // Disc mode opens the library read only even when ReadOnly itself was not given.
        LibraryDb->ConnectToDatabases(PictureDirectory->GetDbDir(), Parms.ReadOnly || Parms.DiscMode);
        // Only an index that was there before can list pictures whose thumbnails are gone, so a
        // new index is left out.
        if (!LibraryDb->NdxIsNew && LibraryDb->ThumbsIsNew) {
            // Every picture is parsed again and gets its thumbnail rebuilt.
            LibraryDb->NdxDb->ExecSQL(QStringLiteral("update pictures set parsed_dt = 0"));
        }
        // The callbacks look at Parms and LibraryDb when they are called, so they stay right after
        // a switch to another library. With no library open the read-only answer is true.
        if (AmPrefs) {
            AmPrefs->DatabaseId = LibraryDb->DatabaseId;
            AmPrefs->IsViewingMode = [this] { return Parms.DiscMode; };
            AmPrefs->IsLibraryReadOnly = [] { return !LibraryDb || LibraryDb->IsReadOnly(); };
        }
        // This comes before the log level and the thumbnail method are read below, since both are
        // taken from the preferences it loads from this library's settings.
        LoadPrefs();
        LoadToolsForOpenLibrary(*this);
        if (Commands.LoadMailAccounts) {
            Commands.LoadMailAccounts();
        }
        RefreshToolsb(ToolsMenu, ToolsMenuFixedItems);
        const int level = AmPrefs ? AmPrefs->DebugSave : 0;
        // Either database pointer can be null and is then passed over. The log callback captures
        // nothing, so it does not depend on this window.
        for (TCvDB* db : {LibraryDb->NdxDb.get(), LibraryDb->ThumbsDb.get()}) {
            if (db) {
                db->OnLog = [](const QString& line) {
                    try {
                        AddToLog(line);
                    } catch (...) {
                        // A line the log cannot take is dropped: logging never stops the database.
                    }
                };
                db->SetDebugLevel(level);
            }
        }
        ThumbnailResizeMethod = AmPrefs && AmPrefs->SmoothThumbnails ? 6 : 0;
    });
}

// Takes the preferences from the settings database of LibraryDb, so that library has to be
// connected first. Without an AmPrefs object nothing is changed.
void TFormMainFrm::LoadPrefs() {
    CvGuard("FormMainFrm.LoadPrefs: ", [&] {
        if (!AmPrefs) {
            return;
        }
        AmPrefs->LoadFromDb(LibraryDb->GetSettingsDb());
        const QList<int> sizes = AdvSplitterProperties->sizes();
        // The total width stays the same and only the division moves: sizes of 900 and 300 with an
        // ObjectPropWidth of 250 become 950 and 250. A splitter without exactly two panes is left
        // alone.
        if (sizes.size() == 2) {
            AdvSplitterProperties->setSizes(
                {sizes[0] + sizes[1] - AmPrefs->ObjectPropWidth, AmPrefs->ObjectPropWidth});
        }
        ThumbnailBuildSize = AmPrefs->ThumbSize;
        QuickSearch->SetupQuickFilterFlds();
    });
}

// Closes the databases but keeps the TAmDB object, which the callers then replace with a new one.
// The session timer and the write watch are stopped even when there is no library object; the
// callers run StartSessionUpkeep after the next library is connected.
void TFormMainFrm::CloseDatabase() {
    CvGuard("FormMainFrm.CloseDatabase: ", [&] {
        if (LibraryDb) {
            LibraryDb->CloseDatabases();
        }
        TimerUpdateActiveSessions->stop();
        LibraryWriteWatch->Stop();
    });
}

// Tries to connect until a library is open or the user gives up. There are two ways to give up:
// refusing to look for another library, which also sets ExitRequest, and cancelling the folder
// choice. In both cases the result is false.
bool TFormMainFrm::OpenLibraryAtStartup() {
    bool done = false;
    while (!done) {
        try {
            ConnectAndSetupDatabase();
            done = IsLibraryOpen();
        } catch (const std::exception& e) {
            const QString message =
                "Unable to connect or create database at: " + PictureDirectory->GetDbDir();
            AddToLog(message + "\r\n" + ExceptionMessage(e));
            // Drops the object of the failed attempt, so the next round builds a new one instead
            // of going on with a partly connected one.
            LibraryDb.reset();
            if (!FPrompter->AskLocateAnother(message + "\r\n" +
                                             "Do you wish to locate another Ambrelis Library to open "
                                             "(otherwise Ambrelis must exit) ?")) {
                ExitRequest = true;
                done = true;
                continue;
            }
            const std::optional<QString> folder = FPrompter->SelectFolder(PictureDirectory->GetDbDir());
            if (!folder) {
                done = true; // the library stays closed, so start-up ends
                continue;
            }
            // The question about creating a library is asked only when the folder has no index
            // file. If the user declines, PictureDirectory keeps the old folder and the loop tries
            // that one again.
            if (FolderHoldsLibrary(*folder) ||
                FPrompter->AskCreateHere(
                    QStringLiteral("That folder does not contain an existing Ambrelis Library !\r\n") +
                    "Do you wish to continue and create a new library ? ")) {
                PictureDirectory->SetDbDir(*folder);
                PictureDirectory->SaveToRegistry();
            }
        }
    }
    // The loop also ends when the user gives up, so the answer comes from the state of the library
    // and not from the loop flag.
    return IsLibraryOpen() && !ExitRequest;
}

// Switches to an existing library in a fixed order: check the folder, remember the old library,
// store the new choice, finish and close the old library, then open the new one and reload the
// views. addToHistory concerns only the library being left; the newly opened one is put in the
// history in any case.
void TFormMainFrm::ChangeDbDir(const QString& givenFolder, const QString& databaseName, const QString& server,
                               const QString& user, const QString& password, bool addToHistory, int kind) {
    CvGuard(" Error in FormMainFrm.ChangeDbDir: ", [&] {
        // A relative folder is made absolute, so "Pics" chosen while working in "/home/work"
        // becomes "/home/work/Pics". An empty name is kept empty for the check that follows.
        const QString folder = kind == dbkSqlServer || givenFolder.isEmpty()
                                   ? givenFolder
                                   : QFileInfo(givenFolder).absoluteFilePath();
        // A SQL Server library's folder is the server's, not one of this computer.
        if (folder.isEmpty() ||
            (kind != dbkSqlServer && !QFileInfo(IncludeTrailingPathDelimiter(folder)).isDir())) {
            // Nothing has been stored or closed yet, so the current library simply stays open.
            return;
        }
        // This has to happen while LibraryDb still describes the old library, because the object
        // is replaced further down. The history kind is 1 for a dbADO library and 0 for any other
        // type.
        if (addToHistory && IsLibraryOpen()) {
            AddToDbHistory(LibraryDb->DbFolder, LibraryDb->DatabaseName,
                           TDbKind(LibraryDb->DbType == dbADO ? 1 : 0), QString(), LibraryDb->DatabaseUser,
                           LibraryDb->ServerName);
        }
        // The new TAmDB below is given only its type, so the database name, server and user are
        // passed on through these registry values and have to be written before it connects.
        const QString key = GetAppRegistryKey();
        if (kind == dbkSqlServer) {
            WriteRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("DatabaseType"),
                                QStringLiteral("MsSqlServer"));
            WriteRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("DatabaseName"), databaseName);
            WriteRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("ServerName"), server);
            WriteRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("DatabaseUser"), user);
            // The password goes to the secret store, never into the registry.
            if (!password.isEmpty() && !user.isEmpty()) {
                // Without a password or a user nothing is stored, so an empty password never
                // replaces one that was stored earlier.
                StoreSqlServerPassword(server, databaseName, user, password);
            }
        } else {
            // An empty DatabaseType marks a folder library. The other SQL Server values are not
            // touched here.
            WriteRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("DatabaseType"), QString());
        }
        WriteRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("DBDir"), folder);
        // Pending edits and the current state belong to the old library, so they are dealt with
        // before the album view lets go of it and before its databases are closed.
        ApplyPropertyChanges();
        SaveCurrentState();
        if (AlbumView()) {
            AlbumView()->CloseDatabase();
        }
        CloseDatabase();
        // Replacing the object destroys the old one. It must be in place before
        // ConnectAndSetupDatabase, which would otherwise go on using the old object and its type.
        LibraryDb = std::make_unique<TAmDB>(kind == dbkSqlServer ? dbADO : dbSQLite);
        PictureDirectory->SetDbDir(IncludeTrailingPathDelimiter(folder));
        ConnectAndSetupDatabase();
        if (AlbumView()) {
            // The empty text means that no picture folder is handed over; CreateAndOpenNewDb
            // passes one at this point.
            AlbumView()->LoadAllNdxData(QString());
            AlbumView()->RescanPictureDir();
            AlbumView()->RebuildTree();
        }
        LoadCurrentState();
        ChangeDisplayMode(viewAlbum, false);
        StartSessionUpkeep();
        // Added only after the connection was made, so a library that fails to open does not get
        // here.
        AddToDbHistory(LibraryDb->DbFolder, LibraryDb->DatabaseName, TDbKind(kind), QString(), user, server);
        MainActions->RequestUpdate();
    });
}

// Folder form of ChangeDbDir: the database name, server, user and password are empty because only
// the SQL Server branch stores them.
void TFormMainFrm::ChangeSqliteDbDir(const QString& folder, bool addToHistory) {
    ChangeDbDir(folder, QString(), QString(), QString(), QString(), addToHistory, dbkFolder);
}

// Creates a library and switches to it, following the same close and reopen order as ChangeDbDir.
// It also makes the folder, gives the library its name and loads the album view with picFolder.
// The library being left is put in the history without a choice.
void TFormMainFrm::CreateAndOpenNewDb(const QString& name, const QString& givenFolder,
                                      const QString& dbFileName, const QString& picFolder, int kind) {
    CvGuard(" Error in FormMainFrm.CreateAndOpenNewDb: ", [&] {
        // The stored folder is found again whichever folder the program starts in.
        const QString folder = kind == dbkSqlServer || givenFolder.isEmpty()
                                   ? givenFolder
                                   : QFileInfo(givenFolder).absoluteFilePath();
        if (IsLibraryOpen()) {
            AddToDbHistory(LibraryDb->DbFolder, LibraryDb->DatabaseName,
                           TDbKind(LibraryDb->DbType == dbADO ? 1 : 0), QString(), LibraryDb->DatabaseUser,
                           LibraryDb->ServerName);
        }
        // An existing library is not created again.
        if (dbFileName.contains(QLatin1String(".sq3")) &&
            QFileInfo(IncludeTrailingPathDelimiter(folder) + dbFileName).exists()) {
            return;
        }
        if (kind != dbkSqlServer) {
            // mkpath also makes missing parent folders and accepts a folder that exists. A SQL
            // Server library is left out because its folder is not on this computer.
            QDir().mkpath(folder);
        }
        ApplyPropertyChanges();
        if (AlbumView()) {
            AlbumView()->CloseDatabase();
        }
        CloseDatabase();
        LibraryDb = std::make_unique<TAmDB>(kind == dbkSqlServer ? dbADO : dbSQLite);
        PictureDirectory->SetDbDir(IncludeTrailingPathDelimiter(folder));
        PictureDirectory->SaveToRegistry();
        ConnectAndSetupDatabase();
        // The name is written to the new library itself, so this has to wait until the databases
        // are connected.
        LibraryDb->UpdateLibraryName(name);
        if (AlbumView()) {
            AlbumView()->LoadAllNdxData(picFolder);
            AlbumView()->RescanPictureDir();
            AlbumView()->RebuildTree();
        }
        LoadCurrentState();
        ChangeDisplayMode(viewAlbum, false);
        StartSessionUpkeep();
        AddToDbHistory(LibraryDb->DbFolder, LibraryDb->DatabaseName, TDbKind(kind), QString(),
                       LibraryDb->DatabaseUser, LibraryDb->ServerName);
    });
}

// The guard passes on the value of the inner function. Without an album view the answer is false.
bool TFormMainFrm::IsWatchDirAvail() {
    return CvGuard("FormMainFrm.IsWatchDirAvail: ",
                   [&] { return AlbumView() && AlbumView()->HasOnlineWatchFolder(); });
}

// Stores no availability: it only has the album view build the main caption again.
void TFormMainFrm::SetupWatchDirAvail() {
    CvGuard("FormMainFrm.SetupWatchDirAvail: ", [&] {
        if (AlbumView()) {
            AlbumView()->RebuildMainCaption();
        }
    });
}

void TFormMainFrm::DispDiskWriteNdxError(const QString& text) {
    CvGuard(" Error in FormMainFrm.DispDiskWriteNdxError: ", [&] {
        // The flag lets the message through once. It is cleared before the box opens, because a
        // modal box keeps handling events and another failed write could otherwise open a second
        // box on top of it.
        if (!ReportDiskWriteError) {
            return;
        }
        ReportDiskWriteError = false;
        const QString message = (text.isEmpty() ? QStringLiteral("Error saving database changes ! ") : text) +
                                "\r\n\r\n" +
                                "You will not be able to make changes again until you restart Ambrelis." +
                                "\r\n" + "Please contact Corvane support if this keeps happening." +
                                "\r\n\r\n" + "Do you wish to send a log to Corvane support ?";
        if (isVisible()) {
            QMessageBox::critical(this, QStringLiteral("Error"), message,
                                  QMessageBox::Ok | QMessageBox::Cancel);
        }
        // The library becomes read only even when the window is hidden and no message was shown.
        if (LibraryDb) {
            LibraryDb->SetReadOnly(true);
        }
    });
}

void TFormMainFrm::RefreshDbHistoryMenu() {
    try {
        miSwitchDatabase->clear();
        // The list is emptied together with the menu, because AddDbHistoryMenuItem compares new
        // entries with it. Old entries left in it would keep their folders out of the rebuilt
        // menu.
        HistoryEntries.clear();
        QMenu* history = miSwitchDatabase->addMenu(QStringLiteral("History"));
        history->setObjectName(QStringLiteral("miDBHist"));
        for (const TDbHistoryEntry& entry : LoadDbHistory()) {
            AddDbHistoryMenuItem(history, entry);
        }
        miSwitchDatabase->addSeparator();
        history->addSeparator();
        history->addAction(QStringLiteral("Clear History"), this, [this] { ClearDbHistoryMenu(); });
        miSwitchDatabase->addAction(MainActions->Action(QStringLiteral("ActionSharedLibrary")));
        miSwitchDatabase->addAction(MainActions->Action(QStringLiteral("ActionManageLibraries")));
        MainActions->UpdateActions();
    } catch (...) {
        AddCaughtToLog(QStringLiteral(" Error in FormMainFrm.RefreshDbHistoryMenu: "));
    }
}

// Adds one history entry unless it is the open library or a folder that is already listed. Entries
// that are skipped do not go into HistoryEntries either, so that list matches the items shown.
void TFormMainFrm::AddDbHistoryMenuItem(QMenu* submenu, const TDbHistoryEntry& entry) {
    QString caption;
    QString hint;
    if (entry.Kind == dbkFolder) {
        hint = IncludeTrailingPathDelimiter(entry.Folder);
        // The absolute paths of the index files are compared, so the same library is recognised
        // when its folder is written in another way, for example as a relative path.
        if (IsLibraryOpen() && LibraryDb->DbType != dbADO &&
            QFileInfo(TAmDB::GetNdxFilename(hint)).absoluteFilePath() ==
                QFileInfo(LibraryDb->GetNdxFilename()).absoluteFilePath()) {
            return;
        }
        // Both sides are compared with their closing delimiter, so "C:\Pics" and "C:\Pics\" count
        // as one folder and only the first is listed.
        for (const TDbHistoryEntry& listed : HistoryEntries) {
            if (listed.Kind == dbkFolder && IncludeTrailingPathDelimiter(listed.Folder) == hint) {
                return;
            }
        }
        caption = entry.Folder;
    } else {
        // Database and server names are compared without regard to letter case, and both must
        // match: the same database name on another server is still listed.
        if (IsLibraryOpen() && LibraryDb->DbType == dbADO &&
            entry.DatabaseName.compare(LibraryDb->DatabaseName, Qt::CaseInsensitive) == 0 &&
            entry.Server.compare(LibraryDb->ServerName, Qt::CaseInsensitive) == 0) {
            return;
        }
        // Server "SRV" with database "Photos" and user "editor" is shown as "SRV\Photos" with the
        // hint "SRV\Photos (editor)". Without a user the hint equals the caption.
        caption = entry.Server + "\\" + entry.DatabaseName;
        hint = caption + (entry.User.isEmpty() ? QString() : " (" + entry.User + ")");
    }
    HistoryEntries.push_back(entry);
    QAction* item = submenu->addAction(caption);
    item->setToolTip(hint);
    item->setStatusTip(hint);
    // The item carries its library as data; the hint only describes it.
    item->setData(QVariant::fromValue(entry));
    // value() returns a copy, so the entry stays valid during the whole switch, whatever happens
    // to the menu item. Exceptions are caught here because they must not pass through Qt's signal
    // handling.
    connect(item, &QAction::triggered, this, [this, item] {
        try {
            SwitchToHistoryEntry(item->data().value<TDbHistoryEntry>());
        } catch (...) {
            AddCaughtToLog(QStringLiteral(" Error in FormMainFrm.OnLibraryHistoryClick: "));
        }
    });
}

void TFormMainFrm::SwitchToHistoryEntry(const TDbHistoryEntry& entry) {
    if (entry.Kind == dbkFolder) {
        // A library whose folder went away is left alone.
        if (!QFileInfo(entry.Folder).isDir()) {
            return;
        }
        // Passing true puts the library being left in the history, so the user can switch back to
        // it.
        ChangeSqliteDbDir(entry.Folder, true);
        return;
    }
    // The stored password is passed on from the secret store.
    ChangeDbDir(entry.Folder, entry.DatabaseName, entry.Server, entry.User, DbHistoryPassword(entry), true,
                dbkSqlServer);
}

void TFormMainFrm::ClearDbHistoryMenu() {
    try {
        // The history is cleared first because the refresh loads it again to fill the menu.
        ClearDbHistory();
        RefreshDbHistoryMenu();
    } catch (...) {
        AddCaughtToLog(QStringLiteral(" Error in FormMainFrm.ClearDbHistoryMenu: "));
    }
}
