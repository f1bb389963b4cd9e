#pragma once
// TFormExplorerView: a folder tree of the file system and the pictures of the chosen folder,
// inside the watch folders or not. It has no library of its own: it shows the album view's
// index and lets the album view's worker scan the folder. Files of the folder that the library
// does not know join its picture list (with an empty watch-folder id outside the watch
// folders), so that the grid can show them and the worker can build their thumbnails.
#include "main/baseview/BaseView.h"

#include <QSortFilterProxyModel>

class QFileSystemModel;
class QLabel;
class QSplitter;
class QToolBar;
class QTreeView;
class TFormAlbumView;
class TSelTime;

// The folder tree's model: file-system folders, the watch folders with their own icon.
class TExplorerTreeModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TExplorerTreeModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A folder's new name: refused when it could climb out of its folder or is no file name.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QStringList mimeTypes() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    // Whether a folder is a watch folder (the icon).
    std::function<bool(const QString& folder)> IsWatchFolder;
    QFileSystemModel* Source = nullptr;
};

class TFormExplorerView : public TFormBaseView {
    Q_OBJECT
public:
    explicit TFormExplorerView(TFormAlbumView& album, QWidget* parent = nullptr);
    ~TFormExplorerView() override;

    void Initialize() override;
    // The folder the tree shows chosen; "/" with none.
    QString GetCurFolder() const;
    // Shows a folder: selects it in the tree and scans it when it is not the one shown.
    void ChangeDir(const QString& folder);
    void ScanFolder(const QString& folder);
    void SetupFilter();
    void UserChangedFolder();
    void DisplaySelectedNode();
    void PurgeIndexFile();
    void CloseAllWork();
    void LocateSelectPic(const QString& fileName);
    // The main window's "locate in explorer": the file's folder shown and the file selected.
    void OpenExplorerTo(const QString& fileName);

    bool IsCurFolderOutsideWatchFolders() { return !FInWatchFolder; }
    bool OkToImport();
    // The keyword panel's result on the selected pictures, saved by the library's album view.
    void FinishedEditingKeywords(const QString& keywords, bool add, bool replace);
    bool OkToAddOrRemoveCurFolderAsWatchFolder();
    void AddOrRemoveCurFolderAsWatchFolder();
    // The tree's "Create Subfolder": a free "New Folder" under the current folder, being named.
    QString CreateSubfolder();
    // The tree's popup caption for the watch-folder command.
    QString WatchDirCommandCaption();
    // The tree's popup takes the main window's import and watch-folder commands.
    void SetTreeCommands(QAction* import, QAction* watchDir);
    // The pictures' tool bar shown outside the watch folders takes the main window's import and
    // assign-location commands, around its label.
    void SetPicsToolbarCommands(QAction* import, QAction* assignLocation);

    // ---- Base view operations
    int GetSplitterPos() override;
    void SetSplitterPos(int width) override;
    void EditCopy() override;
    void EditCut() override;
    void SetupCopyTargetDataByCurSelection() override;
    void ProcessCopyPasteRequest() override;
    void RefreshDisplay() override;
    void RefreshDisplayedPics() override;
    void HandleNewPics(std::vector<std::unique_ptr<TPict>>& newFiles) override;
    void OnNewThumbnail(TPict* pict) override;
    void SetFilter() override;
    void ClearFilter() override;
    bool IsOutsideWatchFolders() override { return !FInWatchFolder; }
    // Outside the watch folders the map only shows where one picture was taken.
    bool OkToAssignLocation() override;
    bool OkToCopy() override;
    // The import wizard on the shown folder with the selected pictures (F9).
    void DisplayImportWizard() override;
    bool OkToCut() override;
    bool CanEdit() override;
    void OnWatchDirChanged() override;
    void OnAfterDrop(const QStringList& fileNames, int dropEffect, bool flag) override;
    void OnDisplay() override;
    void OnHidingView() override;
    void Shutdown() override;

    // Files dropped on a tree folder: copied with Ctrl held, else moved; with the right button
    // the copy-or-move menu asks first (treePoint: where, in the tree's viewport).
    void DropOnFolder(const QStringList& files, const QString& folder, bool copy,
                      Qt::MouseButtons buttons = Qt::LeftButton, const QPoint& treePoint = {});

    QTreeView* JamShellTree1 = nullptr;
    TExplorerTreeModel* TreeModel = nullptr;
    TThumbView* ThumbViewExplorer = nullptr;
    QToolBar* ToolbarExplorerPics = nullptr;
    QLabel* LblImportInfo = nullptr;
    QWidget* PanelLHS = nullptr;
    QSplitter* Splitter = nullptr;
    QMenu* pmExplorerTree = nullptr;
    QAction* miWatchDirCmd = nullptr;

    QString StartFolder() const { return FStartFolder; }
    QString CurFolderShown() const { return FCurFolder; }
    void SetStartFolder(const QString& folder) { FStartFolder = folder; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TSelTime* Timeline() const;
    bool IsInsideOnlineWatchFolder(const QString& folder) const;
    bool TreeHasFocus() const;
    void SelectInTree(const QString& folder);
    void CopyFolderToClipboard(bool cut);

    TFormAlbumView& FAlbum;
    QFileSystemModel* FFsModel = nullptr;
    bool FInitialized = false;
    bool FFolderChosen = false;
    bool FInWatchFolder = false;
    QString FStartFolder;
    QString FLocatePic;
    // The folder scanned and shown (compared exactly); empty forces the next change to rescan.
    QString FCurFolder;
    QString FLastDisplayedFolder;
};

// Folder paths compare exactly, after "/" separators and without a trailing one ("/" stays).
QString ExplorerFolderKey(const QString& folder);
