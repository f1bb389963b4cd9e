#pragma once
// Connects the full-screen viewer to the running program once the main window and the album view
// exist: the viewer's host hooks and the album view's way into the viewer.
class TFormAlbumView;
class TFormMainFrm;
class TFormPicFullScn;

void ConnectFullScreenViewer(TFormPicFullScn& viewer, TFormMainFrm& main, TFormAlbumView& album);
