/*
 * Swaps the album view's thumbnail grid for a map that marks where the pictures were taken.
 * ResetAllMapPoints builds a new map from the shown pictures, and OnMapMoved replaces its markers
 * with those of library pictures inside the new bounds. Both merge pictures into shared points
 * held in FPoints, and the map reports a chosen point by its index there, so vector and markers
 * must keep the same order. FPointsStale puts off rebuilding while the map is closed.
 */
#include "main/albumview/AlbumMapMode.h"

#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/SavedLocations.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "admin/AmPrefs.h"
#include "controls/grid/ThumbView.h"
#include "controls/map/MapPointMerge.h"
#include "dialogs/locations/MapDialogHost.h"
#include "main/albumview/AlbumView.h"
#include "main/commands/ShowPicsAtLocation.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <unordered_set>

// Takes the pictures in list order and lets the merger assign each to a point. A point keeps the
// position and colour of its first picture, so the order of the input affects the result.
std::vector<TMapPt> MergeMapPictures(const std::vector<TMapPicture>& picts, double distance) {
    std::vector<TMapPt> points;
    TMapPointMerger merger(distance);
    for (const TMapPicture& pict : picts) {
        const int index = merger.Merge(pict.Lat, pict.Lon);
        // An index equal to the current size means a new point: with two points, 0 or 1 joins an
        // existing one and 2 adds the third. The vector must therefore grow in step with the
        // merger.
        if (index == int(points.size())) {
            TMapPt point;
            point.FLat = pict.Lat;
            point.FLon = pict.Lon;
            point.FCount = 1;
            point.FColor = pict.Shown ? QStringLiteral("red") : QStringLiteral("blue");
            point.FZoom = pict.Zoom;
            point.FPicIds.Add(pict.Id);
            points.push_back(std::move(point));
        } else {
            TMapPt& point = points[std::size_t(index)];
            point.FCount++;
            point.FPicIds.Add(pict.Id);
            // The smallest zoom among the pictures wins, so 12 and 8 give 8.
            point.FZoom = std::min(point.FZoom, pict.Zoom);
        }
    }
    return points;
}

TGPSBounds MapPicturesBounds(const std::vector<TMapPicture>& picts) {
    if (picts.empty()) {
        return {};
    }
    // The edges start at the opposite extremes, so the first picture replaces all four. This is
    // why an empty list has to return earlier.
    double west = 180, east = -180, north = -90, south = 90;
    for (const TMapPicture& p : picts) {
        west = std::min(west, p.Lon);
        east = std::max(east, p.Lon);
        north = std::max(north, p.Lat);
        south = std::min(south, p.Lat);
    }
    TGPSBounds bounds;
    // Set directly: equal edges here mean one place, not a box round the world.
    bounds.FWest = west;
    bounds.FEast = east;
    bounds.FNorth = north;
    bounds.FSouth = south;
    // A plain distance in degrees: a box 3 wide and 4 high gives 5, a single place gives 0.
    bounds.FDiagonal = std::sqrt((east - west) * (east - west) + (north - south) * (north - south));
    return bounds;
}

// Builds the panel and leaves it hidden; the map itself is created by the first OpenMapMode. The
// view is the QObject parent and so owns this object.
TAlbumMapMode::TAlbumMapMode(TFormMainFrm& main, TFormAlbumView& view)
    : QObject(&view), FMain(main), FView(view) {
    // The leading colons choose the free function, not the member of the same name that is being
    // set here.
    ShowPicsAtLocation = [](const TMapPt& point) { ::ShowPicsAtLocation(point); };
    PanelMap = new QWidget(view.PanelRHS);
    PanelMap->setObjectName(QStringLiteral("PanelMap"));
    auto* layout = new QVBoxLayout(PanelMap);
    layout->setContentsMargins(0, 0, 0, 0);
    ToolbarMap = new QToolBar(QStringLiteral("Map"), PanelMap);
    ToolbarMap->setObjectName(QStringLiteral("ToolbarMap"));
    if (main.MainActions) {
        if (QAction* thumbs = main.MainActions->Action(QStringLiteral("ActionViewThumbnails"))) {
            ToolbarMap->addAction(thumbs);
        }
    }
    layout->addWidget(ToolbarMap);
    FMapHost = new QWidget(PanelMap);
    auto* hostLayout = new QVBoxLayout(FMapHost);
    hostLayout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(FMapHost, 1);
    if (auto* rhs = qobject_cast<QVBoxLayout*>(view.PanelRHS->layout())) {
        rhs->addWidget(PanelMap, 1);
    }
    PanelMap->hide();
    // The map is sized by explicit calls, so resizes of its host have to be caught in eventFilter.
    FMapHost->installEventFilter(this);
    // A new tree selection makes the points stale; they are rebuilt by the refresh of the shown
    // pictures that follows it (also after a preferences change), once per refresh.
    if (view.tvMain && view.tvMain->selectionModel()) {
        connect(view.tvMain->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { FPointsStale = true; });
    }
    view.DisplayedPicsRefreshed = [this] { PointsChanged(); };
}

