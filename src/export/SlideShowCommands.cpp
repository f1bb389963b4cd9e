#include "export/SlideShowCommands.h"

#include "Library/Utils/library/CvIndexFile.h"
#include "dialogs/SelectGroups.h"
#include "export/CreateSlideShow.h"
#include "main/AlbumView.h"
#include "main/FormMainFrm.h"

#include <QFileDialog>
#include <QProcess>

namespace {

TFormAlbumView* AlbumViewOf(TFormMainFrm& frm) {
    return dynamic_cast<TFormAlbumView*>(frm.AlbumView());
}

TSlideShowWizardHost MakeHost(TFormMainFrm& frm) {
    TSlideShowWizardHost host;
    host.Prompter = &frm.Prompter();
    host.StopBackgroundTasks = [&frm] {
        if (TFormAlbumView* view = AlbumViewOf(frm)) {
            view->StopAllBackgroundTasks();
        }
    };
    host.RestartBackgroundTasks = [&frm] {
        if (TFormAlbumView* view = AlbumViewOf(frm)) {
            view->RestartAllBackgroundTasks();
            view->AddParseWorkToBackgroundList(false, QString());
        }
    };
    host.RefreshDisplayedPics = [&frm] {
        if (TFormAlbumView* view = AlbumViewOf(frm)) {
            view->RefreshDisplayedPics();
        }
    };
    host.LibraryPicts = [&frm]() -> TPictList* {
        TFormAlbumView* view = AlbumViewOf(frm);
        return view && view->IndexFile() ? &view->IndexFile()->GetPictList() : nullptr;
    };
    host.AddToAlbumAndGroup = [&frm](TPict* pict, TCvAlbum* album, TCvGroup* group) {
        if (TFormAlbumView* view = AlbumViewOf(frm)) {
            view->AddToAlbumAndGroup(pict, album, group);
        }
    };
    host.ChooseAlbumGroup = [&frm](TCvGroup* current) -> TCvGroup* {
        TFormAlbumView* view = AlbumViewOf(frm);
        if (!view || !view->IndexFile()) {
            return nullptr;
        }
        TCvGroup* group = current;
        const bool ok =
            EditGroupSelection(view->IndexFile()->GetAlbums(),
                               "Choose the album or sub-album to hold the new group.", "Select Album", group);
        return ok ? group : nullptr;
    };
    host.ChooseAudioFile = [&frm](const QString& start) -> std::optional<QString> {
        const QString file = QFileDialog::getOpenFileName(&frm, "Select audio file", start,
                                                          "Mpeg audio (*.mp3);;Wav Audio (*.wav)");
        return file.isEmpty() ? std::nullopt : std::optional(file);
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
