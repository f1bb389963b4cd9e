#pragma once
// The main window's action states as a pure function of one snapshot of the program: the view,
// its selection, the library, the preferences, the windows shown and the focus. The main window
// takes the snapshot, runs the rules and applies what they give to its actions; tests run the
// rules on snapshots they write.
#include <QSet>
#include <QString>

#include <map>
#include <optional>

enum TFocusKind { fkNone = 0, fkGrid, fkTree, fkFolderTree, fkEdit, fkOther };

enum TTooltipField {
    ttCaption = 0,
    ttComment,
    ttKeywords,
    ttFilename,
    ttFilenameExt,
    ttPicDate,
    ttDimensions,
    ttFiledate,
    ttFilesize,
    ttAuthor,
    ttCopyright,
    ttCount
};

struct TActionSnapshot {
    // 0 album, 1 device, 2 explorer view; -1 when there is none.
    int View = -1;
    int Selected = 0;
    // Exactly one item is selected and it is a picture file, or a video file.
    bool SinglePicture = false;
    bool SingleVideo = false;
    // The view shows a library (its index).
    bool HasIndex = false;
    bool ReadOnly = false;
    // A watch folder of this computer is online.
    bool WatchOnline = false;
    bool Closing = false;
    bool ViewerShown = false;
    bool SlideShowShown = false;
    bool DiscMode = false;
    TFocusKind Focus = fkNone;
    // What the view answers.
    bool CanEdit = false;
    bool SelectAllEnabled = false;
    bool OkToCut = false;
    bool OkToCopy = false;
    bool OkToPaste = false;
    bool OkToAssignLocation = false;
    bool AllHidden = true;
    int PublishedMode = 3;
    // The explorer view's folder lies inside a watch folder; it can be added or removed as one.
    bool InsideWatchFolders = false;
    bool CurFolderWatchable = false;
    // The album view's selected group can lose pictures (an album's group, not a smart album), and
    // it is a user sub-album.
    bool RemovableGroup = false;
    bool SubAlbumGroup = false;
    bool SingleBackupExists = false;
    bool FilterEnabled = false;
    bool FilteredEmpty = true;
    bool MapMode = false;
    bool TreeVisible = true;
    bool PreviewShown = false;
    bool PropertiesShown = false;
    bool SortBySeq = false;
    bool AlbumSelected = false;
    int ThumbMode = 2;
    // Preferences.
    bool ShowHidden = false;
    bool DisplayArchivedDeleted = false;
    bool ShowStatusBar = true;
    bool ShowDateBar = false;
    bool RecursiveMode = true;
    bool Tooltips[ttCount] = {};
    // The library and the program.
    bool ErrorLogExists = false;
    bool UnsavedChanges = false;
    bool PendingMetadataUpdates = false;
    bool UserHasEmail = false;
    // The command entries that are set (TMainCommandHooks::SetNames) and what some of them answer.
    QSet<QString> Hooks;
    bool DeviceSelected = false;
    bool DeviceSyncAllowed = false;
    bool DeviceOkToImport = false;
    bool DeviceOkToClear = false;
    bool DeviceEjectAllowed = false;
    bool DeviceRemoteSelected = false;
    QString DeviceSyncLabel;
    bool CartHasItems = false;
    int CanUndo = 0;
    int CanRedo = 0;
    bool WallpaperSupported = false;

    bool Editable() const { return !ReadOnly && WatchOnline; }
    bool Has(const char* hook) const { return Hooks.contains(QLatin1String(hook)); }
};

// What an action shows; a value left empty stays as it is.
struct TActionLook {
    bool Enabled = true;
    std::optional<bool> Checked;
    std::optional<QString> Caption;
    std::optional<bool> Visible;
};

// The state of every action the snapshot decides; an action not in the result keeps its state.
std::map<QString, TActionLook> ComputeActionLooks(const TActionSnapshot& s);

// The entry an action's command waits for (empty: none).
QString HookOfAction(const QString& action);

// The delete action's caption for the selection.
QString DeleteCaption(int selected, bool singleVideo, bool singlePicture);
