#pragma once
// The scanner's own dialog, built from its SANE options: source, mode, resolution and the scan
// area, with Scan and Close. It stays open while pages are scanned; a running page can be
// cancelled. It shows the options as read on the scanner's thread and hands its settings back
// with Scan, never calling the device itself.
#include "platform/scanner/SaneDevice.h"
#include "platform/scanner/ScanSourceDialog.h"

#include <QDialog>

#include <functional>
#include <utility>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TFormScanSource : public QDialog {
public:
    using TSettings = QList<std::pair<QString, QVariant>>;
    explicit TFormScanSource(QWidget* parent = nullptr);
    void Load(const TScanOptions& options);
    void SetScanning(bool scanning);
    // Scan with the controls' settings (option name, value), to be set before the page.
    std::function<void(const TSettings&)> OnScan;
    std::function<void()> OnClose;
    std::function<void()> OnCancel;
    // Another source was chosen: the options are to be read again (Load).
    std::function<void(const QString& source)> OnSource;

    QComboBox* cbSource = nullptr;
    QComboBox* cbMode = nullptr;
    QComboBox* cbResolution = nullptr;
    QSpinBox* edResolution = nullptr;
    QDoubleSpinBox* edArea[4] = {};
    QLabel* lbStatus = nullptr;
    QPushButton* BtnScan = nullptr;
    QPushButton* BtnClose = nullptr;
    QPushButton* BtnCancel = nullptr;

    // The controls' values as option settings.
    TSettings Settings() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    TScanOptions FOptions;
    bool FScanning = false;
};

// Makes the program's scanners open this dialog (a source asked for its user interface).
void UseScanSourceForm();
