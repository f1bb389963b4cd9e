/*
 * Fills in the callbacks through which the album view, the main window, the picture panes, the
 * viewer and the filter rows reach the map dialogs and the saved locations. ConnectMapWindows does
 * the wiring, and the work happens later, when a callback runs. The saved locations are one
 * program-wide list read lazily from the open library's index database; loadedFrom remembers which
 * database it came from. The callbacks hold the main window and the album view by reference or
 * pointer, so both must outlive them.
 */
#include "main/commands/MapConnections.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/SavedLocations.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictureModule.h"
#include "dialogs/DialogServices.h"
#include "dialogs/filters/PicFilterProperties.h"
#include "dialogs/locations/AssignPictureLocation.h"
#include "dialogs/locations/EditSavedLocations.h"
#include "dialogs/locations/MapDialogHost.h"
#include "dialogs/properties/ObjectPropPicture.h"
#include "dialogs/viewer/PicFullScn.h"
#include "main/albumview/AlbumMapMode.h"
#include "main/albumview/AlbumTreeActions.h"
#include "main/albumview/AlbumView.h"
#include "main/frame/FormMainFrm.h"

namespace {

// Null without an open library, and also when the open library has no index database yet.
TCvDB* OpenLibraryDb() {
    return LibraryDb ? LibraryDb->NdxDb.get() : nullptr;
}

// The list follows the open library: loaded the first time the tree asks after a library
// was opened.
// The library the list was last read from; cleared to read it again.
const TCvDB* loadedFrom = nullptr;

// Databases are compared by address, so repeated calls cost nothing while the same one stays open.
// Rereading an unchanged database therefore needs loadedFrom cleared first, as
// ReloadSavedLocations does.
void EnsureSavedLocationsLoaded() {
    TCvDB* db = OpenLibraryDb();
    if (db == loadedFrom) {
        return;
    }
    // Set before the load, so a load that throws is not tried again each time the tree asks. The
    // next attempt comes with another database or an explicit reload.
    loadedFrom = db;
    if (!db) {
        SavedLocations().Clear();
        return;
    }
    try {
        SavedLocations().LoadFromDb(*db);
    } catch (...) {
        // The tree shows no locations; the rows stay in the library for the next load.
        AddCaughtToLog(QStringLiteral("LoadSavedLocations: "));
    }
}

} // namespace

// The viewer may be null; its links are then left out. Calling this again would make a second map
// mode and point the hooks at that one.
TAlbumMapMode* ConnectMapWindows(TFormMainFrm& main, TFormAlbumView& album, TFormPicFullScn* viewer) {
    TMapDialogHost host;
    host.Database = OpenLibraryDb;
    // Without a library this answers false, so callers can't take it as a sign that a library is
    // open.
    host.IsReadOnly = [] { return LibraryDb && LibraryDb->IsReadOnly(); };
    // The picture is queued for a metadata write only when the preference for automatic updates is
    // on; otherwise the request is dropped silently.
    host.QueueMetadataWrite = [&album](TPict* pict) {
        if (PicSettings && PicSettings->psAutoUpdateMetadata) {
            album.AddPictureToExifUpdateList(pict);
        }
    };
    host.SaveChanges = [&album] {
        album.SelectedPicsChanged();
        album.SaveChanges();
    };
    host.SavedLocationsChanged = [&album] { album.SavedLocationsChanged(); };
    SetMapDialogHost(std::move(host));

    // Saved locations in the tree and its editing entries.
    album.ReloadSavedLocations = [] {
        // Forgetting the source makes the following call read the rows again even though the
        // database is the same.
        loadedFrom = nullptr;
        EnsureSavedLocationsLoaded();
    };
    album.SavedLocations = [] {
        // Asking for the list is what triggers the load, so the tree needs no separate step after
        // a library is opened.
        EnsureSavedLocationsLoaded();
        std::vector<TAlbumViewLocation> result;
        for (int i = 0; i < SavedLocations().GetCount(); ++i) {
            const TSavedLoc* loc = SavedLocations().GetSavedLoc(i);
            result.push_back({loc->location_id, loc->location_name, loc->latitude, loc->longitude,
                              loc->GetDisplayRange()});
        }
        return result;
    };
    album.AddSavedLocation = [] { return ::AddSavedLocation(); };
    album.EditSavedLocation = [](const TGUID& id) {
        return ::EditSavedLocation(SavedLocations().LocateById(id));
    };
    album.RemoveSavedLocationById = [](const TGUID& id) {
        // An id that is no longer in the list is ignored. The database is passed along because the
        // location has to go from the library as well as from the list.
        if (TSavedLoc* location = SavedLocations().LocateById(id)) {
            SavedLocations().RemoveLocation(location, OpenLibraryDb());
        }
    };
    // The tree actions may not exist; the entry for editing saved locations then stays unlinked.
    if (main.AlbumTreeActions) {
        main.AlbumTreeActions->DisplayEditSavedLocations = [&album] {
            if (::DisplayEditSavedLocations()) {
                album.SavedLocationsChanged();
            }
        };
    }

    // The map dialog from the main window, the panes and the viewer.
    TMainCommandHooks& commands = main.Commands;
    commands.EditMapLocation = [&album](const TPictVector& picts) {
        // The grid is redrawn only when the dialog reports a change, so a cancelled dialog leaves
        // the view alone.
        if (::EditMapLocation(std::vector<TPict*>(picts.begin(), picts.end()))) {
            album.RefreshDisplayedPics();
        }
    };
    commands.DisplayMapLocation = [](TPict* pict) {
        if (pict) {
            ::DisplayMapLocation(*pict);
        }
    };
    // Both picture panes, the main window's and the viewer's docked one.
    for (TFormObjectPropPicture* pane : {main.FormObjectPropPicture, viewer ? viewer->Pane : nullptr}) {
        // Either pane can be null: the main window's when it has none, the viewer's when no viewer
        // was passed.
        if (pane) {
            pane->DisplayMapLocation = [](TPict& pict) { ::DisplayMapLocation(pict); };
            pane->AssignLocation = [](TPict& pict) { ::EditMapLocation(pict); };
        }
    }
    if (viewer) {
        viewer->Host.EditMapLocation = [](TPict& pict) { return ::EditMapLocation(pict); };
        viewer->Host.DisplayMapLocation = [](TPict& pict) { ::DisplayMapLocation(pict); };
    }
    // The position comes by reference, so the picker is handed the fields of the filter row's own
    // position rather than a copy.
    SetFilterMapLocationHandler([](TFilterMapPosition& position, const QString& caption) {
        return ::GetGPSLocation(caption, position.Latitude, position.Longitude, position.Zoom);
    });

    // The album view's map mode.
    auto* mapMode = new TAlbumMapMode(main, album);
    // The four hooks below share this one object through a raw pointer, so it must live as long as
    // they can be called.
    album.MapModeShown = [mapMode] { return mapMode->IsMapMode(); };
    commands.OpenMapMode = [mapMode] { mapMode->OpenMapMode(); };
    commands.CloseMapMode = [mapMode] { mapMode->CloseMapMode(); };
    commands.IsMapMode = [mapMode] { return mapMode->IsMapMode(); };
    return mapMode;
}
