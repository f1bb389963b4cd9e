#pragma once
// Joins the online account to the main window: Account Settings, View Web, Account Status,
// Sync Help, Send Error Log, the terms check and the user's identity for the sync, and the
// crash window's "Send Log File..". Every online request gets the main window's HTTP settings.
class TFormMainFrm;

void LinkOnlineCommands(TFormMainFrm& frm);
// Help > Check for Updates and the quiet check after start-up; part of LinkOnlineCommands.
void LinkUpdateChecks(TFormMainFrm& frm);
