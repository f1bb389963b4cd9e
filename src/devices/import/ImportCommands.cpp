#include "devices/import/ImportCommands.h"

#include "devices/import/ImportMerge.h"
#include "devices/import/ImportWizard.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"

void LinkImportCommands(TFormMainFrm& frm) {
    frm.Commands.StartImportWizardForPath = [&frm](const QString& folder, const QStringList& files) {
        auto* view = dynamic_cast<TFormAlbumView*>(frm.AlbumView());
        return view && StartImportWizardForPath(*view, frm.Prompter(), folder, files, &frm);
    };
    // The online import runs on the merge engine: without it the menu item stays disabled.
    if (ImportMergeMaker()) {
        frm.Commands.StartImportWizardForCorvane = [&frm] {
            if (auto* view = dynamic_cast<TFormAlbumView*>(frm.AlbumView())) {
                StartImportWizardForCorvane(*view, frm.Prompter(), &frm);
            }
        };
    }
    frm.Commands.StartImportWizard = [&frm] {
        auto* view = dynamic_cast<TFormAlbumView*>(frm.AlbumView());
        return view && StartImportWizard(*view, frm.Prompter(), &frm);
    };
    // The data-file source runs on the merge engine: without one the item stays disabled.
    if (ImportMergeMaker()) {
        frm.Commands.StartImportWizardForDataFile = [&frm] {
            if (auto* view = dynamic_cast<TFormAlbumView*>(frm.AlbumView())) {
                StartImportWizardForDataFile(*view, frm.Prompter(), &frm);
            }
        };
    }
}
