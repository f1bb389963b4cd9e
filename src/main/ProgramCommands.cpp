/*
 * Fills the main window's command hooks with lambdas that forward to the about box, the system
 * information window and the wallpaper functions; they capture nothing, so they stay usable after
 * LinkProgramCommands returns.
 */
#include "main/ProgramCommands.h"

#include "main/FormAbout.h"
#include "main/FormMainFrm.h"
#include "main/FormSysInfo.h"
#include "main/WallpaperCommands.h"

void LinkProgramCommands(TFormMainFrm& frm) {
    TMainCommandHooks& commands = frm.Commands;
    commands.ShowAbout = [] { ShowAbout(); };
    commands.ShowSystemInfo = [] { ShowSystemInformation(); };
    commands.WallpaperSupported = [] { return WallpaperCommandsAvailable(); };
    commands.WallpaperPic = [](const QString& file, bool tile, bool stretch, bool fitToScreen) {
        WallpaperPic(file, tile, stretch, fitToScreen);
    };
    commands.WallpaperRestore = [] { WallpaperRestore(); };
}
