#pragma once
// The main window's commands: one named action per command, placed in the menu bar, the
// toolbars, the pictures popup and the device popup. Their states come from the pure rules of
// MainActionRules over a snapshot of the program, recomputed by one zero-delay timer that every
// change of state starts and before each menu opens. Execute handlers run the command in the
// current view or through the main window's command entries (TMainCommandHooks).
#include "main/frame/MainActionRules.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QPoint;
class QTimer;
class QToolButton;
class QWidget;
class TFormBaseView;
class TFormMainFrm;
class TPict;
class TRatingChanger;

class TMainActions : public QObject {
    Q_OBJECT
public:
    explicit TMainActions(TFormMainFrm& mainFrm);

    // The action of that name (nullptr for none).
    QAction* Action(const QString& name) const;

    // Placing the actions (MainActions.cpp).
    void FillActionToolbar();
    void FillFilterToolbar();
    // The edit toolbar before and after the quick-edit panels' buttons.
    void FillEditToolbarStart();
    void FillEditToolbarEnd();
    void BuildMenus();

    // The About, update and web-site captions from the branding record.
    void SetupBranding();

    // ---- State
    TActionSnapshot Snapshot() const;
    // The rules run now on a fresh snapshot; menus whose entries all wait are hidden.
    void UpdateActions();
    // Asks for UpdateActions once control returns to the event loop; calls in between coalesce.
    void RequestUpdate();
    // The pictures popup, brought up to date, at a screen position.
    void PopupPictures(const QPoint& globalPos);
    // The sort drop-down and the Thumbnails menu from the current view.
    void RefreshSortButton();
    // The edit toolbar from the current view's selection.
    void UpdateEditToolbar();

    // ---- Picture commands (MainActionsPictures.cpp)
    // Opens one picture in the preferred editor and brings the saved file into the library.
    void EditPic(TPict* pict);
    bool OkToPublish(TFormBaseView* view) const;
    int SelectedRatingValue() const;
    bool OkToChangeRating() const;
    // The rating drop-downs' items prepared as they open.
    void PrepareRatingMenu();

    // ---- Shop (MainActionsPictures.cpp)
    void RequestShopMenuRefresh();
    void BuildShopMenus();
    void OnProductClick(int productId);
    void RefreshProductsFromWebIfNeeded(double now);

    // ---- Help and web pages (MainActionsExecute.cpp)
    // The manual's page of a context number, opened in the browser.
    void ShowHelpTopic(int context);
    // "https://" + the branding record's server host + path.
    static QString ServiceAddress(const QString& path);
    // The folder of the installed manual (empty when there is none).
    static QString ManualFolder();

