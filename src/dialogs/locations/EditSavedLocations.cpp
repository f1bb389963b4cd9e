/*
 * Runs the saved-places window: a list page and an edit page stacked above one map that both use.
 * The construction mode picks the first page; later FMode, FLocation and FEditingFromList decide
 * whether OK and Cancel return to the list or close the window. A marker set on the map reaches
 * the coordinate labels and FZoom through a callback, and saving reads the point back from there.
 * Changes are made in the shared location collection, with the library database if there is one,
 * and announced through ReportChange.
 */
#include "dialogs/locations/EditSavedLocations.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/library/SavedLocations.h"

#include "controls/map/CvGoogleMap.h"
#include "dialogs/DialogServices.h"
#include "dialogs/locations/MapDialogHost.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Calling an empty std::function throws, so an unset Database entry becomes a null pointer here;
// BtnSaveLocClick then skips the write.
TCvDB* LibraryDb() {
    return MapDialogHost().Database ? MapDialogHost().Database() : nullptr;
}

} // namespace

QString LocationCoordinateText(double value) {
    return QString::number(value, 'f', 6);
}

TFormEditSavedLocations::TFormEditSavedLocations(TMode mode, TSavedLoc* location, QWidget* parent)
    : QDialog(parent), FMode(mode), FLocation(location) {
    setWindowTitle(QStringLiteral("Saved Locations"));
    setMinimumSize(709, 580);
    resize(820, 640);

    // List panel.
    auto* listPanel = new QWidget(this);
    lvSavedLocs = new QTreeWidget(listPanel);
    lvSavedLocs->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Latitude"), QStringLiteral("Longitude")});
    lvSavedLocs->setRootIsDecorated(false);
    lvSavedLocs->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    BtnEdit = new QPushButton(QStringLiteral("Edit..."), listPanel);
    BtnRemove = new QPushButton(QStringLiteral("Remove..."), listPanel);
    BtnAdd = new QPushButton(QStringLiteral("Add..."), listPanel);
    BtnClose = new QPushButton(QStringLiteral("Close"), listPanel);
    auto* listButtons = new QVBoxLayout;
    for (QPushButton* b : {BtnEdit, BtnRemove, BtnAdd}) {
        listButtons->addWidget(b);
    }
    listButtons->addStretch();
    listButtons->addWidget(BtnClose);
    auto* listLayout = new QHBoxLayout(listPanel);
    listLayout->addWidget(lvSavedLocs, 1);
    listLayout->addLayout(listButtons);

    // Edit panel.
    auto* editPanel = new QWidget(this);
    EditLocationName = new QLineEdit(editPanel);
    EditDisplayRange = new QLineEdit(editPanel);
    LabelLatitude = new QLabel(editPanel);
    LabelLongitude = new QLabel(editPanel);
    EditSearch = new QLineEdit(editPanel);
    BtnSearch = new QPushButton(QStringLiteral("Search"), editPanel);
    BtnSaveLoc = new QPushButton(QStringLiteral("OK"), editPanel);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), editPanel);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), EditLocationName);
    form->addRow(QStringLiteral("Display Range (miles)"), EditDisplayRange);
    form->addRow(QStringLiteral("Latitude"), LabelLatitude);
    form->addRow(QStringLiteral("Longitude"), LabelLongitude);
    auto* search = new QHBoxLayout;
    search->addWidget(EditSearch, 1);
    search->addWidget(BtnSearch);
    form->addRow(QStringLiteral("Address Search"), search);
    auto* hint = new QLabel(
        QStringLiteral(
            "Select the GPS coordinates below by clicking on the map at the location, or use the search "
            "option."),
        editPanel);
    hint->setWordWrap(true);
    auto* editButtons = new QVBoxLayout;
    editButtons->addWidget(BtnSaveLoc);
    editButtons->addWidget(BtnCancel);
    editButtons->addStretch();
    auto* editLayout = new QHBoxLayout(editPanel);
    auto* editLeft = new QVBoxLayout;
    editLeft->addLayout(form);
    editLeft->addWidget(hint);
    editLayout->addLayout(editLeft, 1);
    editLayout->addLayout(editButtons);

    // Page 0 is the list and page 1 the editor. LoadList and ShowEditPanel select pages by these
    // numbers, so the order of the addWidget calls matters.
    Panels = new QStackedWidget(this);
    Panels->addWidget(listPanel);
    Panels->addWidget(editPanel);
    Panels->setMaximumHeight(220);

    const TMapView view = CreateMapView(this);
    MapWidget = view.Widget;
    FMap = std::make_unique<TCvGoogleMap>(view.Browser);
    ConnectMapWheel(MapWidget, FMap.get());
    // The map passes longitude before latitude, while ShowMarker takes latitude first; a swapped
    // pair would compile unnoticed. Both labels are written together, which is why
    // ValidLocationInfo can test the latitude alone.
    FMap->OnMarkerSet = [this](TCvGoogleMap*, int zoom, double lon, double lat) {
        LabelLatitude->setText(LocationCoordinateText(lat));
        LabelLongitude->setText(LocationCoordinateText(lon));
        FZoom = zoom;
    };
    FMap->OnZoom = [this](TCvGoogleMap*, int zoom) { FZoom = zoom; };

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panels);
    layout->addWidget(MapWidget, 1);

    BtnSearch->setVisible(false);
    EditSearch->setEnabled(FMap->CanSearch());
    connect(EditSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        BtnSearch->setVisible(!text.trimmed().isEmpty());
        BtnSearch->setDefault(true);
    });
    connect(lvSavedLocs, &QTreeWidget::currentItemChanged, this,
            [this] { SelectEntry(lvSavedLocs->indexOfTopLevelItem(lvSavedLocs->currentItem())); });
    connect(lvSavedLocs, &QTreeWidget::itemDoubleClicked, this, [this] { BtnEditClick(); });
    connect(BtnEdit, &QPushButton::clicked, this, [this] { BtnEditClick(); });
    connect(BtnRemove, &QPushButton::clicked, this, [this] { BtnRemoveClick(); });
    connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnSearch, &QPushButton::clicked, this, [this] { BtnSearchClick(); });
    connect(BtnSaveLoc, &QPushButton::clicked, this, [this] { BtnSaveLocClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });

    // This comes last because both loaders use the widgets and FMap created above. For emAdd the
    // location argument is dropped: ShowEditPanel(nullptr) overwrites FLocation.
    switch (FMode) {
    case emAdd:
        ShowEditPanel(nullptr);
        break;
    case emEdit:
        ShowEditPanel(FLocation);
        break;
    case emList:
        LoadList();
        break;
    }
}

