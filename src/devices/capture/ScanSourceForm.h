#pragma once
// The scanner's own dialog, built from its SANE options: source, mode, resolution and the scan
// area, with Scan and Close. It stays open while pages are scanned; a running page can be
// cancelled.
#include "platform/scanner/ScanSourceDialog.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TFormScanSource : public QDialog {
public:
    explicit TFormScanSource(QWidget* parent = nullptr);
    void Load(TSaneDevice& device);
    void SetScanning(bool scanning);
    std::function<void()> OnScan;
    std::function<void()> OnClose;
    std::function<void()> OnCancel;

    QComboBox* cbSource = nullptr;
    QComboBox* cbMode = nullptr;
    QComboBox* cbResolution = nullptr;
    QSpinBox* edResolution = nullptr;
    QDoubleSpinBox* edArea[4] = {};
    QLabel* lbStatus = nullptr;
    QPushButton* BtnScan = nullptr;
    QPushButton* BtnClose = nullptr;
    QPushButton* BtnCancel = nullptr;

    // Writes the controls' values into the device (before a scan).
    void Apply();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    TSaneDevice* FDevice = nullptr;
    bool FScanning = false;
};

// Makes the program's scanners open this dialog (a source asked for its user interface).
void UseScanSourceForm();
