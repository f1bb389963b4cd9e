#pragma once
// Making a picture the desktop wallpaper and putting the user's own back. The picture is
// written as a bitmap into this user's data folder and handed to the desktop through
// TWallPaper; the wallpaper the user had before the program first changed it is kept in the
// library's preferences (WallSet, WallRestoreBack, WallRestoreTile, WallRestoreStretch).
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class TMainFrameView;
class TPict;
class TWallPaper;

// The program's own wallpaper file, "NORVIK Background.bmp" in the user's data folder.
QString WallpaperFileName();

// The session's desktop, made on first use; tests give one over a fake command runner.
TWallPaper& DesktopWallPaper();
void SetDesktopWallPaperForTesting(std::unique_ptr<TWallPaper> paper);
// False where the desktop offers no wallpaper interface: the wallpaper commands stay hidden.
bool WallpaperCommandsAvailable();

// The screen the auto-size style fits the picture to (unset: the primary screen).
extern std::function<QSize()> WallpaperScreenSize;
// The full-screen viewer's current picture while the viewer is shown, else null.
extern std::function<TPict*()> ViewerShownPicture;

// Makes the picture file the wallpaper: tiled, stretched, or (neither) centred; with
// fitToScreen it is first resized to the screen. Failures of the picture are shown in boxes.
void WallpaperPic(const QString& file, bool tile, bool stretch, bool fitToScreen);
// Puts back the remembered wallpaper, if any, and forgets it.
void WallpaperRestore();
// The four style commands, with the main window's current view (nothing without one): the
// viewer's picture while it is shown, else the view's single selected item. True when a wallpaper was set
// (the caller enables "Wallpaper - Restore").
bool SetSelectedAsWallpaper(TMainFrameView* currentView, bool tile, bool stretch, bool fitToScreen);
