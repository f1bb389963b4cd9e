#pragma once
// What the map dialogs need of the program: the library database the saved locations live in,
// whether the library is read-only, and the album view's saving, metadata queue and tree. The
// main window sets them once a library is open; unset entries do nothing.
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TCvDB;
class TCvGoogleMap;
class TMapBrowser;
class TPict;

struct TMapDialogHost {
    std::function<TCvDB*()> Database;
    std::function<bool()> IsReadOnly;
    // Queues the picture's metadata for writing into its file when the settings say so.
    std::function<void(TPict* pict)> QueueMetadataWrite;
    std::function<void()> SaveChanges;
    // The saved locations changed: stamp the change and refresh the tree.
    std::function<void()> SavedLocationsChanged;
};

void SetMapDialogHost(TMapDialogHost host);
TMapDialogHost& MapDialogHost();

// The browser a map dialog shows its page in (the browser layer when it opens, else a blank
// widget that never reports anything).
struct TMapView {
    QWidget* Widget = nullptr;
    TMapBrowser* Browser = nullptr;
};
TMapView CreateMapView(QWidget* parent);
// Every map dialog's wheel zooms the map: forward in, backward out.
void ConnectMapWheel(QWidget* view, TCvGoogleMap* map);
