/*
 * Makes a picture the desktop wallpaper and later puts the user's own back. SetSelectedAsWallpaper
 * chooses the picture; WallpaperPic remembers the present wallpaper, writes the picture to one
 * fixed bitmap file and points the desktop at it. WallpaperRestore goes the other way, from the
 * settings string in the registry or, when that is empty, from the preferences. AmPrefs->WallSet
 * ties the two together: it is set when a wallpaper is remembered and cleared once it is restored.
 */
#include "main/commands/WallpaperCommands.h"

#include "Library/Utils/core/AppNames.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/system/LibRegistry.h"
#include "Library/Utils/system/Walpaper.h"
#include "admin/AmPrefs.h"
#include "dialogs/DialogServices.h"
#include "imaging/LibImageBox.h"
#include "imaging/PictImaging.h"
#include "main/baseview/BaseView.h"
#include "main/frame/FormMainFrm.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>

// Optional: while it is empty, ScreenSize asks the primary screen.
std::function<QSize()> WallpaperScreenSize;
// Optional: a picture it returns goes before the selection, and null leaves the choice to the
// current view.
std::function<TPict*()> ViewerShownPicture;

namespace {

constexpr int kBitmapFormat = 2;
// Every desktop setting the commands change, in the desktop's own values: the user's, beside
// the preferences that say a wallpaper of ours is set.
const QString kSavedSettingsValue = QStringLiteral("WallRestoreSettings");
constexpr int kResizeMethod = 6;

// The one holder behind DesktopWallPaper and SetDesktopWallPaperForTesting. It starts out empty,
// so the desktop object is made only when it is first needed.
std::unique_ptr<TWallPaper>& WallPaperInstance() {
    static std::unique_ptr<TWallPaper> paper;
    return paper;
}

// An empty size means that there is no screen; WriteWallpaperBitmap treats it as a failed resize.
QSize ScreenSize() {
    if (WallpaperScreenSize) {
        return WallpaperScreenSize();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

void WallpaperErrorBox(const QString& text) {
    DialogPrompter().ShowMessage(QStringLiteral("Error"), text, true, false);
}

// The current wallpaper is remembered only while it is not the program's own file, so that a
// second picture in a row still restores the user's wallpaper.
void RememberUsersWallpaper(TWallPaper& paper, const QString& target) {
    const QString current = paper.GetWallpaper();
    // If the user picked another wallpaper since the last call, current differs from target again
    // and the new choice replaces the remembered one. Without preferences nothing is remembered,
    // and WallpaperRestore will have nothing to do.
    if (current == target || !AmPrefs) {
        return;
    }
    AmPrefs->WallSet = true;
    AmPrefs->WallRestoreBack = current;
    AmPrefs->WallRestoreTile = paper.GetTile();
    AmPrefs->WallRestoreStretch = paper.GetStretch();
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), kSavedSettingsValue, paper.SavedSettings());
    AmPrefs->SaveIfWritable();
}

// The picture as the bitmap file; false after its failure was shown.
bool WriteWallpaperBitmap(const QString& file, const QString& target, bool fitToScreen) {
    TCvImageBox box;
    ApplyPictureSettings(box);
    if (!box.Load(file)) {
        WallpaperErrorBox("Error loading image: " + file);
        return false;
    }
    if (fitToScreen) {
        const QSize screen = ScreenSize();
        try {
            // Thrown only to reach the catch below, so that a missing screen and a failed resize
            // end in the same message.
            if (screen.isEmpty()) {
                throw ECvPlainError(QStringLiteral("no screen"));
            }
            box.OpResizeEx(screen.width(), screen.height(), kResizeMethod, true);
        } catch (const std::exception&) {
            // Shown as the one resize message; the wallpaper stays as it was.
            WallpaperErrorBox(QStringLiteral("Error resizing picture for wallpaper."));
            return false;
        }
    }
    // The data folder may not exist yet on first use, and saving does not work without it; mkpath
    // also succeeds when the folder is already there.
    QDir().mkpath(QFileInfo(target).absolutePath());
    bool saved = false;
    try {
        saved = box.Save(target, kBitmapFormat, false);
    } catch (const std::exception&) {
        // Reported by the box below, as a failed save is.
        saved = false;
    }
    if (!saved) {
        WallpaperErrorBox("Error saving wallpaper image: " + target);
    }
    return saved;
}

} // namespace

