#pragma once
// The windows and operations of other parts of the program that the main window's commands
// open. Each entry is set by whoever provides the window; while an entry is empty its command
// waits: the action is disabled, and a menu whose entries all wait is hidden.
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TCvGroup;
class TFormAlbumView;
class TMainFrameView;
class TPict;
class TPictList;

// One product of the print shop as the menus offer it: "P" a print, "G" a gift item.
struct TShopMenuItem {
    int Id = 0;
    QString Name;
    QString Type;
};

using TPictVector = std::vector<TPict*>;

// X(name, signature): one entry per command that opens something outside the main window.
#define AM_MAIN_COMMAND_HOOKS(X)                                                                             \
    /* Preferences dialog on a page ("tsDisplayGeneral", "tsFullScn", "tsTools"); true on OK. */             \
    X(DisplayPrefs, bool(const QString& startPage))                                                          \
    /* Libraries: the manage-libraries dialog, the share-or-attach dialog, the watch folders. */             \
    X(ShowManageDatabases, void())                                                                           \
    X(PromptForShareAction, void())                                                                          \
    X(EditPicDirs, bool())                                                                                   \
    /* The image editor on a file with the backup name to write first (empty: keep the old one); the         \
       name of the file it saved, or empty. Its undo and redo with their counts. */                          \
    X(FixPhotoInEditor, QString(const QString& fileName, const QString& backupName))                         \
    X(UndoFix, void())                                                                                       \
    X(RedoFix, void())                                                                                       \
    X(CanUndoFix, int())                                                                                     \
    X(CanRedoFix, int())                                                                                     \
    /* Bulk image operations on the selection; the metadata updater. */                                      \
    X(ApplyBulkImageOperations, void(const TPictVector& picts))                                              \
    X(UpdateEXIFImages, void())                                                                              \
    /* About and System Information. */                                                                      \
    X(ShowAbout, void())                                                                                     \
    X(ShowSystemInfo, void())                                                                                \
    /* Wallpaper: whether the desktop has an interface for it, set a picture (tile, stretch, fit to          \
       screen), restore the user's own. */                                                                   \
    X(WallpaperSupported, bool())                                                                            \
    X(WallpaperPic, void(const QString& fileName, bool tile, bool stretch, bool fitToScreen))                \
    X(WallpaperRestore, void())                                                                              \
    /* The full-screen viewer: shown, its current picture, and its commands. */                              \
    X(ViewerVisible, bool())                                                                                 \
    X(ViewerCurrentPic, TPict*())                                                                            \
    X(ViewerDeleteCurrentPic, void())                                                                        \
    X(ViewerRemoveCurrentPicFromGroup, void())                                                               \
    X(ViewerDisplayWithDefault, void())                                                                      \
    /* The map dialog for the selection and for one picture outside the watch folders; the album             \
       view's map mode. */                                                                                   \
    X(EditMapLocation, void(const TPictVector& picts))                                                       \
    X(DisplayMapLocation, void(TPict * pict))                                                                \
    X(OpenMapMode, void())                                                                                   \
    X(CloseMapMode, void())                                                                                  \
    X(IsMapMode, bool())                                                                                     \
    /* Import. */                                                                                            \
    X(StartImportWizardForPath, bool(const QString& folder, const QStringList& files))                       \
    X(StartImportWizardForCorvane, void())                                                                   \
    X(StartImportWizardForDataFile, void())                                                                  \
    X(StartImportWizard, bool())                                                                             \
    /* Export (mode 0 pictures, 1 HTML, 2 social network; the view number), e-mail, printing. */             \
    X(DisplayExportWizard, void(int mode, int view))                                                         \
    X(SendEmailWithPics, void(const TPictVector& picts))                                                     \
    /* Loads the open library's mail accounts; run whenever a library opens. */                              \
    X(LoadMailAccounts, void())                                                                              \
    X(PrintPreview, void(const TPictVector& picts))                                                          \
    X(DisplayPrintWizard, void())                                                                            \
    /* Discs, shows, archives; the picture list, whether it is the selection, the album view's group. */     \
    X(DisplayCreateCDWizard, void())                                                                         \
    X(DisplayPhotoShowWizard, void(TPictList & picts, bool selection, TCvGroup* group))                      \
    X(DisplaySlideShowWizard, void(TPictList & picts, bool selection, TCvGroup* group))                      \
    X(DisplayArchiveWizard, void())                                                                          \
    X(DisplayArchiveRestoreWizard, bool())                                                                   \
    /* The restore of one archived picture (from the viewer's notice); true when its file is back. */        \
    X(DisplayArchiveRestore, bool(TPict & pict))                                                             \
    X(DisplayVerifyArchiveWizard, void())                                                                    \
    X(ShowArchiveMaint, void())                                                                              \
    X(ShowFormatCD, void())                                                                                  \
    X(DisplayRenameWizard, void())                                                                           \
    /* Maintenance: backups (the file to restore, or empty), restoring one, clean-up, duplicates,            \
       the copy window's debug locks, the explorer view's cache, the error log upload. */                    \
    X(ShowBackupHistory, QString())                                                                          \
    X(RestoreBackupFile, void(const QString& file))                                                          \
    X(ShowIndexMaint, void())                                                                                \
    X(ShowDuplicates, void())                                                                                \
    X(ClearDebugLocks, void())                                                                               \
    X(PurgeExplorer, void())                                                                                 \
    X(SendDebugFile,                                                                                         \
      void(const QString& status, const QString& id, const QString& type, const QString& path))              \
    /* Online service: terms agreed, the user's e-mail address and id, the wizards and pages. */             \
    X(UserAgreedToTerms, bool())                                                                             \
    X(UserEmail, QString())                                                                                  \
    X(UserId, QString())                                                                                     \
    X(DisplayAccountWizard, void())                                                                          \
    X(ShowSyncWizard, void())                                                                                \
    X(ShowAccountStatus, void())                                                                             \
    X(ShowWebView, void())                                                                                   \
    X(ShowSyncHelp, void())                                                                                  \
    X(CheckForUpgrades, void(const QString& userId, const QString& version))                                 \
    /* Devices: the device view (made once the album view exists), its commands on its selected device. */   \
    X(CreateDeviceView, TMainFrameView*(TFormAlbumView & album))                                             \
    X(DeviceMountIpods, void())                                                                              \
    X(DeviceSync, void())                                                                                    \
    X(DeviceSyncLabel, QString())                                                                            \
    X(DeviceIsSyncAllowed, bool())                                                                           \
    X(DeviceOkToImport, bool())                                                                              \
    X(DeviceClearView, void())                                                                               \
    X(DeviceSelected, bool())                                                                                \
    X(DeviceProperties, void())                                                                              \
    X(DeviceOkToClear, bool())                                                                               \
    X(DeviceClear, void())                                                                                   \
    X(DeviceIsEjectAllowed, bool())                                                                          \
    X(DeviceEject, void())                                                                                   \
    X(DeviceAddRemote, void())                                                                               \
    X(DeviceIsRemoteSelected, bool())                                                                        \
    X(DeviceRemoveRemote, void())                                                                            \
    /* The print shop: its product list (loaded when needed), the download, the cart. */                     \
    X(ShopProducts, std::vector<TShopMenuItem>())                                                            \
    X(GetProductListFromWeb, void())                                                                         \
    X(RefreshPrices, void())                                                                                 \
    X(LastProductRefresh, double())                                                                          \
    X(CartVisible, bool())                                                                                   \
    X(ShowShoppingCart, void())                                                                              \
    X(HideCart, void())                                                                                      \
    X(CartHasItems, bool())                                                                                  \
    /* A library was loaded (true: its cart comes in) or is closing (false: the cart empties). */            \
    X(LibraryCartSwitch, void(bool loaded))                                                                  \
    X(PlaceOrder, void())

struct TMainCommandHooks {
#define AM_DECLARE_HOOK(name, signature) std::function<signature> name;
    AM_MAIN_COMMAND_HOOKS(AM_DECLARE_HOOK)
#undef AM_DECLARE_HOOK

    // The names of the entries that are set.
    QSet<QString> SetNames() const {
        QSet<QString> names;
#define AM_NOTE_HOOK(name, signature)                                                                        \
    if (name) {                                                                                              \
        names.insert(QStringLiteral(#name));                                                                 \
    }
        AM_MAIN_COMMAND_HOOKS(AM_NOTE_HOOK)
#undef AM_NOTE_HOOK
        return names;
    }
};
