/*
 * Keeps the one shared set of host callbacks and supplies the map dialogs with a browser.
 * CreateMapView falls back to an empty panel when no web browser can be created, so the dialogs
 * need no special case. ConnectMapWheel then turns wheel movement over that view into zoom steps.
 */
#include "dialogs/locations/MapDialogHost.h"

#include "controls/map/CvGoogleMap.h"
#include "controls/map/MapBrowser.h"
#include "controls/map/WebMapBrowser.h"

#include <QEvent>
#include <QWheelEvent>
#include <QWidget>

namespace {

// Without the browser layer the map is an empty panel; the dialogs still work from saved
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
            if (delta > 0) {
                FMap->ZoomIn();
            } else if (delta < 0) {
                FMap->ZoomOut();
            }
            // The event is consumed even when the vertical delta is 0, so the view itself gets no
            // wheel events.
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
    static TMapDialogHost host;
    return host;
}

TMapView CreateMapView(QWidget* parent) {
    if (TWebMapBrowser* browser = TWebMapBrowser::Create(parent)) {
        return TMapView{browser->Widget(), browser};
    }
    auto* blank = new TBlankMapBrowser(parent);
    return TMapView{blank, blank};
}

void ConnectMapWheel(QWidget* view, TCvGoogleMap* map) {
    // The filter is a child of the view and is deleted with it. The map is not owned and must
    // outlive the last wheel event.
    view->installEventFilter(new TWheelZoom(view, map));
}
