#include "ProgramFeatures.h"

#include "devices/deviceview/DeviceCommands.h"
#include "devices/import/ImportCommands.h"
#include "export/SlideShowCommands.h"
#include "export/burning/BurningLink.h"
#include "main/ProgramCommands.h"
#include "print/PrintCommands.h"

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
    AddProgramCommandLinker(LinkDeviceCommands);
    AddProgramCommandLinker(LinkPrintCommands);
}