TAlbumMapMode::~TAlbumMapMode() = default;

// Tests isHidden, not isVisible, so the mode still counts as on while a parent of the panel is
// hidden.
bool TAlbumMapMode::IsMapMode() const {
    return PanelMap && !PanelMap->isHidden();
}

void TAlbumMapMode::OpenMapMode() {
    PlainGuard("FormAlbumView.OpenMapMode: ", [&] {
        FView.AlbumThumbview->hide();
        if (FMain.PanelRHS && !FMain.PanelRHS->isHidden()) {
            // Remembered so that CloseMapMode brings the properties panel back only if it was
            // hidden here; one that was already closed stays closed.
            FPropertiesHidden = true;
            FMain.PanelRHS->hide();
        }
        // Shown before the points are reset, because PanelMapResize does nothing for a new map
        // while the panel is invisible.
        PanelMap->show();
        for (QToolBar* bar :
             {FMain.ToolbarFilter, FMain.ToolbarActions, FMain.ToolbarEdit, FMain.ToolbarDate}) {
            if (bar) {
                bar->hide();
            }
        }
        // A map from an earlier opening is used again as it was left, unless the shown pictures or
        // the tree selection have changed since.
        if (!FMapShown || FPointsStale) {
            FMapShown = true;
            ResetAllMapPoints();
        }
        if (FBrowserWidget) {
            FBrowserWidget->show();
        }
    });
}

void TAlbumMapMode::CloseMapMode() {
    PlainGuard("FormAlbumView.CloseMapMode: ", [&] {
        PanelMap->hide();
        FView.AlbumThumbview->show();
        if (FBrowserWidget) {
            FBrowserWidget->hide();
        }
        for (QToolBar* bar : {FMain.ToolbarFilter, FMain.ToolbarActions, FMain.ToolbarEdit}) {
            if (bar) {
                bar->show();
            }
        }
        // Unlike the other bars, the date bar comes back only if the preferences ask for it.
        if (FMain.ToolbarDate) {
            FMain.ToolbarDate->setVisible(AmPrefs && AmPrefs->ShowDateBar);
        }
        if (FPropertiesHidden && FMain.PanelRHS) {
            FPropertiesHidden = false;
            FMain.PanelRHS->show();
        }
    });
}

void TAlbumMapMode::CreateNewMap() {
    // The old map object goes before the widget whose browser it was given. On the first call both
    // steps have nothing to free.
    FMap.reset();
    delete FBrowserWidget;
    const TMapView view = CreateMapView(FMapHost);
    FBrowserWidget = view.Widget;
    FMapHost->layout()->addWidget(FBrowserWidget);
    FMap = std::make_unique<TCvGoogleMap>(view.Browser);
    FMap->OnMapMoved = [this](TCvGoogleMap*, TGPSBounds& bounds) { OnMapMoved(bounds); };
    FMap->OnShowPics = [this](TCvGoogleMap*, int index) { OnShowLocationsPics(index); };
    ConnectMapWheel(FBrowserWidget, FMap.get());
    // A new browser widget causes no resize of the host, so the size is passed on by hand.
    PanelMapResize();
}

// Takes the located pictures of the current display and marks them all as shown, which makes their
// points red. The entries of ShownPicts must not be null, as they are used unchecked.
std::vector<TMapPicture> TAlbumMapMode::ShownPictures() {
    std::vector<TMapPicture> result;
    for (const TPict* pict : FView.ShownPicts()) {
        if (pict->HasGPSLocation()) {
            result.push_back({pict->GetId(), pict->gps_latitude, pict->gps_longitude, pict->gps_zoom, true});
        }
    }
    return result;
}

