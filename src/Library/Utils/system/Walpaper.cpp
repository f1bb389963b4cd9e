/*
 * Puts the wallpaper properties on top of a desktop object chosen at construction, which stays
 * null when the session has no known wallpaper setting. Writes first pass IgnoresWrites, then
 * reach the desktop through Desktop(), which raises in the null case; GetWallpaper, GetStretch and
 * SavedSettings answer empty or false instead. Style changes hand the current picture, if there is
 * one, to SetWallpaper again, so they update PathBuffer too.
 */
#include "Library/Utils/system/Walpaper.h"

TWallPaper::TWallPaper(QObject* parent) : QObject(parent), FRunner(MakeProcessRunner()) {
    FDesktop = MakeSessionWallpaper(*FRunner);
}

TWallPaper::TWallPaper(std::unique_ptr<CommandRunner> runner, const QString& currentDesktop,
                       const QString& configFolder, QObject* parent)
    : QObject(parent), FRunner(std::move(runner)) {
    // The parameter is empty after the move, so the desktop gets the runner through FRunner.
    // FRunner is declared before FDesktop and therefore outlives it.
    FDesktop = MakeDesktopWallpaper(currentDesktop, *FRunner, configFolder);
}

TWallPaper::~TWallPaper() = default;

bool TWallPaper::IgnoresWrites() const {
    return (ComponentState & (csDesigning | csLoading | csReading)) != 0;
}

DesktopWallpaper& TWallPaper::Desktop() const {
    if (!FDesktop) {
        throw WallpaperError(QStringLiteral("This desktop offers no wallpaper setting"));
    }
    return *FDesktop;
}

QString TWallPaper::GetWallpaper() const {
    return FDesktop ? FDesktop->ImagePath() : QString();
}

void TWallPaper::SetWallpaper(const QString& path) {
    if (IgnoresWrites()) {
        return;
    }
    PathBuffer = path;
    Desktop().SetImagePath(path);
}

bool TWallPaper::GetTile() const {
    return Desktop().Style() == WallpaperStyle::Tiled;
}

bool TWallPaper::GetStretch() const {
    return FDesktop && FDesktop->Style() == WallpaperStyle::Stretched;
}

void TWallPaper::ChangeStyle(WallpaperStyle on, bool value) {
    if (IgnoresWrites()) {
        return;
    }
    DesktopWallpaper& desktop = Desktop();
    // Switching a style off counts only while it is the current one: Stretch off on a tiled
    // desktop keeps it tiled.
    if (value) {
        desktop.SetStyle(on);
    } else if (desktop.Style() == on) {
        desktop.SetStyle(WallpaperStyle::Centered);
    }
    // Writing the picture again makes every desktop apply the new style at once.
    const QString current = desktop.ImagePath();
    if (!current.isEmpty()) {
        SetWallpaper(current);
    }
}

void TWallPaper::SetTile(bool tile) {
    ChangeStyle(WallpaperStyle::Tiled, tile);
}

void TWallPaper::SetStretch(bool stretch) {
    ChangeStyle(WallpaperStyle::Stretched, stretch);
}

QString TWallPaper::SavedSettings() const {
    return FDesktop ? FDesktop->SavedSettings() : QString();
}

void TWallPaper::RestoreSettings(const QString& saved) {
    if (IgnoresWrites()) {
        return;
    }
    Desktop().RestoreSettings(saved);
}

void TWallPaper::SetTileAndStretch(bool tile, bool stretch) {
    if (IgnoresWrites()) {
        return;
    }
    // ChangeStyle with false would centre only a matching style, so the case with neither flag
    // sets Centered itself below.
    if (tile || stretch) {
        ChangeStyle(tile ? WallpaperStyle::Tiled : WallpaperStyle::Stretched, true);
        return;
    }
    DesktopWallpaper& desktop = Desktop();
    desktop.SetStyle(WallpaperStyle::Centered);
    const QString current = desktop.ImagePath();
    if (!current.isEmpty()) {
        SetWallpaper(current);
    }
}
