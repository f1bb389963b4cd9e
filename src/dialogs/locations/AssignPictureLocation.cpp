/*
 * Lets the user choose a point on a map and either stores it in a set of pictures or returns it to
 * the caller. FLat, FLon and FZoom hold the current point: marker moves, saved locations and the
 * starting values write them, and OK or Add Location reads them. FPointPicker marks the mode that
 * only returns a point, FReadOnly the one that only shows it. Library access, saving and change
 * notices go through the optional hooks of MapDialogHost, each tested before it is called.
 */
#include "dialogs/locations/AssignPictureLocation.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/SavedLocations.h"
#include "Library/Utils/pict/Pict.h"

#include "controls/map/CvGoogleMap.h"
#include "controls/map/MapBrowser.h"
#include "dialogs/DialogServices.h"
#include "dialogs/locations/EditSavedLocations.h"
#include "dialogs/locations/MapDialogHost.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kSamePlace = 0.00000001;

// Without the hook the library counts as writable.
bool LibraryReadOnly() {
    return MapDialogHost().IsReadOnly && MapDialogHost().IsReadOnly();
}

} // namespace

// Finds a common starting point for the pictures; true when at least one has a position and those
// that do agree. Pictures without a position are passed over, so one located picture among ten
// still gives true. On false the outputs may hold a mix of values, and the caller has to replace
// them.
bool PictsStartPoint(const std::vector<TPict*>& picts, double& lat, double& lon, int& zoom) {
    bool any = false;
    bool differ = false;
    double firstLat = 0;
    double firstLon = 0;
    zoom = 5;
    lat = 0;
    lon = 0;
    for (const TPict* pict : picts) {
        if (!pict->HasGPSLocation()) {
            continue;
        }
        // Each picture is compared with the first located one, not with its neighbour, so small
        // steps within the tolerance cannot add up to a large drift.
        if (any && (std::fabs(pict->gps_latitude - firstLat) > kSamePlace ||
                    std::fabs(pict->gps_longitude - firstLon) > kSamePlace)) {
            differ = true;
        }
        if (!any) {
            firstLat = pict->gps_latitude;
            firstLon = pict->gps_longitude;
            any = true;
        }
        if (pict->gps_latitude != 0) {
            lat = pict->gps_latitude;
        }
        if (pict->gps_longitude != 0) {
            lon = pict->gps_longitude;
        }
        // The last positive zoom wins; if no picture has one, the 5 set above stays.
        if (pict->gps_zoom > 0) {
            zoom = pict->gps_zoom;
        }
    }
    return any && !differ;
}

// The pictures are only pointed to and must outlive the dialog. A read-only library forces the
// read-only form even when the caller asked for editing.
TFormAssignPictureLocation::TFormAssignPictureLocation(std::vector<TPict*> picts, bool readOnly,
                                                       QWidget* parent)
    : QDialog(parent), FPicts(std::move(picts)), FReadOnly(readOnly || LibraryReadOnly()) {
    Build();
}

// Point picker: FPicts stays empty, and the given point is the start instead of one worked out
// from pictures.
TFormAssignPictureLocation::TFormAssignPictureLocation(const QString& caption, double lat, double lon,
                                                       int zoom, QWidget* parent)
    : QDialog(parent), FLat(lat), FLon(lon), FZoom(zoom), FCaption(caption), FPointPicker(true) {
    Build();
}

TFormAssignPictureLocation::~TFormAssignPictureLocation() = default;

