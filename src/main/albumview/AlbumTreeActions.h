#pragma once
// The main window's commands on the album tree: the tree's popup menu, the album view's "Add"
// menu and move buttons, and the shortcuts F2 and F11. Each action has its Execute (triggered)
// and its Update, which sets its state from the current view, the selected node and the
// library; the updates run when the selection changes and before a menu opens. The main window
// owns this object; the actions do their work in the album view.
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QAction;
class QActionGroup;
class QMenu;
class TCvAlbum;
class TFormAlbumView;
class TFormMainFrm;

class TAlbumTreeActions : public QObject {
    Q_OBJECT
public:
    explicit TAlbumTreeActions(TFormMainFrm& mainFrm);

    // The album view's "Add" menu and move buttons take the actions; its tree shows the popup.
    void Attach(TFormAlbumView* view);
    // Every Update handler (nothing while the main window closes).
    void UpdateActions();
    // Whether "Properties ..." applies to the selected node.
    bool IsTreeObjPropertiesAvailable();
    // The popup prepared for the selected node.
    void SetupAlbumPopup();
    // The chosen child order applied to the selected node, ascending.
    void AlbumSortOrderChanged();
    void PopupAt(const QPoint& globalPos);

    QMenu* pmAlbumTree = nullptr;
    QAction* ActionAddAlbum = nullptr;
    QAction* ActionAlbumProperties = nullptr;
    QAction* ActionRemoveAlbum = nullptr;
    QAction* ActionAddGroup = nullptr;
    QAction* ActionGroupProperties = nullptr;
    QAction* ActionRemoveGroup = nullptr;
    QAction* ActionMoveAlbumGrpUp = nullptr;
    QAction* ActionMoveAlbumGrpDown = nullptr;
    QAction* ActionAddSmartAlbum = nullptr;
    // State only, for menus to bind to: enabled on a smart album, with more than one album of
    // the user's, in the album view.
    QAction* ActionDeleteSmartAlbum = nullptr;
    QAction* ActionSortAlbums = nullptr;
    QAction* ActionMainMenuAlbums = nullptr;
    QAction* ActionAddTreeObject = nullptr;
    QAction* ActionRemoveSelectedTreeObject = nullptr;
    QAction* ActionTreeObjProperties = nullptr;
    QAction* ActionKeywordObjectProperties = nullptr;
    QAction* ActionCreateAlbumsForFolders = nullptr;
    QAction* ActionManagePicDirs = nullptr;
    // The File menu's "Manage Watch Folders...": the same command, shown whatever node is
    // selected (the popup's item shows only on the folders album).
    QAction* MenuManagePicDirs = nullptr;
    QAction* ActionAddWatchFolder = nullptr;
    QAction* ActionEditSavedLocations = nullptr;
    QAction* ActionAddLocation = nullptr;
    // The selected saved location's editor and removal; "Properties ..." and "Delete location"
    // on a location run them.
    QAction* ActionEditLocation = nullptr;
    QAction* ActionRemoveLocation = nullptr;
    QAction* ActionSortNodeByName = nullptr;
    QAction* ActionSortNodeByCreateDate = nullptr;
    QAction* ActionSortNodeByRank = nullptr;
    QAction* ActionSortNodeAscending = nullptr;
    QAction* ActionPasteAlbumTree = nullptr;
    // The popup's item of the main window's "View Map": hidden where it does not apply, with
    // the main action's state where it does.
    QAction* ActionViewMap = nullptr;
    // The three sort items: one is checked at a time.
    QActionGroup* SortNodeGroup = nullptr;

    // Windows of other parts of the program; while one is not given, its entry stays disabled.
    // The albums-for-folders dialog on a folder.
    std::function<void(const QString& folder)> CreateAlbumsForFolders;
    // The watch-folder manager; true on OK.
    std::function<bool()> EditPicDirs;
    // The saved-locations editor.
    std::function<void()> DisplayEditSavedLocations;

private:
    // The album view when it is the current view, else nullptr.
    TFormAlbumView* CurrentAlbumView() const;
    bool ReadOnly() const;
    QAction* MakeAction(const QString& caption, void (TAlbumTreeActions::*execute)());
    // Runs an Execute body; a failure is shown with the handler's prefix.
    void Execute(const char* prefix, const std::function<void()>& body);
    // Whether the window "Properties ..." opens for the selected node is there.
    bool TreeObjPropertiesEnabled();
    void UpdateAlbumActions(TFormAlbumView* view);
    void UpdateTreeObjectActions(TFormAlbumView* view);
    void UpdateMoveActions();
    // The album properties window serves the user's albums and smart albums; a built-in album
    // has no properties a user may change.
    bool AlbumPropertiesServe(const TCvAlbum* album) const;
    int UserAlbumCount() const;

    void AddAlbumClick();
    void AlbumPropertiesExecute();
    void RemoveAlbumExecute();
    void AddGroupExecute();
    void GroupPropertiesExecute();
    void RemoveGroupExecute();
    void MoveUpExecute();
    void MoveDownExecute();
    void AddSmartAlbumExecute();
    void AddTreeObjectExecute();
    void RemoveSelectedTreeObjectExecute();
    void TreeObjPropertiesExecute();
    void KeywordObjectPropertiesExecute();
    void CreateAlbumsForFoldersExecute();
    void ManagePicDirsExecute();
    void AddManagePicDirsToFileMenu();
    void ViewMapExecute();
    void AddWatchFolderExecute();
    void EditSavedLocationsExecute();
    void AddLocationExecute();
    void EditLocationExecute();
    void RemoveLocationExecute();
    void SortNodeExecute();
    void SortNodeAscendingExecute();
    void PasteAlbumTreeExecute();
    void NoExecute() {}

    TFormMainFrm& FMainFrm;
    TFormAlbumView* FView = nullptr;
    bool FPasteInProgress = false;
};
