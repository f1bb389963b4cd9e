/*
 * Connects the main window's command hooks to the functions that carry them out. Most hooks are
 * thin lambdas that look up the viewer or the album view when called, because those windows can
 * come and go after linking. LinkProgramCommands sets its own hooks first, then the upkeep
 * commands, and finally runs the linkers that AddProgramCommandLinker collected. A linker must
 * therefore be added before the window is linked.
 */
#include "main/commands/ProgramCommands.h"

#include "dialogs/DialogServices.h"
#include "dialogs/editor/BulkImageOps.h"
#include "dialogs/editor/ExifUpdater.h"
#include "dialogs/editor/FixPhoto.h"
#include "dialogs/files/EditFileDest.h"
#include "dialogs/viewer/PicFullScn.h"
#include "main/albumview/AlbumView.h"
#include "main/commands/LibraryAdminHosts.h"
#include "main/commands/UpkeepCommands.h"
#include "main/commands/WallpaperCommands.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"
#include "main/rename/RenameWizard.h"
#include "main/windows/FormAbout.h"
#include "main/windows/FormSysInfo.h"

namespace {
// The list is a local static, built on first use, so a linker can be added even while other static
// objects are still being initialised.
std::vector<TProgramCommandLinker>& Linkers() {
    static std::vector<TProgramCommandLinker> linkers;
    return linkers;
}
} // namespace

// Adding only stores the linker. It takes effect at the next LinkProgramCommands, and adding the
// same one twice runs it twice.
void AddProgramCommandLinker(TProgramCommandLinker linker) {
    Linkers().push_back(std::move(linker));
}

void LinkProgramCommands(TFormMainFrm& frm) {
    TMainCommandHooks& commands = frm.Commands;
    commands.ShowManageDatabases = [&frm] { ManagePhotoLibraries(frm); };
    commands.FixPhotoInEditor = [](const QString& file, const QString& backup) {
        return FixPhotoInEditor(file, backup);
    };
    commands.ApplyBulkImageOperations = [](const TPictVector& picts) { ApplyBulkImageOperations(picts); };
    commands.UpdateEXIFImages = [] { UpdateEXIFImages(); };
    commands.ShowAbout = [] { ShowAbout(); };
    commands.ShowSystemInfo = [] { ShowSystemInformation(); };
    commands.WallpaperSupported = [] { return WallpaperCommandsAvailable(); };
    commands.WallpaperPic = [](const QString& file, bool tile, bool stretch, bool fitToScreen) {
        WallpaperPic(file, tile, stretch, fitToScreen);
    };
    commands.WallpaperRestore = [] { WallpaperRestore(); };

    // The viewer is made after the commands are linked; each call looks for it.
    const auto viewer = []() -> TFormPicFullScn* {
        // A viewer that exists but is hidden counts as none, so the viewer commands below do
        // nothing and ViewerCurrentPic gives null.
        return FormPicFullScn && FormPicFullScn->isVisible() ? FormPicFullScn : nullptr;
    };
    commands.ViewerVisible = [viewer] { return viewer() != nullptr; };
    commands.ViewerCurrentPic = [viewer]() -> TPict* { return viewer() ? viewer()->GetCurPic() : nullptr; };
    commands.ViewerDeleteCurrentPic = [viewer] {
        if (TFormPicFullScn* v = viewer()) {
            v->DeleteCurrentPic();
        }
    };
    commands.ViewerRemoveCurrentPicFromGroup = [viewer] {
        if (TFormPicFullScn* v = viewer()) {
            v->RemoveCurrentPicFromGroup();
        }
    };
    commands.ViewerDisplayWithDefault = [viewer] {
        if (TFormPicFullScn* v = viewer()) {
            v->DisplayWithDefaultViewer();
        }
    };
    // This copies the hook as it is now, so it must come after ViewerCurrentPic was set; a later
    // change to that hook does not reach the copy.
    ViewerShownPicture = commands.ViewerCurrentPic;

    // The dialogs' Help buttons ask for "help-<context>"; the manual opens on that topic.
    SetHelpHandler([&frm](const QString& page) {
        if (frm.MainActions) {
            // The part after the first dash is read as a number: "help-12" opens topic 12. Text
            // that is no number gives 0.
            frm.MainActions->ShowHelpTopic(page.section(u'-', 1).toInt());
        }
    });
    // Batch rename, and the album view's watch folders under the destination editor.
    commands.DisplayRenameWizard = [] { DisplayRenameWizard(); };
    // Looked up at each call, so the destination editor follows the view the main window has at
    // that moment.
    const auto albumView = [&frm] { return dynamic_cast<TFormAlbumView*>(frm.AlbumView()); };
    // The three callbacks are matched by position: the watch-folder node, the request for a first
    // scan, and whether that scan is still pending. Without an album view they answer null,
    // nothing and false.
    SetDestinationTreeSource({
        [albumView]() -> const QStandardItem* {
            return albumView() ? albumView()->LocateWatchDirTreeNode() : nullptr;
        },
        [albumView] {
            if (TFormAlbumView* view = albumView()) {
                view->CheckForFirstScan();
            }
        },
        [albumView] { return albumView() && albumView()->FirstScanPending(); },
    });
    LinkUpkeepCommands(frm);
    // Linkers run last and in the order they were added, so one may replace a hook set above, and
    // a later linker wins over an earlier one.
    for (const TProgramCommandLinker& linker : Linkers()) {
        linker(frm);
    }
}
