#include "export/photoshow/PhotoShowCommands.h"

#include "Library/Utils/library/CvIndexFile.h"
#include "dialogs/SelectGroups.h"
#include "export/photoshow/CreatePhotoShow.h"
#include "main/AlbumView.h"
#include "main/FormMainFrm.h"

#include <QColorDialog>
#include <QFileDialog>

namespace {

TFormAlbumView* AlbumViewOf(TFormMainFrm& frm) {
    return dynamic_cast<TFormAlbumView*>(frm.AlbumView());
}

TPhotoShowWizardHost MakeHost(TFormMainFrm& frm) {
    TPhotoShowWizardHost host;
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
    host.Library = [&frm]() -> TCvIndexFile* {
        TFormAlbumView* view = AlbumViewOf(frm);
        return view ? view->IndexFile() : nullptr;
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
        const bool ok = EditGroupSelection(view->IndexFile()->GetAlbums(), "Choose the album or sub-album.",
                                           "Select Album", group);
        return ok ? group : nullptr;
    };
    host.ChooseAudioFile = [&frm](const QString& start) -> std::optional<QString> {
        const QString file = QFileDialog::getOpenFileName(&frm, "Select audio file", start,
                                                          "Mpeg audio (*.mp3);;Wav Audio (*.wav)");
        return file.isEmpty() ? std::nullopt : std::optional(file);
    };
    host.ChooseDestFile = [&frm](const QString& start, bool wmv) -> std::optional<QString> {
        QFileDialog dialog(&frm, "Save Photo Show", start, wmv ? "Windows Media (*.wmv)" : "Video (*.avi)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(wmv ? "wmv" : "avi");
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? std::optional(dialog.selectedFiles().first())
                   : std::nullopt;
    };
    host.ChooseColor = [&frm](const QColor& start) {
        return QColorDialog::getColor(start, &frm, "Caption colour");
    };
    return host;
}

} // namespace

void LinkPhotoShowCommands(TFormMainFrm& frm) {
    frm.Commands.DisplayPhotoShowWizard = [&frm](TPictList& picts, bool selection, TCvGroup* group) {
        DisplayPhotoShowWizard(picts, selection, group, MakeHost(frm), &frm);
    };
}
