// The map windows in the program started by its start-up routine: "Assign Location" writes the
// point into the library (and queues the files), the Map button shows the markers and a marker
// opens its pictures, and the saved-locations editor keeps its rules.
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/db/AmDB.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "Library/Utils/library/SavedLocations.h"
#include "Library/Utils/pict/PicSettings.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/list/PictList.h"
#include "LibraryFixtures.h"
#include "ModalDialogs.h"
#include "StartedProgram.h"
#include "common/PersonClick.h"
#include "common/TestSupport.h"
#include "controls/grid/ThumbView.h"
#include "controls/map/CvGoogleMap.h"
#include "controls/map/WebMapBrowser.h"
#include "dialogs/locations/AssignPictureLocation.h"
#include "dialogs/locations/EditSavedLocations.h"
#include "imaging/ImagingFixtures.h"
#include "main/albumview/AlbumMapMode.h"
#include "main/albumview/AlbumView.h"
#include "main/commands/ShowPicsAtLocation.h"
#include "main/frame/FormMainFrm.h"
#include "main/frame/MainActions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>

#include <exiv2/exiv2.hpp>

#include <cstdlib>

namespace {

class MapWindowsTest : public StartedProgramTest {
protected:
    void SetUp() override {
        // The program itself runs the web engine without its sandbox where that cannot run (as
        // root): a setting left by the caller would hide it.
        ::unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        StartedProgramTest::SetUp();
        // No tile server: the map runs without tiles, and nothing leaves this computer.
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "MapTileUrl", "");
        WriteRegistryString(HKEY_CURRENT_USER, GetAppRegistryKey(), "MapSearchUrl", "");
        BuildLibraryWith(
            {.pictures =
                 [&](TCvIndexFile& index) {
                     const struct {
                         const char* name;
                         double lat, lon;
                     } pictures[] = {{"a.jpg", 48.85, 2.35}, {"b.jpg", 48.86, 2.36}, {"c.jpg", 0, 0}};
                     for (const auto& p : pictures) {
                         TPict& pict = fixtures::AddPicture(index, fixtures::WriteJpeg(Pics + p.name), true);
                         pict.gps_latitude = p.lat;
                         pict.gps_longitude = p.lon;
                         pict.gps_zoom = 9;
                     }
                 },
             .prefs = [](TAmPrefs& prefs) { prefs.AVSelectedPath = "Dates"; }});
        Start();
    }
    TFormAlbumView& View() { return *Program->AlbumView(); }
    TPict* Pict(const QString& name) {
        const TPictList& list = View().IndexFile()->GetPictList();
        for (int i = 0; i < list.Count(); ++i) {
            if (list.GetPict(i)->FileName().endsWith(name)) {
                return list.GetPict(i);
            }
        }
        return nullptr;
    }
    QString DbValue(const QString& sql) { return GetStrValFromSQL(LibraryDb->NdxDb.get(), sql); }
    void Trigger(const char* name) {
        TMainActions& actions = *Program->MainFrm().MainActions;
        actions.UpdateActions();
        QAction* action = actions.Action(name);
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }
};

// A suite of its own, so its process has started no program before (ctest runs a suite per
// process).
class MapFirstUseTest : public MapWindowsTest {};

// The start loads none of the libraries only some commands use; the first map opens the browser
// layer's module and the web engine.
TEST_F(MapFirstUseTest, TheStartLoadsNoFirstUseLibraryAndTheMapOpensTheWebEngine) {
    for (const char* library : {"libQt6WebEngineCore.so", "libavformat.so", "libavcodec.so", "libsane.so",
                                "libgphoto2.so", "libburn.so", "libisofs.so", "libamwebview.so",
                                "libQt6Multimedia.so", "libammovie.so", "libodbc.so"}) {
        EXPECT_FALSE(LibraryMapped(library)) << library;
    }
    Trigger("ActionViewMap");
    ASSERT_NE(View().findChild<TAlbumMapMode*>(), nullptr);
    // The map's panel lies in the main window's right-hand side, outside the view's children.
    EXPECT_NE(Program->MainFrm().findChild<TWebMapBrowser*>(), nullptr) << "the map shows in a browser";
    EXPECT_TRUE(LibraryMapped("libamwebview.so"));
    EXPECT_TRUE(LibraryMapped("libQt6WebEngineCore.so"));
}

