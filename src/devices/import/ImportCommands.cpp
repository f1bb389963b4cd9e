#include "devices/import/ImportCommands.h"

#include "devices/import/ImportWizard.h"
#include "main/AlbumView.h"
#include "main/FormMainFrm.h"

void LinkImportCommands(TFormMainFrm& frm) {
    frm.Commands.StartImportWizardForPath = [&frm] {
        if (auto* view = dynamic_cast<TFormAlbumView*>(frm.AlbumView())) {
            StartImportWizardForPath(*view, frm.Prompter(), QString(), {}, &frm);
        }
    };
    frm.Commands.StartImportWizard = [&frm] {
        auto* view = dynamic_cast<TFormAlbumView*>(frm.AlbumView());
        return view && StartImportWizard(*view, frm.Prompter(), &frm);
    };
}
