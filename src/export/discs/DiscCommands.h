#pragma once
// Joins picture discs and archives to the main window: Create > "Create <disc>...", File >
// Archiving > "Archive Images...", and the full-screen viewer's archived-picture notice, which
// opens "Restore Picture From Archive".
#include "export/discs/DiscWizard.h"

#include <functional>

class QWidget;
class TCvIndexFile;
class TFormMainFrm;

// What the two wizard commands need of the main window.
struct TDiscCommandHost {
    QWidget* Parent = nullptr;
    // The album view's library; nullptr when none is open.
    std::function<TCvIndexFile*()> Library;
    std::function<void()> SaveChanges;
    std::function<void()> StopBackgroundTasks;
    std::function<void()> RestartBackgroundTasks;
    TDiscWizardHost Wizard;
    // The archive wizard takes the album view's selection, the disc wizard the current view's.
    TDiscWizardHost ArchiveWizard;
    // Called with the wizard before it shows (tests act on it there).
    std::function<void(TDiscWizard&)> BeforeShow;
};

// The host on the main window's views.
TDiscCommandHost MakeDiscCommandHost(TFormMainFrm& frm);
void LinkDiscCommands(TFormMainFrm& frm);
