/*
 * Runs LinkBurningPrefs, then installs the erase command, which needs the main window alive.
 */
#include "export/burning/BurningLink.h"

#include "export/burning/CDDVDBurners.h"
#include "export/burning/FormFormatCD.h"
#include "main/frame/FormMainFrm.h"

void LinkBurningCommands(TFormMainFrm& frm) {
    LinkBurningPrefs();
    frm.Commands.ShowFormatCD = [&frm] { ShowFormatCD(&frm); };
}