// Defined here because unique_ptr needs the complete TCvGoogleMap type to delete the map, and the
// header only forward-declares that class.
TFormEditSavedLocations::~TFormEditSavedLocations() = default;

void TFormEditSavedLocations::StartWithDefaultLocation() {
    try {
        FMap->StartAtLatLon(DefaultMapPosition.Zoom, DefaultMapPosition.Longitude,
                            DefaultMapPosition.Latitude);
    } catch (const std::exception& e) {
        throw ECvException(QStringLiteral("TFormEditSavedLocations.StartWithDefaultLocation failed: ") +
                           QString::fromUtf8(e.what()));
    }
}

// FZoom is set along with the map, so saving without touching the zoom stores the value of the
// place shown, not that of an earlier selection.
void TFormEditSavedLocations::ShowMarker(double lat, double lon, int zoom) {
    FZoom = zoom;
    FMap->StartWithMarker(zoom, lon, lat);
}

void TFormEditSavedLocations::LoadList() {
    PlainGuard("FormEditSavedLocations.LoadList: ", [&] {
        Panels->setCurrentIndex(0);
        lvSavedLocs->clear();
        for (const TSavedLoc* location : SavedLocations().SortedByName()) {
            auto* item =
                new QTreeWidgetItem({location->location_name, LocationCoordinateText(location->latitude),
                                     LocationCoordinateText(location->longitude)});
            // The row holds the id as text, not the pointer, so each handler looks the entry up
            // again and checks the result.
            item->setData(0, Qt::UserRole, GuidToString(location->location_id));
            lvSavedLocs->addTopLevelItem(item);
        }
        const bool any = lvSavedLocs->topLevelItemCount() > 0;
        BtnEdit->setEnabled(any);
        BtnRemove->setEnabled(any);
        if (any) {
            lvSavedLocs->setCurrentItem(lvSavedLocs->topLevelItem(0));
            SelectEntry(0);
        } else {
            StartWithDefaultLocation();
        }
    });
}

// Finds the location through the id stored in the row. A row of -1 (no current item) or an unknown
// id turns Edit and Remove off and leaves the map as it was.
void TFormEditSavedLocations::SelectEntry(int row) {
    QTreeWidgetItem* item = lvSavedLocs->topLevelItem(row);
    TGUID id;
    ParseGuid(item ? item->data(0, Qt::UserRole).toString() : QString(), true, id);
    const TSavedLoc* location = item ? SavedLocations().LocateById(id) : nullptr;
    BtnEdit->setEnabled(location != nullptr);
    BtnRemove->setEnabled(location != nullptr);
    if (location) {
        ShowMarker(location->latitude, location->longitude, location->zoom);
    }
}

