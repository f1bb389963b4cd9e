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
// What an export command needs of the main window around its wizard.
struct TExportCommandHostBase {
    QWidget* Parent = nullptr;
    // The library the wizard exports from; nullptr when none is open.
    std::function<TCvIndexFile*()> Library;
    std::function<void()> SaveChanges;
    std::function<void()> StopBackgroundTasks;
    std::function<void()> RestartBackgroundTasks;
};

// The main window as parent, the album view's library, its saving and its background work.
void FillExportCommandHost(TExportCommandHostBase& host, TFormMainFrm& frm);

struct TDiscCommandHost : TExportCommandHostBase {
    TDiscWizardHost Wizard;
    // The archive wizard takes the album view's selection, the disc wizard the current view's.
    TDiscWizardHost ArchiveWizard;
    // Called with the wizard before it shows (tests act on it there).
    std::function<void(TDiscWizard&)> BeforeShow;
};

// The host on the main window's views.
TDiscCommandHost MakeDiscCommandHost(TFormMainFrm& frm);
void LinkDiscCommands(TFormMainFrm& frm);
