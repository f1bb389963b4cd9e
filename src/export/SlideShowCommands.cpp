/*
 * Installs the main window's slide-show command. Each call builds a fresh host of callbacks that
 * reach back into the main window, adds the player program's folder, and runs the wizard with the
 * window as its parent. The callbacks hold the window by reference, so it must outlive them.
 */
#include "export/SlideShowCommands.h"

#include "Library/Utils/library/CvIndexFile.h"
#include "export/CreateSlideShow.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"

#include <QFileDialog>
#include <QProcess>

namespace {

// Null when the window's current view is not an album view, so callers must test the result.
TFormAlbumView* AlbumViewOf(TFormMainFrm& frm) {
    return dynamic_cast<TFormAlbumView*>(frm.AlbumView());
}

TSlideShowWizardHost MakeHost(TFormMainFrm& frm) {
    TSlideShowWizardHost host;
    FillShowWizardHost(host, frm, "Choose the album or sub-album to hold the new group.");
    // Looks the view up at each call; gives null without an album view or an open index file.
    host.LibraryPicts = [&frm]() -> TPictList* {
        TFormAlbumView* view = AlbumViewOf(frm);
        return view && view->IndexFile() ? &view->IndexFile()->GetPictList() : nullptr;
    };
    host.ChooseDestFile = [&frm](const QString& start) -> std::optional<QString> {
        QFileDialog dialog(&frm, "Save Slideshow", start, "Slide show (*.run)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix("run");
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? std::optional(dialog.selectedFiles().first())
                   : std::nullopt;
    };
    // The saved file itself with no arguments and no shell, so any name starts as it is.
    host.RunProgram = [](const QString& program) { QProcess::startDetached(program, {}); };
    return host;
}

} // namespace

void LinkSlideShowCommands(TFormMainFrm& frm, const QString& stubFolder) {
    frm.Commands.DisplaySlideShowWizard = [&frm, stubFolder](TPictList& picts, bool selection,
                                                             TCvGroup* group) {
        TSlideShowWizardHost host = MakeHost(frm);
        host.StubFolder = stubFolder;
        DisplaySlideShowWizard(picts, selection, group, host, &frm);
    };
}
