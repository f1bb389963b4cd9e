#pragma once
// "Assign Picture Location": gives pictures a GPS position by a click on the map, shows one
// picture's position read-only, or picks a point for another window. Saved locations are
// offered as shortcuts.
#include <QDialog>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCvGoogleMap;
class TPict;

class TFormAssignPictureLocation : public QDialog {
    Q_OBJECT
public:
    // Pictures are not owned; readOnly shows the position only.
    TFormAssignPictureLocation(std::vector<TPict*> picts, bool readOnly, QWidget* parent = nullptr);
    // Point-picker mode.
    TFormAssignPictureLocation(const QString& caption, double lat, double lon, int zoom,
                               QWidget* parent = nullptr);
    ~TFormAssignPictureLocation() override;

    void SetupCurrentValues();
    void SetPoint(double lat, double lon, int zoom);
    void SelectSavedLocation(int index);
    void SearchClick();
    void AddLocationClick();
    void EditLocationsClick();
    void SaveGPSIntoPics();
    void ClearLocationsClick();
    void FillSavedLocations(const QString& selectName = QString());

    double FLat = 0;
    double FLon = 0;
    int FZoom = 5;
    std::vector<TPict*> FPicts;
    QString FCaption;
    bool FPointPicker = false;
    bool FReadOnly = false;

    QLabel* LabelMessage;
    QLineEdit* EditSearch;
    QPushButton* BtnSearch;
    QLabel* LabelSavedLocations;
    QComboBox* cbSelectSavedLocation;
    QLabel* LabelLatitude;
    QLabel* LabelLongitude;
    QWidget* MapWidget;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
    QPushButton* BtnAddLocation;
    QPushButton* BtnEditLocations;
    QPushButton* BtnClearLocations;
    std::unique_ptr<TCvGoogleMap> FMap;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Build();
    void ApplyReadOnly();
    void ShowPoint();
    void ForEachPictSave(double lat, double lon, double alt, int zoom, bool clearAltitude);
};

// Point picker (the filter rows, the multi-picture panel): true on OK with the point written back.
bool GetGPSLocation(const QString& caption, double& lat, double& lon, int& zoom);
bool EditMapLocation(const std::vector<TPict*>& picts);
bool EditMapLocation(TPict& pict);
void DisplayMapLocation(TPict& pict);
// The start point of pictures: false when none has a position or two disagree.
bool PictsStartPoint(const std::vector<TPict*>& picts, double& lat, double& lon, int& zoom);