    // The menus and the controls the commands set directly.
    QMenu* mFile = nullptr;
    QMenu* mEdit = nullptr;
    QMenu* mView = nullptr;
    QMenu* mThumbnails = nullptr;
    QMenu* mCreate = nullptr;
    QMenu* mWeb = nullptr;
    QMenu* mDevices = nullptr;
    QMenu* mShop = nullptr;
    QMenu* mTools = nullptr;
    QMenu* mHelp = nullptr;
    QMenu* pmPictures = nullptr;
    QMenu* pmDevice = nullptr;
    QMenu* mPopupShop = nullptr;
    QMenu* mGiftItems = nullptr;
    QMenu* mPopupGiftItems = nullptr;
    QMenu* mRatingMenu = nullptr;
    QMenu* mPopupRating = nullptr;
    QMenu* mEditRating = nullptr;
    QMenu* mSortMenu = nullptr;
    QMenu* mPublishedMenu = nullptr;
    QMenu* mEditToolsMenu = nullptr;
    QAction* EditToolsItem = nullptr;
    QToolButton* BtnSortOrder = nullptr;
    QToolButton* BtnPublished = nullptr;
    QToolButton* BtnChangeRatingMulti = nullptr;
    QAction* BtnChangeRatingMultiItem = nullptr;
    TRatingChanger* RatingChangerMain = nullptr;
    QAction* RatingChangerItem = nullptr;
    QActionGroup* SortGroup = nullptr;
    QTimer* TimerUpdateActions = nullptr;
    QTimer* TimerUpdateShopInfo = nullptr;
    bool PasteInProgress = false;
    // Where a paste goes: the grid (for the grid and the trees) or the focused control. Tests
    // replace it to press Ctrl+V again while a paste is delivered.
    std::function<void(QWidget* target)> DeliverPaste;
    void DeliverPasteDefault(QWidget* target);
    bool ShopMenusBuilt = false;
    // The clock (days) of the product refresh; tests set it.
    std::function<double()> Now;

private:
    QAction* Make(const char* name, const QString& caption, void (TMainActions::*execute)() = nullptr);
    QAction* Make(const char* name, const QString& caption, std::function<void()> execute);
    // Runs an Execute body; a failure reaches the error dialog with the handler's prefix.
    void Run(const char* prefix, const std::function<void()>& body);
    void CreatePictureActions();
    void CreateViewActions();
    void CreateOpeningActions();
    void CreateLibraryActions();
    void CreateDeviceAndShopActions();
    void BuildFileMenu();
    void BuildEditMenu();
    void BuildViewMenus();
    void BuildOtherMenus();
    void BuildPopups();
    QMenu* AddShopItems(QMenu* menu, QMenu*& gifts);
    void ApplyLooks(const std::map<QString, TActionLook>& looks);
    void HideWaitingMenus();
    void DisableEmptySubmenus(QMenu* menu);
    TFormBaseView* View() const;

    // Execute handlers (MainActionsExecute.cpp).
    void DeletePictureExecute();
    void RemoveFromGroupExecute();
    void PicIsHiddenExecute();
    void PicturePropertiesExecute();
    void SelectAllExecute();
    void UnselectAllExecute();
    void SelectNewExecute();
    void EditCutExecute();
    void EditCopyExecute();
    void CopyImageExecute();
    void EditPasteExecute();
    void RenameExecute();
    void EditImageExecute();
    void RevertToOrigExecute();
    void RegenThumbnailsExecute();
    void ResendExecute();
    void ViewDefaultExecute();
    void LocateInExplorerExecute();
    void AssignLocationExecute();
    void SetRating(int rating);
    void Publish(int mode);
    void ShowFullScnExecute();
    void StartSlideshowExecute();
    void ToggleMapModeExecute();
    void ToggleTreeExecute();
    void ViewStatusBarExecute();
    void ViewDateBarExecute();
    void ViewPreviewExecute();
    void ToggleObjectPropertiesExecute();
    void SwitchToTab(int page);
    void ShowHiddenExecute();
    void ShowArchivedRemovedExecute();
    void ViewRecursiveExecute();
    void FilterExecute();
    void ShowSystemFilterExecute();
    void RefreshExecute();
    void SortExecute(int attribute);
    void SortAscExecute();
    void ReorderPicsExecute();
    void CustomizeThumbnailsExecute();
    void TooltipExecute(int field);
    void LoadSchemeExecute();
    void ImportExecute();
    void AddWatchFolderFromCurFolderExecute();
    void ImportAlbumsExecute();
    void PrintExecute();
    void CreateShowExecute(bool photoShow);
    void ArchiveRestoreExecute();
    void ClearExifUpdatesExecute();
    void BulkOpsExecute();
    void SyncExecute();
    void ViewWebExecute();
    void IndexfileBackupsExecute();
    void RebuildAllThumbnailsExecute();
    void SendLogExecute();
    void PrefsExecute();
    void WallpaperExecute(bool tile, bool stretch, bool fit);
    void WallpaperRestoreExecute();
    void ViewCartExecute();
    void RefreshProductListExecute();

    TFormMainFrm& FMainFrm;
    QHash<QString, QAction*> FActions;
};
