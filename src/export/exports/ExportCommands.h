#pragma once
// Joins the export wizard to the main window: File > Export > "Export to Folder", "Export to
// Html" and "Send to Facebook" open it in modes 0, 1 and 2 on the current view's library.
#include "export/discs/DiscCommands.h"
#include "export/exports/FormExportWizard.h"

#include <functional>

class TFormMainFrm;
class TCvIndexFile;

// Library is the current view's (the album view's when the current view has none).
struct TExportCommandHost : TExportCommandHostBase {
    TExportWizardHost Wizard;
    // Called with the wizard before it shows (tests act on it there).
    std::function<void(TFormExportWizard&)> BeforeShow;
};

TExportCommandHost MakeExportCommandHost(TFormMainFrm& frm);
void DisplayExportWizard(TExportCommandHost& host, int mode, int viewKind);
void LinkExportCommands(TFormMainFrm& frm);
// Tests act on each wizard the menu commands open before it shows.
void SetExportWizardHook(std::function<void(TFormExportWizard&)> hook);
