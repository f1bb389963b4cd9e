#pragma once
// Joins the archive wizards to the main window: File > Archiving > "Restore Archived
// Pictures...", "Verify/Remove Archived Pictures..." and "Archive Maintenance...".
class TFormMainFrm;
struct TArchiveWizardHost;

// The host on the album view's library and the preferences.
TArchiveWizardHost MakeArchiveWizardHost();
void LinkArchiveCommands(TFormMainFrm& frm);
