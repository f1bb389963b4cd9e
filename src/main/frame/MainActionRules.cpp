/*
 * Works out how the main window's commands should look (enabled, checked, visible, caption) from a
 * snapshot of the program's state, without touching a widget. ComputeActionLooks lays a TRules
 * object over the snapshot and calls its rule groups, which write their results into one shared
 * map keyed by action name. WaitForHooks then goes over that map with the hook table and must come
 * last, because it overrules the groups and fills in commands they left out. An action missing
 * from the result has no verdict. Several groups return early while the program is closing, so
 * fewer actions get one then.
 */
#include "main/frame/MainActionRules.h"

#include <QHash>

namespace {

// The entry each waiting command needs before it can run.
const QHash<QString, QString>& HookTable() {
    // Built once, on the first call, and shared by WaitForHooks and HookOfAction. The left side is
    // an action name and the right side the entry looked up in the snapshot's Hooks; several
    // actions may share one entry, as the four wallpaper modes share WallpaperPic.
    static const QHash<QString, QString> table = {
        {"ActionViewDevices", "DeviceView"},
        {"ActionCameraConnect", "DeviceView"},
        {"ActionEditImage", "FixPhotoInEditor"},
        {"ActionEditImageMi", "FixPhotoInEditor"},
        {"ActionUndoFix", "UndoFix"},
        {"ActionRedoFix", "RedoFix"},
        {"ActionAssignLocation", "EditMapLocation"},
        {"ActionAssignLocationMi", "EditMapLocation"},
        {"ActionToggleMapMode", "OpenMapMode"},
        {"ActionViewMap", "OpenMapMode"},
        {"ActionViewThumbnails", "CloseMapMode"},
        {"ActionImportFolder", "StartImportWizardForPath"},
        {"ActionImportCorvane", "StartImportWizardForCorvane"},
        {"ActionImportDataFile", "StartImportWizardForDataFile"},
        {"ActionImportAlbums", "StartImportWizard"},
        {"ActionExportAlbums", "DisplayExportWizard"},
        {"ActionExportHtml", "DisplayExportWizard"},
        {"ActionSendFacebook", "DisplayExportWizard"},
        {"ActionSendEmail", "SendEmailWithPics"},
        {"ActionPrint", "PrintPreview"},
        {"ActionPrintContactSheet", "DisplayPrintWizard"},
        {"ActionCreateCD", "DisplayCreateCDWizard"},
        {"ActionCreatePhotoShow", "DisplayPhotoShowWizard"},
        {"ActionCreateSlideshow", "DisplaySlideShowWizard"},
        {"ActionArchive", "DisplayArchiveWizard"},
        {"ActionArchiveRestore", "DisplayArchiveRestoreWizard"},
        {"ActionArchiveVerify", "DisplayVerifyArchiveWizard"},
        {"ActionArchiveMaint", "ShowArchiveMaint"},
        {"ActionEraseCD", "ShowFormatCD"},
        {"ActionUpdateEXIF", "UpdateEXIFImages"},
        {"ActionBulkOps", "ApplyBulkImageOperations"},
        {"ActionRenameWizard", "DisplayRenameWizard"},
        {"ActionSync", "ShowSyncWizard"},
        {"ActionViewWeb", "ShowWebView"},
        {"ActionDisplayWebSettings", "DisplayAccountWizard"},
        {"ActionAccountStatus", "ShowAccountStatus"},
        {"ActionSetPicDir", "ShowManageDatabases"},
        {"ActionManageLibraries", "ShowManageDatabases"},
        {"ActionSharedLibrary", "PromptForShareAction"},
        {"ActionIndexfileBackups", "ShowBackupHistory"},
        {"ActionIndexMaint", "ShowIndexMaint"},
        {"ActionShowDups", "ShowDuplicates"},
        {"ActionSendLog", "SendDebugFile"},
        {"ActionClearDebugLocks", "ClearDebugLocks"},
        {"ActionPurgeExplorer", "PurgeExplorer"},
        {"ActionEditPrefs", "DisplayPrefs"},
        {"ActionEditTools", "DisplayPrefs"},
        {"ActionCheckForUpdates", "CheckForUpgrades"},
        {"ActionSyncHelp", "ShowSyncHelp"},
        {"ActionSysInfo", "ShowSystemInfo"},
        {"ActionAbout", "ShowAbout"},
        {"ActionWallpaperAuto", "WallpaperPic"},
        {"ActionWallpaperCentered", "WallpaperPic"},
        {"ActionWallpaperStretched", "WallpaperPic"},
        {"ActionWallpaperTiled", "WallpaperPic"},
        {"ActionWallpaperRestore", "WallpaperRestore"},
        {"ActionDeviceSyncOrCapture", "DeviceSync"},
        {"ActionDeviceCapture", "DeviceOkToImport"},
        {"ActionClearDeviceView", "DeviceClearView"},
        {"ActionDeviceProperties", "DeviceProperties"},
        {"ActionClearDevice", "DeviceClear"},
        {"ActionEjectDevice", "DeviceEject"},
        {"ActionAttachIpods", "DeviceMountIpods"},
        {"ActionAddRemoteDevice", "DeviceAddRemote"},
        {"ActionRemoveRemoteDevice", "DeviceRemoveRemote"},
        {"ActionViewCart", "ShowShoppingCart"},
        {"ActionPlaceOrder", "PlaceOrder"},
        {"ActionRefreshProductList", "GetProductListFromWeb"},
        {"ActionAddPrintItem", "ShopProducts"},
        {"ActionSubMenuGiftItems", "ShopProducts"},
    };
    return table;
}

// Collects the looks for one snapshot. It keeps a reference to the snapshot, not a copy, so it
// must not outlive the one it was given.
class TRules {
public:
    explicit TRules(const TActionSnapshot& s) : S(s) {}

