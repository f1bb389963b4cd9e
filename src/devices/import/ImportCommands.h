#pragma once
// Joins the main window's import commands to the import wizard.
class TFormMainFrm;

// Sets the main window's StartImportWizardForPath and StartImportWizard entries.
void LinkImportCommands(TFormMainFrm& frm);
