#pragma once
// Joins the main window's import commands to the import wizard.
class TFormMainFrm;

// Sets the main window's StartImportWizardForPath and StartImportWizard entries, and the
// data-file entry when the program has a merge engine.
void LinkImportCommands(TFormMainFrm& frm);
