#pragma once
// TFormBulkOps ("Image operations"): the choice of automatic corrections, rotation by the EXIF
// orientation (lossless when alone), one filter, resizing and a new file format for the selected
// pictures, written over the files (after a backup) or to new files; Go runs the progress window
// over them. Made and freed by ApplyBulkImageOperations.
#include "dialogs/viewer/ImageWindowServices.h"
#include "imaging/BulkImageOp.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TPict;

// The pictures of the list that are not deleted and are picture files get the dialog.
void ApplyBulkImageOperations(const std::vector<TPict*>& pictures);

class TFormBulkOps : public QDialog {
    Q_OBJECT
public:
    explicit TFormBulkOps(QWidget* parent = nullptr);

    std::vector<TPict*> Pictures;
    // Replaces the run of the progress window in tests; by default ShowOperationProgress.
    std::function<void(const std::vector<TPict*>&, const TBulkImageOptions&)> RunOperations;

    void FormShow();
    void SetupFields();
    bool IsRotateOnly() const;
    // The checks and the run; false when a check kept the dialog open.
    bool BtnGoClick();
    TBulkImageOptions Options() const;
    int NotEditableCount() const { return FNotEditable; }
    int RotationCount() const { return FNeedRotation; }

    QLabel *Label1, *LblNumPics, *LblNotEditable;
    QCheckBox *cbAutoCorrections, *cbAutoLevel, *cbAutoContrast, *cbAutoSharpen;
    QCheckBox* cbRotate;
    QLabel* LblLossless;
    QCheckBox* cbApplyFilter;
    QComboBox* cbFilterType;
    QLabel* LblFilterSetting;
    QSpinBox* EditFilterVal;
    QCheckBox* cbResize;
    QLabel* LblNewSize;
    QComboBox* cbReduceSize;
    QLabel *LblCustom, *LblW, *LblH;
    QLineEdit *EditCustomWidth, *EditCustomHeight;
    QLabel* LblAlgorithm;
    QComboBox* cbAlgorithm;
    QCheckBox* cbConvert;
    QLabel* LblConvert;
    QComboBox* cbConvertFormat;
    QLineEdit* EditKeepExisting;
    QCheckBox* cbOnlyRotated;
    QRadioButton *rbOverwrite, *rbCreateNew, *rbSaveInExisting, *rbSaveIn;
    QLabel* LblFilenameSuffix;
    QLineEdit *EditNameSuffix, *EditSaveTo;
    QPushButton* BtnPicDest;
    QCheckBox *cbKeepSettings, *cbWarnFormats;
    QLabel* LblCompression;
    QComboBox* cbCompression;
    QPushButton *BtnGo, *Button1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void ConnectFields();
    void LoadSettings(const TBulkOpsPrefs& prefs);
    void SaveSettings(TBulkOpsPrefs& prefs) const;
    void cbFilterTypeChange();
    void cbReduceSizeChange();
    bool Check(bool failed, const QString& text);
    void StartOperations();

    int FNotEditable = 0;
    int FNeedRotation = 0;
    bool FInSetup = false;
    QString FOnlyRotatedCaption;
};