// A null location means a new place. FLocation is set first, because the search, the name check
// and the save all read it to tell adding from editing.
void TFormEditSavedLocations::ShowEditPanel(TSavedLoc* location) {
    FLocation = location;
    Panels->setCurrentIndex(1);
    EditSearch->clear();
    if (location) {
        EditLocationName->setText(location->location_name);
        EditDisplayRange->setText(QString::number(location->GetDisplayRange()));
        LabelLatitude->setText(LocationCoordinateText(location->latitude));
        LabelLongitude->setText(LocationCoordinateText(location->longitude));
        ShowMarker(location->latitude, location->longitude, location->zoom);
        EditLocationName->setFocus();
    } else {
        EditLocationName->clear();
        EditDisplayRange->setText(QString::number(DefaultDisplayRangeMiles));
        // Blank labels mean that no point is picked yet. The default position is not copied into
        // them here, so ValidLocationInfo refuses to save until OnMarkerSet has filled them.
        LabelLatitude->clear();
        LabelLongitude->clear();
        ShowMarker(DefaultMapPosition.Latitude, DefaultMapPosition.Longitude, DefaultMapPosition.Zoom);
        EditSearch->setFocus();
    }
}

// FMode stays emList here, so Cancel goes back to the list; the flag makes BtnSaveLocClick do the
// same after a save.
void TFormEditSavedLocations::BtnAddClick() {
    FEditingFromList = true;
    ShowEditPanel(nullptr);
}

// A double click also lands here. Once FMode has left emList, OK and Cancel close the whole window
// instead of showing the list.
void TFormEditSavedLocations::BtnEditClick() {
    QTreeWidgetItem* item = lvSavedLocs->currentItem();
    TGUID id;
    ParseGuid(item ? item->data(0, Qt::UserRole).toString() : QString(), true, id);
    if (TSavedLoc* location = item ? SavedLocations().LocateById(id) : nullptr) {
        // From here on the editor works on that entry as when opened on it.
        FMode = emEdit;
        ShowEditPanel(location);
    }
}

// Nothing changes until an entry is found and the question is confirmed. The list is rebuilt
// before the host is told, and the removed pointer is not used again.
void TFormEditSavedLocations::BtnRemoveClick() {
    PlainGuard("FormEditSavedLocations.BtnRemoveClick: ", [&] {
        QTreeWidgetItem* item = lvSavedLocs->currentItem();
        TGUID id;
        ParseGuid(item ? item->data(0, Qt::UserRole).toString() : QString(), true, id);
        TSavedLoc* location = item ? SavedLocations().LocateById(id) : nullptr;
        if (!location ||
            !DialogPrompter().ShowMessage(QStringLiteral("Remove Location ?"),
                                          QStringLiteral("Are you sure you wish to remove the location (") +
                                              location->location_name + u')',
                                          false, true)) {
            return;
        }
        SavedLocations().RemoveLocation(location, LibraryDb());
        LoadList();
        ReportChange();
    });
}

// Coordinates do not come from here but through OnMarkerSet. For a new place the trimmed search
// text replaces any name already typed; an existing place keeps its name. Enter now triggers OK.
void TFormEditSavedLocations::BtnSearchClick() {
    FMap->SearchLocation(EditSearch->text());
    BtnSearch->setDefault(false);
    BtnSaveLoc->setDefault(true);
    if (!FLocation) {
        EditLocationName->setText(EditSearch->text().trimmed());
    }
}

bool TFormEditSavedLocations::ValidLocationInfo() {
    return PlainGuard("FormEditSavedLocations.ValidLocationInfo: ", [&] {
        QString message;
        const QString name = EditLocationName->text().trimmed();
        // The match is compared with FLocation below, so a place can be saved under its own
        // unchanged name. While adding, FLocation is null and any match is refused.
        const TSavedLoc* same = SavedLocations().LocateByName(name);
        if (name.isEmpty()) {
            message = QStringLiteral("You must supply a name for the location.");
        } else if (LabelLatitude->text().trimmed().isEmpty()) {
            message = QStringLiteral("You must supply both a valid Latitude and Longitude for the location.");
        } else if (same && same != FLocation) {
            message = QStringLiteral("A location with that name already exists.");
        }
        if (!message.isEmpty()) {
            DialogPrompter().ShowMessage(QStringLiteral("Error"), message, true, false);
            return false;
        }
        return true;
    });
}

