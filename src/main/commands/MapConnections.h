#pragma once
// The map windows' links to the running program: the album view's map mode, the location
// dialog behind "Assign Location", the property pane's and the full-screen viewer's location
// links, the filter rows' point picker, and the saved locations of the open library.
class TAlbumMapMode;
class TFormAlbumView;
class TFormMainFrm;
class TFormPicFullScn;

// Returns the map mode it made for the view (owned by the view).
TAlbumMapMode* ConnectMapWindows(TFormMainFrm& main, TFormAlbumView& album, TFormPicFullScn* viewer);
