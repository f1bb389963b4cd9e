#pragma once
// The album view's map mode: in place of the thumbnail grid, a map of the shown pictures that
// have a GPS position, nearby ones merged into one marker whose reach follows the visible
// extent. A click on a marker lists its pictures. The main window's toolbars give way to the
// map's own toolbar while it shows.
#include "controls/map/CvGoogleMap.h"

#include <QObject>

#include <memory>
#include <vector>

class QToolBar;
class QWidget;
class TFormAlbumView;
class TFormMainFrm;
class TPict;
class TSavedLoc;

// A picture as the map merges it.
struct TMapPicture {
    TGUID Id{};
    double Lat = 0;
    double Lon = 0;
    int Zoom = 0;
    bool Shown = true;
};

// The first-fit merge of the pictures into markers at this merging distance. Shown-ness colours
// a marker (red when its first picture is shown, else blue); zooms keep the smallest.
std::vector<TMapPt> MergeMapPictures(const std::vector<TMapPicture>& picts, double distance);
// The box around the positions (west, north, east, south), for the merging distance.
TGPSBounds MapPicturesBounds(const std::vector<TMapPicture>& picts);

class TAlbumMapMode : public QObject {
    Q_OBJECT
public:
    TAlbumMapMode(TFormMainFrm& main, TFormAlbumView& view);
    ~TAlbumMapMode() override;

    void OpenMapMode();
    void CloseMapMode();
    bool IsMapMode() const;
    void ResetAllMapPoints();
    void OnMapMoved(TGPSBounds& bounds);
    void OnShowLocationsPics(int pointIndex);
    TSavedLoc* GetSelectedLocation();
    // Marks the points stale (a new selection or a refresh); rebuilt now when the map shows.
    void PointsChanged();

    // The map's points as they are now (one per marker).
    const std::vector<TMapPt>& Points() const { return FPoints; }
    TCvGoogleMap* Map() const { return FMap.get(); }
    QWidget* PanelMap = nullptr;
    QToolBar* ToolbarMap = nullptr;
    // Opens the window of a marker's pictures; by default the program's.
    std::function<void(const TMapPt& point)> ShowPicsAtLocation;

private:
    void CreateNewMap();
    std::vector<TMapPicture> ShownPictures();
    std::vector<TMapPicture> LibraryPictures();
    void PanelMapResize();
    bool eventFilter(QObject* watched, QEvent* event) override;

    TFormMainFrm& FMain;
    TFormAlbumView& FView;
    QWidget* FMapHost = nullptr;
    QWidget* FBrowserWidget = nullptr;
    std::unique_ptr<TCvGoogleMap> FMap;
    std::vector<TMapPt> FPoints;
    bool FPointsStale = true;
    bool FMapShown = false;
    bool FPropertiesHidden = false;
};