TEST_F(MapWindowsTest, AssignLocationGivesTwoPicturesTheClickedPoint) {
    TPict* a = Pict("a.jpg");
    TPict* c = Pict("b.jpg");
    ASSERT_TRUE(a && c);
    PicSettings->psAutoUpdateMetadata = true;
    View().ClearAllSelectedLists();
    View().AddToSelectedList(a);
    View().AddToSelectedList(c);
    const int shown = modal::Count<TFormAssignPictureLocation>(
        [&] { Trigger("ActionAssignLocation"); },
        [](TFormAssignPictureLocation& dialog) {
            EXPECT_EQ(dialog.LabelMessage->text(), "Select the location to assign to the 2 pictures.");
            // They lie at different places: the map starts at the default place.
            EXPECT_DOUBLE_EQ(dialog.FLat, 38.0);
            EXPECT_DOUBLE_EQ(dialog.FLon, -97.0);
            EXPECT_EQ(dialog.FZoom, 3);
            // What the page sends for a click on the map.
            dialog.FMap->Bridge().markerSet(11, 10.75, 59.91);
            EXPECT_EQ(dialog.LabelLatitude->text(), "59.910000");
            EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
        });
    EXPECT_EQ(shown, 1);
    for (TPict* pict : {a, c}) {
        EXPECT_DOUBLE_EQ(pict->gps_latitude, 59.91);
        EXPECT_DOUBLE_EQ(pict->gps_longitude, 10.75);
        EXPECT_EQ(pict->gps_zoom, 11);
    }
    EXPECT_EQ(DbValue("select count(*) from pictures where gps_latitude = 59.91 and gps_longitude = 10.75"),
              "2");
}

TEST_F(MapWindowsTest, ClearLocationsAndTheReadOnlyView) {
    TPict* a = Pict("a.jpg");
    a->gps_altitude = 35;
    modal::Count<TFormAssignPictureLocation>([&] { EditMapLocation(*a); },
                                             [](TFormAssignPictureLocation& dialog) {
                                                 EXPECT_DOUBLE_EQ(dialog.FLat, 48.85);
                                                 EXPECT_EQ(dialog.FZoom, 9);
                                                 EXPECT_TRUE(testsupport::clickOn(dialog.BtnClearLocations));
                                             });
    EXPECT_EQ(a->gps_latitude, 0);
    EXPECT_EQ(a->gps_longitude, 0);
    EXPECT_EQ(a->gps_altitude, 0);
    EXPECT_EQ(a->gps_zoom, 0);

    TPict* b = Pict("b.jpg");
    modal::Count<TFormAssignPictureLocation>([&] { DisplayMapLocation(*b); },
                                             [](TFormAssignPictureLocation& dialog) {
                                                 EXPECT_EQ(dialog.LabelMessage->text(),
                                                           "Assigned GPS Location.");
                                                 EXPECT_TRUE(dialog.BtnCancel->isHidden());
                                                 EXPECT_TRUE(dialog.EditSearch->isHidden());
                                                 EXPECT_TRUE(dialog.BtnAddLocation->isHidden());
                                                 dialog.FMap->Bridge().markerSet(5, 1, 1);
                                                 EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
                                             });
    EXPECT_DOUBLE_EQ(b->gps_latitude, 48.86) << "the read-only view changes nothing";
}

TEST_F(MapWindowsTest, PointPickerReturnsTheLastPointSet) {
    double lat = 10, lon = 20;
    int zoom = 4;
    modal::Count<TFormAssignPictureLocation>([&] { EXPECT_TRUE(GetGPSLocation("Pick", lat, lon, zoom)); },
                                             [](TFormAssignPictureLocation& dialog) {
                                                 EXPECT_EQ(dialog.LabelMessage->text(), "Pick");
                                                 dialog.FMap->Bridge().markerSet(7, -3.5, 40.25);
                                                 EXPECT_TRUE(testsupport::clickOn(dialog.BtnOk));
                                             });
    EXPECT_DOUBLE_EQ(lat, 40.25);
    EXPECT_DOUBLE_EQ(lon, -3.5);
    EXPECT_EQ(zoom, 7);
}

TEST_F(MapWindowsTest, MapButtonShowsMergedMarkersAndAMarkerOpensItsPictures) {
    Trigger("ActionViewMap");
    auto* mapMode = View().findChild<TAlbumMapMode*>();
    ASSERT_NE(mapMode, nullptr);
    EXPECT_TRUE(View().IsMapMode());
    EXPECT_FALSE(View().AlbumThumbview->isVisible());
    EXPECT_FALSE(Program->MainFrm().ToolbarFilter->isVisible());
    // a and b lie 0.014 degrees apart: one marker over a box with that diagonal.
    ASSERT_EQ(mapMode->Points().size(), 2u);
    std::vector<TMapPt> pts = mapMode->Points();
    std::sort(pts.begin(), pts.end(), [](const TMapPt& x, const TMapPt& y) { return x.FCount > y.FCount; });
    EXPECT_EQ(pts[0].FCount, 1);

    // A view of the whole of France: both merge into one red marker.
    TGPSBounds france = TGPSBounds::CreateWithBounds(-5, 51, 8, 42);
    mapMode->OnMapMoved(france);
    ASSERT_EQ(mapMode->Points().size(), 1u);
    EXPECT_EQ(mapMode->Points()[0].FCount, 2);
    EXPECT_EQ(mapMode->Points()[0].FColor, "red");

    TMapPt opened;
    mapMode->ShowPicsAtLocation = [&](const TMapPt& point) { opened.Assign(point); };
    mapMode->Map()->Bridge().showPics(0); // a click on the marker
    EXPECT_EQ(opened.FCount, 2);
    EXPECT_EQ(opened.FPicIds.GetCount(), 2);
    mapMode->Map()->Bridge().showPics(1); // no such marker
    EXPECT_EQ(opened.FCount, 2);

    Trigger("ActionViewThumbnails");
    EXPECT_FALSE(View().IsMapMode());
    EXPECT_TRUE(View().AlbumThumbview->isVisible());
    EXPECT_TRUE(Program->MainFrm().ToolbarFilter->isVisible());
}