QString WallpaperFileName() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/NORVIK Background.bmp");
}

TWallPaper& DesktopWallPaper() {
    std::unique_ptr<TWallPaper>& paper = WallPaperInstance();
    if (!paper) {
        paper = std::make_unique<TWallPaper>();
    }
    return *paper;
}

// Replacing the object ends the former one, so references taken from DesktopWallPaper earlier must
// no longer be used. A null paper makes the next call of DesktopWallPaper create a new object.
void SetDesktopWallPaperForTesting(std::unique_ptr<TWallPaper> paper) {
    WallPaperInstance() = std::move(paper);
}

bool WallpaperCommandsAvailable() {
    return DesktopWallPaper().Available();
}

void WallpaperPic(const QString& file, bool tile, bool stretch, bool fitToScreen) {
    CvGuard(" Error in WallpaperPic: ", [&] {
        TWallPaper& paper = DesktopWallPaper();
        const QString target = WallpaperFileName();
        // Has to come before SetWallpaper: afterwards GetWallpaper would name the program's own
        // file, and the user's wallpaper could not be found out any more.
        RememberUsersWallpaper(paper, target);
        if (!WriteWallpaperBitmap(file, target, fitToScreen)) {
            return;
        }
        paper.SetTileAndStretch(tile, stretch);
        paper.SetWallpaper(target);
    });
}

void WallpaperRestore() {
    CvGuard(" Error in WallpaperRestore: ", [] {
        const bool portable = FormMainFrm && FormMainFrm->PortableDriveMode;
        if (portable || !AmPrefs || !AmPrefs->WallSet) {
            return;
        }
        TWallPaper& paper = DesktopWallPaper();
        // The desktop's own values where they were saved: tile and stretch alone would turn a
        // style such as "zoom" into a centred picture.
        const QString saved = ReadRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), kSavedSettingsValue);
        if (!saved.isEmpty()) {
            paper.RestoreSettings(saved);
            // Emptied after use, so that a later restore cannot apply these old settings in place
            // of newer ones.
            WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), kSavedSettingsValue, QString());
        } else {
            paper.SetTileAndStretch(AmPrefs->WallRestoreTile, AmPrefs->WallRestoreStretch);
            paper.SetWallpaper(AmPrefs->WallRestoreBack);
        }
        // With the mark cleared, a second restore returns at the check above and leaves alone
        // whatever wallpaper the user has chosen since.
        AmPrefs->WallSet = false;
        AmPrefs->SaveIfWritable();
    });
}

// True means that one picture was found and handed to WallpaperPic, which shows load and save
// failures in its own boxes.
bool SetSelectedAsWallpaper(TMainFrameView* currentView, bool tile, bool stretch, bool fitToScreen) {
    return CvGuard(" Error in FormMainFrm.SetSelectedAsWallpaper: ", [&] {
        if (!currentView) {
            return false;
        }
        TPict* pict = ViewerShownPicture ? ViewerShownPicture() : nullptr;
        if (!pict) {
            auto* view = dynamic_cast<TFormBaseView*>(currentView);
            const std::vector<TPict*>* selected = view ? view->GetSelectedList() : nullptr;
            // Exactly one picture must be selected; with none or with two there is no clear
            // choice, and the answer is false.
            if (!selected || selected->size() != 1) {
                return false;
            }
            pict = selected->front();
        }
        // Qt keeps override cursors on a stack, so this call needs exactly one restore on either
        // way out, including the one by exception.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            WallpaperPic(pict->FileName(), tile, stretch, fitToScreen);
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        return true;
    });
}
