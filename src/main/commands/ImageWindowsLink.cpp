/*
 * Fills a TImageWindowServices table with callbacks into the preferences, the album view and the
 * current view, and installs it with SetImageWindowServices. The callbacks find their target anew
 * at each call, so a switched view or preferences set later are picked up without connecting
 * again. They hold the main window by reference and must not run once it is gone;
 * DisconnectImageWindows replaces them with an empty table.
 */
#include "main/commands/ImageWindowsLink.h"

#include "admin/AmPrefs.h"
#include "dialogs/viewer/ImageWindowServices.h"
#include "main/albumview/AlbumView.h"
#include "main/baseview/BaseView.h"
#include "main/frame/FormMainFrm.h"

namespace {

TBulkOpsPrefs LoadBulkOps() {
    TBulkOpsPrefs p;
    // Without preferences the caller gets a default-constructed set.
    if (!AmPrefs) {
        return p;
    }
    const TAmPrefs& a = *AmPrefs;
    // The values are matched by position, so their order must follow TBulkOpsPrefs. Two neighbours
    // of the same type that change places, such as ImgOpCustomW and ImgOpCustomH, would still
    // compile and end up in each other's field.
    p = {a.ImgOpRotate,      a.ImgOpAutoCorrect, a.ImgOpAutoLevel,    a.ImgOpAutoContrast, a.ImgOpAutoSharpen,
         a.ImgOpApplyFilter, a.ImgOpFilter,      a.ImgOpFilterVal,    a.ImgOpResize,       a.ImgOpSize,
         a.ImgOpAlgorithm,   a.ImgOpCustomW,     a.ImgOpCustomH,      a.ImgOpConvert,      a.ImgOpConvertVal,
         a.ImgOpOverwrite,   a.ImgOpSuffix,      a.ImgOpSaveExisting, a.ImgOpSaveTo,       a.ImgOpOnlyRotated,
         a.ImgOpKeep,        a.ImgOpWarnFormats, a.ImgOpCompression};
    return p;
}

// Counterpart of LoadBulkOps, matched by name: a new option has to be added in both. Without
// preferences the values are dropped.
void SaveBulkOps(const TBulkOpsPrefs& p) {
    if (!AmPrefs) {
        return;
    }
    TAmPrefs& a = *AmPrefs;
    a.ImgOpRotate = p.Rotate;
    a.ImgOpAutoCorrect = p.AutoCorrect;
    a.ImgOpAutoLevel = p.AutoLevel;
    a.ImgOpAutoContrast = p.AutoContrast;
    a.ImgOpAutoSharpen = p.AutoSharpen;
    a.ImgOpApplyFilter = p.ApplyFilter;
    a.ImgOpFilter = p.Filter;
    a.ImgOpFilterVal = p.FilterVal;
    a.ImgOpResize = p.Resize;
    a.ImgOpSize = p.Size;
    a.ImgOpAlgorithm = p.Algorithm;
    a.ImgOpCustomW = p.CustomW;
    a.ImgOpCustomH = p.CustomH;
    a.ImgOpConvert = p.Convert;
    a.ImgOpConvertVal = p.ConvertVal;
    a.ImgOpOverwrite = p.Overwrite;
    a.ImgOpSuffix = p.Suffix;
    a.ImgOpSaveExisting = p.SaveExisting;
    a.ImgOpSaveTo = p.SaveTo;
    a.ImgOpOnlyRotated = p.OnlyRotated;
    a.ImgOpKeep = p.Keep;
    a.ImgOpWarnFormats = p.WarnFormats;
    a.ImgOpCompression = p.Compression;
    // Saved once, after the last field is set, so the stored options belong to one set.
    a.SaveIfWritable();
}

} // namespace

void ConnectImageWindows(TFormMainFrm& frm) {
    TImageWindowServices s;
    s.EditPrefs = [] {
        TImageEditPrefs p;
        if (AmPrefs) {
            p.FixCompress = AmPrefs->FixCompress;
            p.MaxScaling = AmPrefs->MaxScaling;
        }
        return p;
    };
    s.LoadBulkOpsPrefs = LoadBulkOps;
    s.SaveBulkOpsPrefs = SaveBulkOps;
    // The cast gives null both for a missing view and for one of another class, so one null test
    // in each callback covers the two cases.
    const auto album = [&frm] { return dynamic_cast<TFormAlbumView*>(frm.AlbumView()); };
    const auto current = [&frm] { return dynamic_cast<TFormBaseView*>(frm.GetCurrentBaseView()); };
    s.LibraryIndex = [album]() -> TCvIndexFile* { return album() ? album()->IndexFile() : nullptr; };
    // Tested without the cast: a current view that is not a TFormBaseView counts here, although
    // CurrentSelection then returns an empty list.
    s.HasCurrentView = [&frm] { return frm.GetCurrentBaseView() != nullptr; };
    s.CurrentSelection = [current] {
        const std::vector<TPict*>* selected = current() ? current()->GetSelectedList() : nullptr;
        // The vector is copied, so a later change of the selection does not alter the caller's
        // list. The pictures are not copied; the pointers still refer to the same objects.
        return selected ? *selected : std::vector<TPict*>();
    };
    s.CurrentIndex = [current]() -> TCvIndexFile* {
        return current() ? current()->GetPicIndexFile() : nullptr;
    };
    s.CurrentSelectedPicsChanged = [current] {
        if (current()) {
            current()->SelectedPicsChanged();
        }
    };
    s.StopAllBackgroundTasks = [album] {
        if (album()) {
            album()->StopAllBackgroundTasks();
        }
    };
    s.EnableWatchDirRescan = [album] {
        if (album()) {
            album()->EnableWatchDirRescan();
        }
    };
    s.RescanPictureDir = [album] {
        if (album()) {
            album()->RescanPictureDir();
        }
    };
    SetImageWindowServices(std::move(s));
}

void DisconnectImageWindows() {
    SetImageWindowServices({});
}
