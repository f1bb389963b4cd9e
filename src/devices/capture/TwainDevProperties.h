#pragma once
// "Scanner Settings": a scanner device's save format, compression, resolution, transfer modes
// and import destination.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QPushButton;
class TFormFilenameFormatPreview;

// What the dialog edits of a scanner device.
struct TTwainDevSettings {
    QString Name;
    // 0 JPEG, 1 Bitmap, 2 TIFF, 3 the device's native format (shown as JPEG).
    int ImportFormat = 0;
    int ImportCompression = 90;
    bool UseGlobal = true;
    int TwainDpi = 0;
    bool TwainMultiPageTransfers = false;
    bool TwainAlternateMode = false;
    // The device's own destination (used without "Use global settings").
    QString ImportFolder;
    QString ImportFilename;
};

class TFormTwainDevProperties : public QDialog {
public:
    explicit TFormTwainDevProperties(QWidget* parent = nullptr);
    void LoadFrom(const TTwainDevSettings& device);
    void SaveTo(TTwainDevSettings& device) const;

    QLabel* LblScannerName = nullptr;
    QRadioButton* rbJpeg = nullptr;
    QRadioButton* rbBitmap = nullptr;
    QRadioButton* rbTiff = nullptr;
    QSpinBox* EditScanCompression = nullptr;
    QComboBox* cbDPI = nullptr;
    QCheckBox* cbMulti = nullptr;
    QCheckBox* cbEpsonMode = nullptr;
    QCheckBox* cbUseGlobal = nullptr;
    TFormFilenameFormatPreview* Preview = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void UseGlobalChanged();
    QString FOwnFolder;
    QString FOwnFilename;
};

// Loads the device into the dialog, shows it modally and on OK writes it back: true then.
bool EditTwainDevProperties(TTwainDevSettings& device, QWidget* parent = nullptr);