// Collects the library's pictures that are online, not deleted and have a location, each with a
// note of whether the grid shows it. Without an open index the result is empty.
std::vector<TMapPicture> TAlbumMapMode::LibraryPictures() {
    std::vector<TMapPicture> result;
    TCvIndexFile* library = FView.IndexFile();
    if (!library) {
        return result;
    }
    // The grid shows pictures of this same list, so the objects themselves identify them: no
    // key to build per picture on every pan.
    const std::vector<TPict*> shownList = FView.ShownPicts();
    const std::unordered_set<const TPict*> shown(shownList.begin(), shownList.end());
    const TCvNodeType type = FView.SelectedNodeType();
    // For these two node types the map keeps to the shown pictures; for others, the rest of the
    // library joins in and can give blue points.
    const bool albumOnly = type == fntAll || type == fntGroup;
    const TPictList& list = library->GetPictList();
    for (int i = 0; i < list.Count(); ++i) {
        const TPict* pict = list.GetPict(i);
        if (!pict || pict->Data.deleted != 0 || !pict->FOnline || !pict->HasGPSLocation()) {
            continue;
        }
        const bool isShown = shown.contains(pict);
        if (albumOnly && !isShown) {
            continue;
        }
        result.push_back({pict->GetId(), pict->gps_latitude, pict->gps_longitude, pict->gps_zoom, isShown});
    }
    return result;
}

// Null tells the callers to draw picture points; a result makes them show the saved place alone.
TSavedLoc* TAlbumMapMode::GetSelectedLocation() {
    // Location groups belong to the location album, a smart album of the system.
    const TCvGroup* group = FView.GetSelectedGroup();
    if (!group || group->GroupType != gtSmartLocation) {
        return nullptr;
    }
    return SavedLocations().LocateById(group->Id);
}

void TAlbumMapMode::ResetAllMapPoints() {
    PlainGuard("FormAlbumView.ResetAllMapPoints: ", [&] {
        CreateNewMap();
        FPointsStale = false;
        // Cleared before the branch for a saved location, so an index coming from the map cannot
        // reach points of the previous display.
        FPoints.clear();
        if (const TSavedLoc* location = GetSelectedLocation()) {
            FMap->StartAtLatLon(location->zoom, location->longitude, location->latitude);
            FMapShown = true;
            return;
        }
        const std::vector<TMapPicture> picts = ShownPictures();
        TGPSBounds box = MapPicturesBounds(picts);
        // The merging distance is derived from the extent of the pictures, so grouping is worked
        // out afresh here and again for the new bounds after each move.
        FPoints = MergeMapPictures(picts, MapMergingDistance(box.GetDiagonal()));
        FMapShown = true;
        // With no located pictures there is no extent to fit, so the map opens at the default
        // position.
        if (FPoints.empty()) {
            FMap->StartAtLatLon(DefaultMapPosition.Zoom, DefaultMapPosition.Longitude,
                                DefaultMapPosition.Latitude);
            return;
        }
        FMap->NewPointSetGuid();
        std::vector<const TMapPt*> points;
        for (const TMapPt& point : FPoints) {
            // These pointers lead into FPoints, which must not be changed until AddPointSet has
            // returned.
            points.push_back(&point);
        }
        FMap->AddPointSet(points, QString());
    });
}

void TAlbumMapMode::OnMapMoved(TGPSBounds& bounds) {
    PlainGuard("FormAlbumView.OnMapMoved: ", [&] {
        if (GetSelectedLocation()) {
            return; // a saved location shows the place alone
        }
        std::vector<TMapPicture> inside;
        for (const TMapPicture& pict : LibraryPictures()) {
            if (bounds.Contains(pict.Lon, pict.Lat)) {
                inside.push_back(pict);
            }
        }
        FPoints = MergeMapPictures(inside, MapMergingDistance(bounds.GetDiagonal()));
        FMap->ClearMapMarkers();
        // Markers are added in the order of FPoints after the old ones are cleared, which keeps
        // the index given to OnShowLocationsPics valid.
        for (const TMapPt& point : FPoints) {
            FMap->AddPointToCurrentMap(point.FCount, point.FColor, point.FLon, point.FLat);
        }
    });
}

void TAlbumMapMode::OnShowLocationsPics(int pointIndex) {
    // The index comes from the map, so it is checked against the current points: with five points,
    // -1 and 5 are ignored.
    if (pointIndex >= 0 && pointIndex < int(FPoints.size()) && ShowPicsAtLocation) {
        ShowPicsAtLocation(FPoints[std::size_t(pointIndex)]);
    }
}

void TAlbumMapMode::PointsChanged() {
    // With the map closed only the flag is set, and the next OpenMapMode does the rebuilding.
    FPointsStale = true;
    if (IsMapMode()) {
        ResetAllMapPoints();
    }
}

void TAlbumMapMode::PanelMapResize() {
    if (FMap && PanelMap->isVisible()) {
        // The 6 is the host layout's margin of 3 on both sides: a host of 800 by 600 gives a map
        // of 794 by 594.
        FMap->ResizeMap(FMapHost->width() - 6, FMapHost->height() - 6);
    }
}

bool TAlbumMapMode::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FMapHost && event->type() == QEvent::Resize) {
        PanelMapResize();
    }
    // The event is only observed, so the host still handles its own resize.
    return QObject::eventFilter(watched, event);
}
