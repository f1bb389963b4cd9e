#pragma once
// What the library and watch-folder windows need of the program above them. The windows live
// below the main window and the album view, so they reach them only through these interfaces;
// the main program implements them, tests give stand-ins.
#include <QString>

#include <functional>
#include <optional>

class QWidget;
class TAmDB;
class TCvDB;
class TCvIndexFile;
class TPicDir;

// Boxes and the folder dialog: one place that tests answer from a script.
class TAdminUi {
public:
    virtual ~TAdminUi() = default;
    // A box with OK (and Cancel when asked), the error icon or a warning; true for OK.
    virtual bool ShowMessage(const QString& caption, const QString& text, bool error, bool withCancel) = 0;
    // The folder dialog (directory mode) opened at start; no value when cancelled.
    virtual std::optional<QString> SelectFolder(const QString& start) = 0;
    // The window the dialogs are shown over; none gives top-level dialogs.
    virtual QWidget* DialogParent() { return nullptr; }
};

// Runs a button's or list's handler: an error it raises is logged and shown in an error box,
// never thrown into Qt's event loop.
void RunUiHandler(TAdminUi& ui, const std::function<void()>& body);

// The main window's library operations.
class TLibraryHost : public TAdminUi {
public:
    // The open library; nil while none is open.
    virtual TAmDB* OpenLibrary() = 0;
    // The album view's index of the open library; nil without one.
    virtual TCvIndexFile* OpenIndex() = 0;
    // password: plain; it goes to the secret store, never to the registry store.
    virtual void ChangeDbDir(const QString& folder, const QString& databaseName, const QString& server,
                             const QString& user, const QString& password, bool addToHistory,
                             bool sqlServer) = 0;
    virtual void ChangeSqliteDbDir(const QString& folder, bool addToHistory) = 0;
    virtual void CreateAndOpenNewDb(const QString& name, const QString& folder, const QString& fileName,
                                    const QString& watchFolder, bool sqlServer) = 0;
    // True when a library was made for the former-version picture folder and opened.
    virtual bool OpenOldPicDir(const QString& folder) = 0;
};

// The album view's watch-folder operations on the open library.
class TWatchFolderHost : public TAdminUi {
public:
    virtual TCvIndexFile* IndexFile() = 0;
    // The open library's index connection (where picture_dirs rows are written).
    virtual TCvDB* IndexDb() = 0;
    virtual bool IsReadOnly() = 0;
    virtual QString LibraryFolder() = 0;
    // Runs the new-folder dialog and adds the folder; nil when nothing was added.
    virtual TPicDir* AddWatchFolder(const QString& path, bool forThisComputer) = 0;
    virtual bool ValidateNewWatchFolder(const QString& path) = 0;
    virtual void RemoveWatchDir(const QString& path, bool ask) = 0;
    virtual void SaveChanges() = 0;
    virtual void UserChangedPicDirHosts(const QString& path) = 0;
    virtual void UserChangedPicDirs() = 0;
    // The path's group leaves the albums that group pictures by watch folder.
    virtual void DropWatchFolderGroup(const QString& path) = 0;
    virtual void RefreshTreeView() = 0;
};