// Creates the controls, lays them out, connects them and fills in the start values last, because
// SetupCurrentValues needs the map, the labels and the buttons to exist.
void TFormAssignPictureLocation::Build() {
    setWindowTitle(QStringLiteral("Assign Picture Location"));
    setMinimumSize(640, 520);
    resize(820, 640);
    LabelMessage = new QLabel(this);
    EditSearch = new QLineEdit(this);
    BtnSearch = new QPushButton(QStringLiteral("Search"), this);
    LabelSavedLocations = new QLabel(QStringLiteral("<a href=\"edit\">Saved locations</a>"), this);
    cbSelectSavedLocation = new QComboBox(this);
    cbSelectSavedLocation->setMinimumWidth(200);
    LabelLatitude = new QLabel(this);
    LabelLongitude = new QLabel(this);
    const TMapView view = CreateMapView(this);
    MapWidget = view.Widget;
    FMap = std::make_unique<TCvGoogleMap>(view.Browser);
    ConnectMapWheel(MapWidget, FMap.get());
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnAddLocation = new QPushButton(QStringLiteral("Add Location..."), this);
    BtnEditLocations = new QPushButton(QStringLiteral("Edit Locations..."), this);
    BtnClearLocations = new QPushButton(QStringLiteral("Clear Locations"), this);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Search by address"), this), 0, 0);
    top->addWidget(EditSearch, 0, 1);
    top->addWidget(BtnSearch, 0, 2);
    top->addWidget(LabelSavedLocations, 1, 0);
    top->addWidget(cbSelectSavedLocation, 1, 1);
    auto* position = new QHBoxLayout;
    position->addWidget(new QLabel(QStringLiteral("Latitude:"), this));
    position->addWidget(LabelLatitude);
    position->addSpacing(16);
    position->addWidget(new QLabel(QStringLiteral("Longitude:"), this));
    position->addWidget(LabelLongitude);
    position->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnAddLocation);
    buttons->addWidget(BtnEditLocations);
    buttons->addWidget(BtnClearLocations);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelMessage);
    layout->addLayout(top);
    layout->addLayout(position);
    layout->addWidget(MapWidget, 1);
    layout->addLayout(buttons);

    // The map passes longitude before latitude, the reverse of SetPoint, so mixing up the two
    // doubles would compile without complaint.
    FMap->OnMarkerSet = [this](TCvGoogleMap*, int zoom, double lon, double lat) {
        FLat = lat;
        FLon = lon;
        FZoom = zoom;
        ShowPoint();
    };
    // Zooming changes no coordinates, so the labels need no update, but the new zoom is what OK
    // will store.
    FMap->OnZoom = [this](TCvGoogleMap*, int zoom) { FZoom = zoom; };

    BtnSearch->setVisible(false);
    BtnSearch->setEnabled(FMap->CanSearch());
    EditSearch->setEnabled(FMap->CanSearch());
    // Typing an address makes Search the default button, so Enter searches instead of closing the
    // dialog with OK. It also deselects the saved location, which no longer describes what the
    // user is after.
    connect(EditSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        const bool any = !text.trimmed().isEmpty();
        BtnOk->setDefault(false);
        BtnSearch->setVisible(any);
        BtnSearch->setDefault(any);
        if (any) {
            cbSelectSavedLocation->setCurrentIndex(-1);
        }
    });
    connect(BtnSearch, &QPushButton::clicked, this, [this] { SearchClick(); });
    // activated fires on a user's choice only, so setting the index from code, as
    // FillSavedLocations does, never moves the point.
    connect(cbSelectSavedLocation, &QComboBox::activated, this,
            [this](int index) { SelectSavedLocation(index); });
    connect(BtnAddLocation, &QPushButton::clicked, this, [this] { AddLocationClick(); });
    connect(BtnEditLocations, &QPushButton::clicked, this, [this] { EditLocationsClick(); });
    connect(LabelSavedLocations, &QLabel::linkActivated, this, [this] { EditLocationsClick(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { SaveGPSIntoPics(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnClearLocations, &QPushButton::clicked, this, [this] { ClearLocationsClick(); });
    SetupCurrentValues();
}

// Chooses the message, the starting point and the visible controls. A caption given by the caller
// takes precedence over the read-only and picture-count texts.
void TFormAssignPictureLocation::SetupCurrentValues() {
    PlainGuard("FormAssignPictureLocation.SetupCurrentValues: ", [&] {
        const int count = int(FPicts.size());
        if (!FCaption.isEmpty()) {
            LabelMessage->setText(FCaption);
        } else if (FReadOnly) {
            LabelMessage->setText(QStringLiteral("Assigned GPS Location."));
        } else if (count == 1) {
            LabelMessage->setText(QStringLiteral("Select the location to assign to the picture."));
        } else {
            LabelMessage->setText(
                QStringLiteral("Select the location to assign to the %1 pictures.").arg(count));
        }
        FillSavedLocations();
        // The order of the test matters: PictsStartPoint overwrites the three fields, so a point
        // picker must skip the call to keep the caller's point. For pictures that disagree or have
        // no position, the default map position replaces whatever it left behind.
        if (!FPointPicker && !PictsStartPoint(FPicts, FLat, FLon, FZoom)) {
            FLat = DefaultMapPosition.Latitude;
            FLon = DefaultMapPosition.Longitude;
            FZoom = DefaultMapPosition.Zoom;
        }
        ShowPoint();
        FMap->StartWithMarker(FZoom, FLon, FLat);
        // Reached with a picker's zoom or a default of 0 or less; PictsStartPoint itself always
        // gives a positive one.
        if (FZoom <= 0) {
            FZoom = 5;
        }
        BtnClearLocations->setVisible(!FPointPicker && !FReadOnly);
        ApplyReadOnly();
    });
}

// Leaves OK as the one button to close with; SaveGPSIntoPics then stores nothing.
void TFormAssignPictureLocation::ApplyReadOnly() {
    if (!FReadOnly) {
        return;
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{EditSearch, BtnSearch, BtnAddLocation, BtnEditLocations, BtnCancel,
                                         cbSelectSavedLocation, LabelSavedLocations, BtnClearLocations}) {
        w->setVisible(false);
    }
    // The caption of the search box is not kept in a member, so it is found by its text, which
    // must stay the same as in Build.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->text() == QLatin1String("Search by address")) {
            label->setVisible(false);
        }
    }
}

void TFormAssignPictureLocation::ShowPoint() {
    LabelLatitude->setText(LocationCoordinateText(FLat));
    LabelLongitude->setText(LocationCoordinateText(FLon));
}

// Moves the point from code: fields, labels and map marker change together, so OK stores what the
// map shows.
void TFormAssignPictureLocation::SetPoint(double lat, double lon, int zoom) {
    FLat = lat;
    FLon = lon;
    FZoom = zoom;
    ShowPoint();
    FMap->StartWithMarker(zoom, lon, lat);
}

// Reloads the box by name order and selects selectName, or nothing if it is empty or not found.
void TFormAssignPictureLocation::FillSavedLocations(const QString& selectName) {
    cbSelectSavedLocation->clear();
    for (const TSavedLoc* location : SavedLocations().SortedByName()) {
        cbSelectSavedLocation->addItem(location->location_name);
    }
    // A combo box selects its first item by itself when filled, so -1 is set explicitly; otherwise
    // the box would name a location that is not the current point.
    cbSelectSavedLocation->setCurrentIndex(
        selectName.isEmpty() ? -1 : cbSelectSavedLocation->findText(selectName));
}

void TFormAssignPictureLocation::SelectSavedLocation(int index) {
    const TSavedLoc* location = SavedLocations().LocateByName(cbSelectSavedLocation->itemText(index));
    if (index < 0 || !location) {
        return;
    }
    SetPoint(location->latitude, location->longitude, location->zoom);
    // With its signal blocked, clearing the text does not run the textChanged handler, so the
    // Search button is hidden by hand.
    const QSignalBlocker block(EditSearch);
    EditSearch->clear();
    BtnSearch->setVisible(false);
}

// Hands the default back to OK, so that the next Enter accepts the point instead of searching
// again.
void TFormAssignPictureLocation::SearchClick() {
    FMap->SearchLocation(EditSearch->text());
    BtnSearch->setDefault(false);
    BtnOk->setDefault(true);
}

// Saves the current point under a name, with the search text passed to GetLocationName. An empty
// name ends it with nothing added.
void TFormAssignPictureLocation::AddLocationClick() {
    PlainGuard("FormAssignPictureLocation.AddLocationClick: ", [&] {
        const QString name = GetLocationName(EditSearch->text().trimmed());
        if (name.isEmpty()) {
            return;
        }
        TSavedLoc* location = SavedLocations().AddLoc(name);
        location->latitude = FLat;
        location->longitude = FLon;
        location->zoom = FZoom;
        location->SetDisplayRange(DefaultDisplayRangeMiles);
        // Without a database the location is still added to SavedLocations, just not written out
        // here.
        if (TCvDB* db = MapDialogHost().Database ? MapDialogHost().Database() : nullptr) {
            location->SaveToDb(*db);
        }
        // Must follow AddLoc, as the box is refilled from SavedLocations before the name is looked
        // up in it.
        FillSavedLocations(name);
        const QSignalBlocker block(EditSearch);
        EditSearch->clear();
        BtnSearch->setVisible(false);
        if (MapDialogHost().SavedLocationsChanged) {
            MapDialogHost().SavedLocationsChanged();
        }
    });
}

// The refill picks up the edits and leaves nothing selected; the point on the map stays.
void TFormAssignPictureLocation::EditLocationsClick() {
    if (DisplayEditSavedLocations()) {
        FillSavedLocations();
    }
}

// Writes one position into every picture. alt is used only when clearAltitude is set, so OK leaves
// each picture's altitude alone while Clear Locations zeroes it.
void TFormAssignPictureLocation::ForEachPictSave(double lat, double lon, double alt, int zoom,
                                                 bool clearAltitude) {
    for (TPict* pict : FPicts) {
        pict->gps_latitude = lat;
        pict->gps_longitude = lon;
        if (clearAltitude) {
            pict->gps_altitude = alt;
        }
        pict->gps_zoom = zoom;
        // The hook gets the picture after its fields are set, so the queued write can already see
        // the new position.
        if (MapDialogHost().QueueMetadataWrite) {
            MapDialogHost().QueueMetadataWrite(pict);
        }
        pict->MarkModified();
    }
    // One save after the loop covers the whole set; an empty set saves nothing.
    if (!FPicts.empty() && MapDialogHost().SaveChanges) {
        MapDialogHost().SaveChanges();
    }
}

// Closes as accepted in every mode. A point picker's caller fetches the point from the fields
// afterwards, so nothing is stored here.
void TFormAssignPictureLocation::SaveGPSIntoPics() {
    PlainGuard("FormAssignPictureLocation.SaveGPSIntoPics: ", [&] {
        if (!FReadOnly && !FPointPicker) {
            ForEachPictSave(FLat, FLon, 0, FZoom, false);
        }
        accept();
    });
}

// Sets latitude, longitude, altitude and zoom to 0 and closes the dialog at once, which the
// callers see as OK.
void TFormAssignPictureLocation::ClearLocationsClick() {
    PlainGuard("FormAssignPictureLocation.ClearLocationsClick: ", [&] {
        if (!FReadOnly) {
            ForEachPictSave(0, 0, 0, 0, true);
        }
        accept();
    });
}

// FMap is null until Build has made it. The map is kept 5 pixels smaller than its widget each way,
// so 800 x 500 gives 795 x 495.
void TFormAssignPictureLocation::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (FMap) {
        FMap->ResizeMap(MapWidget->width() - 5, MapWidget->height() - 5);
    }
}

// The dialog works on copies, so lat, lon and zoom change only on OK.
bool GetGPSLocation(const QString& caption, double& lat, double& lon, int& zoom) {
    return PlainGuard("GetGPSLocation: ", [&] {
        TFormAssignPictureLocation form(caption, lat, lon, zoom);
        if (form.exec() != QDialog::Accepted) {
            return false;
        }
        lat = form.FLat;
        lon = form.FLon;
        zoom = form.FZoom;
        return true;
    });
}

bool EditMapLocation(const std::vector<TPict*>& picts) {
    return PlainGuard("EditMapLocation(list): ", [&] {
        TFormAssignPictureLocation form(picts, false);
        return form.exec() == QDialog::Accepted;
    });
}

// A list of one, which also selects the singular message.
bool EditMapLocation(TPict& pict) {
    return PlainGuard("EditMapLocation (pic): ", [&] {
        TFormAssignPictureLocation form({&pict}, false);
        return form.exec() == QDialog::Accepted;
    });
}

// The result of exec is ignored, since a read-only dialog changes no picture.
void DisplayMapLocation(TPict& pict) {
    PlainGuard("DisplayMapLocation: ", [&] {
        TFormAssignPictureLocation form({&pict}, true);
        form.exec();
    });
}
