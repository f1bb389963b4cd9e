#pragma once
// Joins disc burning to the main window: the preferences learn which burning libraries run here,
// and File > Maintenance Tasks > "Erase CD/DVD..." opens the erase dialog.
class TFormMainFrm;

void LinkBurningCommands(TFormMainFrm& frm);
