#include "ProgramFeatures.h"

#include "devices/import/ImportCommands.h"
#include "export/SlideShowCommands.h"
#include "export/burning/BurningLink.h"
#include "export/discs/DiscCommands.h"
#include "export/discs/ExportBase.h"
#include "main/ProgramCommands.h"
#include "print/PrintCommands.h"
#include "print/layout/LayoutManager.h"

void AddProgramFeatures() {
    static bool added = false;
    if (added) {
        return;
    }
    added = true;
    // Before the library opens: its preferences name a burning library these make available.
    AddProgramCommandLinker(LinkBurningCommands);
    AddProgramCommandLinker([](TFormMainFrm& frm) { LinkSlideShowCommands(frm); });
    AddProgramCommandLinker(LinkImportCommands);
    AddProgramCommandLinker(LinkPrintCommands);
    AddProgramCommandLinker(LinkDiscCommands);
    TFormExportBase::SetupPrintLayouts = SetupInitialLayoutsInDb;
}