    // Creates the entry on first use and changes only Enabled on a later one. The returned
    // reference lets the caller add a caption or visibility; it stays valid while more actions are
    // added, since a std::map does not move its elements.
    TActionLook& Set(const char* name, bool enabled) {
        TActionLook& look = Looks[QString::fromLatin1(name)];
        look.Enabled = enabled;
        return look;
    }
    void Check(const char* name, bool enabled, bool checked) { Set(name, enabled).Checked = checked; }

    void PictureCommands();
    void ViewCommands();
    void SortAndThumbnailCommands();
    void OpeningCommands();
    void LibraryAndHelpCommands();
    void DeviceCommands();
    void WallpaperAndShopCommands();
    void WaitForHooks();

    const TActionSnapshot& S;
    std::map<QString, TActionLook> Looks;
};

// View tells which view is current: 1 is the device view, 2 the explorer, 0 the one with the
// albums, and a negative value means none. Ratings and the hidden mark are decided before the
// closing test, the rest only with a view and while not closing.
void TRules::PictureCommands() {
    const bool one = S.Selected == 1;
    const bool any = S.Selected > 0;
    const bool editable = S.Editable();
    // The rating actions have no closing test.
    for (const char* name : {"ActionSetRating0", "ActionSetRating1", "ActionSetRating2", "ActionSetRating3",
                             "ActionSetRating4", "ActionSetRating5"}) {
        Set(name, editable);
    }
    // Needs a view but is still computed while closing, unlike the commands below.
    if (S.View >= 0) {
        Check("ActionPicIsHidden", editable, S.AllHidden);
    }
    if (S.Closing || S.View < 0) {
        return;
    }
    // With three files selected the caption reads "Delete Selected Files (3)".
    Set("ActionDeletePicture", any && editable).Caption =
        DeleteCaption(S.Selected, S.SingleVideo, S.SinglePicture);
    // Removing applies only to a group in the album view that allows it; the caption below names
    // an album or a sub-album even while the command is disabled.
    const bool removable = S.View == 0 && S.RemovableGroup && !S.ReadOnly && any && S.WatchOnline;
    const QString removeCaption = QStringLiteral("Remove From ") +
                                  (S.SubAlbumGroup ? QStringLiteral("Sub-album") : QStringLiteral("Album"));
    Set("ActionRemoveFromGroup", removable).Caption = removeCaption;
    Set("ActionRemoveFromGroupMi", removable);
    Set("ActionPictureProperties", true).Caption =
        S.PropertiesShown ? QStringLiteral("Hide properties") : QStringLiteral("Show properties");
    Set("ActionSelectAll", S.SelectAllEnabled);
    Set("ActionUnselectAll", any);
    // In the explorer, a focus outside the picture grid means that a folder would be cut, so the
    // caption says so.
    Set("ActionEditCut", S.OkToCut).Caption =
        S.View == 2 && S.Focus != fkGrid ? QStringLiteral("Cut Folder") : QStringLiteral("Cut");
    // The grid asks the view, the fkTree focus refuses, and the other kinds of focus, the folder
    // tree included, allow copying.
    Set("ActionEditCopy", S.Focus == fkGrid ? S.OkToCopy : S.Focus != fkTree);
    Set("ActionCopyImage", !S.SlideShowShown && one && !S.SingleVideo);
    // Paste: the grid and the trees ask the view; any other control pastes itself.
    const bool pasteHere =
        S.Focus == fkGrid || S.Focus == fkTree || S.Focus == fkFolderTree ? S.OkToPaste : true;
    const bool paste = pasteHere && !S.ReadOnly && S.WatchOnline;
    Set("ActionEditPaste", paste);
    Set("ActionRename", one && S.HasIndex && editable);
    // The explorer outside the watch folders shows pictures that must be imported to be changed.
    const bool changeable = S.View != 2 || S.InsideWatchFolders;
    for (const char* name : {"ActionRotateRight", "ActionRotateLeft", "ActionFlipVert", "ActionFlipHoriz"}) {
        Set(name, S.CanEdit && changeable);
    }
    // A single selected item must be a picture, while a selection of several is let through
    // without looking at what it holds.
    Set("ActionSubMenuTransform", editable && any && (!one || S.SinglePicture));
    Set("ActionEditImage", one && S.SinglePicture && editable && changeable);
    Set("ActionEditImageMi", one && S.SinglePicture && editable && changeable);
    // The backup is checked only for a single selection; with two or more the command is offered
    // without knowing whether each file has one.
    Set("ActionRevertToOrig", any && (!one || S.SingleBackupExists));
    Set("ActionUndoFix", S.CanUndo > 0);
    Set("ActionRedoFix", S.CanRedo > 0);
    // Publishing: the device view never, the explorer view only inside the watch folders.
    const bool publishView = S.View == 0 || (S.View == 2 && S.InsideWatchFolders);
    const bool publish = publishView && any && S.HasIndex && !S.ReadOnly && S.WatchOnline;
    // At most one of the three is checked; a PublishedMode outside 0 to 2 leaves all three
    // unchecked.
    Check("ActionPublishNone", publish, S.PublishedMode == 0);
    Check("ActionPublishPublic", publish, S.PublishedMode == 1);
    Check("ActionPublishPrivate", publish, S.PublishedMode == 2);
    Set("ActionRegenThumbnails", any && editable);
    Set("ActionResend", any && S.HasIndex && editable);
    Set("ActionViewDefault", one);
    Set("ActionLocateInExplorer", one && S.View != 2);
    Set("ActionAddWatchFolderFromCurFolder", S.View == 2 && S.CurFolderWatchable);
    Set("ActionAssignLocation", S.OkToAssignLocation);
    Set("ActionAssignLocationMi", S.OkToAssignLocation);
}

// The display options and the filter and map commands get their state even while closing; the
// commands after the closing test do not.
void TRules::ViewCommands() {
    Check("ActionViewStatusBar", true, S.ShowStatusBar);
    Check("ActionViewDateBar", true, S.ShowDateBar);
    Check("ActionShowHidden", true, S.ShowHidden);
    Check("ActionViewRecursive", true, !S.RecursiveMode);
    // The index serves both names and S.Tooltips, so the names must stand in the order of the tt
    // constants. If ttCount grows without a new name here, the last entries become null pointers.
    for (int field = 0; field < ttCount; ++field) {
        static const char* const names[ttCount] = {
            "ActionTooltipCaption",    "ActionTooltipComment",   "ActionTooltipKeywords",
            "ActionTooltipFilename",   "ActionTooltipExtension", "ActionTooltipPictureDate",
            "ActionTooltipDimensions", "ActionTooltipFiledate",  "ActionTooltipFilesize",
            "ActionTooltipAuthor",     "ActionTooltipCopyright"};
        // The extension is an addition to the file name: its option is available only while the
        // file name is shown, but it keeps its own check mark meanwhile.
        Check(names[field], field != ttFilenameExt || S.Tooltips[ttFilename], S.Tooltips[field]);
    }
    if (S.View >= 0) {
        Set("ActionClearFilter", S.FilterEnabled);
        if (S.View == 0) {
            Set("ActionToggleMapMode", true).Caption =
                S.MapMode ? QStringLiteral("View Thumbnails") : QStringLiteral("View Map");
        } else {
            // Outside the album view the command is disabled, and its caption goes back to "View
            // Map" whatever MapMode says.
            Set("ActionToggleMapMode", false).Caption = QStringLiteral("View Map");
        }
    }
    if (S.Closing) {
        return;
    }
    Check("ActionShowArchivedRemoved", true, S.DisplayArchivedDeleted);
    if (S.View >= 0) {
        Set("ActionShowFullScn", S.HasIndex && !S.ViewerShown && S.View != 1 && !S.FilteredEmpty);
        // Only the album view can toggle its tree; in the others the command is disabled and shown
        // as checked.
        Check("ActionToggleTree", S.View == 0, S.View == 0 ? S.TreeVisible : true);
        Set("ActionFilter", S.View == 0 || S.View == 2);
    }
    // The preview counts as shown only while the properties are shown too, so hiding the
    // properties clears this check mark.
    Check("ActionViewPreview", true, S.PreviewShown && S.PropertiesShown);
}

void TRules::SortAndThumbnailCommands() {
    if (S.Closing) {
        return;
    }
    // Reordering needs an album selected and the pictures sorted by sequence; under another sort
    // order the command is disabled.
    Set("ActionReorderPics", S.View == 0 && S.SortBySeq && S.AlbumSelected);
    Check("ActionSmallThumbs", true, S.ThumbMode == 0);
    Check("ActionMedThumbs", true, S.ThumbMode == 1);
    Check("ActionLargeThumbs", true, S.ThumbMode == 2);
}

// The three imports from a folder or file are decided before the closing test, so they get a state
// even while closing.
void TRules::OpeningCommands() {
    const bool editable = S.Editable();
    const bool any = S.Selected > 0;
    Set("ActionImportFolder", editable);
    Set("ActionImportCorvane", editable);
    Set("ActionImportDataFile", editable);
    if (S.Closing) {
        return;
    }
    // The explorer imports its folder (the selection, or all), never a watch folder's pictures.
    const bool importHere = S.View == 1 ? S.DeviceOkToImport : S.View == 2 && !S.InsideWatchFolders;
    // For example, the device view with DeviceOkToImport set enables this in an editable library,
    // while the album view never does.
    Set("ActionImport", importHere && editable);
    for (const char* name :
         {"ActionImportAlbums", "ActionExportAlbums", "ActionExportHtml", "ActionSendFacebook",
          "ActionPrintContactSheet", "ActionCreateCD", "ActionCreatePhotoShow", "ActionCreateSlideshow",
          "ActionArchive", "ActionArchiveRestore", "ActionArchiveVerify", "ActionArchiveMaint",
          "ActionRenameWizard", "ActionSync"}) {
        Set(name, editable);
    }
    // Sending asks only for a selection, so it also works in a read-only library.
    Set("ActionSendEmail", any);
    // One selected video disables printing, but two selected videos do not, since the kind is
    // checked only for a single item.
    Set("ActionPrint", any && (S.Selected != 1 || S.SinglePicture));
    Set("ActionUpdateEXIF", S.HasIndex && editable);
    Set("ActionClearExifUpdates", S.PendingMetadataUpdates);
    Set("ActionBulkOps", editable && any);
    Set("ActionDisplayWebSettings", !S.DiscMode && !S.ReadOnly);
    Set("ActionAccountStatus", !S.ReadOnly && S.UserHasEmail);
}

// Only the tools command is decided while closing. Some commands here test ReadOnly alone and
// others the wider Editable, so the two are not interchangeable.
void TRules::LibraryAndHelpCommands() {
    Set("ActionEditTools", !S.ReadOnly);
    if (S.Closing) {
        return;
    }
    Set("ActionSetPicDir", !S.DiscMode);
    Set("ActionIndexfileBackups", S.Editable());
    Set("ActionIndexMaint", !S.ReadOnly && S.View >= 0);
    Set("ActionShowDups", S.Editable());
    Set("ActionRebuildAllThumbnails", S.Editable());
    Set("ActionSaveChanges", S.UnsavedChanges && !S.ReadOnly);
    Set("ActionSendLog", S.ErrorLogExists);
}

void TRules::DeviceCommands() {
    const bool device = S.View == 1;
    Set("ActionAddRemoteDevice", device && !S.ReadOnly && S.WatchOnline);
    Set("ActionRemoveRemoteDevice", device && S.DeviceRemoteSelected);
    if (S.Closing) {
        return;
    }
    // Kept as a reference because the caption below depends on the Enabled value just computed.
    TActionLook& sync =
        Set("ActionDeviceSyncOrCapture", device && !S.ReadOnly && S.DeviceSyncAllowed && S.WatchOnline);
    // The caption follows the device only while the command is available.
    if (sync.Enabled && !S.DeviceSyncLabel.isEmpty()) {
        // An available command without a device label gets no caption from here.
        sync.Caption = S.DeviceSyncLabel;
    }
    Set("ActionDeviceCapture", device && S.DeviceOkToImport);
    Set("ActionClearDeviceView", device && S.DeviceOkToImport);
    Set("ActionDeviceProperties", device && S.DeviceSelected);
    Set("ActionClearDevice", device && S.DeviceOkToClear);
    Set("ActionEjectDevice", device && S.DeviceEjectAllowed);
}

// Visibility follows WallpaperSupported alone and availability the selection, so on a system with
// wallpaper support the commands stay visible but disabled until one item is selected.
void TRules::WallpaperAndShopCommands() {
    if (S.Closing) {
        return;
    }
    const bool one = S.Selected == 1;
    for (const char* name : {"ActionWallpaperAuto", "ActionWallpaperCentered", "ActionWallpaperStretched",
                             "ActionWallpaperTiled"}) {
        Set(name, one).Visible = S.WallpaperSupported;
    }
    // Stricter than the single modes above: the one selected item must also be a picture.
    Set("ActionMainMenuWallpaper", one && S.SinglePicture).Visible = S.WallpaperSupported;
    Set("ActionPlaceOrder", S.CartHasItems);
    // Ordering is open to the album and explorer views. A lone video is refused, while a selection
    // of several passes even with videos in it.
    const bool order = (S.View == 0 || S.View == 2) && S.Selected > 0 && !(one && S.SingleVideo);
    Set("ActionAddPrintItem", order);
    Set("ActionSubMenuGiftItems", order);
}

// A command whose window is not there yet stays disabled whatever its rule says.
void TRules::WaitForHooks() {
    const QHash<QString, QString>& table = HookTable();
    // The hash gives its entries in no fixed order, which is harmless because each action is
    // judged by its own key.
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (!S.Hooks.contains(it.value())) {
            // Indexing creates the entry when no rule made one, so the command is reported as
            // disabled instead of missing. A caption or check mark already set by a rule is kept.
            Looks[it.key()].Enabled = false;
        } else if (!Looks.count(it.key()) && it.key() != QLatin1String("ActionWallpaperRestore")) {
            // A command without a rule of its own is available once its window is there; only
            // the wallpaper restore keeps the state its commands give it.
            Looks[it.key()].Enabled = true;
        }
    }
}

} // namespace

