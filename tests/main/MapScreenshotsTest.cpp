// Photographs of the map windows under Xvfb, with tiles drawn by a tile server on 127.0.0.1: the
// location dialog, the saved-locations editor (list and edit), the name question and the album
// view's map. Left in build/artifacts.
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/SavedLocations.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "LibraryFixtures.h"
#include "StartedProgram.h"
#include "common/LocalHttpServer.h"
#include "common/Photograph.h"
#include "common/TestSupport.h"
#include "controls/map/CvGoogleMap.h"
#include "controls/map/WebMapBrowser.h"
#include "dialogs/locations/AssignPictureLocation.h"
#include "dialogs/locations/EditSavedLocations.h"
#include "main/albumview/AlbumMapMode.h"
#include "main/frame/MainActions.h"
#include "platform/webview/WebView.h"

#include <QBuffer>
#include <QPainter>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

// Two tests work as a pair here. One starts the program, points its maps at a local tile server
// and photographs five windows; it runs only when the environment names a folder. The other needs
// xvfb-run and hands the first test's name to the Xvfb helper. Both share this list of file names:
// the photographing test picks them by index, so their order must match the order of its blocks.
// Before each map is photographed, WaitForTiles holds the test until the drawn tiles really show.
const char* const kShots[] = {"dialog-assign-location.png", "dialog-saved-locations.png",
                              "dialog-saved-location-edit.png", "dialog-add-saved-location.png",
                              "album-view-map.png"};

// A plain drawn tile: land colour, a grid and the tile's own coordinates.
QByteArray DrawTile(const std::string& z, const std::string& x, const std::string& y) {
    // A tile is 256 pixels square, the size the page script in WaitForTiles also divides by.
    QImage tile(256, 256, QImage::Format_RGB32);
    // WaitForTiles looks for exactly this colour, so the two values must change together. The grid
    // and text stay thin, which leaves most of the tile in the land colour.
    tile.fill(QColor(226, 236, 214));
    QPainter painter(&tile);
    painter.setPen(QColor(170, 190, 210));
    painter.drawRect(0, 0, 255, 255);
    painter.drawLine(0, 128, 256, 128);
    painter.drawLine(128, 0, 128, 256);
    painter.setPen(QColor(120, 130, 140));
    painter.drawText(QRect(0, 0, 256, 256), Qt::AlignCenter, QString::fromStdString(z + "/" + x + "/" + y));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG loses nothing, so the land colour reaches the page unaltered and can be compared for
    // equality.
    tile.save(&buffer, "PNG");
    return bytes;
}

// Waits in two stages: first until the grabbed widget shows mostly land colour, then until the
// page itself reports no tile outstanding. A null map, or one without a browser as its direct
// child, gives false at once.
bool WaitForTiles(QWidget* map) {
    auto* browser = map ? map->findChild<TWebMapBrowser*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!browser) {
        return false;
    }
    // Drawn: a tile's land colour shows on the screen, not only in the page.
    const auto drawn = [map] {
        const QImage shot = map->grab().toImage();
        const QRgb land = QColor(226, 236, 214).rgb();
        int hits = 0;
        // Samples one pixel in each 16 by 16 cell, near its middle, which is enough to judge
        // coverage without reading the whole image.
        for (int y = 8; y < shot.height(); y += 16) {
            for (int x = 8; x < shot.width(); x += 16) {
                hits += shot.pixel(x, y) == land ? 1 : 0;
            }
        }
        // More than four fifths of the samples must be land. A grab of 800 by 600 has 50 * 37 =
        // 1850 samples, so at least 1481 must match; the rest leaves room for grid lines, labels
        // and map controls. An empty grab gives 0 > 0, which is false.
        return hits * 5 > 4 * (shot.width() / 16) * (shot.height() / 16);
    };
    // A busy machine may take its time: the web engine draws in software under Xvfb.
    return testsupport::waitFor(drawn, 45000) &&
           testsupport::waitFor(
               [&] {
                   // Minus one stands both for no answer and for too few tiles, so only a real
                   // count of zero ends the wait.
                   int pending = -1;
                   bool done = false;
                   // The page counts the tiles still loading, but only once enough have loaded to
                   // cover the map. A map of 800 by 600 needs 4 * 3 = 12. Without that floor, a
                   // page that had not yet asked for its tiles would report zero outstanding and
                   // pass.
                   browser->View().RunScript(
                       "(function () { var m = document.getElementById('map');"
                       "  var need = Math.ceil(m.clientWidth / 256) * Math.ceil(m.clientHeight / 256);"
                       "  var loaded = document.querySelectorAll('.leaflet-tile-loaded').length;"
                       "  return loaded > 0 && loaded >= need ? "
                       "document.querySelectorAll('.leaflet-tile:not(.leaflet-tile-loaded)').length"
                       "                        : -1; })()",
                       [&](const QVariant& v) {
                           pending = v.toInt();
                           done = true;
                       });
                   testsupport::waitFor([&] { return done; }, 2000);
                   return pending == 0;
               },
               15000);
}

