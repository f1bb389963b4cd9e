#pragma once
// The property dialogs of removable drives, remote folders and cameras. Each reads the
// device into its controls, works on copies of its settings and filter, and writes them back
// only on OK. Folders chosen for a drive must lie on it.
#include "devices/device/DeviceSettings.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TFormFilenameFormatPreview;
class TImageDev;
class TPicFilter;
class TRemoteImageDev;
class TRemovableImageDev;

// What the dialogs ask outside themselves; tests answer.
struct TDevDialogHost {
    std::function<QString(const QString& title, const QString& start)> SelectFolder;
    std::function<bool(TPicFilter& filter)> EditFilter;
    std::function<void(const QString& text)> ShowError;
};
TDevDialogHost& DevDialogHost();

// The parts the removable and remote dialogs share.
class TFormSyncDevProperties : public QDialog {
    Q_OBJECT
public:
    explicit TFormSyncDevProperties(bool remote, QWidget* parent = nullptr);
    ~TFormSyncDevProperties() override;

    void SetupTabs();
    void UpdateGlobalControls();
    void cbResizeToChange(int index);
    void LblFilterClick();
    void BtnSelectBackupPathClick();
    // The stored relative folder of a chosen one, or false when it is not on the device.
    bool RelativeToRoot(const QString& chosen, const QString& root, QString& relative) const;

    QRadioButton* rbImportOnly = nullptr;
    QRadioButton* rbBackup = nullptr;
    QRadioButton* rbDisplay = nullptr;
    QLabel* LblFilter = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnClose = nullptr;
    QTabWidget* pcOptions = nullptr;
    QWidget* tsImport = nullptr;
    QWidget* tsBackup = nullptr;
    QWidget* tsDisplay = nullptr;
    QCheckBox* cbUseGlobal = nullptr;
    QWidget* PanelPreview = nullptr;
    TFormFilenameFormatPreview* ImportDest = nullptr;
    QCheckBox* cbSkipSmall = nullptr;
    QSpinBox* EditSmallSize = nullptr;
    QLabel* LblKb = nullptr;
    QCheckBox* cbAutoRotate = nullptr;
    QCheckBox* cbUseFileDates = nullptr;
    QCheckBox* cbRemoveFromSrc = nullptr;
    QLineEdit* EditBackupPath = nullptr;
    QPushButton* BtnSelectBackupPath = nullptr;
    QComboBox* cbSyncMode = nullptr;
    QCheckBox* cbIncludeEmptyAlbums = nullptr;
    QCheckBox* cbIncludeSmartAlbums = nullptr;
    QLabel* Label12 = nullptr;
    QComboBox* cbSortOrder = nullptr;
    QCheckBox* cbSortAsc = nullptr;
    QLabel* LblResizeTo = nullptr;
    QComboBox* cbResizeTo = nullptr;
    QLineEdit* EditWidth = nullptr;
    QLabel* LblX = nullptr;
    QLineEdit* EditHeight = nullptr;
    QLabel* LblCompression = nullptr;
    QComboBox* cbCompression = nullptr;
    QCheckBox* cbIpodSaveOrig = nullptr;
    QWidget* PanelDisplayDest = nullptr;
    TFormFilenameFormatPreview* DisplayDest = nullptr;
    // The removable dialog's own rows; the remote dialog's take their place.
    QWidget* RowsTop = nullptr;

    // Copies: a cancelled dialog leaves the device as it was.
    TImageDevSettings Settings;
    std::unique_ptr<TPicFilter> Filter;

protected:
    void SetupCommon(TImageDev& device);
    void SaveCommon(TImageDev& device) const;
    virtual bool IsPlayerType() const { return false; }
    virtual bool IsPSPType() const { return false; }
    virtual bool IsCDType() const { return false; }
    virtual QString RootPath() const = 0;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool FRemote;
};

class TFormRemDevProperties : public TFormSyncDevProperties {
    Q_OBJECT
public:
    explicit TFormRemDevProperties(QWidget* parent = nullptr);
    void SetupFromDev(TRemovableImageDev& device);
    void SaveToDev(TRemovableImageDev& device) const;
    void BtnOkClick();

    QLineEdit* EditDriveLetter = nullptr;
    QComboBox* cbDisplayType = nullptr;

protected:
    bool IsPlayerType() const override;
    bool IsPSPType() const override;
    bool IsCDType() const override;
    QString RootPath() const override { return FLocation; }

private:
    QString FLocation;
};

class TFormRemoteDevProperties : public TFormSyncDevProperties {
    Q_OBJECT
public:
    explicit TFormRemoteDevProperties(QWidget* parent = nullptr);
    void SetupFromDev(TRemoteImageDev& device);
    void SaveToDev(TRemoteImageDev& device) const;
    void UpdateSharePaths();
    void BtnOkClick();

    QLineEdit* EditRemoteDevName = nullptr;
    QLineEdit* EditShare = nullptr;
    QPushButton* SpeedButton1 = nullptr;

protected:
    QString RootPath() const override;

private:
    QString FBackupPath;
    QString FDisplayPath;
};

class TFormWiaDevProperties : public QDialog {
    Q_OBJECT
public:
    explicit TFormWiaDevProperties(QWidget* parent = nullptr);
    void SetupFromDev(TImageDev& device);
    void SaveToDev(TImageDev& device) const;
    void UpdateGlobal();

    QLabel* LblDevName = nullptr;
    QCheckBox* cbUseGlobal = nullptr;
    TFormFilenameFormatPreview* ImportDest = nullptr;
    QSpinBox* EditScanCompression = nullptr;
    QRadioButton* rbJpeg = nullptr;
    QRadioButton* rbBitmap = nullptr;
    QRadioButton* rbTiff = nullptr;
    QRadioButton* rbNative = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnClose = nullptr;

private:
    QString FFolder;
    QString FFilename;
};

// The entry routines; true on OK, with the device changed.
bool EditRemDevProperties(TRemovableImageDev& device, QWidget* parent = nullptr);
bool EditRemoteDevProperties(TRemoteImageDev& device, QWidget* parent = nullptr);
bool EditWiaDevProperties(TImageDev& device, QWidget* parent = nullptr);
// Opens the dialog of the device's kind (the devices' property editor).
bool EditDeviceProperties(TImageDev& device);

// The list entries and their stored values.
int CompressionIndex(int compressAmt);
int CompressionOfIndex(int index);
