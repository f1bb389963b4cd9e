/*
 * Joins the feature modules to the main window by registering their link functions and filling
 * hooks with functions from those modules. SetupInitialLayoutsInDb serves two hooks, one for the
 * export windows and one for sync; the others supply the sync details window, its thumbnail thread
 * and the import merge engine. All of it happens once per process.
 */
#include "ProgramFeatures.h"

#include "devices/deviceview/DeviceCommands.h"
#include "devices/import/ImportCommands.h"
#include "devices/import/ImportMerge.h"
#include "devices/sync/DeviceIndexSync.h"
#include "devices/sync/DisplaySync.h"
#include "devices/sync/SyncDetails.h"
#include "export/SlideShowCommands.h"
#include "export/burning/BurningLink.h"
#include "export/discs/DiscCommands.h"
#include "export/discs/ExportBase.h"
#include "export/exports/ExportCommands.h"
#include "export/photoshow/PhotoShowCommands.h"
#include "main/commands/ProgramCommands.h"
#include "online/OnlineCommands.h"
#include "online/WebThumbThread.h"
#include "online/archives/ArchiveCommands.h"
#include "online/shop/ShopCommands.h"
#include "online/sync/ImportMergeEngine.h"
#include "online/sync/SyncCommands.h"
#include "online/sync/SyncWizard.h"
#include "print/PrintCommands.h"
#include "print/email/EmailCommands.h"
#include "print/layout/LayoutManager.h"

void AddProgramFeatures() {
    static bool added = false;
    if (added) {
        return;
    }
    // Set before the first registration, so a later or nested call returns at once and no linker
    // is added twice.
    added = true;
    // Before the library opens: its preferences name a burning library these make available.
    AddProgramCommandLinker(LinkBurningCommands);
    AddProgramCommandLinker([](TFormMainFrm& frm) { LinkSlideShowCommands(frm); });
    AddProgramCommandLinker(LinkImportCommands);
    AddProgramCommandLinker(LinkDeviceCommands);
    AddProgramCommandLinker(LinkPrintCommands);
    AddProgramCommandLinker(LinkOnlineCommands);
    AddProgramCommandLinker(LinkSyncCommands);
    AddProgramCommandLinker(LinkEmailCommands);
    AddProgramCommandLinker(LinkPhotoShowCommands);
    AddProgramCommandLinker(LinkDiscCommands);
    AddProgramCommandLinker(LinkExportCommands);
    AddProgramCommandLinker(LinkArchiveCommands);
    TFormExportBase::SetupPrintLayouts = SetupInitialLayoutsInDb;
    AddProgramCommandLinker(LinkShopCommands);
    // The call gives access to the stored hook itself, so the assignment replaces what it held;
    // the three hooks below work the same way.
    SyncSetupInitialLayouts() = SetupInitialLayoutsInDb;
    InstallPlayerDisplaySync();
    SyncDetailsShower() = ShowSyncDetails;
    // Makes a new thread object for the given user id on each call; the caller owns it through the
    // base type.
    SyncDetailsThumbThreadMaker() = [](const QString& userId) -> std::unique_ptr<TThumbFetchThread> {
        return std::make_unique<TWebThumbThread>(userId);
    };
    ImportMergeMaker() = CreateImportMergeEngine;
}