TEST_F(MapWindowsTest, MapPointsFollowRefreshesAndPreferenceChanges) {
    Trigger("ActionViewMap");
    auto* mapMode = View().findChild<TAlbumMapMode*>();
    ASSERT_NE(mapMode, nullptr);
    const auto counts = [&] {
        std::vector<int> result;
        for (const TMapPt& point : mapMode->Points()) {
            result.push_back(point.FCount);
        }
        std::sort(result.begin(), result.end());
        return result;
    };
    const auto placeC = [&](double lat, double lon) {
        Pict("c.jpg")->gps_latitude = lat;
        Pict("c.jpg")->gps_longitude = lon;
    };
    EXPECT_EQ(counts(), (std::vector<int>{1, 1})); // a and b, 0.014 degrees apart over their own box

    // c in Madrid: the box of all three merges within 0.1 degrees, so a and b become one marker.
    placeC(40.4, -3.7);
    View().RefreshDisplayedPics();
    EXPECT_EQ(counts(), (std::vector<int>{1, 2}));

    // c without a place again, then the preferences change: a and b stand apart again.
    placeC(0, 0);
    Program->MainFrm().OnPrefsChanged();
    EXPECT_EQ(counts(), (std::vector<int>{1, 1}));

    // Out of map mode a refresh leaves the markers until the map opens again.
    Trigger("ActionViewThumbnails");
    placeC(40.4, -3.7);
    View().RefreshDisplayedPics();
    EXPECT_EQ(counts(), (std::vector<int>{1, 1}));
    Trigger("ActionViewMap");
    EXPECT_EQ(counts(), (std::vector<int>{1, 2}));
}

TEST_F(MapWindowsTest, SavedLocationsEditorRules) {
    // No saved locations: the list offers nothing to edit or remove.
    modal::Count<TFormEditSavedLocations>([] { DisplayEditSavedLocations(); },
                                          [](TFormEditSavedLocations& editor) {
                                              EXPECT_FALSE(editor.BtnEdit->isEnabled());
                                              EXPECT_FALSE(editor.BtnRemove->isEnabled());
                                          });
    // Adding: each rule in turn, then a valid entry saved into the library and the tree.
    modal::Count<TFormEditSavedLocations>([] { EXPECT_TRUE(AddSavedLocation()); },
                                          [](TFormEditSavedLocations& editor) {
                                              EXPECT_TRUE(testsupport::clickOn(editor.BtnSaveLoc));
                                              editor.EditLocationName->setText(" Harbour ");
                                              EXPECT_TRUE(testsupport::clickOn(editor.BtnSaveLoc));
                                              editor.FMap->Bridge().markerSet(12, 10.75, 59.91);
                                              editor.EditDisplayRange->setText("not a number");
                                              EXPECT_TRUE(testsupport::clickOn(editor.BtnSaveLoc));
                                          });
    EXPECT_EQ(Prompter->Shown,
              (QStringList{"Error: You must supply a name for the location.",
                           "Error: You must supply both a valid Latitude and Longitude for the "
                           "location."}));
    ASSERT_EQ(SavedLocations().GetCount(), 1);
    const TSavedLoc* harbour = SavedLocations().GetSavedLoc(0);
    EXPECT_EQ(harbour->location_name, "Harbour");
    EXPECT_DOUBLE_EQ(harbour->GetDisplayRange(), DefaultDisplayRangeMiles);
    EXPECT_EQ(DbValue("select location_name || '|' || zoom from saved_locations"), "Harbour|12");

    // A second one may not take the name in another case.
    Prompter->Shown.clear();
    modal::Count<TFormEditSavedLocations>([] { AddSavedLocation(); },
                                          [](TFormEditSavedLocations& editor) {
                                              editor.EditLocationName->setText("HARBOUR");
                                              editor.FMap->Bridge().markerSet(3, 1, 1);
                                              EXPECT_TRUE(testsupport::clickOn(editor.BtnSaveLoc));
                                          });
    EXPECT_EQ(Prompter->Shown, QStringList{"Error: A location with that name already exists."});
    EXPECT_EQ(SavedLocations().GetCount(), 1);

    // The name question trims, and refuses names in use.
    Prompter->Shown.clear();
    QString name;
    modal::Count<TFormGetLocationName>(
        [&] { name = GetLocationName("  Quay  "); },
        [](TFormGetLocationName& form) { EXPECT_TRUE(testsupport::clickOn(form.BtnOk)); });
    EXPECT_EQ(name, "Quay");
    modal::Count<TFormGetLocationName>(
        [&] { name = GetLocationName("harbour"); },
        [](TFormGetLocationName& form) { EXPECT_TRUE(testsupport::clickOn(form.BtnOk)); });
    EXPECT_EQ(name, "");
    EXPECT_EQ(Prompter->Shown,
              QStringList{"Error: That name is already used.  You must supply a unique name."});
}

} // namespace