// The flags count only for a single selection, and the video flag is tested first.
QString DeleteCaption(int selected, bool singleVideo, bool singlePicture) {
    if (selected == 1 && singleVideo) {
        return QStringLiteral("Delete Video");
    }
    if (selected == 1 && singlePicture) {
        return QStringLiteral("Delete Picture");
    }
    if (selected > 1) {
        return QStringLiteral("Delete Selected Files (") + QString::number(selected) + QStringLiteral(")");
    }
    // Reached with nothing selected, or with one item that is neither a video nor a picture.
    return QStringLiteral("Delete selected item(s)");
}

// Gives an empty string for an action that waits for no hook.
QString HookOfAction(const QString& action) {
    return HookTable().value(action);
}

// The seven groups set different actions, so their order among themselves does not matter. A new
// group belongs before WaitForHooks, or its commands would escape the hook test.
std::map<QString, TActionLook> ComputeActionLooks(const TActionSnapshot& s) {
    TRules rules(s);
    rules.PictureCommands();
    rules.ViewCommands();
    rules.SortAndThumbnailCommands();
    rules.OpeningCommands();
    rules.LibraryAndHelpCommands();
    rules.DeviceCommands();
    rules.WallpaperAndShopCommands();
    // While closing, the frozen actions keep their state: those the rules left alone are not
    // touched by the wait either.
    if (!s.Closing) {
        rules.WaitForHooks();
    }
    return rules.Looks;
}
