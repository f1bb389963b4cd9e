/*
 * Provides the map panel for dialogs and keeps the host object through which the program supplies
 * what they need. CreateMapView picks the web browser or a blank panel at compile time, and
 * callers see the same TMapView either way. ConnectMapWheel then lets the mouse wheel over that
 * view zoom a map.
 */
#include "dialogs/MapDialogHost.h"

#include "controls/CvGoogleMap.h"
#include "controls/MapBrowser.h"

#ifdef AMBRELIS_HAVE_WEBENGINE
#include "controls/WebMapBrowser.h"
#endif

#include <QEvent>
#include <QWheelEvent>
#include <QWidget>

namespace {

// Without a web engine the map is an empty panel; the dialogs still work from saved
// locations, the search and the start values.
class TBlankMapBrowser : public QWidget, public TMapBrowser {
public:
    using QWidget::QWidget;
    void LoadMapPage(TMapBridge*, const QString&) override {}
};

class TWheelZoom : public QObject {
public:
    TWheelZoom(QObject* parent, TCvGoogleMap* map) : QObject(parent), FMap(map) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            // One zoom step per event whatever its size: a delta of 120 or 15 both zoom in once.
            if (delta > 0) {
                FMap->ZoomIn();
            } else if (delta < 0) {
                FMap->ZoomOut();
            }
            // The event is consumed even at delta 0, as with sideways scrolling, so the view
            // itself does not scroll.
            return true;
        }
        return false;
    }

private:
    TCvGoogleMap* FMap;
};

} // namespace

void SetMapDialogHost(TMapDialogHost host) {
    MapDialogHost() = std::move(host);
}

TMapDialogHost& MapDialogHost() {
    // Built at first use; until SetMapDialogHost runs, callers get a default-made host.
    static TMapDialogHost host;
    return host;
}

TMapView CreateMapView(QWidget* parent) {
#ifdef AMBRELIS_HAVE_WEBENGINE
    auto* browser = new TWebMapBrowser(parent);
#else
    auto* browser = new TBlankMapBrowser(parent);
#endif
    // One object fills both fields, seen once as a widget and once as a map browser; the parent
    // widget owns it.
    return TMapView{browser, browser};
}

void ConnectMapWheel(QWidget* view, TCvGoogleMap* map) {
    // The view owns the filter, but the map is only borrowed and must outlive the wheel events
    // that reach the view.
    view->installEventFilter(new TWheelZoom(view, map));
}