class MapScreenshotsTest : public StartedProgramTest {};

TEST_F(MapScreenshotsTest, PhotographsWhenAFolderIsNamed) {
    // An ordinary run of the test program names no folder and skips here, before any server or
    // window is started.
    if (qEnvironmentVariable("AMBRELIS_SHOTS_DIR").isEmpty()) {
        GTEST_SKIP() << "run by MapWindowsUnderXvfb";
    }
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    LocalHttpServer tiles;
    // The three groups are zoom, column and row, in the order of the address template stored
    // below. Match 0 is the whole path, so the groups start at 1.
    tiles.Server.Get(R"(/(\d+)/(\d+)/(\d+)\.png)", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content(DrawTile(req.matches[1], req.matches[2], req.matches[3]).toStdString(), "image/png");
    });
    tiles.Start();
    // Stored before the program starts and any map opens, so that the maps ask this server for
    // their tiles.
    WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "MapTileUrl", tiles.Url("/{z}/{x}/{y}.png"));
    BuildLibraryWith({.pictures =
                          [&](TCvIndexFile& index) {
                              const struct {
                                  const char* name;
                                  double lat, lon;
                              } pictures[] = {{"paris1.jpg", 48.85, 2.35}, {"paris2.jpg", 48.86, 2.34},
                                              {"lyon.jpg", 45.76, 4.84},   {"nice.jpg", 43.70, 7.27},
                                              {"brest.jpg", 48.39, -4.49}, {"lille.jpg", 50.63, 3.06}};
                              for (const auto& p : pictures) {
                                  // Six pictures at six different places give the album map
                                  // several points to show.
                                  TPict& pict =
                                      fixtures::AddPicture(index, fixtures::WriteJpeg(Pics + p.name), true);
                                  pict.gps_latitude = p.lat;
                                  pict.gps_longitude = p.lon;
                                  pict.gps_zoom = 6;
                              }
                          },
                      .prefs = [](TAmPrefs& prefs) { prefs.AVSelectedPath = "Dates"; }});
    TFormMainFrm& frm = Start();
    // The pointer is used again below, where the editor opens on this location.
    TSavedLoc* harbour = SavedLocations().AddLoc("Harbour");
    harbour->latitude = 48.39;
    harbour->longitude = -4.49;
    harbour->zoom = 6;
    SavedLocations().AddLoc("Old Town")->zoom = 6;

    const TPictList& list = Program->AlbumView()->IndexFile()->GetPictList();
    {
        // Each window lives in a block of its own and is gone before the next opens. It is shown
        // with show(), which returns at once, so the test can go on to wait and photograph.
        TFormAssignPictureLocation dialog({list.GetPict(0)}, false);
        dialog.show();
        // A failed wait is reported but does not stop the test, so the photograph is still taken
        // and shows what went wrong.
        EXPECT_TRUE(WaitForTiles(dialog.MapWidget));
        testsupport::photograph(dialog, kShots[0]);
    }
    {
        TFormEditSavedLocations editor(TFormEditSavedLocations::emList, nullptr);
        editor.show();
        EXPECT_TRUE(WaitForTiles(editor.MapWidget));
        testsupport::photograph(editor, kShots[1]);
    }
    {
        TFormEditSavedLocations editor(TFormEditSavedLocations::emEdit, harbour);
        editor.show();
        EXPECT_TRUE(WaitForTiles(editor.MapWidget));
        testsupport::photograph(editor, kShots[2]);
    }
    {
        TFormGetLocationName question("Harbour north pier");
        testsupport::photograph(question, kShots[3]);
    }
    frm.resize(1200, 800);
    // A disabled action ignores trigger(), so the action states are brought up to date first.
    frm.MainActions->UpdateActions();
    frm.MainActions->Action("ActionViewMap")->trigger();
    auto* mapMode = Program->AlbumView()->findChild<TAlbumMapMode*>();
    ASSERT_NE(mapMode, nullptr);
    const TWebMapBrowser* browser = mapMode->PanelMap->findChild<TWebMapBrowser*>();
    // WaitForTiles searches direct children only, so it gets the browser's own map widget rather
    // than the panel. A missing browser becomes null and fails the expectation.
    EXPECT_TRUE(WaitForTiles(browser ? browser->Widget() : nullptr));
    testsupport::photograph(frm, kShots[4]);
}

TEST(MapScreenshotsUnderXvfb, MapWindowsUnderXvfb) {
    if (!QFileInfo::exists("/usr/bin/xvfb-run")) {
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    // The text must match the suite and test name above exactly, or the photographing test is not
    // selected.
    testsupport::photographUnderXvfb("MapScreenshotsTest.PhotographsWhenAFolderIsNamed", kShots);
}

} // namespace