void TFormEditSavedLocations::BtnSaveLocClick() {
    PlainGuard("FormEditSavedLocations.BtnSaveLocClick: ", [&] {
        if (!ValidLocationInfo()) {
            return;
        }
        const QString name = EditLocationName->text().trimmed();
        // AddLoc runs only after validation, so a refused save adds no entry. An existing location
        // is changed in place from here on.
        TSavedLoc* location = FLocation ? FLocation : SavedLocations().AddLoc(name);
        location->location_name = name;
        // The label text is what gets stored, so the point is rounded to six decimals: 48.8583701
        // is saved as 48.85837.
        location->latitude = LabelLatitude->text().toDouble();
        location->longitude = LabelLongitude->text().toDouble();
        location->zoom = FZoom;
        bool ok = false;
        const double range = EditDisplayRange->text().trimmed().toDouble(&ok);
        // An empty field or text that is no number, such as 2,5 with a comma, gives the default
        // range; 2.5 is taken as typed.
        location->SetDisplayRange(ok ? range : DefaultDisplayRangeMiles);
        if (TCvDB* db = LibraryDb()) {
            location->SaveToDb(*db);
        }
        ReportChange();
        if (FMode == emList && FEditingFromList) {
            FEditingFromList = false;
            LoadList();
        } else {
            accept();
        }
    });
}

// Nothing has to be undone, because the fields are copied into a location only in BtnSaveLocClick.
void TFormEditSavedLocations::BtnCancelClick() {
    if (FMode == emList) {
        FEditingFromList = false;
        LoadList();
    } else {
        reject();
    }
}

void TFormEditSavedLocations::ReportChange() {
    FChanged = true;
    if (MapDialogHost().SavedLocationsChanged) {
        MapDialogHost().SavedLocationsChanged();
    }
}

// The check covers a resize that arrives before the constructor has created FMap. The map is kept
// 5 pixels smaller each way: 800 by 400 gives 795 by 395.
void TFormEditSavedLocations::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (FMap) {
        FMap->ResizeMap(MapWidget->width() - 5, MapWidget->height() - 5);
    }
}

TFormGetLocationName::TFormGetLocationName(const QString& suggestion, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Add Saved Location"));
    EditName = new QLineEdit(suggestion, this);
    EditName->setMinimumWidth(280);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Location name:"), this));
    layout->addWidget(EditName);
    QPushButton* cancel = nullptr;
    AddOkCancelRow(*layout, BtnOk, cancel, QStringLiteral("Ok"));
    // Drops any connection from Ok to this dialog that AddOkCancelRow made, since a direct accept
    // would bypass ValidName. It must stay before the connect below, whose lambda has this dialog
    // as context and would be removed too.
    disconnect(BtnOk, nullptr, this, nullptr);
    connect(BtnOk, &QPushButton::clicked, this, [this] {
        if (ValidName()) {
            accept();
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFormGetLocationName::ValidName() {
    const QString name = EditName->text().trimmed();
    QString message;
    if (name.isEmpty()) {
        message = QStringLiteral("You must supply a name for the saved location.");
    } else if (SavedLocations().LocateByName(name)) {
        message = QStringLiteral("That name is already used.  You must supply a unique name.");
    }
    if (!message.isEmpty()) {
        DialogPrompter().ShowMessage(QStringLiteral("Error"), message, true, false);
        return false;
    }
    return true;
}

// The result tells whether anything changed, not how the window closed: removing one entry, then
// choosing Edit and Cancel, ends in reject but returns true.
bool DisplayEditSavedLocations() {
    return PlainGuard("DisplayEditSavedLocations: ", [&] {
        TFormEditSavedLocations form(TFormEditSavedLocations::emList, nullptr);
        form.exec();
        return form.FChanged;
    });
}

bool AddSavedLocation() {
    return PlainGuard("AddSavedLocation: ", [&] {
        TFormEditSavedLocations form(TFormEditSavedLocations::emAdd, nullptr);
        form.exec();
        return form.FChanged;
    });
}

bool EditSavedLocation(TSavedLoc* location) {
    return PlainGuard("EditSavedLocation: ", [&] {
        if (!location) {
            return false;
        }
        TFormEditSavedLocations form(TFormEditSavedLocations::emEdit, location);
        form.exec();
        return form.FChanged;
    });
}

// ValidName refuses blank names before accepting, so an empty result can only mean that the dialog
// was not accepted.
QString GetLocationName(const QString& suggestion) {
    return PlainGuard("GetLocationName: ", [&] {
        TFormGetLocationName form(suggestion);
        return form.exec() == QDialog::Accepted ? form.EditName->text().trimmed() : QString();
    });
}
