#pragma once
// What the main window asks of the picture view it shows. The album view, the device view and
// the folder explorer view implement it; every operation has a harmless default so that a view
// overrides only what it has. The main window owns none of the views' data.
#include <QString>

#include <functional>

class QObject;
class QWidget;

// State of a view's background worker, as the status bar shows it.
enum TBackgroundState { bsIdle = 0, bsBuilding = 1, bsScanning = 2, bsWritingMetadata = 3, bsError = 4 };

// When this computer's row of active_sessions wants renewing again. Every 10 seconds while
// another computer's session is live (or the row could not be written); before it goes stale
// while this computer scans a watch folder that a computer opening the library later could
// otherwise claim; else not until another computer opens the library.
enum class TSessionRenewal { Soon, BeforeStale, WhenAnotherJoins };

class TMainFrameView {
public:
    virtual ~TMainFrameView() = default;

    // The view's window, placed as a page of the main window.
    virtual QWidget* Form() = 0;

    // Once, from the main window's initialisation, after the view was placed.
    virtual void Initialize() {}
    // The view's first showing: from then on its grid reports every selection change.
    virtual void FormShow() {}
    virtual void OnDisplay() {}
    virtual void OnHidingView() {}
    // sender: the object whose selection changed, or nil.
    virtual void OnSelectionChange(QObject* sender) {}
    virtual void OnChangeThumbnailSize(int mode) {}
    virtual void OnPrefsChanged() {}
    // Stops the view's background work (bounded wait) and lets go of what it holds.
    virtual void Shutdown() {}
    virtual QString GetSelectionMsg() { return {}; }
    virtual int GetSplitterPos() { return 0; }
    virtual void SetSplitterPos(int pos) {}
    // The view's filter as XML text, and the quick search.
    virtual QString GetFilterText() { return {}; }
    virtual void SetFilterText(const QString& text) {}
    virtual void PerformQuickFilter(const QString& text) {}
    virtual void ClearQuickFilter() {}
    // Filters, sorts and shows the view's pictures again (the date bar follows).
    virtual void RefreshDisplayedPics() {}
    // The date bar takes the range of the view's filter; and the user changed that range.
    virtual void SetTimelineFromViewFilter() {}
    virtual void SelTimePicChangedDates() {}
    // Whether the user may change the sort order of the pictures shown.
    virtual bool SortAllowed() { return true; }
    // Device view: progress of the retrieval of a device's pictures, 0 when none.
    virtual int RetrievalProgress() { return 0; }
    // Device view: a drive (mount point) or device identifier to select once it is shown.
    virtual void OpenInView(const QString& drive, const QString& deviceId) {}

    // Set by the main window: called on the user-interface thread when the view's background
    // work or retrieval starts, so that the status bar looks only while there is work.
    std::function<void()> OnBackgroundActivity;
};

// The album view: it owns the open library in memory and its background work.
// Inherited virtually: the album view is both a base view and this.
class TMainFrameAlbumView : public virtual TMainFrameView {
public:
    // Loads the whole library of the open database; picFolder is the picture folder of a new
    // library (created, and a former version's index offered), else empty.
    virtual void LoadAllNdxData(const QString& picFolder) {}
    virtual void RescanPictureDir() {}
    virtual void RebuildTree() {}
    // Saves pending changes, stops background work and clears the tree.
    virtual void CloseDatabase() {}
    virtual void StopAllBackgroundTasks() {}
    virtual bool IsMapMode() { return false; }
    virtual void CheckForFirstScan() {}
    // The selected album-tree node as captions joined by "/", root included.
    virtual QString GetSelectedPath() { return {}; }
    virtual void SelectPath(const QString& path) {}
    // At least one watch folder of this computer is online.
    virtual bool HasOnlineWatchFolder() { return false; }
    virtual void BackgroundStatus(int& state, int& progress) {
        state = bsIdle;
        progress = 0;
    }
    // Renews this computer's row of active_sessions and tells when it next wants renewing.
    virtual TSessionRenewal UpdateActiveSession() { return TSessionRenewal::WhenAnotherJoins; }
    // Another computer changed the library: reload what changed. True when something did.
    virtual bool CheckForDBChanges() { return false; }
    virtual void ReloadDbChanges() {}
    virtual void RebuildMainCaption() {}
    // Copies the picture's unchanged file to its backup name before a tool rewrites it; false
    // when a backup was wanted and could not be written (the user was told), so the file must
    // not be rewritten.
    virtual bool SavePicBackup(const QString& file) { return true; }

    // Set while a merge applies changes to the library: the periodic save and the reload of
    // another computer's changes wait until it ends.
    bool MergeApplying = false;
};
