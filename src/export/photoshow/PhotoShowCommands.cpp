/*
 * Hands the main window's photo-show entry a function that opens the wizard with a host made
 * afresh for each call. The host's functions keep a reference to the main window, and Library
 * looks up the album view only when it is called, so without such a view it gives null.
 */
#include "export/photoshow/PhotoShowCommands.h"

#include "Library/Utils/library/CvIndexFile.h"
#include "export/photoshow/CreatePhotoShow.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"

#include <QColorDialog>
#include <QFileDialog>

namespace {

TFormAlbumView* AlbumViewOf(TFormMainFrm& frm) {
    return dynamic_cast<TFormAlbumView*>(frm.AlbumView());
}

TPhotoShowWizardHost MakeHost(TFormMainFrm& frm) {
    TPhotoShowWizardHost host;
    FillShowWizardHost(host, frm, "Choose the album or sub-album.");
    host.Library = [&frm]() -> TCvIndexFile* {
        TFormAlbumView* view = AlbumViewOf(frm);
        return view ? view->IndexFile() : nullptr;
    };
    host.ChooseDestFile = [&frm](const QString& start, bool wmv) -> std::optional<QString> {
        QFileDialog dialog(&frm, "Save Photo Show", start, wmv ? "Windows Media (*.wmv)" : "Video (*.avi)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(wmv ? "wmv" : "avi");
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? std::optional(dialog.selectedFiles().first())
                   : std::nullopt;
    };
    // A cancelled dialog returns an invalid QColor, so the caller has to check isValid before
    // using it.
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
