#pragma once
// "Saved Locations": the list of named places of the library with a map, and an edit panel for
// one place; and "Add Saved Location", the small name question.
#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class TCvGoogleMap;
class TSavedLoc;

// A latitude or longitude as the location windows show it.
QString LocationCoordinateText(double value);

class TFormEditSavedLocations : public QDialog {
    Q_OBJECT
public:
    enum TMode { emList, emAdd, emEdit };
    TFormEditSavedLocations(TMode mode, TSavedLoc* location, QWidget* parent = nullptr);
    ~TFormEditSavedLocations() override;

    void LoadList();
    void SelectEntry(int row);
    void ShowEditPanel(TSavedLoc* location);
    void BtnAddClick();
    void BtnEditClick();
    void BtnRemoveClick();
    void BtnSearchClick();
    bool ValidLocationInfo();
    void BtnSaveLocClick();
    void BtnCancelClick();
    void StartWithDefaultLocation();

    TMode FMode;
    // The location edited; nullptr while adding.
    TSavedLoc* FLocation = nullptr;
    bool FEditingFromList = false;
    bool FChanged = false;
    int FZoom = 3;

    QStackedWidget* Panels;
    QTreeWidget* lvSavedLocs;
    QPushButton* BtnEdit;
    QPushButton* BtnRemove;
    QPushButton* BtnAdd;
    QPushButton* BtnClose;
    QLineEdit* EditLocationName;
    QLineEdit* EditDisplayRange;
    QLabel* LabelLatitude;
    QLabel* LabelLongitude;
    QLineEdit* EditSearch;
    QPushButton* BtnSearch;
    QPushButton* BtnSaveLoc;
    QPushButton* BtnCancel;
    QWidget* MapWidget;
    std::unique_ptr<TCvGoogleMap> FMap;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ReportChange();
    void ShowMarker(double lat, double lon, int zoom);
};

class TFormGetLocationName : public QDialog {
    Q_OBJECT
public:
    explicit TFormGetLocationName(const QString& suggestion, QWidget* parent = nullptr);
    // The name checks of "Ok"; a message box says what is wrong.
    bool ValidName();
    QLineEdit* EditName;
    QPushButton* BtnOk;
};

bool DisplayEditSavedLocations();
bool AddSavedLocation();
bool EditSavedLocation(TSavedLoc* location);
// The name typed (trimmed), or empty on Cancel.
QString GetLocationName(const QString& suggestion);
