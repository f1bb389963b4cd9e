#pragma once
// The library administration's windows bound to the running program: the main window's library
// operations and the album view's watch-folder operations, offered through the interfaces the
// windows ask for, and the entry routines the main window's commands call.
#include "admin/AdminHost.h"

class TFormAlbumView;
class TFormMainFrm;

// The album view's watch folders; boxes through the view's own box handlers (the program's
// prompter once start-up routed them), folder choices through the main window's prompter.
class TAlbumViewWatchFolderHost : public TWatchFolderHost {
public:
    explicit TAlbumViewWatchFolderHost(TFormAlbumView& view) : FView(view) {}
    bool ShowMessage(const QString& caption, const QString& text, bool error, bool withCancel) override;
    std::optional<QString> SelectFolder(const QString& start) override;
    QWidget* DialogParent() override;
    TCvIndexFile* IndexFile() override;
    TCvDB* IndexDb() override;
    bool IsReadOnly() override;
    QString LibraryFolder() override;
    TPicDir* AddWatchFolder(const QString& path, bool forThisComputer) override;
    bool ValidateNewWatchFolder(const QString& path) override;
    void RemoveWatchDir(const QString& path, bool ask) override;
    void SaveChanges() override;
    void UserChangedPicDirHosts(const QString& path) override;
    void UserChangedPicDirs() override;
    void DropWatchFolderGroup(const QString& path) override;
    void RefreshTreeView() override;

private:
    TFormAlbumView& FView;
};

// The main window's library switching, with its prompter.
class TMainFrmLibraryHost : public TLibraryHost {
public:
    explicit TMainFrmLibraryHost(TFormMainFrm& mainFrm) : FMainFrm(mainFrm) {}
    bool ShowMessage(const QString& caption, const QString& text, bool error, bool withCancel) override;
    std::optional<QString> SelectFolder(const QString& start) override;
    QWidget* DialogParent() override;
    TAmDB* OpenLibrary() override;
    TCvIndexFile* OpenIndex() override;
    void ChangeDbDir(const QString& folder, const QString& databaseName, const QString& server,
                     const QString& user, const QString& password, bool addToHistory,
                     bool sqlServer) override;
    void ChangeSqliteDbDir(const QString& folder, bool addToHistory) override;
    void CreateAndOpenNewDb(const QString& name, const QString& folder, const QString& fileName,
                            const QString& watchFolder, bool sqlServer) override;
    bool OpenOldPicDir(const QString& folder) override;

private:
    TFormMainFrm& FMainFrm;
};

// ---- Entry routines of the main window's commands ------------------------------------------------
// File > Photo Libraries > "Manage Photo Libraries..." (and "Manage Databases (Add, move,
// change)..."): the library list.
void ManagePhotoLibraries(TFormMainFrm& mainFrm);
// The create-library wizard ("New Photo Library..."); true when a library was made and opened.
bool CreateNewPhotoLibrary(TFormMainFrm& mainFrm);
// The open-library wizard ("Open Photo Library..."); true when a library was opened.
bool OpenOtherPhotoLibrary(TFormMainFrm& mainFrm);
// File > "Manage Watch Folders..." and the album tree's popup item: the watch-folder manager
// with new folders proposed for this computer.
void ManageWatchFolders(TFormMainFrm& mainFrm);
// A library for a former-version picture folder (the folder fixed as its watch folder), made
// and opened; the folder joins Imported50PDirs. True when a library was made.
bool OpenOldPicDir(TFormMainFrm& mainFrm, const QString& folder);
